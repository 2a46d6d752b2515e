# The 32-bit build, for the 32-bit Windows programs that load quelbix.dll: the same sources and contract
# table compiled with -m32 against Debian's i386 libraries (scripts/install-deps --i386 installs them).
#   cmake -S . -B build32 -G Ninja --toolchain cmake/i386.cmake
# It is no cross build: the tests run on this machine, the DLL under Wine's 32-bit loader.
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# Only the i386 pkg-config files: the amd64 ones name the 64-bit libraries (and xmlsec's, a 64-bit ABI).
set(ENV{PKG_CONFIG_LIBDIR} /usr/local/lib/i386-linux-gnu/pkgconfig:/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
