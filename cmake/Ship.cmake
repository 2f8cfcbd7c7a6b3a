# cvx_ship(target): copies a built program or DLL into the suite directory
# (dist/win32 or dist/win64) after each build.
# cvx_ship_files(DEST subdir FILES f...): copies data files there too.
function(cvx_ship target)
    if(NOT WIN32)
        return()
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${CVX_DIST_DIR}/
        VERBATIM)
endfunction()

function(cvx_ship_files)
    cmake_parse_arguments(S "" "DEST;NAME" "FILES" ${ARGN})
    if(NOT WIN32)
        return()
    endif()
    set(dest ${CVX_DIST_DIR})
    if(S_DEST)
        set(dest ${CVX_DIST_DIR}/${S_DEST})
    endif()
    set(outs)
    foreach(f ${S_FILES})
        get_filename_component(n ${f} NAME)
        add_custom_command(OUTPUT ${dest}/${n}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${dest}
            COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${dest}/${n}
            DEPENDS ${f} VERBATIM)
        list(APPEND outs ${dest}/${n})
    endforeach()
    add_custom_target(ship_${S_NAME} ALL DEPENDS ${outs})
endfunction()
