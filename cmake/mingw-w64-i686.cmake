# Cross-building the 32-bit Windows (x86) console program with MinGW-w64, for
# the PCs that still run 32-bit Windows; the tests run in a 32-bit Wine
# prefix (Debian: wine32:i386, with the i386 architecture added).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(POLDERIX_MINGW_TRIPLET i686-w64-mingw32)
set(POLDERIX_WINE_ARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
