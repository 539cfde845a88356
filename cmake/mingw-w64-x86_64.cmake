# Cross toolchain: Windows x64 with mingw-w64 (posix thread model, which has
# std::mutex and std::thread that GoogleTest needs).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${_prefix}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

# Libraries cross-built by scripts/setup (libjpeg-turbo, GoogleTest) live in a
# cache outside the clone.
if(DEFINED ENV{QUARROW_CACHE})
  set(_quarrow_cache "$ENV{QUARROW_CACHE}")
else()
  set(_quarrow_cache "$ENV{HOME}/.cache/quarrow")
endif()
if(NOT DEFINED QUARROW_WIN64_PREFIX)
  set(QUARROW_WIN64_PREFIX "${_quarrow_cache}/win64")
endif()

# jpeg-bsf first: libjpeg-turbo built with the 64-bit bit scan (see scripts/setup).
set(CMAKE_FIND_ROOT_PATH /usr/${_prefix} ${QUARROW_WIN64_PREFIX}/jpeg-bsf ${QUARROW_WIN64_PREFIX})
# The release's libraries, patched and hardened, before all others; zlib,
# ISA-L and libwebp in folders of their own in each.
if(QUARROW_HARDENED_LIBRARIES)
  list(INSERT CMAKE_FIND_ROOT_PATH 1 ${QUARROW_WIN64_PREFIX}/hardened-1 ${QUARROW_WIN64_PREFIX}/hardened-1/zlib-1
       ${QUARROW_WIN64_PREFIX}/hardened-1/isal-1 ${QUARROW_WIN64_PREFIX}/hardened-1/webp-1)
else()
  list(APPEND CMAKE_FIND_ROOT_PATH ${QUARROW_WIN64_PREFIX}/zlib-1 ${QUARROW_WIN64_PREFIX}/isal-1
       ${QUARROW_WIN64_PREFIX}/webp-1)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No compiler runtime DLLs next to the programs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
