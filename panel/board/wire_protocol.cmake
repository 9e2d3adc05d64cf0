# Writes wire_protocol.h, the C++ side of the page's protocol, from
# wire_protocol.json, the one list of its message types, sizes, flags and
# close codes (the page's wire.js reads the same list), into the tree's
# folder of generated headers, and names it by the interface target
# wire_protocol, which only the code that speaks the protocol links.
# Included by the top CMakeLists.txt; written when CMake configures, and
# again whenever the list changes.
include_guard(GLOBAL)

# Appends one line per member of GROUP: "PREFIX<name>SUFFIX = value,  // what".
function(wire_protocol_lines json group format line_prefix name_case suffix separator out_var)
    set(text "")
    string(JSON count LENGTH "${json}" ${group})
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        string(JSON name MEMBER "${json}" ${group} ${i})
        string(JSON what GET "${json}" ${group} ${name} what)
        string(JSON value ERROR_VARIABLE no_value GET "${json}" ${group} ${name} value)
        if(no_value)
            string(JSON value GET "${json}" ${group} ${name} type)
        endif()
        if(format STREQUAL "hex")
            math(EXPR value "${value}" OUTPUT_FORMAT HEXADECIMAL)
        endif()
        if(name_case STREQUAL "upper")
            string(TOUPPER "${name}" name)
        endif()
        string(APPEND text "${line_prefix}${name}${suffix} = ${value}${separator}  // ${what}\n")
    endforeach()
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# "constexpr size_t NAME_SIZE = n;" for each message of GROUP.
function(wire_protocol_sizes json group out_var)
    set(text "")
    string(JSON count LENGTH "${json}" ${group})
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        string(JSON name MEMBER "${json}" ${group} ${i})
        string(JSON size GET "${json}" ${group} ${name} size)
        string(TOUPPER "${name}" upper)
        string(APPEND text "constexpr size_t ${upper}_SIZE = ${size};\n")
    endforeach()
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

function(generate_wire_protocol list output)
    file(READ ${list} json)
    string(JSON version GET "${json}" protocol_version)
    wire_protocol_lines("${json}" counts dec "constexpr size_t FRAME_" upper "" ";" counts)
    wire_protocol_lines("${json}" page_messages hex "    " lower "" "," page_messages)
    wire_protocol_sizes("${json}" page_messages page_sizes)
    wire_protocol_lines("${json}" panel_messages hex "    " lower "" "," panel_messages)
    wire_protocol_sizes("${json}" panel_messages panel_sizes)
    wire_protocol_lines("${json}" channel_messages hex "    " lower "" "," channel_messages)
    wire_protocol_lines("${json}" button_bits hex "constexpr uint8_t " upper "_BIT" ";" button_bits)
    wire_protocol_lines("${json}" input_flags hex "constexpr uint8_t INPUTS_" upper "" ";" input_flags)
    wire_protocol_lines("${json}" close_codes dec "    " lower "" "," close_codes)
    set(header "// Generated from panel/board/wire_protocol.json by wire_protocol.cmake; do not edit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wire {

constexpr uint8_t PROTOCOL_VERSION = ${version};

// What the frames carry.
${counts}
// Page to panel, and each message's size with its type byte.
enum class PageMessage : uint8_t {
${page_messages}};
${page_sizes}
// Panel to page.
enum class PanelMessage : uint8_t {
${panel_messages}};
${panel_sizes}
// The data channel's messages, on the WebSocket and on the channel itself.
enum class ChannelMessage : uint8_t {
${channel_messages}};
// The state frame's button mask.
${button_bits}
// The inputs frame's flags.
${input_flags}
// Close codes: the protocol's own (RFC 6455), and the panel's in 4000-4999,
// which the page tells apart.
enum class CloseCode : uint16_t {
${close_codes}};

}  // namespace wire
")
    file(CONFIGURE OUTPUT ${output} CONTENT "${header}" @ONLY)
endfunction()

set(WIRE_PROTOCOL_LIST ${CMAKE_CURRENT_LIST_DIR}/wire_protocol.json)
generate_wire_protocol(${WIRE_PROTOCOL_LIST} ${CMAKE_BINARY_DIR}/generated/wire_protocol/wire_protocol.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${WIRE_PROTOCOL_LIST} ${CMAKE_CURRENT_LIST_FILE})
add_library(wire_protocol INTERFACE)
target_include_directories(wire_protocol INTERFACE ${CMAKE_BINARY_DIR}/generated/wire_protocol)
