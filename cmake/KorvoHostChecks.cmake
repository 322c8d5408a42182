# The host checks every product goes through: its LV2 description read by a strict Turtle parser
# and by lilv, our own lilv host, and JUCE's own hosting of its VST3 and LV2 bundles as a DAW
# loads them. Each product gets a small program that writes its parameter table from its own
# processor; the checks compare what the hosts see with that table.

# JUCE once more, with plug-in hosting, for the host program only (the products never host).
set(KORVO_HOST_JUCE_MODULES
    juce_audio_basics juce_audio_processors juce_core juce_data_structures juce_events
    juce_graphics juce_gui_basics juce_gui_extra)
add_library(korvo_host_juce STATIC)
foreach(module IN LISTS KORVO_HOST_JUCE_MODULES)
    target_link_libraries(korvo_host_juce PRIVATE juce::${module})
    target_compile_definitions(korvo_host_juce PUBLIC JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()
target_include_directories(korvo_host_juce SYSTEM PUBLIC "${_juce_module_path}")
target_compile_definitions(korvo_host_juce PUBLIC
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    NDEBUG=1
    LINUX=1)
# Optimised less than the products' (-O1, not JUCE's recommended -O3): compiling it took as long as
# the products' own JUCE, and the host side of a check does little of the work; the plug-ins it loads
# keep their own.
target_link_libraries(korvo_host_juce
    PUBLIC juce::juce_vst3_headers juce::juce_lilv_headers PkgConfig::KORVO_IMAGE_LIBS)
target_compile_options(korvo_host_juce PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-O1>)

set(_host_check_dir "${KORVO_ROOT}/tests/plugin")
pkg_check_modules(LILV REQUIRED IMPORTED_TARGET lilv-0)

add_executable(korvo_host_check "${_host_check_dir}/JuceHostCheck.cpp")
target_include_directories(korvo_host_check PRIVATE "${KORVO_ROOT}/tests")
target_link_libraries(korvo_host_check PRIVATE korvo_host_juce
    juce::juce_recommended_config_flags korvo_warnings)
target_compile_definitions(korvo_host_check PRIVATE KORVO_PLUGIN_URI_BASE="${KORVO_PLUGIN_URI_BASE}")

# The allocation counter replaces the program's malloc family, which the loaded plug-in then uses too.
# Opens a product's editor as a host does, on a private Xvfb (tests/x11/with-xvfb.sh).
find_package(X11 REQUIRED)
add_executable(korvo_host_editor_check "${_host_check_dir}/HostEditorCheck.cpp")
target_link_libraries(korvo_host_editor_check PRIVATE korvo_host_juce X11::X11
    juce::juce_recommended_config_flags korvo_warnings)
target_compile_definitions(korvo_host_editor_check PRIVATE KORVO_PLUGIN_URI_BASE="${KORVO_PLUGIN_URI_BASE}")

add_executable(korvo_lv2_host_check "${_host_check_dir}/Lv2HostCheck.cpp" "${KORVO_ROOT}/tests/support/AllocationCounter.cpp")
target_include_directories(korvo_lv2_host_check PRIVATE "${KORVO_ROOT}/tests")
target_link_libraries(korvo_lv2_host_check PRIVATE PkgConfig::LILV korvo_warnings_as_errors)

# Counts what the thread that runs a hosted bundle does: heap operations (the allocation counter
# replaces the program's malloc family, which the loaded bundle then uses too) and writes (every
# message a bundle's JUCE posts writes to its queue's socket; the program's write is exported so
# that the bundle's calls reach it). With the editor open it also sees every lock (the lock-wait
# counter replaces pthread_mutex_lock) and the X library's transport calls, exported the same way.
add_executable(korvo_host_realtime_check "${_host_check_dir}/HostRealtimeCheck.cpp"
    "${KORVO_ROOT}/tests/support/AllocationCounter.cpp" "${KORVO_ROOT}/tests/support/LockWaitCounter.cpp")
target_include_directories(korvo_host_realtime_check PRIVATE "${KORVO_ROOT}/tests")
target_link_libraries(korvo_host_realtime_check PRIVATE korvo_host_juce X11::X11
    juce::juce_recommended_config_flags korvo_warnings)
foreach(function IN ITEMS write writev sendmsg recv recvmsg poll pthread_mutex_lock pthread_mutex_trylock
                          pthread_mutex_unlock)
    target_link_options(korvo_host_realtime_check PRIVATE "LINKER:--export-dynamic-symbol=${function}")
endforeach()
target_compile_definitions(korvo_host_realtime_check PRIVATE KORVO_PLUGIN_URI_BASE="${KORVO_PLUGIN_URI_BASE}")

add_executable(korvo_vst3_state_check "${_host_check_dir}/Vst3StateCheck.cpp")
target_include_directories(korvo_vst3_state_check PRIVATE "${KORVO_ROOT}/tests")
target_link_libraries(korvo_vst3_state_check PRIVATE korvo_host_juce
    juce::juce_recommended_config_flags korvo_warnings)

add_executable(korvo_lv2_description_check "${_host_check_dir}/Lv2DescriptionCheck.cpp")
target_include_directories(korvo_lv2_description_check PRIVATE "${KORVO_ROOT}/tests")
target_link_libraries(korvo_lv2_description_check PRIVATE PkgConfig::LILV korvo_warnings_as_errors)

# korvo_add_host_checks(<product target> [PASS_THROUGH])
function(korvo_add_host_checks product)
    cmake_parse_arguments(ARG "PASS_THROUGH" "" "" ${ARGN})
    get_target_property(name ${product} KORVO_PRODUCT_NAME)
    get_target_property(uri ${product} KORVO_LV2_URI)
    get_target_property(lv2_class ${product} KORVO_LV2_CLASS)
    get_target_property(has_sidechain ${product} KORVO_HAS_SIDECHAIN)
    set(sidechain_inputs 0)
    if(has_sidechain)
        set(sidechain_inputs 2)
    endif()
    set(pass_through "")
    if(ARG_PASS_THROUGH)
        set(pass_through "--pass-through")
    endif()

    add_executable(${product}_describe "${_host_check_dir}/DescribeParameters.cpp")
    target_include_directories(${product}_describe PRIVATE "${KORVO_ROOT}/tests")
    target_link_libraries(${product}_describe PRIVATE ${product} korvo_warnings_as_errors)

    set(lv2_bundle "$<GENEX_EVAL:$<TARGET_PROPERTY:${product}_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>")
    set(vst3_bundle "$<GENEX_EVAL:$<TARGET_PROPERTY:${product}_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
    # Each test writes its own copy of the table: ctest runs them in parallel.
    set(table "${CMAKE_CURRENT_BINARY_DIR}/${product}_parameters.tsv")
    add_dependencies(${product}_describe ${product}_LV2 ${product}_VST3)

    add_test(NAME ${product}_lv2_description
        COMMAND "${_host_check_dir}/check_lv2_bundle.sh" description "${lv2_bundle}" "${uri}"
                "$<TARGET_FILE:${product}_describe>" "${table}-description"
                "$<TARGET_FILE:korvo_lv2_description_check>" "${name}" "${lv2_class}" "${KORVO_MANUFACTURER_EMAIL}"
                "${KORVO_MANUFACTURER_WEBSITE}" ${sidechain_inputs})
    add_test(NAME ${product}_lv2_host
        COMMAND "${_host_check_dir}/check_lv2_bundle.sh" host "${lv2_bundle}" "${uri}"
                "$<TARGET_FILE:${product}_describe>" "${table}-lilv"
                "$<TARGET_FILE:korvo_lv2_host_check>" ${pass_through})
    add_test(NAME ${product}_vst3_in_juce_host
        COMMAND sh -c "\"$1\" \"$2\" && exec \"$3\" VST3 \"$4\" \"$5\" \"$2\" $6" check
                "$<TARGET_FILE:${product}_describe>" "${table}-vst3" "$<TARGET_FILE:korvo_host_check>"
                "${vst3_bundle}" "${name}" "${pass_through}")
    add_test(NAME ${product}_lv2_in_juce_host
        COMMAND sh -c "\"$1\" \"$2\" && exec \"$3\" LV2 \"$4\" \"$5\" \"$2\" $6" check
                "$<TARGET_FILE:${product}_describe>" "${table}-lv2" "$<TARGET_FILE:korvo_host_check>"
                "${lv2_bundle}" "${name}" "${pass_through}")
    # The same hosts where the home folder is named in Latin-1.
    foreach(format IN ITEMS VST3 LV2)
        string(TOLOWER ${format} lower)
        add_test(NAME ${product}_${lower}_home_not_utf8
            COMMAND sh -c "\"$1\" \"$2\" && exec \"$3\" ${format} \"$4\" \"$5\" \"$2\" --home-not-utf8" check
                    "$<TARGET_FILE:${product}_describe>" "${table}-${lower}-home" "$<TARGET_FILE:korvo_host_check>"
                    "$<GENEX_EVAL:$<TARGET_PROPERTY:${product}_${format},JUCE_PLUGIN_ARTEFACT_FILE>>" "${name}")
    endforeach()
    foreach(format IN ITEMS VST3 LV2)
        string(TOLOWER ${format} lower)
        add_test(NAME ${product}_${lower}_realtime_in_juce_host
            COMMAND korvo_host_realtime_check ${format}
                    "$<GENEX_EVAL:$<TARGET_PROPERTY:${product}_${format},JUCE_PLUGIN_ARTEFACT_FILE>>" "${name}")
    endforeach()
    # A product's saved sessions of earlier releases (tests/fixtures/<short name>-<version>/*.state).
    string(REGEX REPLACE "^Korvo " "" short_name "${name}")
    string(TOLOWER "${short_name}" short_name)
    file(GLOB saved_sessions "${KORVO_ROOT}/tests/fixtures/${short_name}-*/*.state")
    add_test(NAME ${product}_vst3_crafted_states
        COMMAND korvo_vst3_state_check "${vst3_bundle}" "${name}" ${saved_sessions})
    # The plug-ins read and write settings and presets, in each test's own home (cmake/KorvoTestHomes.cmake).
    foreach(test IN ITEMS lv2_description lv2_host vst3_in_juce_host lv2_in_juce_host vst3_realtime_in_juce_host
                          lv2_realtime_in_juce_host vst3_crafted_states vst3_home_not_utf8 lv2_home_not_utf8)
        set_tests_properties(${product}_${test} PROPERTIES TIMEOUT 600)
    endforeach()

    # A product with an editor of its own (KORVO_EDITOR_SIZE: its base width and height) opens it in
    # the hosts at "uiScale" 100 and 150.
    get_target_property(editor_size ${product} KORVO_EDITOR_SIZE)
    if(editor_size)
        list(GET editor_size 0 editor_width)
        list(GET editor_size 1 editor_height)
        foreach(format IN ITEMS VST3 LV2)
            string(TOLOWER ${format} lower)
            foreach(ui_scale IN ITEMS 100 150)
                set(test ${lower}_editor_at_${ui_scale})
                add_test(NAME ${product}_${test}
                    COMMAND "${KORVO_ROOT}/tests/x11/with-xvfb.sh" "$<TARGET_FILE:korvo_host_editor_check>" ${format}
                            "$<GENEX_EVAL:$<TARGET_PROPERTY:${product}_${format},JUCE_PLUGIN_ARTEFACT_FILE>>" "${name}"
                            ${editor_width} ${editor_height} ${ui_scale})
                set_tests_properties(${product}_${test} PROPERTIES TIMEOUT 300 LABELS x11)
            endforeach()
        endforeach()
    endif()

    # A product's editor (not the test plug-in's generic one) open in the real-time host check, on a
    # private Xvfb: the message thread's changes against the audio thread's automation of the same
    # parameter.
    if(NOT ARG_PASS_THROUGH)
        add_test(NAME ${product}_vst3_realtime_with_editor
            COMMAND "${KORVO_ROOT}/tests/x11/with-xvfb.sh" "$<TARGET_FILE:korvo_host_realtime_check>" VST3
                    "${vst3_bundle}" "${name}" --editor)
        set(home "${CMAKE_CURRENT_BINARY_DIR}/host-check-home/${product}_vst3_realtime_with_editor")
        file(MAKE_DIRECTORY "${home}")
        set_tests_properties(${product}_vst3_realtime_with_editor PROPERTIES TIMEOUT 600 LABELS x11
            ENVIRONMENT "HOME=${home};XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data")
    endif()

    # The standalone program started where there is no display (it makes its own home folder).
    if(TARGET ${product}_Standalone)
        add_test(NAME ${product}_standalone_without_display
            COMMAND "${_host_check_dir}/check_standalone.sh" "$<TARGET_FILE:${product}_Standalone>" "${name}"
                    "${KORVO_VERSION}")
        set_tests_properties(${product}_standalone_without_display PROPERTIES TIMEOUT 60)
    endif()

    # The standalone program started with settings files built to crash, hang or block it, at its own
    # place and at the former one, and with a file Korvo Pro 1.0.4 wrote (a private X server).
    if(TARGET ${product}_Standalone)
        add_test(NAME ${product}_standalone_damaged_settings
            COMMAND "${KORVO_ROOT}/tests/x11/with-xvfb.sh" "${_host_check_dir}/check_standalone_settings.sh"
                    "$<TARGET_FILE:${product}_Standalone>" "${name}"
                    "${KORVO_ROOT}/tests/fixtures/pro-1.0.4/Korvo Pro Standalone.settings")
        set_tests_properties(${product}_standalone_damaged_settings PROPERTIES TIMEOUT 900 LABELS x11)
    endif()

    # The standalone program started again and again on a 2x desktop while every core is busy comes up
    # at 2x each time (a screen that holds its 2x window).
    if(TARGET ${product}_Standalone AND editor_size)
        add_test(NAME ${product}_standalone_at_2x_when_busy
            COMMAND "${KORVO_ROOT}/tests/x11/with-xvfb.sh" "${_host_check_dir}/check_standalone_scale.sh"
                    "$<TARGET_FILE:${product}_Standalone>" "${name}" ${editor_width})
        set_tests_properties(${product}_standalone_at_2x_when_busy PROPERTIES TIMEOUT 300 LABELS x11
            ENVIRONMENT "KORVO_XVFB_SCREEN=2400x1600x24")
    endif()
endfunction()

add_executable(korvo_vst3_together_check "${_host_check_dir}/Vst3ProductsTogether.cpp")
target_include_directories(korvo_vst3_together_check PRIVATE "${KORVO_ROOT}/tests")
target_link_libraries(korvo_vst3_together_check PRIVATE korvo_host_juce
    juce::juce_recommended_config_flags korvo_warnings)

# Every product declared anywhere in the tree, once the whole tree is read; then all of them loaded
# into one host process together.
function(korvo_add_host_checks_for_all_products)
    get_property(products GLOBAL PROPERTY KORVO_PRODUCTS)
    set(describe "")
    set(arguments "")
    foreach(product IN LISTS products)
        korvo_add_host_checks(${product})
        get_target_property(name ${product} KORVO_PRODUCT_NAME)
        set(table "${CMAKE_CURRENT_BINARY_DIR}/${product}_parameters.tsv-together")
        string(APPEND describe "\"$<TARGET_FILE:${product}_describe>\" \"${table}\" && ")
        list(APPEND arguments "\"$<GENEX_EVAL:$<TARGET_PROPERTY:${product}_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>\" \"${name}\" \"${table}\"")
    endforeach()
    list(JOIN arguments " " arguments)
    add_test(NAME vst3_products_in_one_process
        COMMAND sh -c "${describe}exec \"$<TARGET_FILE:korvo_vst3_together_check>\" ${arguments}")
    set_tests_properties(vst3_products_in_one_process PROPERTIES TIMEOUT 600)
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL korvo_add_host_checks_for_all_products)

add_executable(korvo_vst3_editor_check "${_host_check_dir}/Vst3EditorCheck.cpp")
target_link_libraries(korvo_vst3_editor_check PRIVATE korvo_host_juce
    juce::juce_recommended_config_flags korvo_warnings)

# korvo_add_vst3_editor_check(<product target> <base width> <base height> <uiScale percent>
# [SIDECHAIN]): the product's editor opened again and again through JUCE's VST3 hosting, in a window on
# a private X server, while audio runs, at its base size times the UI scale; with SIDECHAIN, again with
# the sidechain bus enabled and fed.
function(korvo_add_vst3_editor_check product width height percent)
    cmake_parse_arguments(ARG "SIDECHAIN" "" "" ${ARGN})
    set(buses "")
    if(ARG_SIDECHAIN)
        set(buses sidechain)
    endif()
    get_target_property(name ${product} KORVO_PRODUCT_NAME)
    set(test ${product}_vst3_editor_opens)
    add_test(NAME ${test}
        COMMAND "${KORVO_ROOT}/tests/x11/with-xvfb.sh" "$<TARGET_FILE:korvo_vst3_editor_check>"
                "$<GENEX_EVAL:$<TARGET_PROPERTY:${product}_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>" "${name}"
                ${width} ${height} ${percent} ${buses})
    set_tests_properties(${test} PROPERTIES TIMEOUT 300 LABELS x11)
endfunction()
