# Include paths by layer.
#
# Every file includes the tree's headers by their path from the root
# ("support/text/StrUtils.h", "upslib/protocol/Frame.h"), yet no target sees
# the whole tree. cvx_layer(name path...) makes the interface target
# layer_<name>, whose include directory (build/<preset>/layers/<name>) holds
# links to just those folders (or single headers) under their root-relative
# names. A library links its own layer and the libraries it stands on, PUBLIC,
# so it and its users see its headers and those below it, and nothing else:
# a header of a higher layer, or of a folder nobody linked, is not found and
# the build fails. CONTRIBUTING.md lists the layers.
if(NOT CVX_ROOT)
    set(CVX_ROOT ${CMAKE_SOURCE_DIR})
endif()

function(cvx_layer name)
    set(stage ${CMAKE_BINARY_DIR}/layers/${name})
    foreach(rel ${ARGN})
        if(NOT EXISTS ${CVX_ROOT}/${rel})
            message(FATAL_ERROR "cvx_layer(${name}): the tree has no ${rel}")
        endif()
        get_filename_component(parent ${stage}/${rel} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${CVX_ROOT}/${rel} ${stage}/${rel} SYMBOLIC)
    endforeach()
    add_library(layer_${name} INTERFACE)
    target_include_directories(layer_${name} INTERFACE ${stage})
endfunction()

# The layer of the folder being processed (tests/driver gives
# layer_tests_driver), made on first use: for test folders, whose helpers
# only their own binaries include.
function(cvx_folder_layer out)
    file(RELATIVE_PATH rel ${CVX_ROOT} ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" name ${rel})
    if(NOT TARGET layer_${name})
        cvx_layer(${name} ${rel})
    endif()
    set(${out} layer_${name} PARENT_SCOPE)
endfunction()
