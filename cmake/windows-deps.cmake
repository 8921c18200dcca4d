# Dependencies of the Windows cross-build. Debian's packages hold Linux
# libraries, so the cross-build takes headers and sources from them instead:
# - nlohmann/json: the header-only library of nlohmann-json3-dev, seen
#   through a folder that holds nothing but a link to it (the compiler must
#   not see the rest of the host's /usr/include);
# - cpp-httplib: the single header from Debian's source package of the same
#   version, fetched into .cache/ by scripts/setup-windows (src/server
#   takes it from KOLVANE_HTTPLIB_HEADER_ONLY);
# - GoogleTest: built from Debian's googletest sources.
# The program's resources (win/kolvane.rc).
enable_language(RC)

set(KOLVANE_DEPS_INCLUDE ${CMAKE_BINARY_DIR}/deps/include)
file(MAKE_DIRECTORY ${KOLVANE_DEPS_INCLUDE})
file(CREATE_LINK /usr/include/nlohmann ${KOLVANE_DEPS_INCLUDE}/nlohmann SYMBOLIC)
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/windows CACHE PATH "" FORCE)

set(KOLVANE_HTTPLIB_HEADER_ONLY ${CMAKE_SOURCE_DIR}/.cache/cpp-httplib CACHE PATH
  "Folder of a single-header httplib.h to use instead of pkg-config")
if(NOT EXISTS ${KOLVANE_HTTPLIB_HEADER_ONLY}/httplib.h)
  message(WARNING "No httplib.h in ${KOLVANE_HTTPLIB_HEADER_ONLY}: run scripts/setup-windows")
endif()

if(KOLVANE_TESTS)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  if(NOT TARGET GTest::gtest)  # older GoogleTest releases lack these names
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endif()
