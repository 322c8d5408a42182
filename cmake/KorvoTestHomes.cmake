# Every test ctest runs has a home of its own: HOME and the XDG folders of settings, data, cache and
# state in <build>/test-homes/<test>, and a runtime folder (.runtime, where dconf writes). What the
# plug-ins, JUCE, GLib (dconf, GSettings) and fontconfig write as a test runs lands there, never in the
# home or the session of the user who runs ctest. scripts/test.sh runs
# ctest in an empty home and fails when a test leaves anything in it; ctest -R
# every_test_has_a_home_of_its_own fails when a test has none.

# korvo_test_home_environment(<variable> <name>): the environment entries of the home <name>, made.
function(korvo_test_home_environment variable name)
    set(home "${CMAKE_BINARY_DIR}/test-homes/${name}")
    file(MAKE_DIRECTORY "${home}/.runtime")
    file(CHMOD "${home}/.runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    set(${variable} "HOME=${home}" "XDG_CONFIG_HOME=${home}/.config" "XDG_DATA_HOME=${home}/.local/share"
        "XDG_CACHE_HOME=${home}/.cache" "XDG_STATE_HOME=${home}/.local/state" "XDG_RUNTIME_DIR=${home}/.runtime"
        PARENT_SCOPE)
endfunction()

function(_korvo_give_tests_homes)
    get_property(tests DIRECTORY PROPERTY TESTS)
    foreach(test IN LISTS tests)
        korvo_test_home_environment(environment "${test}")
        get_test_property("${test}" ENVIRONMENT own)
        if(own)
            list(APPEND environment ${own})
        endif()
        set_tests_properties("${test}" PROPERTIES ENVIRONMENT "${environment}")
    endforeach()
endfunction()

# korvo_give_tests_homes(): each test the calling directory adds with add_test gets its home, at the
# end of the directory, once every test and property is set (a test's own entries come after).
macro(korvo_give_tests_homes)
    cmake_language(DEFER CALL _korvo_give_tests_homes)
endmacro()

# korvo_give_discovered_tests_homes(<test program> [<NAME=value>...]): the cases gtest_discover_tests
# lists from a program get one home, and the entries given. (Each case's main makes folders of its own
# as well, tests/support/IsolatedFolders.h.) gtest_discover_tests' PROPERTIES cannot carry a list, so
# a file ctest reads once the program has listed its cases sets them.
function(korvo_give_discovered_tests_homes program)
    korvo_test_home_environment(environment ${program})
    list(APPEND environment ${ARGN})
    set(file "${CMAKE_CURRENT_BINARY_DIR}/${program}_homes.cmake")
    file(WRITE "${file}" "foreach(test IN LISTS ${program}_TESTS)\n"
        "    set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT [==[${environment}]==])\nendforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()
