# Turns a region code CSV of regions/data/ into a C++ source with a built-in
# region table. Run at build time:
#   cmake -DCSV=<csv> -DOUT=<cpp> [-DFUNCTION=<name>] -P GenerateBuiltinRegions.cmake
# The CSV has the header "code,name,status,note" and one row per code: a
# 2-digit 시도 or 5-digit 시군구 code, the full official name, "current" or
# "former", and a free note without commas; or the header "code,name" and
# rows of the first two fields alone, every code current. Anything else
# stops the build. FUNCTION names the function that gives the table
# (declared in BuiltinRegions.h; builtin_regions when not given).

cmake_minimum_required(VERSION 3.22)

if(NOT CSV OR NOT OUT)
  message(FATAL_ERROR
          "usage: cmake -DCSV=<csv> -DOUT=<cpp> [-DFUNCTION=<name>] -P GenerateBuiltinRegions.cmake")
endif()
if(NOT FUNCTION)
  set(FUNCTION builtin_regions)
endif()

# Read as text and cut into lines by hand: a ';' in a note would otherwise cut
# a CMake list element in two. Notes are not used, so ';' just becomes a mark.
file(READ "${CSV}" text)
string(REPLACE "\r" "" text "${text}")
if(text MATCHES "[][]")
  message(FATAL_ERROR "${CSV}: square brackets are not allowed")
endif()
string(REPLACE ";" "<semicolon>" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
list(GET lines 0 header)
if(header STREQUAL "code,name,status,note")
  set(with_status true)
elseif(header STREQUAL "code,name")
  set(with_status false)
else()
  message(FATAL_ERROR
          "${CSV}: header must be 'code,name,status,note' or 'code,name', found '${header}'")
endif()
list(REMOVE_AT lines 0)

set(codes "")
set(rows "")
set(current 0)
set(former 0)
set(line_no 1)
foreach(line IN LISTS lines)
  math(EXPR line_no "${line_no} + 1")
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "[\"\\\\]")
    message(FATAL_ERROR "${CSV}:${line_no}: quotes and backslashes are not allowed")
  endif()
  if(line MATCHES "^[^,]*,[^,]*<semicolon>")
    message(FATAL_ERROR "${CSV}:${line_no}: a code or name holds a ';'")
  endif()
  # Four fields (the note may be empty and holds no comma), or two.
  if(with_status)
    if(NOT line MATCHES "^([^,]*),([^,]*),([^,]*),([^,]*)$")
      message(FATAL_ERROR "${CSV}:${line_no}: expected 4 comma-separated fields: '${line}'")
    endif()
    set(status "${CMAKE_MATCH_3}")
  else()
    if(NOT line MATCHES "^([^,]*),([^,]*)$")
      message(FATAL_ERROR "${CSV}:${line_no}: expected 2 comma-separated fields: '${line}'")
    endif()
    set(status "current")
  endif()
  set(code "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  if(NOT code MATCHES "^([0-9][0-9]|[0-9][0-9][0-9][0-9][0-9])$")
    message(FATAL_ERROR "${CSV}:${line_no}: code must have 2 or 5 digits: '${code}'")
  endif()
  string(STRIP "${name}" stripped)
  if(stripped STREQUAL "" OR NOT stripped STREQUAL name)
    message(FATAL_ERROR "${CSV}:${line_no}: name empty or with surrounding blanks: '${name}'")
  endif()
  if(status STREQUAL "current")
    math(EXPR current "${current} + 1")
    set(is_current true)
  elseif(status STREQUAL "former")
    math(EXPR former "${former} + 1")
    set(is_current false)
  else()
    message(FATAL_ERROR "${CSV}:${line_no}: status must be current or former: '${status}'")
  endif()
  list(FIND codes "${code}" seen)
  if(NOT seen EQUAL -1)
    message(FATAL_ERROR "${CSV}:${line_no}: code ${code} appears twice")
  endif()
  list(APPEND codes "${code}")
  string(APPEND rows "    {\"${code}\", \"${name}\", ${is_current}},\n")
endforeach()

if(codes STREQUAL "")
  message(FATAL_ERROR "${CSV}: no rows")
endif()

get_filename_component(csv_name "${CSV}" NAME)
set(content "// Generated from ${csv_name} by GenerateBuiltinRegions.cmake. Do not edit.
#include \"BuiltinRegions.h\"

namespace vellaro {

namespace {
constexpr BuiltinRegion kRegions[] = {
${rows}};
} // namespace

std::span<const BuiltinRegion> ${FUNCTION}()
{
    return kRegions;
}

} // namespace vellaro
")
# Rewrite only on change so that an unchanged table costs no recompilation.
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${content}")
message(STATUS "Built-in region table ${csv_name}: ${current} current and ${former} former codes")
