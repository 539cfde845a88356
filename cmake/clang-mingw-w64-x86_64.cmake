# Cross toolchain: Windows x64 with Debian's clang targeting x86_64-w64-mingw32,
# on the mingw-w64 headers and libraries and GCC's libstdc++ (posix thread
# model), linked by lld. Everything else (find paths, cache of cross-built
# libraries, static runtime, Wine) as the GCC toolchain.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)

set(_target x86_64-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${_target})
set(CMAKE_CXX_COMPILER_TARGET ${_target})
find_program(QUARROW_LLVM_WINDRES NAMES llvm-windres llvm-windres-14 PATHS /usr/lib/llvm-14/bin NO_DEFAULT_PATH)
if(NOT QUARROW_LLVM_WINDRES)
  find_program(QUARROW_LLVM_WINDRES NAMES llvm-windres llvm-windres-14)
endif()
if(QUARROW_LLVM_WINDRES)
  set(CMAKE_RC_COMPILER ${QUARROW_LLVM_WINDRES})
endif()

# Clang 14 does not read GCC's library folder name "12-posix" as a version, so
# scripts/setup lays out a sysroot of links with the folder as plain "12"; it
# also keeps the build host's /usr/include out of the search path.
if(NOT DEFINED QUARROW_CLANG_SYSROOT)
  set(QUARROW_CLANG_SYSROOT "${_quarrow_cache}/clang-mingw-sysroot")
endif()
if(NOT EXISTS "${QUARROW_CLANG_SYSROOT}/${_target}/include/windows.h")
  message(FATAL_ERROR "No clang sysroot for ${_target} in ${QUARROW_CLANG_SYSROOT}: run scripts/setup")
endif()
set(CMAKE_SYSROOT ${QUARROW_CLANG_SYSROOT})
# CMAKE_SYSROOT joins the find root; the mingw-w64 folders are reached through
# it. The cross-built libraries as for GCC, jpeg-bsf first.
set(CMAKE_FIND_ROOT_PATH ${QUARROW_CLANG_SYSROOT}/${_target} ${QUARROW_WIN64_PREFIX}/jpeg-bsf ${QUARROW_WIN64_PREFIX}
    ${QUARROW_WIN64_PREFIX}/zlib-1 ${QUARROW_WIN64_PREFIX}/isal-1 ${QUARROW_WIN64_PREFIX}/webp-1)

# GCC's thread model is posix: libstdc++ needs winpthreads. lld, since GNU ld
# warns about every type-name string that clang and GCC pad differently.
set(CMAKE_EXE_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT} -pthread -fuse-ld=lld")
# listcrc.dll links without the standard libraries, which leaves the runtime
# flags unused there.
set(CMAKE_SHARED_LINKER_FLAGS_INIT
    "${CMAKE_SHARED_LINKER_FLAGS_INIT} -pthread -fuse-ld=lld -Wno-unused-command-line-argument")
