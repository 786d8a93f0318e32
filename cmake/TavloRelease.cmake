# The release: `cmake --build build --target release` writes into build/release the package Tavlo-<version>.zip
# with its signed manifest, the setup program Tavlo-<version>-setup.exe and the winget and Scoop manifests, with
# tools/make-release.py. The private key is the publisher's; it has no default and never enters the sources. Give
# it at configure time (-DTAVLO_RELEASE_PRIVATE_KEY=<file>) or in the environment of the build
# (TAVLO_RELEASE_PRIVATE_KEY=<file>).
set(TAVLO_RELEASE_PRIVATE_KEY "" CACHE FILEPATH
    "PEM private key that signs the release manifest (publisher's machine only; no default)")
set(TAVLO_RELEASE_CHANGELOG "" CACHE FILEPATH "Text file with the release's changelog lines, one per line")
set(TAVLO_PUBLISHER "Tavlo" CACHE STRING "Publisher named by the setup's uninstall entry and the package manifests")
set(TAVLO_LICENSE "Proprietary" CACHE STRING "License named by the winget and Scoop manifests")
set(TAVLO_RELEASE_DIR ${CMAKE_BINARY_DIR}/release)

find_package(Python3 COMPONENTS Interpreter QUIET)
find_program(TAVLO_MAKENSIS makensis)

# tavlo_release_command(out UPDATER file OUTPUT_DIR dir MANIFEST_URL url [KEY file] [CHANGELOG file])
# The command that makes a release of the built Tavlo.exe with the given updater.exe; the release target
# and the installer tests share it.
function(tavlo_release_command out)
    cmake_parse_arguments(ARG "" "UPDATER;OUTPUT_DIR;MANIFEST_URL;KEY;CHANGELOG" "" ${ARGN})
    set(command ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make-release.py
                --tavlo $<TARGET_FILE:Tavlo> --updater ${ARG_UPDATER} --version ${PROJECT_VERSION}
                --manifest-url ${ARG_MANIFEST_URL} --output-dir ${ARG_OUTPUT_DIR}
                --setup-script ${PROJECT_SOURCE_DIR}/installer/tavlo.nsi
                --publisher ${TAVLO_PUBLISHER} --license ${TAVLO_LICENSE} --website ${TAVLO_WEBSITE_URL})
    if(TAVLO_MAKENSIS)
        list(APPEND command --makensis ${TAVLO_MAKENSIS})
    endif()
    if(ARG_KEY)
        list(APPEND command --key ${ARG_KEY})
    endif()
    if(ARG_CHANGELOG)
        list(APPEND command --changelog-file ${ARG_CHANGELOG})
    endif()
    set(${out} ${command} PARENT_SCOPE)
endfunction()

if(Python3_Interpreter_FOUND AND TARGET Tavlo AND TARGET updater)
    if(NOT TAVLO_MAKENSIS)
        message(STATUS "makensis not found: the release target cannot make the setup program (install nsis)")
    endif()
    tavlo_release_command(_release_command UPDATER $<TARGET_FILE:updater> OUTPUT_DIR ${TAVLO_RELEASE_DIR}
                          MANIFEST_URL ${TAVLO_UPDATE_MANIFEST_URL} KEY "${TAVLO_RELEASE_PRIVATE_KEY}"
                          CHANGELOG "${TAVLO_RELEASE_CHANGELOG}")
    add_custom_target(release
        COMMAND ${_release_command}
        DEPENDS Tavlo updater
        COMMENT "Packaging Tavlo ${PROJECT_VERSION}: package, signed manifest, setup program, winget and Scoop"
        VERBATIM)
else()
    message(STATUS "No release target: it needs python3 and both programs")
endif()
