# The release: `cmake --build build --target release` writes build/release/Tavlo-<version>.zip and its signed
# manifest with tools/make-release.py. The private key is the publisher's; it has no default and never enters
# the sources. Give it at configure time (-DTAVLO_RELEASE_PRIVATE_KEY=<file>) or in the environment of the
# build (TAVLO_RELEASE_PRIVATE_KEY=<file>).
set(TAVLO_RELEASE_PRIVATE_KEY "" CACHE FILEPATH
    "PEM private key that signs the release manifest (publisher's machine only; no default)")
set(TAVLO_RELEASE_CHANGELOG "" CACHE FILEPATH "Text file with the release's changelog lines, one per line")
set(TAVLO_RELEASE_DIR ${CMAKE_BINARY_DIR}/release)

find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET Tavlo AND TARGET updater)
    set(_release_args --tavlo $<TARGET_FILE:Tavlo> --updater $<TARGET_FILE:updater> --version ${PROJECT_VERSION}
                      --manifest-url ${TAVLO_UPDATE_MANIFEST_URL} --output-dir ${TAVLO_RELEASE_DIR})
    if(TAVLO_RELEASE_PRIVATE_KEY)
        list(APPEND _release_args --key ${TAVLO_RELEASE_PRIVATE_KEY})
    endif()
    if(TAVLO_RELEASE_CHANGELOG)
        list(APPEND _release_args --changelog-file ${TAVLO_RELEASE_CHANGELOG})
    endif()
    add_custom_target(release
        COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make-release.py ${_release_args}
        DEPENDS Tavlo updater
        COMMENT "Packaging Tavlo ${PROJECT_VERSION} with its signed manifest"
        VERBATIM)
else()
    message(STATUS "No release target: it needs python3 and both programs")
endif()
