# Cross-compiling for 64-bit Windows with mingw-w64, everything as DLLs beside
# the program, mingw's C++ runtime included (libstdc++, libgcc, winpthread).
set(VELLARO_MINGW_SHARED_RUNTIME ON)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
