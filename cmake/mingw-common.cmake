# Shared by both mingw toolchain files; CVX_TRIPLET names the target.
set(CMAKE_C_COMPILER ${CVX_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CVX_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${CVX_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${CVX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Only -static keeps every mingw runtime DLL (libgcc, libstdc++, libwinpthread) out.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
