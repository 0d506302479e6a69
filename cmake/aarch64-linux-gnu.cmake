# Cross-building the static Linux arm64 (AArch64) release with Debian's cross compiler
# (g++-aarch64-linux-gnu). The libraries are Debian's arm64 packages, installed beside the host's
# through dpkg's multiarch (/usr/lib/aarch64-linux-gnu), and the ones scripts/deps-linux-static
# built for arm64 (VESK_STATIC_PREFIX, through the preset's CMAKE_PREFIX_PATH).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# pkg-config reads the arm64 .pc files (and the prefix's, which pkg_check_modules puts first),
# never the host's amd64 ones.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The cross compiler's own C library (libc6-dev-arm64-cross) is Debian 12's first glibc; the arm64
# package libc6-dev carries its later fixes, as the amd64 release's does. -B makes the link take
# its start files and libraries first; the headers are the same release's.
if(NOT CMAKE_EXE_LINKER_FLAGS MATCHES "-B/usr/lib/aarch64-linux-gnu/")
    set(CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS} -B/usr/lib/aarch64-linux-gnu/")
endif()

# Programs made for the build run under qemu's user-mode emulator (qemu-user-static).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
