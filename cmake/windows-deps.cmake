# Dependencies of the Windows cross-build. Debian's packages hold Linux
# libraries, so the cross-build takes headers and sources from them instead:
# - nlohmann/json: the header-only library of nlohmann-json3-dev, seen
#   through a folder that holds nothing but a link to it (the compiler must
#   not see the rest of the host's /usr/include);
# - Boost.Beast and Asio (header-only): the boost folder of
#   libboost-dev's headers, seen the same way through a folder of its own
#   (src/server takes it from KOLVANE_BOOST_INCLUDE);
# - GoogleTest: built from Debian's googletest sources.
# The program's resources (win/kolvane.rc).
enable_language(RC)

set(KOLVANE_DEPS_INCLUDE ${CMAKE_BINARY_DIR}/deps/include)
file(MAKE_DIRECTORY ${KOLVANE_DEPS_INCLUDE})
file(CREATE_LINK /usr/include/nlohmann ${KOLVANE_DEPS_INCLUDE}/nlohmann SYMBOLIC)
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/windows CACHE PATH "" FORCE)

set(KOLVANE_BOOST_INCLUDE ${CMAKE_BINARY_DIR}/deps/boost-include)
file(MAKE_DIRECTORY ${KOLVANE_BOOST_INCLUDE})
file(CREATE_LINK /usr/include/boost ${KOLVANE_BOOST_INCLUDE}/boost SYMBOLIC)
if(NOT EXISTS /usr/include/boost/beast.hpp)
  message(WARNING "No Boost.Beast in /usr/include/boost: run scripts/setup")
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
