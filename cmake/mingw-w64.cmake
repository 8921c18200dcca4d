# Cross-builds Kolvane for 64-bit Windows with Debian's mingw-w64 compilers:
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The posix-threads variant of the compilers is the one with std::thread.
# Programs are linked statically, so an .exe needs no DLLs beside it, and
# the test programs run under Wine (64-bit loader) through CTest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KOLVANE_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KOLVANE_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KOLVANE_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KOLVANE_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KOLVANE_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Every test run gets a time limit, no Wine debug chatter, and the build
# folder's own Wine prefix unless the caller chose one.
find_program(KOLVANE_WINE64 wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_CMAKE_FIND_ROOT_PATH)
if(KOLVANE_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/wine-run;${KOLVANE_WINE64})
endif()
