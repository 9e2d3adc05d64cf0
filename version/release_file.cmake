# The release's version, read from version/number.txt (its one home: the
# resources, --version, the zip's name and the package checks all take it
# from here), and a Windows version resource for each DLL and program, so
# that Explorer's file properties name the product, the file and the version.
enable_language(RC)

set(KESTROVA_VERSION_DIR ${CMAKE_CURRENT_LIST_DIR})
set(KESTROVA_VERSION_FILE ${KESTROVA_VERSION_DIR}/number.txt)
file(STRINGS ${KESTROVA_VERSION_FILE} KESTROVA_VERSION LIMIT_COUNT 1)
if(NOT KESTROVA_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "version/number.txt must hold MAJOR.MINOR.PATCH, got \"${KESTROVA_VERSION}\"")
endif()
set(KESTROVA_VERSION_MAJOR ${CMAKE_MATCH_1})
set(KESTROVA_VERSION_MINOR ${CMAKE_MATCH_2})
set(KESTROVA_VERSION_PATCH ${CMAKE_MATCH_3})
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KESTROVA_VERSION_FILE})

# The version as text for the programs' --version, from one generated header.
set(KESTROVA_VERSION_INCLUDE_DIR ${CMAKE_BINARY_DIR}/version)
configure_file(${KESTROVA_VERSION_DIR}/kestrova_version.h.in ${KESTROVA_VERSION_INCLUDE_DIR}/kestrova_version.h @ONLY)
add_library(kestrova_version INTERFACE)
target_include_directories(kestrova_version INTERFACE ${KESTROVA_VERSION_INCLUDE_DIR} ${KESTROVA_VERSION_DIR})

# Everything that goes to users: `make package` zips it, and the
# reproducibility check builds just this target.
add_custom_target(release_files)

# Marks `target` as a file that users get: it carries a version resource with
# `description` as its file description, sees the version header, is linked
# without symbols (they would triple the panel's size), and belongs to
# release_files. The one place where shipped files are stripped.
function(kestrova_release_file target description)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
        set(KESTROVA_FILE_TYPE VFT_DLL)
        set(extension .dll)
    else()
        set(KESTROVA_FILE_TYPE VFT_APP)
        set(extension .exe)
    endif()
    get_target_property(output_name ${target} OUTPUT_NAME)
    if(NOT output_name)
        set(output_name ${target})
    endif()
    set(KESTROVA_FILE_DESCRIPTION ${description})
    set(KESTROVA_ORIGINAL_FILENAME ${output_name}${extension})
    set(rc_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${KESTROVA_VERSION_DIR}/version_resource.rc.in ${rc_file} @ONLY)
    target_sources(${target} PRIVATE ${rc_file})
    target_link_options(${target} PRIVATE -s)
    target_link_libraries(${target} PRIVATE kestrova_version)
    add_dependencies(release_files ${target})
endfunction()
