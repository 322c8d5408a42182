# JUCE 7.0.5 bridge: its VST3 wrapper allocates in process() on every block and on each new audio
# thread, reads a host state out of bounds when the sizes inside it do not add up, takes a stream
# that breaks part-way for a state, and lets an exception from a host's call end the host. Every
# product's VST3 bundle is built from a copy of the wrapper's two files with our patch applied
# (juce-7.0.5-vst3-wrapper.patch says what it changes; bridge/KorvoJucePatch.cmake applies it).

include("${CMAKE_CURRENT_LIST_DIR}/../KorvoJucePatch.cmake")

set(_korvo_vst3_patch "${CMAKE_CURRENT_LIST_DIR}/juce-7.0.5-vst3-wrapper.patch")
set(_korvo_vst3_files
    juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
    juce_audio_processors/format_types/juce_VST3Common.h)
set(_korvo_vst3_dir "${CMAKE_BINARY_DIR}/juce-7.0.5-vst3")
get_target_property(_korvo_juce_modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
if(NOT _korvo_juce_modules)
    set(_korvo_juce_modules "${_juce_module_path}")
endif()

korvo_patch_juce_files("${_korvo_vst3_patch}" "${_korvo_juce_modules}" "${_korvo_vst3_dir}" ${_korvo_vst3_files})

# Every target that builds a VST3 wrapper compiles the patched copy in place of JUCE's.
korvo_replace_juce_source(juce_audio_plugin_client_VST3 "/juce_audio_plugin_client_VST3\\.cpp$" "VST3 wrapper"
    "${_korvo_vst3_dir}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
