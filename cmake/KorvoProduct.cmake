# Declares one plug-in of the family. Everything products share comes from korvo_core; a product
# adds only its own sources and its resource folder.
#
# korvo_add_product(<target>
#     PRODUCT_NAME "Korvo Tone"  PLUGIN_CODE Ktne  [SIDECHAIN]  [TEST_ONLY]
#     [BUNDLE_ID com.teskaudio.KorvoTonePlugin]  # com.teskaudio.<slug> unless given
#     [PLATFORM_FORMATS AU AAX]
#     [AAX_CATEGORY AAX_ePlugInCategory_Modulation]  # AAX_ePlugInCategory_Dynamics unless given
#     [VST3_CATEGORIES <category>...]    # how VST3 hosts file it: Fx (the default), Dynamics, EQ, ...
#     [LV2_TYPE <class>]                 # its LV2 plugin class besides lv2:Plugin: CompressorPlugin, ...
#     SOURCES ...)

set(KORVO_MANUFACTURER "Tesk Audio")
set(KORVO_MANUFACTURER_CODE Tesk)
set(KORVO_VERSION 1.0.4)
set(KORVO_PLUGIN_URI_BASE "https://teskaudio.com/plugins")
set(KORVO_MANUFACTURER_WEBSITE "https://teskaudio.com")
set(KORVO_MANUFACTURER_EMAIL "support@teskaudio.com")
find_package(X11 REQUIRED)
include("${KORVO_ROOT}/bridge/vst3/KorvoVst3Wrapper.cmake")

function(korvo_add_product target)
    cmake_parse_arguments(ARG "SIDECHAIN;TEST_ONLY" "PRODUCT_NAME;PLUGIN_CODE;LV2_TYPE;BUNDLE_ID;AAX_CATEGORY"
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

    if(NOT ARG_BUNDLE_ID)
        set(ARG_BUNDLE_ID "com.teskaudio.${slug}")
    endif()
    if(NOT ARG_AAX_CATEGORY)
        set(ARG_AAX_CATEGORY AAX_ePlugInCategory_Dynamics)
    endif()

    juce_add_plugin(${target}
        PRODUCT_NAME "${ARG_PRODUCT_NAME}"
        COMPANY_NAME "${KORVO_MANUFACTURER}"
        COMPANY_WEBSITE "${KORVO_MANUFACTURER_WEBSITE}"
        COMPANY_EMAIL "${KORVO_MANUFACTURER_EMAIL}"
        BUNDLE_ID "${ARG_BUNDLE_ID}"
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
        AAX_CATEGORY ${ARG_AAX_CATEGORY}
        COPY_PLUGIN_AFTER_BUILD FALSE)

    target_sources(${target} PRIVATE ${ARG_SOURCES})

    # JUCE 7.0.5 bridge: it ignores LV2URI; without this the URI is the product name and hosts
    # reject it.
    target_compile_definitions(${target} PUBLIC
        JucePlugin_LV2URI="${KORVO_PLUGIN_URI_BASE}/${slug}"
        KORVO_HAS_SIDECHAIN=$<BOOL:${ARG_SIDECHAIN}>)

    target_link_libraries(${target} PUBLIC korvo_core)

    # Our LV2 entry points stand in front of JUCE's, whose own are renamed: they keep unconnected
    # inputs silent, answer the host's questions about values, guard every call and mend the
    # description JUCE writes, which gets the class hosts sort by (bridge/lv2/KorvoLv2Entry.cpp,
    # bridge/lv2/KorvoLv2Description.cpp).
    # The entry learns each instance's processor from the product's createPluginFilter, which the
    # link wraps.
    if(TARGET ${target}_LV2)
        target_sources(${target}_LV2 PRIVATE "${KORVO_ROOT}/bridge/lv2/KorvoLv2Entry.cpp"
                                             "${KORVO_ROOT}/bridge/lv2/KorvoLv2Description.cpp")
        target_compile_definitions(${target}_LV2 PRIVATE
            lv2_descriptor=juce_lv2_descriptor
            lv2ui_descriptor=juce_lv2ui_descriptor
            KORVO_LV2_AUDIO_INPUTS=$<IF:$<BOOL:${ARG_SIDECHAIN}>,4,2>
            KORVO_LV2_CLASS="${ARG_LV2_TYPE}")
        target_link_options(${target}_LV2 PRIVATE "LINKER:--wrap=_Z18createPluginFilterv")
    endif()

    # Each bundle exports its format's entry points only: one host process loads several of our
    # bundles, and one bundle's exported singletons (graphics registry, settings, preset watcher)
    # would otherwise serve the others.
    foreach(format IN ITEMS VST3 LV2)
        if(TARGET ${target}_${format})
            string(TOLOWER ${format} map)
            target_link_options(${target}_${format} PRIVATE
                "LINKER:--version-script=${KORVO_ROOT}/cmake/exports/${map}.map")
            set_property(TARGET ${target}_${format} APPEND PROPERTY LINK_DEPENDS "${KORVO_ROOT}/cmake/exports/${map}.map")
        endif()
    endforeach()

    # What is installed carries no symbol table: a fifth to a tenth of each file, which a backtrace of
    # an optimised build without debug information hardly uses. Exported entry points stay. Nor does it
    # carry the functions and data that nothing reachable from its entry points, exports and static
    # constructors uses.
    foreach(format IN ITEMS VST3 LV2 Standalone)
        if(TARGET ${target}_${format})
            target_link_options(${target}_${format} PRIVATE "$<$<CONFIG:Release,MinSizeRel>:-s;-Wl,--gc-sections>")
        endif()
    endforeach()

    # Our application and main() stand in for JUCE's in the standalone program: it answers --help and
    # --version, says that it needs a display instead of crashing without one, and keeps its
    # settings beside the family's (bridge/standalone/KorvoStandaloneEntry.cpp).
    if(TARGET ${target}_Standalone)
        target_sources(${target}_Standalone PRIVATE "${KORVO_ROOT}/bridge/standalone/KorvoStandaloneEntry.cpp")
        target_compile_definitions(${target}_Standalone PRIVATE
            JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1
            JUCE_USE_CUSTOM_PLUGIN_STANDALONE_ENTRYPOINT=1)
        target_link_libraries(${target}_Standalone PRIVATE X11::X11)
    endif()

    # Our own sources among JUCE's wrapper sources get our warnings; JUCE's keep theirs.
    set_property(SOURCE ${ARG_SOURCES} "${KORVO_ROOT}/bridge/lv2/KorvoLv2Entry.cpp"
                        "${KORVO_ROOT}/bridge/lv2/KorvoLv2Description.cpp"
                        "${KORVO_ROOT}/bridge/standalone/KorvoStandaloneEntry.cpp"
        APPEND PROPERTY COMPILE_OPTIONS ${KORVO_WARNING_OPTIONS})

    set(lv2_class Plugin)
    if(ARG_LV2_TYPE)
        set(lv2_class ${ARG_LV2_TYPE})
    endif()
    set(has_sidechain OFF)
    if(ARG_SIDECHAIN)
        set(has_sidechain ON)
    endif()
    set_target_properties(${target} PROPERTIES
        KORVO_PRODUCT_NAME "${ARG_PRODUCT_NAME}"
        KORVO_LV2_URI "${KORVO_PLUGIN_URI_BASE}/${slug}"
        KORVO_LV2_CLASS "http://lv2plug.in/ns/lv2core#${lv2_class}"
        KORVO_VST3_CATEGORIES "${ARG_VST3_CATEGORIES}"
        KORVO_HAS_SIDECHAIN ${has_sidechain})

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
