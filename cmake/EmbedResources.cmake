# Writes the BinaryData resource table for a list of files, in their order:
#   BinaryData.h    the names, sizes, the two parallel name lists and the lookups
#   BinaryData.cpp  the pointers, the lists and the lookup by name hash
#   BinaryData.S    the bytes themselves, pulled in by the assembler's .incbin
# The bytes never pass through the C++ compiler, which would take minutes for tens
# of megabytes written out as numbers; the interface is the framework's own
# resource generator's, so code written against either works with both.
#
# Run as a script: cmake -DOUT=<dir> -DFILES=<file;file;...> -P EmbedResources.cmake

cmake_minimum_required(VERSION 3.22)

set(header "// Written by cmake/EmbedResources.cmake at build time; do not edit.\n\n#pragma once\n\nnamespace BinaryData\n{\n")
set(source "// Written by cmake/EmbedResources.cmake at build time; do not edit.\n\n#include \"BinaryData.h\"\n\nextern \"C\"\n{\n")
set(pointers "")
set(cases "")
set(names "")
set(fileNames "")
set(assembly "/* Written by cmake/EmbedResources.cmake at build time; do not edit. */\n\n    .section .rodata.orvane_binary_data,\"a\"\n")

set(index 0)
foreach(file IN LISTS FILES)
    get_filename_component(fileName "${file}" NAME)
    string(REPLACE "." "_" name "${fileName}")
    file(SIZE "${file}" size)
    # The content's hash makes the assembler's input change whenever a file does,
    # so no cache of any kind can hand back the old bytes.
    file(SHA256 "${file}" digest)

    # The same hash the lookup computes: h = h * 31 + byte, on 32 bits.
    string(HEX "${name}" hex)
    string(LENGTH "${hex}" hexLength)
    set(hash 0)
    set(at 0)
    while(at LESS hexLength)
        string(SUBSTRING "${hex}" ${at} 2 byte)
        math(EXPR hash "(${hash} * 31 + 0x${byte}) & 0xffffffff")
        math(EXPR at "${at} + 2")
    endwhile()
    math(EXPR hash "${hash}" OUTPUT_FORMAT HEXADECIMAL)

    set(symbol "orvane_binary_data_${index}")
    string(APPEND header "    extern const char* ${name};\n    const int ${name}Size = ${size};\n\n")
    string(APPEND source "    extern const char ${symbol}[];\n")
    string(APPEND pointers "    const char* ${name} = ${symbol};\n")
    string(APPEND cases "            case ${hash}u:\n                numBytes = ${name}Size;\n                return ${name};\n")
    string(APPEND names "        \"${name}\",\n")
    string(APPEND fileNames "        \"${fileName}\",\n")
    string(APPEND assembly "\n    /* ${fileName}, sha256 ${digest} */\n    .balign 16\n    .globl ${symbol}\n    .hidden ${symbol}\n    .type ${symbol}, @object\n${symbol}:\n    .incbin \"${file}\"\n    .byte 0\n    .size ${symbol}, . - ${symbol}\n")
    math(EXPR index "${index} + 1")
endforeach()

string(APPEND header "    /** The number of entries in namedResourceList and originalFilenames. */
    const int namedResourceListSize = ${index};

    /** The resource names (file names with every \".\" replaced by \"_\"). */
    extern const char* namedResourceList[];

    /** The original file names, in the order of namedResourceList. */
    extern const char* originalFilenames[];

    /** The bytes of the named resource and their count; null with a count of 0 for
        an unknown or null name. */
    const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);

    /** The original file name of the named resource, or null. */
    const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);
} // namespace BinaryData
")

string(APPEND source "}

namespace BinaryData
{
${pointers}
    const char* getNamedResource (const char* resourceNameUTF8, int& numBytes)
    {
        unsigned int hash = 0;

        if (resourceNameUTF8 != nullptr)
            while (*resourceNameUTF8 != 0)
                hash = 31u * hash + static_cast<unsigned char> (*resourceNameUTF8++);

        switch (hash)
        {
${cases}            default:
                break;
        }

        numBytes = 0;
        return nullptr;
    }

    const char* namedResourceList[] = {
${names}    };

    const char* originalFilenames[] = {
${fileNames}    };

    const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8)
    {
        if (resourceNameUTF8 == nullptr)
            return nullptr;

        for (int i = 0; i < namedResourceListSize; ++i)
            if (std::strcmp (namedResourceList[i], resourceNameUTF8) == 0)
                return originalFilenames[i];

        return nullptr;
    }
} // namespace BinaryData
")
string(REPLACE "#include \"BinaryData.h\"\n" "#include \"BinaryData.h\"\n\n#include <cstring>\n" source "${source}")

string(APPEND assembly "\n    .section .note.GNU-stack,\"\",@progbits\n")

file(WRITE "${OUT}/BinaryData.h" "${header}")
file(WRITE "${OUT}/BinaryData.cpp" "${source}")
file(WRITE "${OUT}/BinaryData.S" "${assembly}")
