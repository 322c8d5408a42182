# The products' editor tables (Korvo Pro's is at the end of this file). A single-module product's,
# resources/<word>/editor.tsv, gives what the product's editor places of its own, and the build writes
# it into the editor's `layOutOwn` (IndividualPluginEditor.h), which the editor base asks for each part
# in stacking order. Every picture the table names must be one the product's catalogue embeds, or the
# configure stops.
#
# korvo_single_editor_table(<library> <editor class>), or EDITOR_TABLE <editor class> in the library's
# korvo_add_library call.
# The library stands on the product's catalogue (korvo_add_assets), whose picture table's folder holds
# editor.tsv; the class is declared in <class>.h beside the CMakeLists.txt that calls this.
#
# A row is a kind and its fields, tab-separated; "#" starts a comment line. A field of whole numbers
# separated by spaces is a braced group (a box: x y width height); "-" is no picture.
#   logo     <width>                             the logo's width
#   header   <15 numbers> <x y> | trims <11 fields> | credit <5 numbers> <5 UI-size x>
#                                                the shared rows' places (SingleEditorFrame; the header's
#                                                last field is the save dialog's overwrite tooltip); a
#                                                product without the row has WideEditor's, which only
#                                                a 900 by 400 backdrop may leave out
#   overlay  <box> | glare <box>                 the bypass overlay's and the glare's places
#   panel    wide <glow> <box> <icon prefix> <icon y> <name prefix>  | panel <every field>
#                                                the module panel (SingleEditorModePanel), for a product
#                                                with modes
#   behind   <member> <picture> <box>            a component between the panel's glow and the logo
#   control  <member> <picture> <box>            a component after the trims and the panel
#   bars     <member> <box>...                   a meter group's bar rectangles
#   bubble   <member> <x y> <picture>            a value bubble (a member given with * is a pointer)
#   tip      <picture> <x y> <member>...         a tooltip over the members
#
# Beside it, modes.tsv gives the product's documents, which the build writes into the function
# get<catalogue>Documents (ProcessorShell::Documents; for the catalogue KorvoCompAssets,
# getKorvoCompDocuments). Every document must be one the catalogue embeds, and every mode's icon and
# name a picture of the module panel, or the configure stops.
#   start    <document>                          loaded first at start-up
#   choice   <parameter ID>                      the mode choice, for a product with modes
#   mode     <name> <document> <icon number>     a mode, in the choice's order; its icon's picture is
#                                                the panel's icon prefix and the number
#   fixed    <document>                          loaded in place of a mode's, for a product without

include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/KorvoTables.cmake")

# The editor's size, the backdrop <word>-background's in the picture table `table`, as "width;height"
# in `out`; the configure stops when the table has no such row.
function(korvo_backdrop_size table word out)
    file(STRINGS "${table}" backdrop REGEX "^${word}-background\t")
    if(NOT backdrop MATCHES "^${word}-background\t([0-9]+)x([0-9]+)\t")
        message(FATAL_ERROR "${table}: no ${word}-background row gives the editor's size")
    endif()
    set(${out} ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} PARENT_SCOPE)
endfunction()

# One field as a C++ initialiser.
function(_korvo_editor_value field out)
    if(field MATCHES "^-?[0-9]+( -?[0-9]+)*$")
        string(REPLACE " " ", " value "${field}")
        if(field MATCHES " ")
            set(value "{${value}}")
        endif()
    elseif(field STREQUAL "-")
        set(value "nullptr")
    elseif(field MATCHES "^(true|false)$")
        set(value "${field}")
    else()
        set(value "\"${field}\"")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# A row's fields as one initialiser: a single field alone, several braced.
function(_korvo_editor_row_value fields out)
    set(values "")
    foreach(field IN LISTS fields)
        _korvo_editor_value("${field}" value)
        list(APPEND values "${value}")
    endforeach()
    list(LENGTH values count)
    list(JOIN values ", " value)
    if(count GREATER 1)
        set(value "{${value}}")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# The rows of a table, each its line's number, a tab and the line with its brackets; comment and
# blank lines left out.
function(_korvo_table_rows table out)
    _korvo_table_lines("${table}" lines)
    set(rows "")
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        string(REPLACE "<open>" "[" line "${line}")
        string(REPLACE "<close>" "]" line "${line}")
        if(NOT line MATCHES "^[ \t]*(#|$)")
            list(APPEND rows "${number}\t${line}")
        endif()
    endforeach()
    set(${out} "${rows}" PARENT_SCOPE)
endfunction()

# Splits a table row (_korvo_table_rows) of `table` into its `kind`, its `fields` and their `count`,
# and `where` it stands, in the caller's scope.
macro(_korvo_split_row row table)
    string(REPLACE "\t" ";" fields "${row}")
    list(POP_FRONT fields number kind)
    list(LENGTH fields count)
    set(where "${table}:${number}")
endmacro()

# A row's place ("x y") as C++ arguments, and its picture added to the caller's `pictures`.
macro(_korvo_place_and_picture place picture)
    list(APPEND pictures ${${picture}})
    string(REPLACE " " ", " ${place} "${${place}}")
endmacro()

# A component row's picture ("-": none) and box ("x y width height") as C++ arguments; the picture
# added to the caller's `pictures`.
macro(_korvo_picture_and_box picture box)
    if(NOT ${picture} STREQUAL "-")
        list(APPEND pictures ${${picture}})
    endif()
    _korvo_editor_value("${${picture}}" ${picture})
    string(REPLACE " " ", " ${box} "${${box}}")
endmacro()

# Stops the configure on a picture of `table` that the catalogue `assets` does not embed.
function(_korvo_check_pictures table assets)
    get_target_property(drawn ${assets} KORVO_PICTURE_NAMES)
    foreach(picture IN LISTS ARGN)
        if(NOT picture IN_LIST drawn)
            message(FATAL_ERROR "${table}: ${picture} is no picture of ${assets}")
        endif()
    endforeach()
endfunction()

# Writes generated code, touching the file only when it changes, so a new configure alone rebuilds
# nothing.
function(_korvo_write_code file text)
    file(WRITE "${file}.new" "${text}")
    file(COPY_FILE "${file}.new" "${file}" ONLY_IF_DIFFERENT)
    file(REMOVE "${file}.new")
endfunction()

# A mode's name as a C++ string literal.
function(_korvo_editor_string text out)
    string(REPLACE "<backslash>" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    string(REPLACE "<semicolon>" ";" text "${text}")
    set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# Writes the documents of `table` (modes.tsv) for the catalogue `assets` into `library`'s sources;
# `panel` is the module panel's icon and name prefixes, empty for a product without one.
function(_korvo_single_documents library table assets panel)
    if(NOT EXISTS "${table}")
        message(FATAL_ERROR "${table}: no such table: a single-module product names its documents there")
    endif()
    get_target_property(catalogued ${assets} KORVO_DOCUMENT_NAMES)
    _korvo_table_rows("${table}" rows)
    set(start "")
    set(choice "")
    set(fixed "")
    set(modes "")
    set(pictures "")
    set(documents "")
    foreach(row IN LISTS rows)
        _korvo_split_row("${row}" "${table}")
        if(kind MATCHES "^(start|choice|fixed)$" AND count EQUAL 1 AND NOT ${kind})
            set(${kind} "${fields}")
            if(NOT kind STREQUAL "choice")
                list(APPEND documents "${fields}")
            endif()
        elseif(kind STREQUAL "mode" AND count EQUAL 3)
            if(NOT panel)
                message(FATAL_ERROR "${where}: a mode, but the editor table has no panel to show it")
            endif()
            list(GET fields 0 name)
            list(GET fields 1 document)
            list(GET fields 2 icon)
            if(NOT icon MATCHES "^[0-9][0-9]$" OR icon STREQUAL "00")
                message(FATAL_ERROR "${where}: ${icon} is no icon number (01 to 99)")
            endif()
            list(LENGTH modes position)
            math(EXPR label "${position} + 1")
            math(EXPR index "1${icon} - 101")
            if(label LESS 10)
                set(label "0${label}")
            endif()
            list(APPEND documents "${document}")
            list(GET panel 0 icons)
            list(GET panel -1 names)
            list(APPEND pictures ${icons}${icon} ${names}${label})
            _korvo_editor_string("${name}" name)
            list(APPEND modes "{${name}, \"${document}\", ${index}}")
        else()
            message(FATAL_ERROR "${where}: not a row of a documents table")
        endif()
    endforeach()

    if(NOT start)
        message(FATAL_ERROR "${table}: no start row")
    endif()
    if(choice AND (fixed OR NOT modes))
        message(FATAL_ERROR "${table}: a product with a mode choice has modes and no fixed document")
    endif()
    if(NOT choice AND modes)
        message(FATAL_ERROR "${table}: modes without a choice row")
    endif()
    foreach(document IN LISTS documents)
        if(NOT document IN_LIST catalogued)
            message(FATAL_ERROR "${table}: ${document} is no document of ${assets}")
        endif()
    endforeach()
    _korvo_check_pictures("${table}" ${assets} ${pictures})
    foreach(part choice fixed)
        if(${part})
            set(${part} "\"${${part}}\"")
        else()
            set(${part} "nullptr")
        endif()
    endforeach()
    list(JOIN modes ",\n     " modes)

    string(REGEX REPLACE "Assets$" "" stem "${assets}")
    set(function "get${stem}Documents")
    set(source "${CMAKE_CURRENT_BINARY_DIR}/${stem}Documents.cpp")
    file(RELATIVE_PATH from "${CMAKE_SOURCE_DIR}" "${table}")
    _korvo_write_code("${source}" "// Written by the build from ${from} (cmake/KorvoEditorTable.cmake).
#include \"products/single/ProcessorShell.h\"

const ProcessorShell::Documents& ${function}();

namespace
{
const ProcessorShell::Documents documents{
    \"${start}\",
    ${choice},
    {${modes}},
    ${fixed},
};
} // namespace

const ProcessorShell::Documents& ${function}() { return documents; }
")
    target_sources(${library} PRIVATE "${source}")
endfunction()

function(korvo_single_editor_table library editor)
    set(ARG_EDITOR "${editor}")
    file(RELATIVE_PATH folder "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    set(ARG_HEADER "${folder}/${editor}.h")
    set(ARG_ASSETS "")
    get_target_property(dependencies ${library} LINK_LIBRARIES)
    foreach(dependency IN LISTS dependencies)
        if(TARGET ${dependency})
            get_target_property(pictures ${dependency} KORVO_PICTURE_TABLE)
            if(pictures)
                set(ARG_ASSETS ${dependency})
                set(ARG_PICTURE_TABLE "${pictures}")
                cmake_path(GET pictures PARENT_PATH folder)
                set(ARG_TABLE "${folder}/editor.tsv")
            endif()
        endif()
    endforeach()
    if(NOT ARG_ASSETS)
        message(FATAL_ERROR "${library} stands on no catalogue with a picture table")
    endif()
    cmake_path(GET folder FILENAME word)
    _korvo_table_rows("${ARG_TABLE}" rows)

    set(pictures ${word}-background ${word}-credit-screen plugin-logo-${word} ind-${word}-bypass-overlay ${word}-glare)
    set(trim_tips tooltip-input tooltip-output)
    foreach(part header trims credit)
        set(${part} "WideEditor::${part}")
    endforeach()
    set(logo "")
    set(overlay "")
    set(glare "")
    set(panel "")
    set(panel_pictures "")
    foreach(part behind control control_bars bubble tip)
        set(${part}_code "")
    endforeach()

    foreach(row IN LISTS rows)
        _korvo_split_row("${row}" "${ARG_TABLE}")

        if(kind MATCHES "^(logo|header|trims|credit|overlay|glare)$")
            _korvo_editor_row_value("${fields}" ${kind})
            if(kind STREQUAL "trims")
                list(GET fields 5 input_tip)
                list(GET fields 8 output_tip)
                set(trim_tips ${input_tip} ${output_tip})
            endif()
        elseif(kind STREQUAL "panel")
            list(GET fields 0 first)
            if(first STREQUAL "wide")
                list(POP_FRONT fields)
                list(GET fields 0 glow)
                list(GET fields 2 icons)
                list(GET fields 4 names)
                set(arrows ind-prev-mode ind-next-mode)
            else()
                list(GET fields 0 glow)
                list(GET fields 2 previous)
                list(GET fields 4 next)
                list(GET fields 7 icons)
                list(GET fields 9 names)
                set(arrows ${previous} ${next})
            endif()
            list(APPEND pictures ${glow} ${arrows} mode-selector)
            set(panel_pictures ${icons} ${names})
            set(values "")
            foreach(field IN LISTS fields)
                _korvo_editor_value("${field}" value)
                list(APPEND values "${value}")
            endforeach()
            list(JOIN values ", " values)
            if(first STREQUAL "wide")
                set(panel "WideEditor::panel (${values})")
            else()
                set(panel "{${values}}")
            endif()
        elseif(kind MATCHES "^(behind|control)$" AND count EQUAL 3)
            list(POP_FRONT fields member picture box)
            _korvo_picture_and_box(picture box)
            string(APPEND ${kind}_code "                {\"${member}\", ${member}, ${picture}, ${box}, *this},\n")
        elseif(kind STREQUAL "bars" AND count GREATER 1)
            list(POP_FRONT fields member)
            _korvo_editor_row_value("${fields}" boxes)
            string(APPEND control_bars_code "            ${member}.meterBounds = {${boxes}};\n")
        elseif(kind STREQUAL "bubble" AND count EQUAL 3)
            list(POP_FRONT fields member place picture)
            _korvo_place_and_picture(place picture)
            string(APPEND bubble_code "            (${member}).addValueEditor (${place}, \"${picture}\");\n")
        elseif(kind STREQUAL "tip" AND count GREATER 2)
            list(POP_FRONT fields picture place)
            _korvo_place_and_picture(place picture)
            list(JOIN fields ", " members)
            string(APPEND tip_code "            addTooltip (\"${picture}\", ${place}, ${members});\n")
        else()
            message(FATAL_ERROR "${where}: not a row of an editor table")
        endif()
    endforeach()

    foreach(part logo overlay glare)
        if(NOT ${part})
            message(FATAL_ERROR "${ARG_TABLE}: no ${part} row")
        endif()
    endforeach()
    # WideEditor's places stand where a 900 by 400 editor has its shared rows, and nowhere else.
    korvo_backdrop_size("${ARG_PICTURE_TABLE}" ${word} size)
    if(NOT size STREQUAL "900;400")
        foreach(part header trims credit)
            if("${${part}}" STREQUAL "WideEditor::${part}")
                list(JOIN size "x" shown)
                message(FATAL_ERROR "${ARG_TABLE}: no ${part} row, which WideEditor's places stand in for "
                                    "only in a 900x400 editor, and ${word}-background is ${shown}")
            endif()
        endforeach()
    endif()
    _korvo_single_documents(${library} "${folder}/modes.tsv" ${ARG_ASSETS} "${panel_pictures}")
    _korvo_check_pictures("${ARG_TABLE}" ${ARG_ASSETS} ${pictures} ${trim_tips})

    set(panel_pointer "nullptr")
    set(panel_code "")
    if(panel)
        set(panel_pointer "&panel")
        set(panel_code "constexpr SingleEditorModePanel panel = ${panel};\n")
    endif()
    foreach(part behind control)
        if(${part}_code)
            set(${part}_code "            EditorLayout::apply ({\n${${part}_code}            });\n")
        endif()
    endforeach()

    set(out "${CMAKE_CURRENT_BINARY_DIR}/${ARG_EDITOR}Table.cpp")
    file(RELATIVE_PATH source "${CMAKE_SOURCE_DIR}" "${ARG_TABLE}")
    _korvo_write_code("${out}" "// Written by the build from ${source} (cmake/KorvoEditorTable.cmake).
#include \"${ARG_HEADER}\"

#include \"editor/EditorLayout.h\"

namespace
{
constexpr SingleEditorFrame frame{\"${word}\", ${logo}, ${header}, ${trims}, ${credit}, ${overlay}, ${glare}};
${panel_code}} // namespace

void ${ARG_EDITOR}::layOutOwn (Part part)
{
    switch (part)
    {
        case Part::frame:
            useFrame (frame, ${panel_pointer});
            break;
        case Part::behindHeader:
${behind_code}            break;
        case Part::controls:
${control_bars_code}${control_code}            break;
        case Part::bubbles:
${bubble_code}            break;
        case Part::tooltips:
${tip_code}            break;
    }
}
")
    target_sources(${library} PRIVATE "${out}")
endfunction()

# Korvo Pro's editor table: resources/pro/editor.tsv, written into the rows ProEditorLayout
# (products/pro/ProEditor_gen.h) gives, as ProEditorTable.inc for ProEditor_gen.cpp to include. Every
# picture it names must be one the catalogue embeds, or the configure stops.
#   component <member path> <type> <picture> <box> <editor|creditScreen>
#                                                the next component in stacking order ("-": no picture;
#                                                a size of 0 0 keeps the picture's)
#   bars     <saturateMeters|maxMeters> <box>... the meter group's bar rectangles, set when the stack
#                                                reaches this row
#   bubble   <member path> <band> <x y> <picture>
#                                                a value bubble (an EQ band's slot when band is 0 or more)
#   tip      <picture> <x y> <member path>...    a tooltip over the members
#   popup    <member path> <box>                 a pop-up and its content's box
function(korvo_pro_editor_table library assets)
    get_target_property(table ${assets} KORVO_PICTURE_TABLE)
    cmake_path(GET table PARENT_PATH folder)
    set(table "${folder}/editor.tsv")
    _korvo_table_rows("${table}" rows)
    set(meters saturateMeters maxMeters)
    foreach(part components rectangles bubbles tips popups)
        set(${part} "")
    endforeach()
    set(pictures "")
    set(index -1)
    foreach(row IN LISTS rows)
        _korvo_split_row("${row}" "${table}")
        if(kind STREQUAL "component" AND count EQUAL 5)
            list(POP_FRONT fields path type picture box parent)
            _korvo_picture_and_box(picture box)
            math(EXPR index "${index} + 1")
            string(APPEND components "        ROW (${path}, ${type}, ${picture}, ${box}, Parent::${parent}),\n")
        elseif(kind STREQUAL "bars" AND count GREATER 1)
            list(POP_FRONT fields group)
            list(FIND meters "${group}" meter)
            if(meter LESS 0)
                message(FATAL_ERROR "${where}: ${group} is none of ${meters}")
            endif()
            set(bars "")
            set(bar 0)
            foreach(box IN LISTS fields)
                string(REPLACE " " ", " box "${box}")
                string(APPEND bars "             {${meter}, ${bar}, {${box}}},\n")
                math(EXPR bar "${bar} + 1")
            endforeach()
            string(APPEND rectangles "        {${index},\n         {\n${bars}         }},\n")
        elseif(kind STREQUAL "bubble" AND count EQUAL 4)
            list(POP_FRONT fields path band place picture)
            _korvo_place_and_picture(place picture)
            string(APPEND bubbles "        {TARGET (${path}), ${band}, ${place}, \"${picture}\"},\n")
        elseif(kind STREQUAL "tip" AND count GREATER 2)
            list(POP_FRONT fields picture place)
            _korvo_place_and_picture(place picture)
            list(TRANSFORM fields PREPEND "TARGET (")
            list(TRANSFORM fields APPEND ")")
            list(JOIN fields ", " targets)
            string(APPEND tips "        {\"${picture}\", ${place}, {${targets}}},\n")
        elseif(kind STREQUAL "popup" AND count EQUAL 2)
            list(GET fields 0 path)
            list(GET fields 1 box)
            string(REPLACE " " ", " box "${box}")
            string(APPEND popups "        {TARGET (${path}), {${box}}},\n")
        else()
            message(FATAL_ERROR "${where}: not a row of Korvo Pro's editor table")
        endif()
    endforeach()
    _korvo_check_pictures("${table}" ${assets} ${pictures})

    set(out "${CMAKE_CURRENT_BINARY_DIR}/ProEditorTable.inc")
    file(RELATIVE_PATH source "${CMAKE_SOURCE_DIR}" "${table}")
    set(code "// Written by the build from ${source} (cmake/KorvoEditorTable.cmake).\n")
    foreach(accessor IN ITEMS "ComponentRow|components|components"
                              "std::pair<int, std::vector<MeterRectangle>>|meterRectangles|rectangles"
                              "BubbleRow|bubbles|bubbles" "TooltipRow|tooltips|tips" "PopUpRow|popUps|popups")
        string(REPLACE "|" ";" accessor "${accessor}")
        list(POP_FRONT accessor type function rows)
        string(APPEND code "
const std::vector<${type}>& ${function}()
{
    static const std::vector<${type}> rows{
${${rows}}    };
    return rows;
}
")
    endforeach()
    _korvo_write_code("${out}" "${code}")
    set_property(SOURCE "${CMAKE_CURRENT_SOURCE_DIR}/ProEditor_gen.cpp" APPEND PROPERTY OBJECT_DEPENDS "${out}")
    target_include_directories(${library} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}")
endfunction()
