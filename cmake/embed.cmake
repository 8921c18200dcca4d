# Turns files into a C++ source of constant byte arrays.
#   cmake -DOUT=<file.cpp> -DNAMES="a,b" -DFILES="<path a>,<path b>"
#         [-DSCRIPTS="<path>|<path>"] -P embed.cmake
# Each NAME becomes `extern const std::string_view NAME` in namespace
# kolvane::web::embedded. Each of SCRIPTS becomes an entry of the table
# `scripts` (its file name and its bytes), `scriptCount` long.
string(REPLACE "," ";" NAMES "${NAMES}")
string(REPLACE "," ";" FILES "${FILES}")
string(REPLACE "|" ";" SCRIPTS "${SCRIPTS}")
set(out "// Generated from the web assets; do not edit.\n#include <cstddef>\n#include <string_view>\n\n#include \"web/assets.h\"\n\nnamespace kolvane::web::embedded {\n")

# Appends `static const char <var>_bytes[]` holding the file's bytes and sets
# <var>_size to their number.
function(append_bytes var file)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" len)
  math(EXPR size "${len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  set(out "${out}static const char ${var}_bytes[] = {${bytes} 0};\n" PARENT_SCOPE)
  set(${var}_size ${size} PARENT_SCOPE)
endfunction()

list(LENGTH NAMES count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET NAMES ${i} name)
  list(GET FILES ${i} file)
  append_bytes(${name} "${file}")
  string(APPEND out "extern const std::string_view ${name}(${name}_bytes, ${${name}_size});\n")
endforeach()

set(table "")
set(index 0)
foreach(file ${SCRIPTS})
  append_bytes(script${index} "${file}")
  get_filename_component(base "${file}" NAME)
  string(APPEND table "    {\"${base}\", std::string_view(script${index}_bytes, ${script${index}_size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND out "extern const Script scripts[] = {\n${table}};\n")
string(APPEND out "extern const std::size_t scriptCount = ${index};\n")
string(APPEND out "}  // namespace kolvane::web::embedded\n")
file(WRITE "${OUT}.tmp" "${out}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
