# Turns files into a C++ source of constant byte arrays.
#   cmake -DOUT=<file.cpp> -DNAMES="a,b" -DFILES="<path a>,<path b>" -P embed.cmake
# Each NAME becomes `extern const std::string_view NAME` in namespace
# kolvane::web::embedded. A NAME whose FILES entry is a list joined by '|'
# becomes the concatenation of those files, in order.
string(REPLACE "," ";" NAMES "${NAMES}")
string(REPLACE "," ";" FILES "${FILES}")
set(out "// Generated from the web assets; do not edit.\n#include <string_view>\n\nnamespace kolvane::web::embedded {\n")
list(LENGTH NAMES count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET NAMES ${i} name)
  list(GET FILES ${i} group)
  string(REPLACE "|" ";" parts "${group}")
  set(hex "")
  set(size 0)
  foreach(part ${parts})
    file(READ "${part}" content HEX)
    string(LENGTH "${content}" len)
    math(EXPR size "${size} + ${len} / 2")
    string(APPEND hex "${content}")
  endforeach()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND out "static const char ${name}_bytes[] = {${bytes} 0};\n")
  string(APPEND out "extern const std::string_view ${name}(${name}_bytes, ${size});\n")
endforeach()
string(APPEND out "}  // namespace kolvane::web::embedded\n")
file(WRITE "${OUT}.tmp" "${out}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
