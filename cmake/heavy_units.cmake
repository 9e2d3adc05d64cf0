# The units that compile Boost.Asio and Boost.Beast take two to ten times the
# time and about twice the memory of any other (up to 950 MB with GCC 12).
# They get a Ninja job pool of their own, so that a build runs only as many of
# them at once as the memory holds (scripts/build-jobs.sh works the number
# out; 0 leaves them unpooled), and the Beast headers precompiled.
set(KESTROVA_HEAVY_JOBS 0 CACHE STRING "Beast units compiled at once (0: as many as the build runs)")
if(KESTROVA_HEAVY_JOBS GREATER 0)
    set_property(GLOBAL APPEND PROPERTY JOB_POOLS heavy_units=${KESTROVA_HEAVY_JOBS})
endif()

# The Beast headers as the panel's net_types.h includes them (<utility> first:
# Asio's awaitable.hpp uses std::exchange without including it).
set(KESTROVA_BEAST_HEADERS <utility> <boost/asio.hpp> <boost/beast/core.hpp> <boost/beast/http.hpp>
    <boost/beast/websocket.hpp>)

# `library` compiles Beast in most of its units: it gets the precompiled
# headers (another target with a few such units would spend more on its own
# copy, about 9 s, than it saves). It and every target of the tree that links
# it directly get the heavy pool.
function(kestrova_heavy_units library)
    target_precompile_headers(${library} PRIVATE ${KESTROVA_BEAST_HEADERS})
    if(NOT KESTROVA_HEAVY_JOBS GREATER 0)
        return()
    endif()
    kestrova_targets_under(${CMAKE_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        get_target_property(links ${target} LINK_LIBRARIES)
        if(target STREQUAL library OR library IN_LIST links)
            set_target_properties(${target} PROPERTIES JOB_POOL_COMPILE heavy_units)
        endif()
    endforeach()
endfunction()
