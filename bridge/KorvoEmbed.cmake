# Writes an asset catalogue's header and source at build time (cmake -P):
#   -DNAMESPACE=<namespace> -DFILES=<file listing the files, one path a line, in catalogue order>
#   -DHEADER=<header to write> -DSOURCE=<source to write>
#
# JUCE 7.0.5 bridge: the header is the one juce_add_binary_data writes, word for word (the namespace,
# a variable and a size per file, namedResourceList, originalFilenames, getNamedResource and
# getNamedResourceOriginalFilename, its name mangling and its hash), but the files are assembled into
# the object as they are (.incbin) instead of being compiled from C++ arrays of every byte, which cost
# minutes per catalogue. Each file is followed by two zero bytes, as JUCE's arrays are, so a text
# resource is also a C string. Each file starts on a 4-byte boundary. Files with the same bytes are
# assembled in once.
#
# Files are only rewritten when their text changes, so a picture redrawn with the same size recompiles
# only the catalogue's own source (its object depends on the files themselves).

cmake_minimum_required(VERSION 3.22)

foreach(argument NAMESPACE FILES HEADER SOURCE)
    if(NOT DEFINED ${argument})
        message(FATAL_ERROR "KorvoEmbed.cmake: -D${argument}= missing")
    endif()
endforeach()

file(STRINGS "${FILES}" paths)

# JUCE's resource name: blanks and dots become underscores, anything but letters, digits and
# underscores is dropped, a leading digit gets an underscore, and a name taken already gets 2, 3...
function(_korvo_resource_name file_name taken out)
    string(REPLACE " " "_" name "${file_name}")
    string(REPLACE "." "_" name "${name}")
    string(REGEX REPLACE "[^A-Za-z0-9_]" "" name "${name}")
    if(name STREQUAL "")
        set(name unknown)
    elseif(name MATCHES "^[0-9]")
        set(name "_${name}")
    endif()
    set(root "${name}")
    set(suffix 2)
    while(name IN_LIST ${taken})
        set(name "${root}${suffix}")
        math(EXPR suffix "${suffix} + 1")
    endwhile()
    set(${out} "${name}" PARENT_SCOPE)
endfunction()

# getNamedResource's hash: h = 31 h + c over the name's bytes, modulo 2^32, written as 0x%08x.
function(_korvo_resource_hash name out)
    string(HEX "${name}" hex)
    string(LENGTH "${hex}" length)
    set(hash 0)
    set(i 0)
    while(i LESS length)
        string(SUBSTRING "${hex}" ${i} 2 byte)
        math(EXPR hash "(${hash} * 31 + 0x${byte}) & 0xffffffff")
        math(EXPR i "${i} + 2")
    endwhile()
    math(EXPR hash "${hash}" OUTPUT_FORMAT HEXADECIMAL)
    string(TOLOWER "${hash}" hash)
    string(SUBSTRING "${hash}" 2 -1 digits)
    string(LENGTH "${digits}" length)
    while(length LESS 8)
        string(PREPEND digits "0")
        math(EXPR length "${length} + 1")
    endwhile()
    set(${out} "0x${digits}" PARENT_SCOPE)
endfunction()

# The assembler's string syntax, inside a C++ string literal.
function(_korvo_asm_string text out)
    string(REPLACE "\\" "\\\\\\\\" text "${text}")
    string(REPLACE "\"" "\\\\\\\"" text "${text}")
    set(${out} "\\\"${text}\\\"" PARENT_SCOPE)
endfunction()

set(names "")
set(hashes "")
set(declarations "")
set(incbins "")
set(symbols "")
set(definitions "")
set(cases "")
set(name_list "")
set(file_list "")
set(index 0)
foreach(path IN LISTS paths)
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "KorvoEmbed.cmake: ${path} does not exist")
    endif()
    get_filename_component(file_name "${path}" NAME)
    _korvo_resource_name("${file_name}" names name)
    _korvo_resource_hash("${name}" hash)
    if(hash IN_LIST hashes)
        message(FATAL_ERROR "KorvoEmbed.cmake: ${name} hashes like another name of ${NAMESPACE}; rename ${file_name}")
    endif()
    list(APPEND names "${name}")
    list(APPEND hashes "${hash}")
    file(SIZE "${path}" size)

    string(APPEND declarations
        "    extern const char*   ${name};\n"
        "    const int            ${name}Size = ${size};\n\n")
    # A file whose bytes the catalogue holds already under another name (one picture under two names,
    # two pictures drawn alike) is assembled in once; both names point at it.
    file(SHA256 "${path}" digest)
    set(symbol "${symbol_of_${digest}}")
    if(symbol STREQUAL "")
        set(symbol "korvo_${NAMESPACE}_${index}")
        set(symbol_of_${digest} "${symbol}")
        _korvo_asm_string("${path}" quoted)
        string(APPEND incbins
            "    \".balign 4\\n\"\n"
            "    \".globl ${symbol}\\n\"\n"
            "    \".hidden ${symbol}\\n\"\n"
            "    \"${symbol}:\\n\"\n"
            "    \".incbin ${quoted}\\n\"\n"
            "    \".byte 0, 0\\n\"\n")
        string(APPEND symbols "extern \"C\" __attribute__ ((visibility (\"hidden\"))) const char ${symbol}[];\n")
    endif()
    string(APPEND definitions "const char* ${name} = ${symbol};\n")
    string(APPEND cases "        case ${hash}:  numBytes = ${size}; return ${name};\n")
    string(APPEND name_list "    \"${name}\",\n")
    string(REPLACE "\\" "\\\\" escaped_file_name "${file_name}")
    string(REPLACE "\"" "\\\"" escaped_file_name "${escaped_file_name}")
    string(APPEND file_list "    \"${escaped_file_name}\",\n")
    math(EXPR index "${index} + 1")
endforeach()
list(LENGTH names count)
get_filename_component(header_name "${HEADER}" NAME)

set(header "/* =========================================================================================

   This is an auto-generated file: Any edits you make may be overwritten!

*/

#pragma once

namespace ${NAMESPACE}
{
${declarations}    // Number of elements in the namedResourceList and originalFileNames arrays.
    const int namedResourceListSize = ${count};

    // Points to the start of a list of resource names.
    extern const char* namedResourceList[];

    // Points to the start of a list of resource filenames.
    extern const char* originalFilenames[];

    // If you provide the name of one of the binary resource variables above, this function will
    // return the corresponding data and its size (or a null pointer if the name isn't found).
    const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);

    // If you provide the name of one of the binary resource variables above, this function will
    // return the corresponding original, non-mangled filename (or a null pointer if the name isn't found).
    const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);
}
")

set(source "// Generated by bridge/KorvoEmbed.cmake: the files of ${NAMESPACE}, assembled in as they are.

#include \"${header_name}\"

#include <cstring>

__asm__ (
    \".pushsection .rodata.${NAMESPACE}, \\\"a\\\", @progbits\\n\"
${incbins}    \".popsection\\n\");

${symbols}
namespace ${NAMESPACE}
{
${definitions}
const char* getNamedResource (const char* resourceNameUTF8, int& numBytes)
{
    unsigned int hash = 0;

    if (resourceNameUTF8 != nullptr)
        while (*resourceNameUTF8 != 0)
            hash = 31 * hash + (unsigned int) *resourceNameUTF8++;

    switch (hash)
    {
${cases}        default: break;
    }

    numBytes = 0;
    return nullptr;
}

const char* namedResourceList[] =
{
${name_list}};

const char* originalFilenames[] =
{
${file_list}};

const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8)
{
    for (unsigned int i = 0; i < (sizeof (namedResourceList) / sizeof (namedResourceList[0])); ++i)
        if (strcmp (namedResourceList[i], resourceNameUTF8) == 0)
            return originalFilenames[i];

    return nullptr;
}
}
")

foreach(kind header source)
    string(TOUPPER ${kind} variable)
    file(WRITE "${${variable}}.new" "${${kind}}")
    file(COPY_FILE "${${variable}}.new" "${${variable}}" ONLY_IF_DIFFERENT)
    file(REMOVE "${${variable}}.new")
endforeach()
