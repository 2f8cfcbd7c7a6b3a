# cvx_ship(target [DESCRIPTION text]): copies a built program or DLL into the
# suite directory (dist/win32 or dist/win64) after each build, stripped of
# its debug information, which stays beside the build: the build tree's
# file keeps it, and symbols/<file>.debug holds it alone (scripts/package
# packs those into the symbols archive; the shipped file names it through
# a debug link, so a debugger given the archive reads a crash). It also gets
# a version resource (file and product version from the project version,
# product name and company "Corvantix", the description given or the one
# listed below for the target).
# cvx_ship_files(DEST subdir FILES f...): copies data files there too.
# The target "suite" builds everything shipped this way (what
# scripts/package packages).
set(CVX_DESCRIPTION_qvlups01 "Corvantix UPS communication library")
set(CVX_DESCRIPTION_cvxcfg04 "Corvantix configurator")
set(CVX_DESCRIPTION_cvxcfg "Corvantix configuration library")
set(CVX_DESCRIPTION_serialport "Corvantix serial port access")
set(CVX_DESCRIPTION_simport "Corvantix simulated UPS port access")
set(CVX_DESCRIPTION_upsctl "Corvantix UPS console monitor")
set(CVX_DESCRIPTION_upssrv "Corvantix monitoring service")
set(CVX_DESCRIPTION_upsshut "Corvantix shutdown client")
set(CVX_DESCRIPTION_cvxbat "Corvantix battery test")
set(CVX_DESCRIPTION_upslog "Corvantix log printer")

function(cvx_ship target)
    if(NOT WIN32)
        return()
    endif()
    set_property(GLOBAL APPEND PROPERTY CVX_SHIPPED ${target})
    cvx_version_resource(${target} ${ARGN})
    set(debug ${CMAKE_BINARY_DIR}/symbols/$<TARGET_FILE_NAME:${target}>.debug)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/symbols
        COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug}
        COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${debug}
            $<TARGET_FILE:${target}> ${CVX_DIST_DIR}/$<TARGET_FILE_NAME:${target}>
        VERBATIM)
endfunction()

# cvx_version_resource(target [DESCRIPTION text]): the version resource alone,
# and for a program the suite's icon (cmake/corvantix.ico, made by
# cmake/make-icon.py) as icon 1: Explorer, the Start menu and the
# configurator's window show it.
function(cvx_version_resource target)
    cmake_parse_arguments(S "" "DESCRIPTION" "" ${ARGN})
    set(CVX_VR_DESCRIPTION "${S_DESCRIPTION}")
    if(NOT CVX_VR_DESCRIPTION)
        set(CVX_VR_DESCRIPTION "${CVX_DESCRIPTION_${target}}")
    endif()
    if(NOT CVX_VR_DESCRIPTION)
        set(CVX_VR_DESCRIPTION "Corvantix ${target}")
    endif()
    get_target_property(type ${target} TYPE)
    set(CVX_VR_NAME ${target})
    set(CVX_VR_ICON "")
    if(type STREQUAL "EXECUTABLE")
        set(CVX_VR_TYPE VFT_APP)
        set(CVX_VR_FILE ${target}.exe)
        set(CVX_VR_ICON "1 ICON \"${PROJECT_SOURCE_DIR}/cmake/corvantix.ico\"")
    else()
        set(CVX_VR_TYPE VFT_DLL)
        set(CVX_VR_FILE ${target}.dll)
    endif()
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS
        ${PROJECT_SOURCE_DIR}/cmake/corvantix.ico)
    target_sources(${target} PRIVATE ${rc})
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
    set_property(GLOBAL APPEND PROPERTY CVX_SHIPPED ship_${S_NAME})
endfunction()

# Once every area has added itself: the "suite" target.
function(cvx_add_suite_target)
    get_property(shipped GLOBAL PROPERTY CVX_SHIPPED)
    if(shipped)
        add_custom_target(suite)
        add_dependencies(suite ${shipped})
    endif()
endfunction()
cmake_language(DEFER CALL cvx_add_suite_target)
