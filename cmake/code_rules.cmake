# The two kinds of code and their flags, side by side: what goes into the
# plug-in DLLs, and the host side (tools, panel, tests, benchmarks).

# Code that goes into the plug-in DLLs: C++ that needs no C++ runtime. Without
# exceptions, RTTI and thread-safe statics, one careless line cannot pull
# libstdc++'s exception support and winpthread into a DLL (about 150 KB that
# the import table would not show, since everything is linked statically).
#
# The plug-ins format and scan with the Windows runtime's printf and scanf,
# not MinGW's own (about 60 KB of cardgate). libstdc++'s headers switch
# MinGW's back on whatever the command line says, so stdio.h is read first,
# while the switch is still off; a format the Windows runtime does not know
# is a build error.
#
# Every plug-in source is compiled once, into an OBJECT library under these
# flags; the DLL and the unit tests link the same objects.
function(kestrova_plugin_code target)
    target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti -fno-threadsafe-statics
        -include stdio.h -Werror=format -Wpedantic
        # Assertions name the file as "deckgate/config.cpp", relative to this
        # folder. A file map, since GCC applies those after every macro map.
        "-ffile-prefix-map=${CMAKE_SOURCE_DIR}/plugins/=")
    target_compile_definitions(${target} PRIVATE __USE_MINGW_ANSI_STDIO=0)
    # Standard C++, with a warning for any GNU extension, so the plug-ins
    # stay portable.
    set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
endfunction()

# Host-side code: ordinary modern C++ with the full runtime. Given PUBLIC to
# the toolkit, the library every host-side target links, so each of them
# compiles under the same flags.
function(kestrova_host_code target)
    # GCC 12 warns falsely about "text" + std::string (its bug 105329), which
    # the host side uses throughout for messages.
    target_compile_options(${target} PUBLIC -Wno-restrict)
    # What the shared headers keep for code with the full runtime.
    target_compile_definitions(${target} PUBLIC KESTROVA_HOST_SIDE)
endfunction()
