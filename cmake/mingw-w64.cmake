# The part of the MinGW-w64 cross toolchains (Debian: mingw-w64) that both
# architectures share; cmake/mingw-w64-x86_64.cmake and
# cmake/mingw-w64-i686.cmake set POLDERIX_MINGW_TRIPLET and POLDERIX_WINE_ARCH
# and include it. The executables are statically linked, so polderix.exe is
# one file that runs on a clean Windows. The tests run under Wine through the
# cross-compiling emulator: see cmake/wine-run.
set(CMAKE_SYSTEM_NAME Windows)

# The compilers of the posix thread model: GoogleTest needs std::mutex, which
# GCC 12's win32 thread model lacks. Linked statically, its thread library
# goes into the executables too, so they import system DLLs only.
find_program(CMAKE_C_COMPILER NAMES ${POLDERIX_MINGW_TRIPLET}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${POLDERIX_MINGW_TRIPLET}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${POLDERIX_MINGW_TRIPLET}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${POLDERIX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and the rest of the MinGW runtime go into the executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests and discovery run the cross-built programs under Wine, quietly and in a
# Wine prefix of the build's own, of the architecture's kind.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(POLDERIX_WINE NAMES wine wine64)
  if(POLDERIX_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        "${CMAKE_CURRENT_LIST_DIR}/wine-run;${POLDERIX_WINE};${CMAKE_BINARY_DIR}/wine-prefix;${POLDERIX_WINE_ARCH}")
  endif()
endif()
