# usrsctp, the SCTP stack of the panel's data channel: Debian has it only as a
# Linux build, so the build fetches Debian's source package (libusrsctp) and
# cross-builds it with this tree's compilers, as a static library in AF_CONN
# mode only (the panel hands it the packets itself; no IPv4/IPv6 sockets).
# The download is kept in the build folder; nothing of it is committed.
include(ExternalProject)
set(usrsctp_root ${CMAKE_BINARY_DIR}/third-party/usrsctp)
set(usrsctp_install ${usrsctp_root}/install)
set(usrsctp_library ${usrsctp_install}/lib/libusrsctp.a)
file(MAKE_DIRECTORY ${usrsctp_install}/include)
ExternalProject_Add(usrsctp_build
    PREFIX ${usrsctp_root}
    SOURCE_DIR ${usrsctp_root}/source
    INSTALL_DIR ${usrsctp_install}
    DOWNLOAD_COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/fetch-debian-source.sh libusrsctp
        ${CMAKE_BINARY_DIR}/debian-sources ${usrsctp_root}/source
    UPDATE_COMMAND ""
    # No build folder in the library's file names (its assertions quote
    # them), so the panel is the same bytes wherever it is built.
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
        "-DCMAKE_C_FLAGS=-ffile-prefix-map=${usrsctp_root}/source/=usrsctp/ -ffile-prefix-map=${CMAKE_BINARY_DIR}/="
        -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR> -DCMAKE_INSTALL_LIBDIR=lib
        -Dsctp_build_programs=OFF -Dsctp_build_shared_lib=OFF -Dsctp_debug=OFF
        -Dsctp_inet=OFF -Dsctp_inet6=OFF -Dsctp_werror=OFF
    # Two jobs whatever the outer build was given: the machine is shared.
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j 2
    BUILD_BYPRODUCTS ${usrsctp_library}
    LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)

add_library(usrsctp STATIC IMPORTED GLOBAL)
set_target_properties(usrsctp PROPERTIES IMPORTED_LOCATION ${usrsctp_library})
target_include_directories(usrsctp SYSTEM INTERFACE ${usrsctp_install}/include)
target_link_libraries(usrsctp INTERFACE ws2_32 iphlpapi)
add_dependencies(usrsctp usrsctp_build)
