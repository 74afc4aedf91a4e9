# 32-bit x86 Linux with the machine's own GCC in -m32 mode (Debian's gcc-multilib and
# g++-multilib). The programs run on the build machine, so this is not a cross build: the tests
# run as they are, without an emulator.
#
# Libraries come from Debian's multiarch i386 packages (libgtest-dev:i386, libgmock-dev:i386),
# which install beside the amd64 ones under /usr/lib/i386-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
# i686, so that cmake/Flags.cmake selects SSE2 arithmetic instead of x87.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CROSSCOMPILING FALSE)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)

# find_package() and find_library() look in lib/i386-linux-gnu (and lib32), never in the amd64
# folders, so a missing 32-bit package fails at configure time instead of at link time.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_IGNORE_PATH
  /usr/lib/x86_64-linux-gnu
  /usr/lib/x86_64-linux-gnu/cmake/GTest
  /lib/x86_64-linux-gnu)
