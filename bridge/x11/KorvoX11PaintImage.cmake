# JUCE 7.0.5 bridge: a Linux window's paint image only ever grows, its frame timer never rests, a
# grown window shows its new size before its picture, and the desktop's scale is given up after
# 200 ms (juce-7.0.5-x11-window.patch says what the patch changes). JUCE's GUI module is compiled
# from a copy of its module source beside patched copies of the X11 window's and X11 system's
# sources, which the copy includes in place of JUCE's; the module's other files are still JUCE's.

include("${CMAKE_CURRENT_LIST_DIR}/../KorvoJucePatch.cmake")

set(_korvo_x11_dir "${CMAKE_BINARY_DIR}/juce-7.0.5-x11")
get_target_property(_korvo_x11_modules juce::juce_gui_basics INTERFACE_JUCE_MODULE_PATH)
if(NOT _korvo_x11_modules)
    set(_korvo_x11_modules "${_juce_module_path}")
endif()
korvo_patch_juce_files("${CMAKE_CURRENT_LIST_DIR}/juce-7.0.5-x11-window.patch" "${_korvo_x11_modules}"
    "${_korvo_x11_dir}" juce_gui_basics/juce_gui_basics.cpp juce_gui_basics/native/juce_linux_Windowing.cpp
    juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp)

set(_korvo_x11_copy "${_korvo_x11_dir}/juce_gui_basics/juce_gui_basics.cpp")
korvo_replace_juce_source(juce_gui_basics "/juce_gui_basics/juce_gui_basics\\.cpp$" "X11 paint image" "${_korvo_x11_copy}")
# A quoted include is looked for beside the copy first (the patched window source), then in JUCE's
# module folder. JUCE's code is not ours to fix: its warnings stay off, as for every module source.
set_source_files_properties("${_korvo_x11_copy}" PROPERTIES
    COMPILE_OPTIONS "-w;-iquote${_korvo_x11_modules}/juce_gui_basics")
