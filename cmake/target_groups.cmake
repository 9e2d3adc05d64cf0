# The tests and benchmarks are left out of the default build, which makes
# what ships; each folder's targets are gathered into one target instead
# (test_programs, bench_programs) that `make test` and `make bench` build.

# Appends to `out` every target defined in `folder` and the folders below it.
function(kestrova_targets_under folder out)
    get_property(found DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(subfolder IN LISTS subfolders)
        kestrova_targets_under(${subfolder} below)
        list(APPEND found ${below})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Makes `group`, a target that builds every target under `folder` (a folder
# added with EXCLUDE_FROM_ALL).
function(kestrova_group_targets group folder)
    add_custom_target(${group})
    kestrova_targets_under(${CMAKE_SOURCE_DIR}/${folder} targets)
    if(targets)
        add_dependencies(${group} ${targets})
    endif()
endfunction()
