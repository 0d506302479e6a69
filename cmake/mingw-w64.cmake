# Cross-building for Windows x86-64 with Debian's MinGW-w64 (the POSIX-threads flavour, which
# std::thread and std::mutex need). VESK_WINDOWS_DEPS names the folder scripts/deps-windows
# built the libraries into.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(VESK_WINDOWS_DEPS)
    list(PREPEND CMAKE_FIND_ROOT_PATH ${VESK_WINDOWS_DEPS})
    set(ENV{PKG_CONFIG_LIBDIR} "${VESK_WINDOWS_DEPS}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# A static program needs the archive, never the DLL's import library.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(ZLIB_USE_STATIC_LIBS ON)
# try_compile projects see the same folders.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VESK_WINDOWS_DEPS)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
