# GoogleTest from Debian's sources, built by whichever compiler the tree uses
# (MinGW for the Windows trees, clang for the native one). Looked for on the
# build machine, not among a cross compiler's files.
find_path(GOOGLETEST_SOURCE_DIR googletest/include/gtest/gtest.h
    PATHS /usr/src/googletest NO_CMAKE_FIND_ROOT_PATH REQUIRED
    DOC "GoogleTest's sources (Debian's googletest)")
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
