# The same sources give the same bytes wherever they are built: no link time
# in the PE headers, and no source or build folder in the binaries (__FILE__
# in assertion messages, debug information).
add_compile_options(
    "-ffile-prefix-map=${CMAKE_SOURCE_DIR}/="
    "-ffile-prefix-map=${CMAKE_BINARY_DIR}/=")
add_link_options(-Wl,--no-insert-timestamp)
