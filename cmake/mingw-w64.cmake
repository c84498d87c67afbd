# Cross-compiling for 64-bit Windows with Debian's MinGW-w64, the POSIX
# thread variant (the win32 one has no std::thread). The Windows libraries
# that the set-up builds (SDL2, libpng, zlib) are found in KV_WINDOWS_DEPS,
# and only there: nothing of the Linux system may slip into a Windows program.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KV_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KV_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${KV_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KV_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT KV_WINDOWS_DEPS AND DEFINED ENV{KV_WINDOWS_DEPS})
  set(KV_WINDOWS_DEPS $ENV{KV_WINDOWS_DEPS})
endif()
# Handed on to the builds that try_compile starts.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KV_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${KV_MINGW_TRIPLE} ${KV_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static libraries first, so that the programs need no DLL beside them.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .lib)
