# JUCE 7.0.5 bridge: the one way a bridge changes a source file of JUCE's. Its files are copied with
# their line ends made plain (JUCE's end in CR LF; a patch is kept with plain ones), the patch is
# applied exactly, and configuring stops if it no longer applies, so a JUCE update cannot leave a
# build on an unpatched file unnoticed. Configuring again reruns this when JUCE's files or the patch
# change.
#
# korvo_patch_juce_files(<patch> <JUCE's modules folder> <copies' folder> <file inside the modules>...)

find_program(KORVO_PATCH_PROGRAM patch REQUIRED)

function(korvo_patch_juce_files patch modules into)
    get_filename_component(name "${patch}" NAME_WE)
    set(scratch "${CMAKE_BINARY_DIR}/CMakeFiles/${name}-patching")
    file(REMOVE_RECURSE "${scratch}")
    foreach(file IN LISTS ARGN)
        set(original "${modules}/${file}")
        if(NOT EXISTS "${original}")
            message(FATAL_ERROR "${patch} needs ${original}, which this JUCE does not have")
        endif()
        file(READ "${original}" text)
        string(REPLACE "\r\n" "\n" text "${text}")
        file(WRITE "${scratch}/${file}" "${text}")
        set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
    endforeach()
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch}")

    execute_process(
        COMMAND "${KORVO_PATCH_PROGRAM}" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch
                --reject-file=- -d "${scratch}" -i "${patch}"
        RESULT_VARIABLE patch_result
        OUTPUT_VARIABLE patch_output
        ERROR_VARIABLE patch_output)
    if(NOT patch_result EQUAL 0)
        message(FATAL_ERROR "${patch} no longer applies to JUCE's files in ${modules}:\n${patch_output}")
    endif()

    # Copied only when different, so that configuring again rebuilds nothing.
    foreach(file IN LISTS ARGN)
        get_filename_component(folder "${into}/${file}" DIRECTORY)
        file(MAKE_DIRECTORY "${folder}")
        file(COPY_FILE "${scratch}/${file}" "${into}/${file}" ONLY_IF_DIFFERENT)
    endforeach()
endfunction()

# korvo_replace_juce_source(<JUCE module target> <regex of its source> <what> <our source>): every target
# that links the module compiles our source in place of the one source of the module's that matches.
function(korvo_replace_juce_source target pattern what replacement)
    get_target_property(sources ${target} INTERFACE_SOURCES)
    set(found ${sources})
    list(FILTER found INCLUDE REGEX "${pattern}")
    list(LENGTH found count)
    if(NOT count EQUAL 1)
        message(FATAL_ERROR "The ${what} bridge cannot find its source among ${target}'s sources")
    endif()
    list(REMOVE_ITEM sources ${found})
    list(APPEND sources "${replacement}")
    set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES ${sources})
endfunction()
