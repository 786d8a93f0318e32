# tavlo_add_library(name [SOURCES ...] [LINKS ...])
# A static library from the given sources, or from every .cpp of the calling folder
# (main.cpp excluded) when none are given.
function(tavlo_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    if(ARG_SOURCES)
        set(sources ${ARG_SOURCES})
    else()
        file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
        list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    endif()
    if(sources)
        add_library(${name} STATIC ${sources})
        target_link_libraries(${name} PUBLIC tavlo_common ${ARG_LINKS})
    else()
        add_library(${name} INTERFACE)
        target_link_libraries(${name} INTERFACE tavlo_common ${ARG_LINKS})
    endif()
endfunction()

# tavlo_add_wine_session(kind)
# A Wine session of its own for the tests that need another desk (scripts/wine-session.sh
# names the kinds: two-monitors, dpi144): its state folder wine-<kind> in the build, the
# script build/wine-exec-<kind>.sh that runs a program inside it, and the fixture
# wine_session_<kind, with underscores> that starts and stops it.
function(tavlo_add_wine_session kind)
    string(REPLACE "-" "_" id ${kind})
    set(TAVLO_WINE_DIR ${CMAKE_BINARY_DIR}/wine-${kind})
    configure_file(${PROJECT_SOURCE_DIR}/scripts/wine-exec.sh.in ${CMAKE_BINARY_DIR}/wine-exec-${kind}.sh @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                    WORLD_EXECUTE)
    add_test(NAME wine_session_${id}_start COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-session.sh start ${TAVLO_WINE_DIR} ${kind})
    add_test(NAME wine_session_${id}_stop COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-session.sh stop ${TAVLO_WINE_DIR} ${kind})
    set_tests_properties(wine_session_${id}_start PROPERTIES FIXTURES_SETUP wine_session_${id} TIMEOUT 300)
    set_tests_properties(wine_session_${id}_stop PROPERTIES FIXTURES_CLEANUP wine_session_${id} TIMEOUT 60)
endfunction()

# tavlo_add_test_program(name SOURCES ... [LINKS ...] [LOCKS ...] [TIMEOUT s] [SESSION kind [CHECKS_SESSION]])
# One test executable, run as one ctest entry under Wine inside the shared
# session (private prefix, virtual display, persistent wineserver), or with SESSION
# inside a session of its own (tavlo_add_wine_session). The tests of such a session share
# its pointer and display, so they run one at a time, and only after the session's check:
# the one test program marked CHECKS_SESSION.
function(tavlo_add_test_program name)
    cmake_parse_arguments(ARG "CHECKS_SESSION" "TIMEOUT;SESSION" "SOURCES;LINKS;LOCKS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE tavlo_test_support GTest::gtest_main ${ARG_LINKS})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 600)
    endif()
    if(ARG_SESSION)
        string(REPLACE "-" "_" id ${ARG_SESSION})
        add_test(NAME ${name} COMMAND ${CMAKE_BINARY_DIR}/wine-exec-${ARG_SESSION}.sh $<TARGET_FILE:${name}>
                                      --gtest_color=no)
        list(APPEND ARG_LOCKS ${id}_desktop)
        if(ARG_CHECKS_SESSION)
            set_tests_properties(${name} PROPERTIES FIXTURES_SETUP ${id}_checked
                                                    FIXTURES_REQUIRED wine_session_${id})
        else()
            set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "wine_session_${id};${id}_checked")
        endif()
    else()
        add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_session)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    if(ARG_LOCKS)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_LOCKS}")
    endif()
endfunction()

# tavlo_add_delay_loaded(dll)
# The target tavlo_<dll>_delayed, to link instead of the system library <dll>: its functions
# bind on their first call rather than at start (thunks made by dlltool from the names of the
# system's import library), so a start that never calls one does not load the library at all.
function(tavlo_add_delay_loaded dll)
    find_library(import_${dll} NAMES lib${dll}.a REQUIRED NO_CACHE)
    set(folder ${CMAKE_BINARY_DIR}/delay-load)
    set(def ${folder}/${dll}.def)
    set(lib ${folder}/lib${dll}_delayed.a)
    file(MAKE_DIRECTORY ${folder})
    execute_process(COMMAND ${CMAKE_NM} ${import_${dll}} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "I __imp_[A-Za-z0-9_@]+" imports "${symbols}")
    list(TRANSFORM imports REPLACE "^I __imp_" "")
    list(REMOVE_DUPLICATES imports)
    list(JOIN imports "\n" names)
    file(WRITE ${def} "LIBRARY ${dll}.dll\nEXPORTS\n${names}\n")
    execute_process(COMMAND ${CMAKE_DLLTOOL} --input-def ${def} --dllname ${dll}.dll --output-delaylib ${lib}
                    COMMAND_ERROR_IS_FATAL ANY)
    add_library(tavlo_${dll}_delayed INTERFACE)
    # The thunks first; the delay-load helper comes with the MinGW runtime.
    target_link_libraries(tavlo_${dll}_delayed INTERFACE ${lib} ${dll})
endfunction()
