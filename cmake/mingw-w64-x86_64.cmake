# Cross-building the Windows (x86-64) console program with MinGW-w64; the
# tests run in a 64-bit Wine prefix (Debian: wine64).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(POLDERIX_MINGW_TRIPLET x86_64-w64-mingw32)
set(POLDERIX_WINE_ARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
