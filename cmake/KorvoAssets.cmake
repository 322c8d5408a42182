# A product's asset catalogue: our picture generator draws the pictures of the product's picture
# table, the build copies the five font faces, and the catalogue embeds everything in catalogue order
# (fonts, the FILES given, then every picture at 1x and 2x in table order) behind the interface JUCE's
# juce_add_binary_data gives. A strip too large for the graphics registry to keep decoded is embedded
# packed at that scale (`<name>.frames`, `<name>@2x.frames`: each frame compressed on its own) instead
# of as its PNG, which the build folder keeps.
#
# korvo_add_assets(<target>
#     TABLE <picture table>
#     [FILES <files between the fonts and the pictures, in catalogue order>...]
#     [NAMESPACE <namespace>]     # <target> unless given
#     [PICTURES <name>...]        # only these pictures of the table, in table order
#     [SHARED_TABLE <picture table> SHARED <name>...]
#                                 # pictures drawn from another product's table, so their files are
#                                 # that product's files; the list is explicit, since two tables may
#                                 # each have a picture of one name with different sizes
#     [FRAME_CODES]               # test catalogues: every frame stamped with its frame code
#     [SPRITE_TABLE <function> SPRITES <name>...])
#                                 # the product's sprite-sheet table, returned by <function>: a row
#                                 # per name, in the order given, with the grid of the table the
#                                 # catalogue draws that picture from
#
# Each catalogue has its own namespace and header, `<namespace>.h` (KorvoProAssets::getNamedResource in
# "KorvoProAssets.h"), so several products' catalogues can be linked into one program.
#
# Pictures are redrawn only when the generator's sources, the table or the fonts change, one build
# step per picture so they draw in parallel, and each once per build folder however many catalogues
# hold it. `<target>_contact_sheet` writes a review sheet.
#
# -DKORVO_PICTURES_FROM=<build folder of the same sources> takes the pictures that build has drawn
# instead of drawing them (the ThreadSanitizer build, whose generator would run instrumented).

include("${CMAKE_CURRENT_LIST_DIR}/KorvoTables.cmake")

set(KORVO_PICTURES_FROM "" CACHE PATH "A build folder of the same sources whose pictures are taken instead of drawn")
if(KORVO_PICTURES_FROM AND NOT EXISTS "${KORVO_PICTURES_FROM}/CMakeCache.txt")
    message(FATAL_ERROR "KORVO_PICTURES_FROM: ${KORVO_PICTURES_FROM} is not a build folder")
endif()

set(KORVO_PICTURE_TOOL_DIR "${CMAKE_CURRENT_LIST_DIR}/../tools/pictures")
cmake_path(NORMAL_PATH KORVO_PICTURE_TOOL_DIR)
file(GLOB KORVO_PICTURE_TOOL_SOURCES CONFIGURE_DEPENDS
    "${KORVO_PICTURE_TOOL_DIR}/*.cpp" "${KORVO_PICTURE_TOOL_DIR}/*.h")
# The packer the generator calls (SpriteSheet::packStrip), which the packed strips follow.
set(KORVO_PICTURE_PACKER_SOURCES "")
foreach(file IN ITEMS GraphicsResource.cpp GraphicsResource.h)
    set(path "${CMAKE_CURRENT_LIST_DIR}/../ui/${file}")
    cmake_path(NORMAL_PATH path)
    list(APPEND KORVO_PICTURE_PACKER_SOURCES "${path}")
endforeach()

# Built only when a catalogue needs drawing; a catalogue only when something links it.
add_executable(korvo_pictures EXCLUDE_FROM_ALL ${KORVO_PICTURE_TOOL_SOURCES})
target_link_libraries(korvo_pictures PRIVATE korvo_core korvo_warnings_as_errors)

find_path(KORVO_INTER_FONT_DIR Inter-Bold.otf PATHS /usr/share/fonts/opentype/inter NO_DEFAULT_PATH)
if(NOT KORVO_INTER_FONT_DIR)
    message(FATAL_ERROR "Inter fonts missing (Debian package fonts-inter): run scripts/setup.sh")
endif()
set(KORVO_FONT_LICENSE "${CMAKE_CURRENT_LIST_DIR}/../resources/fonts/Inter-OFL-1.1.txt")
cmake_path(NORMAL_PATH KORVO_FONT_LICENSE)

# The scales (1, 2) at which a table row's strip is packed by the build: those
# where its frames together outgrow SpriteSheet::decodedBudgetBytes (4 MiB), the strips the graphics
# registry would otherwise decode whole and pack when first drawn. Frames are cut as the registry cuts
# them: the file's size divided by the grid.
function(_korvo_packed_scales drawing out)
    set(scales "")
    if(drawing MATCHES "^[^\t]+\t([0-9]+)x([0-9]+)\t([0-9]+)x([0-9]+)\t")
        set(width ${CMAKE_MATCH_1})
        set(height ${CMAKE_MATCH_2})
        set(columns ${CMAKE_MATCH_3})
        set(rows ${CMAKE_MATCH_4})
        math(EXPR frames "${columns} * ${rows}")
        foreach(scale 1 2)
            math(EXPR bytes "(${width} * ${scale} / ${columns}) * (${height} * ${scale} / ${rows}) * 4 * ${frames}")
            if(frames GREATER 1 AND bytes GREATER 4194304)
                list(APPEND scales ${scale})
            endif()
        endforeach()
    endif()
    set(${out} ${scales} PARENT_SCOPE)
endfunction()

# Adds a build step per picture of `table` (only the names after it, when given) to the caller's
# `pictures`, drawn into its `out`; fails on a name the table lacks. Called by korvo_add_assets.
#
# A picture is drawn from its row and the backdrop elements under it, with fonts every catalogue has
# alike: a picture whose row an earlier catalogue of this folder has drawn already (a shared list, or
# the same row in two products' tables) is taken from that catalogue's folder instead of being drawn
# again. With KORVO_PICTURES_FROM set, nothing is drawn: the files are taken from that build folder.
function(_korvo_draw_pictures table)
    set(only ${ARGN})
    _korvo_table_lines("${table}" lines)
    # Picture rows start with their name; a backdrop's element rows ("+") follow it.
    set(names "")
    set(drawings "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^([a-z0-9][a-z0-9@-]*)\t")
            list(APPEND names "${CMAKE_MATCH_1}")
            list(APPEND drawings "${line}")
        elseif(line MATCHES "^\\+\t" AND drawings)
            list(POP_BACK drawings drawing)
            list(APPEND drawings "${drawing}<korvo-element>${line}")
        endif()
    endforeach()

    set(unmatched ${only})
    foreach(name drawing IN ZIP_LISTS names drawings)
        if(only AND NOT name IN_LIST only)
            continue()
        endif()
        list(REMOVE_ITEM unmatched "${name}")
        list(APPEND names_drawn "${name}")
        string(SHA1 key "${CMAKE_CURRENT_BINARY_DIR}\n${frame_codes}\n${drawing}")
        get_property(outputs GLOBAL PROPERTY KORVO_PICTURE_${key})
        if(outputs)
            list(APPEND pictures ${outputs})
            continue()
        endif()
        # The generator writes both PNGs; a strip it packs at a scale is embedded packed instead of
        # as its PNG there, and its PNG stays in the build folder for the tests and for review.
        _korvo_packed_scales("${drawing}" packed)
        set(files "${name}.png" "${name}@2x.png")
        set(embedded "")
        set(packed_options "")
        set(packer "")
        foreach(scale 1 2)
            set(file "${name}")
            if(scale EQUAL 2)
                string(APPEND file "@2x")
            endif()
            if(scale IN_LIST packed)
                list(APPEND files "${file}.frames")
                list(APPEND embedded "${file}.frames")
                list(APPEND packed_options --packed ${scale})
                set(packer ${KORVO_PICTURE_PACKER_SOURCES})
            else()
                list(APPEND embedded "${file}.png")
            endif()
        endforeach()
        if(KORVO_PICTURES_FROM)
            file(RELATIVE_PATH folder "${CMAKE_BINARY_DIR}" "${out}")
            set(folder "${KORVO_PICTURES_FROM}/${folder}")
        else()
            set(folder "${out}")
            list(TRANSFORM files PREPEND "${out}/" OUTPUT_VARIABLE outputs)
            add_custom_command(OUTPUT ${outputs}
                COMMAND korvo_pictures --table "${table}" --fonts "${out}" --out "${out}" --picture "${name}"
                        ${frame_codes} ${packed_options}
                DEPENDS ${KORVO_PICTURE_TOOL_SOURCES} ${packer} "${table}" ${fonts}
                VERBATIM)
        endif()
        list(TRANSFORM embedded PREPEND "${folder}/" OUTPUT_VARIABLE outputs)
        set_property(GLOBAL PROPERTY KORVO_PICTURE_${key} "${outputs}")
        list(APPEND pictures ${outputs})
    endforeach()
    if(unmatched)
        message(FATAL_ERROR "${target}: no picture named ${unmatched} in ${table}")
    endif()
    set(pictures ${pictures} PARENT_SCOPE)
    set(drawn_names ${drawn_names} ${names_drawn} PARENT_SCOPE)
endfunction()

# Sets `<prefix><name>` to "<columns>, <rows>" for every picture of `table`, in the caller's scope.
macro(_korvo_read_grids table prefix)
    _korvo_table_lines("${table}" _korvo_lines)
    foreach(_korvo_line IN LISTS _korvo_lines)
        if(_korvo_line MATCHES "^([a-z0-9][a-z0-9@-]*)\t[^\t]*\t([0-9]+)x([0-9]+)\t")
            set(${prefix}${CMAKE_MATCH_1} "${CMAKE_MATCH_2}, ${CMAKE_MATCH_3}")
        endif()
    endforeach()
endmacro()

# Writes the sprite-sheet table `function` returns to `out`: a row per name of `sprites`, with the
# grid the product's table gives it, or the shared table's for a picture on the shared list. Rewritten
# only when it changes, so a new configure alone rebuilds nothing.
function(_korvo_write_sprite_table out function table shared_table shared sprites)
    _korvo_read_grids("${table}" own_grid_)
    if(shared_table)
        _korvo_read_grids("${shared_table}" shared_grid_)
    endif()

    set(rows "")
    set(seen "")
    foreach(name IN LISTS sprites)
        if(name IN_LIST seen)
            message(FATAL_ERROR "${function}: ${name} has two sprite rows")
        endif()
        list(APPEND seen "${name}")
        if(name IN_LIST shared AND DEFINED shared_grid_${name})
            set(grid "${shared_grid_${name}}")
        elseif(DEFINED own_grid_${name})
            set(grid "${own_grid_${name}}")
        else()
            message(FATAL_ERROR "${function}: ${name} is a picture of neither ${table} nor its shared list")
        endif()
        string(APPEND rows "    {\"${name}\", {${grid}}},\n")
    endforeach()

    file(WRITE "${out}.new" "// Written by the build from the picture tables (cmake/KorvoAssets.cmake).
#include \"ui/GraphicsResource.h\"

const GraphicsResource::SpriteSheetRow* ${function}();

namespace
{
const GraphicsResource::SpriteSheetRow ${function}Rows[] = {
${rows}    {nullptr, {}},
};
} // namespace

const GraphicsResource::SpriteSheetRow* ${function}() { return ${function}Rows; }
")
    file(COPY_FILE "${out}.new" "${out}" ONLY_IF_DIFFERENT)
    file(REMOVE "${out}.new")
endfunction()

# The catalogue as a library: a header with JUCE's binary-data interface written once the files exist
# (bridge/KorvoEmbed.cmake), and a source that assembles the files in.
set(KORVO_EMBED_SCRIPT "${KORVO_ROOT}/bridge/KorvoEmbed.cmake")
function(_korvo_embed target namespace)
    cmake_parse_arguments(ARG "" "" "FILES;DEPENDS" ${ARGN})
    set(sources ${ARG_FILES})
    # JUCE's folder for it, so what includes the header keeps its place in the compiler cache.
    set(folder "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_${target}/JuceLibraryCode")
    set(header "${folder}/${namespace}.h")
    set(source "${folder}/${namespace}.cpp")
    set(list "${folder}/files.txt")
    # Rewritten only when the list changes, so a new configure alone rebuilds nothing.
    list(JOIN sources "\n" text)
    file(WRITE "${list}.new" "${text}\n")
    file(COPY_FILE "${list}.new" "${list}" ONLY_IF_DIFFERENT)
    file(REMOVE "${list}.new")
    add_custom_command(OUTPUT "${header}" "${source}"
        COMMAND ${CMAKE_COMMAND} -DNAMESPACE=${namespace} -DFILES=${list} -DHEADER=${header} -DSOURCE=${source}
                -P "${KORVO_EMBED_SCRIPT}"
        DEPENDS "${KORVO_EMBED_SCRIPT}" "${list}" ${sources} ${ARG_DEPENDS}
        COMMENT "Asset catalogue ${namespace}"
        VERBATIM)
    add_library(${target} STATIC "${source}" "${header}")
    target_include_directories(${target} INTERFACE "${folder}")
    target_compile_features(${target} PRIVATE cxx_std_17)
    # The assembler reads the files (.incbin): neither the compiler's dependency list nor the compiler
    # cache sees them, so the object follows them here and is never taken from the cache.
    set_source_files_properties("${source}" PROPERTIES OBJECT_DEPENDS "${sources}")
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "")
endfunction()

# Where .incbin is not available to us: JUCE's own generator, which writes every byte as C++.
function(_korvo_juce_binary_data target namespace)
    cmake_parse_arguments(ARG "" "" "FILES;DEPENDS" ${ARGN})
    set(sources ${ARG_FILES})
    # juce_add_binary_data wants its inputs to exist while it is configured; generated files not
    # drawn yet stand in as empty placeholders for that moment only, so the build always draws them.
    set(missing "")
    foreach(source IN LISTS sources)
        if(NOT EXISTS "${source}")
            list(APPEND missing "${source}")
            file(TOUCH "${source}")
        endif()
    endforeach()
    juce_add_binary_data(${target} NAMESPACE ${namespace} HEADER_NAME "${namespace}.h" SOURCES ${sources})
    if(missing)
        file(REMOVE ${missing})
    endif()
    # JUCE 7.0.5 bridge: it regenerates the catalogue only when its file list changes; make it follow
    # the files' contents too.
    add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_${target}/JuceLibraryCode/BinaryData1.cpp"
        APPEND DEPENDS ${sources} ${ARG_DEPENDS})
endfunction()

function(korvo_add_assets target)
    cmake_parse_arguments(ARG "FRAME_CODES" "TABLE;NAMESPACE;SHARED_TABLE;SPRITE_TABLE" "FILES;PICTURES;SHARED;SPRITES"
        ${ARGN})
    if(NOT ARG_NAMESPACE)
        set(ARG_NAMESPACE ${target})
    endif()
    # Normalised: ninja takes two spellings of one file for two files.
    cmake_path(ABSOLUTE_PATH ARG_TABLE BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}")
    file(MAKE_DIRECTORY "${out}")

    # The catalogue's font file names, in catalogue order, over Inter's faces.
    set(fonts "")
    foreach(style Bold Medium MediumItalic Regular SemiBold)
        set(font "${out}/Jovel Hosk - Gilroy-${style}.otf")
        add_custom_command(OUTPUT "${font}"
            COMMAND ${CMAKE_COMMAND} -E copy "${KORVO_INTER_FONT_DIR}/Inter-${style}.otf" "${font}"
            DEPENDS "${KORVO_INTER_FONT_DIR}/Inter-${style}.otf"
            VERBATIM)
        list(APPEND fonts "${font}")
    endforeach()
    set(license "${out}/Inter-OFL-1.1.txt")
    add_custom_command(OUTPUT "${license}"
        COMMAND ${CMAKE_COMMAND} -E copy "${KORVO_FONT_LICENSE}" "${license}"
        DEPENDS "${KORVO_FONT_LICENSE}"
        VERBATIM)

    set(files "")
    set(documents "")
    foreach(file IN LISTS ARG_FILES)
        cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
        list(APPEND files "${file}")
        if(file MATCHES "\\.xml$")
            cmake_path(GET file STEM LAST_ONLY document)
            list(APPEND documents "${document}")
        endif()
    endforeach()

    set(frame_codes "")
    if(ARG_FRAME_CODES)
        set(frame_codes "--frame-codes")
    endif()
    set(pictures "")
    set(drawn_names "")
    _korvo_draw_pictures("${ARG_TABLE}" ${ARG_PICTURES})
    if(ARG_SHARED_TABLE)
        cmake_path(ABSOLUTE_PATH ARG_SHARED_TABLE BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
        _korvo_draw_pictures("${ARG_SHARED_TABLE}" ${ARG_SHARED})
    endif()

    set(sources ${fonts} ${files} ${pictures})

    # The licence is not embedded, but travels with the fonts.
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        _korvo_embed(${target} ${ARG_NAMESPACE} FILES ${sources} DEPENDS "${license}")
    else()
        _korvo_juce_binary_data(${target} ${ARG_NAMESPACE} FILES ${sources} DEPENDS "${license}")
    endif()
    set_target_properties(${target} PROPERTIES
        EXCLUDE_FROM_ALL ON
        POSITION_INDEPENDENT_CODE ON
        KORVO_ASSET_DIR "${out}"
        KORVO_PICTURE_TABLE "${ARG_TABLE}"
        KORVO_PICTURE_NAMES "${drawn_names}"
        KORVO_DOCUMENT_NAMES "${documents}")

    # The product's library compiles the sprite table (korvo_add_library).
    if(ARG_SPRITE_TABLE)
        set(sprite_table "${out}/sprite-sheets.cpp")
        _korvo_write_sprite_table("${sprite_table}" ${ARG_SPRITE_TABLE} "${ARG_TABLE}" "${ARG_SHARED_TABLE}"
            "${ARG_SHARED}" "${ARG_SPRITES}")
        set_target_properties(${target} PROPERTIES KORVO_SPRITE_TABLE_SOURCE "${sprite_table}")
    endif()

    add_custom_target(${target}_contact_sheet
        COMMAND korvo_pictures --table "${ARG_TABLE}" --fonts "${out}"
                --contact-sheet "${CMAKE_CURRENT_BINARY_DIR}/${target}-contact-sheet.png"
        DEPENDS ${fonts}
        COMMENT "Contact sheet: ${CMAKE_CURRENT_BINARY_DIR}/${target}-contact-sheet.png"
        VERBATIM)
endfunction()
