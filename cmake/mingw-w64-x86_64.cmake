# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix threads,
# so std::thread and std::condition_variable work), for make windows.
# ZANDRIK_WINDOWS_DEPS names the prefix scripts/build-windows-deps fills with
# SDL2 and libopenmpt; pkg-config looks only there.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Wine runs the cross-built programs where CMake or CTest need to.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

if(ZANDRIK_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${ZANDRIK_WINDOWS_DEPS})
  set(ENV{PKG_CONFIG_LIBDIR} ${ZANDRIK_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
