# qvlups01.dll: the exports (api/) over the driver frame (driver/) and the
# platform-free protocol (upsprotocol). Each export is listed in the .def
# under its plain and its decorated name.
file(GLOB driver_sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/driver/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/api/*.cpp)
list(FILTER driver_sources EXCLUDE REGEX "_posix\\.cpp$")

# The driver without the exports, so tests can link it directly.
set(upsdriver_sources ${driver_sources})
list(FILTER upsdriver_sources EXCLUDE REGEX "/api/")
add_library(upsdriver STATIC ${upsdriver_sources})
target_link_libraries(upsdriver PUBLIC upsprotocol support)

add_library(qvlups01 SHARED ${CMAKE_CURRENT_SOURCE_DIR}/api/Exports.cpp ${CMAKE_CURRENT_SOURCE_DIR}/api/qvlups01.def)
set_target_properties(qvlups01 PROPERTIES PREFIX "")
target_link_libraries(qvlups01 PRIVATE upsdriver)
cvx_ship(qvlups01)
