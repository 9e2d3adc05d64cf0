# A pure core: a reader of outside input with no Win32 call in it, in a
# folder of its own. The tree that ships it and the native tree (fuzz
# targets, unit tests under the sanitizers) build the same library from the
# same folder. A plug-in core keeps the plug-in flags in both trees and is an
# OBJECT library in the Windows trees, like every plug-in source; HEADERS
# names the folders of the header-only pieces it reads.
#   kestrova_pure_core(TARGET PLUGIN|HOST SOURCES file... [HEADERS dir...] [LINKS target...])
function(kestrova_pure_core target side)
    cmake_parse_arguments(PARSE_ARGV 2 core "" "" "SOURCES;HEADERS;LINKS")
    if(side STREQUAL PLUGIN AND NOT KESTROVA_NATIVE)
        add_library(${target} OBJECT ${core_SOURCES})
    else()
        add_library(${target} STATIC ${core_SOURCES})
    endif()
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    list(TRANSFORM core_HEADERS PREPEND ${CMAKE_SOURCE_DIR}/)
    target_include_directories(${target} PUBLIC ${core_HEADERS})
    target_link_libraries(${target} PUBLIC ${core_LINKS})
    if(KESTROVA_NATIVE)
        target_compile_options(${target} PRIVATE ${KESTROVA_NATIVE_CORE_FLAGS})
    endif()
    if(side STREQUAL PLUGIN)
        kestrova_plugin_code(${target})
    elseif(NOT KESTROVA_NATIVE)
        kestrova_host_code(${target})
    endif()
endfunction()
