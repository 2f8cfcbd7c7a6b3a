# GoogleTest from Debian's sources, built for the current target, and
# cvx_add_test(name SOURCES ... LIBS ...): one test binary = one CTest test,
# run under Wine (through CMAKE_CROSSCOMPILING_EMULATOR) in the Windows builds.
enable_testing()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(CVX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)

function(cvx_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    # A test sees the headers of its own folder, tests/common and what it
    # links.
    cvx_folder_layer(folder_layer)
    target_link_libraries(${name} PRIVATE ${folder_layer} testsupport ${T_LIBS} GTest::gmock
        GTest::gtest_main)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "WINEPREFIX=${CVX_WINEPREFIX};CVX_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
        TIMEOUT 600)
endfunction()
