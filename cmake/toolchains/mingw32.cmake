# Cross build for 32-bit Windows with Debian's mingw-w64 compilers (packages g++-mingw-w64-i686-win32
# and mingw-w64-i686-dev): the plug-in module rigmint.p and rigmint.exe.
#
# The "-win32" thread model is used, not "-posix": nothing here starts a thread, and the win32
# variant's runtime needs no libwinpthread, so a statically linked module imports nothing but the
# system DLLs. Both variants use DWARF unwinding on i686; libgcc and libstdc++ are linked
# statically (cmake/Flags.cmake), so no compiler runtime DLL has to be shipped.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(RIGMINT_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${RIGMINT_MINGW_TRIPLE}-gcc-win32)
set(CMAKE_CXX_COMPILER ${RIGMINT_MINGW_TRIPLE}-g++-win32)
set(CMAKE_RC_COMPILER ${RIGMINT_MINGW_TRIPLE}-windres)

# Headers and libraries come from the target's tree only; programs run during the build are
# the build machine's own.
set(CMAKE_FIND_ROOT_PATH /usr/${RIGMINT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
