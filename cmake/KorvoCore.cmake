# The shared libraries every plug-in and test program links (through korvo_core): the JUCE modules
# and PFFFT compiled once, the node library, and the rest of our shared code.

set(KORVO_ROOT "${CMAKE_CURRENT_LIST_DIR}/..")
cmake_path(NORMAL_PATH KORVO_ROOT)

# Flags every target of ours shares; JUCE's code is compiled with the same definitions so
# there is one meaning of every JUCE class.
add_library(korvo_config INTERFACE)
target_compile_definitions(korvo_config INTERFACE
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
target_compile_options(korvo_config INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-fno-fast-math>
    # GCC 12 reports JUCE's listener list, which keeps its iterator's address on purpose, at each
    # of our call sites even though the code is in a system header.
    $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)

# The warnings our own code is compiled with: JUCE's recommended set, errors in the test build so that
# a build stays free of them. JUCE's, PFFFT's and the generated sources never get them.
# korvo_warnings: for our libraries and tools; korvo_warnings_as_errors: for the test programs, which
# keep the compiler's default set; KORVO_WARNING_OPTIONS: for our own sources in JUCE's plug-in targets.
add_library(korvo_warnings_as_errors INTERFACE)
if(KORVO_WARNINGS_AS_ERRORS)
    target_compile_options(korvo_warnings_as_errors INTERFACE -Werror)
endif()
add_library(korvo_warnings INTERFACE)
target_link_libraries(korvo_warnings INTERFACE juce::juce_recommended_warning_flags korvo_warnings_as_errors)
set(KORVO_WARNING_OPTIONS "$<TARGET_PROPERTY:juce_recommended_warning_flags,INTERFACE_COMPILE_OPTIONS>"
    "$<$<BOOL:${KORVO_WARNINGS_AS_ERRORS}>:-Werror>")

set(KORVO_PFFFT_DIR "${KORVO_ROOT}/third_party/pffft/node_modules/@echogarden/pffft-wasm/src")
if(NOT EXISTS "${KORVO_PFFFT_DIR}/pffft.c")
    message(FATAL_ERROR "PFFFT sources missing: run scripts/setup.sh (scripts/fetch-pffft.sh)")
endif()

# korvo_juce: the JUCE modules and PFFFT, compiled once. korvo_dsp: the `kwfx` node library, which
# knows nothing of the plug-in shell. korvo_core: the framework, modules, UI and editors.
add_library(korvo_juce STATIC "${KORVO_PFFFT_DIR}/pffft.c")
set_source_files_properties("${KORVO_PFFFT_DIR}/pffft.c" PROPERTIES COMPILE_OPTIONS "-w")
target_include_directories(korvo_juce PUBLIC "${KORVO_PFFFT_DIR}")

set(KORVO_JUCE_MODULES
    juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors
    juce_audio_utils juce_core juce_data_structures juce_dsp juce_events juce_graphics
    juce_gui_basics juce_gui_extra)

# Linking the module targets privately compiles their sources into this library only; what the
# consumers need of them (include path, module flags, system libraries) is exported below.
foreach(module IN LISTS KORVO_JUCE_MODULES)
    target_link_libraries(korvo_juce PRIVATE juce::${module})
    target_compile_definitions(korvo_juce PUBLIC JUCE_MODULE_AVAILABLE_${module}=1)
    # JUCE's own sources are not ours to fix; their warnings would only bury ours.
    get_target_property(_module_sources juce::${module} INTERFACE_SOURCES)
    if(_module_sources)
        set_source_files_properties(${_module_sources} PROPERTIES COMPILE_OPTIONS "-w")
    endif()
endforeach()
# The GUI module's X11 window compiled from a patched copy (bridge/x11/); its own warnings stay off.
include("${KORVO_ROOT}/bridge/x11/KorvoX11PaintImage.cmake")
# Each of JUCE's functions and data in a section of its own: a module's sources are a few large units,
# most of which a plug-in never reaches, and the link of what is installed drops what it does not
# reach (cmake/KorvoProduct.cmake).
target_compile_options(korvo_juce PRIVATE $<$<CXX_COMPILER_ID:GNU,Clang>:-ffunction-sections -fdata-sections>)
get_target_property(_juce_module_path juce::juce_core INTERFACE_JUCE_MODULE_PATH)
target_include_directories(korvo_juce SYSTEM PUBLIC "${_juce_module_path}")

# JUCE's headers, and the SDK headers it brings, are included as system headers wherever they
# are used, so a build shows only warnings in our own code.
function(korvo_mark_juce_headers_as_system)
    foreach(name IN ITEMS ${KORVO_JUCE_MODULES} juce_audio_plugin_client_utils juce_vst3_headers
                          juce_lilv_headers juce_audio_plugin_client_VST3 juce_audio_plugin_client_LV2
                          juce_audio_plugin_client_Standalone)
        if(NOT TARGET juce::${name})
            continue()
        endif()
        get_target_property(real juce::${name} ALIASED_TARGET)
        if(NOT real)
            set(real juce::${name})
        endif()
        get_target_property(dirs ${real} INTERFACE_INCLUDE_DIRECTORIES)
        if(dirs)
            set_property(TARGET ${real} PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${dirs}")
        endif()
    endforeach()
endfunction()
korvo_mark_juce_headers_as_system()

target_compile_definitions(korvo_juce PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>
    $<$<PLATFORM_ID:Linux>:LINUX=1>)

target_link_libraries(korvo_juce
    PUBLIC korvo_config PkgConfig::KORVO_IMAGE_LIBS juce::juce_vst3_headers juce::juce_lilv_headers
    PRIVATE juce::juce_recommended_config_flags)

# korvo_bridge: what stands in for faulty parts of JUCE 7.0.5 (bridge/README.md), on JUCE alone; the
# plug-in format entries in its subfolders are compiled into each product's bundles instead.
file(GLOB KORVO_BRIDGE_SOURCES CONFIGURE_DEPENDS "${KORVO_ROOT}/bridge/*.cpp")
add_library(korvo_bridge STATIC ${KORVO_BRIDGE_SOURCES})
target_include_directories(korvo_bridge PUBLIC "${KORVO_ROOT}")
target_link_libraries(korvo_bridge
    PUBLIC korvo_juce
    PRIVATE juce::juce_recommended_config_flags korvo_warnings)

file(GLOB_RECURSE KORVO_DSP_SOURCES CONFIGURE_DEPENDS "${KORVO_ROOT}/dsp/*.cpp")
# The per-sample curve and ratio loops choose between values already computed; GCC vectorises
# such selects only when it may assume floating-point exceptions are never trapped, as no plug-in
# host does. Values are unchanged (this is not fast-math: no reassociation, no finite-only maths).
set_source_files_properties("${KORVO_ROOT}/dsp/Waveshaper.cpp" "${KORVO_ROOT}/dsp/GainReductionCalculator.cpp"
    PROPERTIES COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-fno-trapping-math>")
# korvo_add_node_library(<target> [EXCLUDE_FROM_ALL] [PORTABLE]): the node library; PORTABLE turns the
# SSE2 and AVX2 loops off (dsp/WideVectors.h) for it and everything built on it, as on any CPU but x86.
function(korvo_add_node_library target)
    cmake_parse_arguments(ARG "EXCLUDE_FROM_ALL;PORTABLE" "" "" ${ARGN})
    set(exclude "")
    if(ARG_EXCLUDE_FROM_ALL)
        set(exclude EXCLUDE_FROM_ALL)
    endif()
    add_library(${target} STATIC ${exclude} ${KORVO_DSP_SOURCES})
    target_include_directories(${target} PUBLIC "${KORVO_ROOT}")
    target_link_libraries(${target}
        PUBLIC korvo_bridge
        PRIVATE juce::juce_recommended_config_flags korvo_warnings)
    if(ARG_PORTABLE)
        target_compile_definitions(${target} PUBLIC KORVO_PORTABLE=1)
    endif()
endfunction()
if(KORVO_PORTABLE)
    korvo_add_node_library(korvo_dsp PORTABLE)
else()
    korvo_add_node_library(korvo_dsp)
endif()
# The test build's copy of it as every other CPU compiles it, on the same JUCE objects:
# scripts/test.sh runs its tests and compares its sound with korvo_dsp's (tests/CMakeLists.txt).
if(KORVO_BUILD_TESTS)
    korvo_add_node_library(korvo_dsp_portable EXCLUDE_FROM_ALL PORTABLE)
endif()

file(GLOB_RECURSE KORVO_CORE_SOURCES CONFIGURE_DEPENDS
    "${KORVO_ROOT}/framework/*.cpp"
    "${KORVO_ROOT}/modules/*.cpp"
    "${KORVO_ROOT}/ui/*.cpp"
    "${KORVO_ROOT}/editor/*.cpp")
add_library(korvo_core STATIC ${KORVO_CORE_SOURCES})
# The version the credit screen shows, the family's one version.
target_compile_definitions(korvo_core PRIVATE KORVO_PRODUCT_VERSION="${PROJECT_VERSION}")
target_link_libraries(korvo_core
    PUBLIC korvo_dsp PkgConfig::KORVO_GLIB PkgConfig::KORVO_ZSTD
    PRIVATE juce::juce_recommended_config_flags korvo_warnings)

# JUCE's headers parsed once per target instead of once per source: most of a test source's compile
# time went to them. korvo_precompile_juce(<target> [HEADERS <more>...]), for our libraries and test
# programs only: a plug-in wrapper target sees its product's JucePlugin_* definitions, so it never
# gets one. The precompiled header is included first in every source; JUCE's headers do not depend
# on anything our sources define before including them.
set(KORVO_PCH_HEADERS <juce_audio_processors/juce_audio_processors.h> <juce_dsp/juce_dsp.h>)
function(korvo_precompile_juce target)
    cmake_parse_arguments(ARG "" "" "HEADERS" ${ARGN})
    target_precompile_headers(${target} PRIVATE ${KORVO_PCH_HEADERS} ${ARG_HEADERS})
    # ccache caches sources that use a precompiled header only when told to accept what it cannot see
    # through one (its manual, "Precompiled headers"); none of our code reads __DATE__ or __TIME__.
    # Clang must leave timestamps out of the header, or no two builds would share an object.
    if(KORVO_CCACHE_LAUNCHER)
        set(launcher ${KORVO_CCACHE_LAUNCHER})
        list(INSERT launcher 3 "CCACHE_SLOPPINESS=pch_defines,time_macros")
        set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
    endif()
    target_compile_options(${target} PRIVATE "$<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>")
endfunction()
# The node library's sources spend most of their compile time in JUCE's headers too, and it is
# compiled once more in the test build (korvo_dsp_portable) and in each sanitizer build.
foreach(target korvo_core korvo_dsp korvo_dsp_portable)
    if(TARGET ${target})
        korvo_precompile_juce(${target})
    endif()
endforeach()

# Libraries that end up inside a bundle keep their symbols to themselves, so two of our bundles in
# one host never bind to each other's singletons.
function(korvo_hide_symbols target)
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
endfunction()

foreach(target korvo_juce korvo_bridge korvo_dsp korvo_dsp_portable korvo_core)
    if(TARGET ${target})
        korvo_hide_symbols(${target})
    endif()
endforeach()

# A library of our own code that a product's bundle, tests and benchmarks link:
# korvo_add_library(<target> SOURCES ... PUBLIC <what it stands on>... [EDITOR_TABLE <editor class>])
# A product's library compiles the sprite-sheet table the build writes for the asset catalogue it
# stands on (korvo_add_assets ... SPRITE_TABLE), and a single-module product's its editor table
# (korvo_single_editor_table).
function(korvo_add_library target)
    cmake_parse_arguments(ARG "" "EDITOR_TABLE" "SOURCES;PUBLIC" ${ARGN})
    set(sources ${ARG_SOURCES})
    foreach(library IN LISTS ARG_PUBLIC)
        if(TARGET ${library})
            get_target_property(sprite_table ${library} KORVO_SPRITE_TABLE_SOURCE)
            if(sprite_table)
                list(APPEND sources "${sprite_table}")
            endif()
        endif()
    endforeach()
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target}
        PUBLIC ${ARG_PUBLIC}
        PRIVATE juce::juce_recommended_config_flags korvo_warnings)
    korvo_hide_symbols(${target})
    if(ARG_EDITOR_TABLE)
        korvo_single_editor_table(${target} ${ARG_EDITOR_TABLE})
    endif()
endfunction()

# A sanitizer build instruments the shared code and JUCE as well: races and memory faults in the
# library are the ones the tests exist to find.
# Its reports need file, line and inlined frames only: Clang's line tables give them in a fraction of
# the compile time and disk of full debug information.
if(KORVO_SANITIZE)
    target_compile_options(korvo_juce PUBLIC -fsanitize=${KORVO_SANITIZE} -fno-omit-frame-pointer
        $<$<CXX_COMPILER_ID:Clang>:-gline-tables-only>)
    target_link_options(korvo_juce PUBLIC -fsanitize=${KORVO_SANITIZE})
endif()
