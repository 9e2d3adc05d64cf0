# What ships, in one list: each file that goes into the release zip is named
# here by an install() rule of its component (plugins, tools, panel, docs),
# with its place in the zip. `make dist` installs both trees into dist/, the
# zip is packed from the same rules, and each tree writes the paths it ships
# to shipped_files.txt, which the package check compares with the zip.

# Ships `target`'s program or DLL in the zip's `destination` folder ("." for
# the top).
function(kestrova_ship_target target destination component)
    install(TARGETS ${target} RUNTIME DESTINATION ${destination} COMPONENT ${component})
    get_target_property(output_name ${target} OUTPUT_NAME)
    if(NOT output_name)
        set(output_name ${target})
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
        set(extension .dll)
    else()
        set(extension .exe)
    endif()
    kestrova_note_shipped(${destination} ${output_name}${extension})
endfunction()

# Ships an already made file as `destination`/`name`.
function(kestrova_ship_file file destination name component)
    install(FILES ${file} DESTINATION ${destination} RENAME ${name} COMPONENT ${component})
    kestrova_note_shipped(${destination} ${name})
endfunction()

# Ships the text file `source` for Windows users: with CRLF line ends, so that
# any editor shows the lines, and @VERSION@ replaced by the release's version.
function(kestrova_ship_text source destination name component)
    set(VERSION ${KESTROVA_VERSION})
    set(made ${CMAKE_BINARY_DIR}/shipped-text/${destination}/${name})
    configure_file(${source} ${made} @ONLY NEWLINE_STYLE CRLF)
    kestrova_ship_file(${made} ${destination} ${name} ${component})
endfunction()

function(kestrova_note_shipped destination name)
    if(destination STREQUAL ".")
        set_property(GLOBAL APPEND PROPERTY KESTROVA_SHIPPED ${name})
    else()
        set_property(GLOBAL APPEND PROPERTY KESTROVA_SHIPPED ${destination}/${name})
    endif()
endfunction()

# Writes shipped_files.txt, one path of the zip a line; called once, when
# every rule is known.
function(kestrova_write_shipped_list)
    get_property(shipped GLOBAL PROPERTY KESTROVA_SHIPPED)
    list(SORT shipped)
    list(JOIN shipped "\n" lines)
    file(WRITE ${CMAKE_BINARY_DIR}/shipped_files.txt "${lines}\n")
endfunction()
