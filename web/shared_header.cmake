# Writes the C++ header of the numbers the page and the game's side share (cmake -P), from the
# page's module that holds them: every line of it is a comment, blank, or
# "export const kName = number; // comment", and any other line stops the build, so that a
# number is never left out of one side unseen.
# In: SOURCE (web/page/shared.js), OUTPUT (the header to write).
file(STRINGS "${SOURCE}" lines ENCODING UTF-8)
set(body "")
set(count 0)
foreach(line IN LISTS lines)
    if(line MATCHES "^[ ]*$" OR line MATCHES "^//")
        continue()
    endif()
    if(NOT line MATCHES "^export const (k[A-Za-z0-9]+) = (-?[0-9]+);( // (.*))?$")
        message(FATAL_ERROR "${SOURCE}: not a shared number: \"${line}\"")
    endif()
    set(comment "")
    if(CMAKE_MATCH_4)
        set(comment " // ${CMAKE_MATCH_4}")
    endif()
    string(APPEND body "constexpr int ${CMAKE_MATCH_1} = ${CMAKE_MATCH_2};${comment}\n")
    math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
    message(FATAL_ERROR "${SOURCE}: no shared numbers")
endif()
set(text "// Written by web/shared_header.cmake from web/page/shared.js: edit that file, not this one.
#pragma once

namespace webshared {
${body}} // namespace webshared
")
# Written only when it changes, so that a build with the same numbers compiles nothing again.
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
    if(old STREQUAL text)
        return()
    endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
