# Builds the panel's pages into one C++ source: each page's HTML with its
# scripts and style sheets put inline (a page is then one response, served
# only with the pairing code), stored as a byte array. The controller's
# scripts are modules: each declares what it uses with require('./NAME'),
# and "<!-- modules ENTRY -->" puts ENTRY and everything it requires, in
# turn, into one script that runs ENTRY.
#   cmake -DPAGE_DIR=... -DQRCODE_JS=... -DNOSLEEP_JS=... -DOUTPUT=... -P embed_pages.cmake
cmake_minimum_required(VERSION 3.25)

# Replaces each line "<!-- inline NAME -->" of the HTML with the file NAME
# (from PAGE_DIR, or QRCODE_JS for "qrcode.js", NOSLEEP_JS for "nosleep.js") inside a <script> or <style>,
# and "<!-- modules ENTRY -->" with the bundle of ENTRY's modules.
function(inline_page html_name out_var)
    file(READ ${PAGE_DIR}/${html_name} html)
    string(REGEX MATCHALL "<!-- (inline|modules) [a-z_.-]+ -->" markers "${html}")
    foreach(marker IN LISTS markers)
        string(REGEX REPLACE "<!-- (inline|modules) ([a-z_.-]+) -->" "\\2" name "${marker}")
        if(marker MATCHES "^<!-- modules")
            bundle_modules(${name} content)
        elseif(name STREQUAL "qrcode.js")
            file(READ ${QRCODE_JS} content)
        elseif(name STREQUAL "nosleep.js")
            file(READ ${NOSLEEP_JS} content)
        else()
            file(READ ${PAGE_DIR}/${name} content)
        endif()
        if(content MATCHES "</script")
            message(FATAL_ERROR "${name} holds \"</script\", which would end its inline element early")
        endif()
        if(name MATCHES "\\.css$")
            set(content "<style>\n${content}</style>")
        else()
            set(content "<script>\n${content}</script>")
        endif()
        string(REPLACE "${marker}" "${content}" html "${html}")
    endforeach()
    set(${out_var} "${html}" PARENT_SCOPE)
endfunction()

# The modules a module's text requires, as paths from PAGE_DIR. Every
# require( must name a relative path in one string literal ('...', "..." or
# `...` without ${}); anything else, which the loader could not find when the
# page runs, fails the build, as does a module that is not there.
function(required_modules name content out_var)
    string(REGEX MATCHALL "require[ \t]*\\(" calls "${content}")
    set(literal "require[ \t]*\\([ \t]*(['\"`])(\\.\\.?/[^'\"`$]+)(['\"`])[ \t]*\\)")
    string(REGEX MATCHALL "${literal}" literals "${content}")
    list(LENGTH calls call_count)
    list(LENGTH literals literal_count)
    if(NOT call_count EQUAL literal_count)
        message(FATAL_ERROR "${name}: ${call_count} require( calls, of which ${literal_count} name a relative path "
            "in one string literal; the page's loader can follow only those")
    endif()
    set(required "")
    foreach(call IN LISTS literals)
        string(REGEX MATCH "${literal}" ignored "${call}")
        if(NOT CMAKE_MATCH_1 STREQUAL CMAKE_MATCH_3)
            message(FATAL_ERROR "${name}: ${call} opens and closes its string with different quotes")
        endif()
        set(written "${CMAKE_MATCH_2}")
        string(REGEX REPLACE "^\\./" "" path "${written}")
        if(NOT EXISTS ${PAGE_DIR}/${path})
            message(FATAL_ERROR "${name} requires ${written}, which is not in ${PAGE_DIR}")
        endif()
        list(APPEND required ${path})
    endforeach()
    set(${out_var} ${required} PARENT_SCOPE)
endfunction()

# The modules ENTRY requires, found from its require() calls, each wrapped
# in a function that the page's loader calls once, at its first require.
# Names are paths from PAGE_DIR; a .json module is its data.
function(bundle_modules entry out_var)
    set(queue ${entry})
    set(done "")
    set(bodies "")
    while(queue)
        list(POP_FRONT queue name)
        if(name IN_LIST done)
            continue()
        endif()
        list(APPEND done ${name})
        if(NOT EXISTS ${PAGE_DIR}/${name})
            message(FATAL_ERROR "the page's entry ${name} is not in ${PAGE_DIR}")
        endif()
        file(READ ${PAGE_DIR}/${name} content)
        if(name MATCHES "\\.json$")
            set(content "module.exports = ${content};")
        else()
            required_modules(${name} "${content}" required)
            list(APPEND queue ${required})
        endif()
        string(APPEND bodies "modules['${name}'] = (require, module) => {\n${content}\n};\n")
    endwhile()
    set(${out_var} "(() => {
  'use strict';
  const modules = {}, loaded = {};
  function require(name) {
    const id = name.replace(/^\\.\\//, '');
    if (!loaded[id]) {
      if (!modules[id]) throw new Error(`the page has no module ${id}`);
      loaded[id] = { exports: {} };
      modules[id](require, loaded[id]);
    }
    return loaded[id].exports;
  }
${bodies}  require('${entry}');
})();
" PARENT_SCOPE)
endfunction()

function(as_array name text out_var)
    string(LENGTH "${text}" length)
    file(WRITE ${OUTPUT}.tmp "${text}")
    file(READ ${OUTPUT}.tmp hex HEX)
    file(REMOVE ${OUTPUT}.tmp)
    string(LENGTH "${hex}" hex_length)
    math(EXPR size "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
    set(${out_var} "static const unsigned char ${name}_bytes[] = {\n${bytes}};\nextern const std::string_view ${name}(reinterpret_cast<const char *>(${name}_bytes), ${size});\n" PARENT_SCOPE)
endfunction()

inline_page(controller.html controller)
inline_page(pairing.html pairing)
as_array(controller_page "${controller}" controller_source)
as_array(pairing_page "${pairing}" pairing_source)
file(WRITE ${OUTPUT}.new "// Generated from panel/page/ by embed_pages.cmake; do not edit.\n#include \"page_assets.h\"\n\n${controller_source}\n${pairing_source}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
