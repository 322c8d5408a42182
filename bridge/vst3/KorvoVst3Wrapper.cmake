# JUCE 7.0.5 bridge: its VST3 wrapper allocates in process() on every block and on each new audio
# thread, and reads a host state out of bounds when the sizes inside it do not add up. Every
# product's VST3 bundle is built from a copy of the wrapper's two files with our patch applied
# (juce-7.0.5-vst3-wrapper.patch says what it changes); configuring stops if the patch no longer
# applies exactly, so a JUCE update cannot leave the bundles on an unpatched wrapper unnoticed.

set(_korvo_vst3_patch "${CMAKE_CURRENT_LIST_DIR}/juce-7.0.5-vst3-wrapper.patch")
set(_korvo_vst3_files
    juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
    juce_audio_processors/format_types/juce_VST3Common.h)
set(_korvo_vst3_dir "${CMAKE_BINARY_DIR}/juce-7.0.5-vst3")
set(_korvo_vst3_scratch "${CMAKE_BINARY_DIR}/CMakeFiles/juce-7.0.5-vst3-patching")
get_target_property(_korvo_juce_modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
if(NOT _korvo_juce_modules)
    set(_korvo_juce_modules "${_juce_module_path}")
endif()

file(REMOVE_RECURSE "${_korvo_vst3_scratch}")
foreach(file IN LISTS _korvo_vst3_files)
    set(original "${_korvo_juce_modules}/${file}")
    if(NOT EXISTS "${original}")
        message(FATAL_ERROR "The VST3 wrapper bridge needs ${original}, which this JUCE does not have")
    endif()
    # JUCE's files end their lines with CR LF; the patch is kept with plain line ends.
    file(READ "${original}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    file(WRITE "${_korvo_vst3_scratch}/${file}" "${text}")
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
endforeach()
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_korvo_vst3_patch}")

find_program(KORVO_PATCH_PROGRAM patch REQUIRED)
execute_process(
    COMMAND "${KORVO_PATCH_PROGRAM}" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch
            --reject-file=- -d "${_korvo_vst3_scratch}" -i "${_korvo_vst3_patch}"
    RESULT_VARIABLE patch_result
    OUTPUT_VARIABLE patch_output
    ERROR_VARIABLE patch_output)
if(NOT patch_result EQUAL 0)
    message(FATAL_ERROR "bridge/vst3/juce-7.0.5-vst3-wrapper.patch no longer applies to JUCE's VST3 wrapper "
                        "in ${_korvo_juce_modules}:\n${patch_output}")
endif()

# Copied only when different, so that configuring again rebuilds nothing.
foreach(file IN LISTS _korvo_vst3_files)
    get_filename_component(folder "${_korvo_vst3_dir}/${file}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${_korvo_vst3_scratch}/${file}" "${_korvo_vst3_dir}/${file}" ONLY_IF_DIFFERENT)
endforeach()

# Every target that builds a VST3 wrapper compiles the patched copy in place of JUCE's.
get_target_property(_korvo_vst3_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(FILTER _korvo_vst3_sources INCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")
list(LENGTH _korvo_vst3_sources _korvo_vst3_found)
if(NOT _korvo_vst3_found EQUAL 1)
    message(FATAL_ERROR "The VST3 wrapper bridge cannot find JUCE's VST3 wrapper source among "
                        "juce_audio_plugin_client_VST3's sources")
endif()
get_target_property(_korvo_vst3_all_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(REMOVE_ITEM _korvo_vst3_all_sources ${_korvo_vst3_sources})
list(APPEND _korvo_vst3_all_sources "${_korvo_vst3_dir}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${_korvo_vst3_all_sources})
