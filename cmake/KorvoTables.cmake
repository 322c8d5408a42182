# What the build's tab-separated tables (pictures.tsv, editor.tsv, modes.tsv) share.
include_guard(GLOBAL)

# A table's lines as a list, one item per line: the characters CMake's lists read as
# separators or escapes are masked.
function(_korvo_table_lines table out)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}")
    file(READ "${table}" text)
    string(REPLACE "\\" "<backslash>" text "${text}")
    string(REPLACE "[" "<open>" text "${text}")
    string(REPLACE "]" "<close>" text "${text}")
    string(REPLACE ";" "<semicolon>" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()
