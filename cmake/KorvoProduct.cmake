# Declares one plug-in of the family. Everything products share comes from korvo_core; a product
# adds only its own sources and its resource folder.
#
# korvo_add_product(<target>
#     PRODUCT_NAME "Korvo Tone"  PLUGIN_CODE Ktne  [SIDECHAIN]  [TEST_ONLY]
#     [PLATFORM_FORMATS AU AAX]
#     [VST3_CATEGORIES <category>...]    # how VST3 hosts file it: Fx (the default), Dynamics, EQ, ...
#     [LV2_TYPE <class>]                 # its LV2 plugin class besides lv2:Plugin: CompressorPlugin, ...
#     SOURCES ...)

set(KORVO_MANUFACTURER "Tesk Audio")
set(KORVO_MANUFACTURER_CODE Tesk)
set(KORVO_VERSION 1.0.4)
set(KORVO_PLUGIN_URI_BASE "https://teskaudio.com/plugins")
set(KORVO_LV2_TYPE_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/KorvoLv2Type.cmake")

function(korvo_add_product target)
    cmake_parse_arguments(ARG "SIDECHAIN;TEST_ONLY" "PRODUCT_NAME;PLUGIN_CODE;LV2_TYPE"
        "SOURCES;PLATFORM_FORMATS;VST3_CATEGORIES" ${ARGN})
    if(NOT ARG_VST3_CATEGORIES)
        set(ARG_VST3_CATEGORIES Fx)
    endif()

    set(formats VST3 LV2 Standalone)
    # The formats a product names for other platforms are kept where their platform or SDK exists.
    foreach(format IN LISTS ARG_PLATFORM_FORMATS)
        if(format STREQUAL "AU" AND APPLE)
            list(APPEND formats AU)
        elseif(format STREQUAL "AAX" AND TARGET juce_aax_sdk)
            list(APPEND formats AAX)
        endif()
    endforeach()

    string(TOLOWER "${ARG_PRODUCT_NAME}" slug)
    string(REPLACE " " "-" slug "${slug}")

    juce_add_plugin(${target}
        PRODUCT_NAME "${ARG_PRODUCT_NAME}"
        COMPANY_NAME "${KORVO_MANUFACTURER}"
        BUNDLE_ID "com.teskaudio.${slug}"
        PLUGIN_MANUFACTURER_CODE ${KORVO_MANUFACTURER_CODE}
        PLUGIN_CODE ${ARG_PLUGIN_CODE}
        VERSION ${KORVO_VERSION}
        FORMATS ${formats}
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT FALSE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS FALSE
        LV2URI "${KORVO_PLUGIN_URI_BASE}/${slug}"
        VST3_CATEGORIES ${ARG_VST3_CATEGORIES}
        AU_MAIN_TYPE kAudioUnitType_Effect
        AAX_CATEGORY AAX_ePlugInCategory_Dynamics
        COPY_PLUGIN_AFTER_BUILD FALSE)

    target_sources(${target} PRIVATE ${ARG_SOURCES})

    # JUCE 7.0.5 bridge: it ignores LV2URI; without this the URI is the product name and hosts
    # reject it.
    target_compile_definitions(${target} PUBLIC
        JucePlugin_LV2URI="${KORVO_PLUGIN_URI_BASE}/${slug}"
        KORVO_HAS_SIDECHAIN=$<BOOL:${ARG_SIDECHAIN}>)

    target_link_libraries(${target} PUBLIC korvo_core)

    # JUCE's LV2 client describes every effect as a bare lv2:Plugin; the class hosts sort by is added
    # to the description it writes after linking.
    if(ARG_LV2_TYPE AND TARGET ${target}_LV2)
        add_custom_command(TARGET ${target}_LV2 POST_BUILD
            COMMAND ${CMAKE_COMMAND} -DTTL=$<TARGET_FILE_DIR:${target}_LV2>/dsp.ttl -DTYPE=${ARG_LV2_TYPE}
                    -P "${KORVO_LV2_TYPE_SCRIPT}"
            VERBATIM)
    endif()

    if(NOT ARG_TEST_ONLY)
        set_property(GLOBAL APPEND PROPERTY KORVO_PRODUCTS ${target})
    endif()
endfunction()

# Writes the list of built artefacts that scripts/install.sh copies to the user's plug-in folders.
function(korvo_write_install_manifest)
    get_property(products GLOBAL PROPERTY KORVO_PRODUCTS)
    set(lines "")
    foreach(product IN LISTS products)
        foreach(kind VST3 LV2 Standalone)
            if(TARGET ${product}_${kind})
                string(APPEND lines "${kind}\t$<GENEX_EVAL:$<TARGET_PROPERTY:${product}_${kind},JUCE_PLUGIN_ARTEFACT_FILE>>\n")
            endif()
        endforeach()
    endforeach()
    file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/install-manifest.txt" CONTENT "${lines}")
endfunction()
