# Project-wide compile settings and the test helper.

add_library(quarrow_warnings INTERFACE)
if(MSVC)
  target_compile_options(quarrow_warnings INTERFACE /W4 /permissive- $<$<BOOL:${QUARROW_WERROR}>:/WX>)
else()
  target_compile_options(quarrow_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual
    $<$<BOOL:${QUARROW_WERROR}>:-Werror>)
endif()

if(WIN32)
  # Wide entry points everywhere; no min/max macros.
  target_compile_definitions(quarrow_warnings INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
    _WIN32_WINNT=0x0601 WINVER=0x0601)
endif()

# Static libraries that name their objects instead of holding copies: the
# linker reads the objects where they are, and a build tree keeps each once.
option(QUARROW_THIN_ARCHIVES "Build static libraries as thin archives" OFF)
if(QUARROW_THIN_ARCHIVES)
  foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
  endforeach()
endif()

if(QUARROW_SANITIZE AND NOT WIN32)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# quarrow_add_test(NAME SOURCES src... [LIBS lib...] [WINDOWS_ONLY] [NATIVE_ONLY]
#                  [SERIAL] [TIMEOUT seconds])
# One CTest entry per test executable: under Wine each start costs about a
# second. SERIAL tests share the Wine prefix's registry, games and processes.
function(quarrow_add_test name)
  cmake_parse_arguments(T "WINDOWS_ONLY;NATIVE_ONLY;SERIAL" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(T_WINDOWS_ONLY AND NOT WIN32)
    return()
  endif()
  if(T_NATIVE_ONLY AND WIN32)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main quarrow_warnings)
  if(MINGW)
    # gtest prints to a console.
    target_link_options(${name} PRIVATE -mconsole)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_SERIAL)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK quarrow_wine_session)
  endif()
endfunction()

# The version header every program and resource includes.
configure_file(${PROJECT_SOURCE_DIR}/cmake/QuarrowVersion.h.in ${PROJECT_BINARY_DIR}/generated/QuarrowVersion.h @ONLY)
add_library(quarrow_version INTERFACE)
target_include_directories(quarrow_version INTERFACE ${PROJECT_BINARY_DIR}/generated)

# The same version for the installer script and the packaging script.
configure_file(${PROJECT_SOURCE_DIR}/cmake/QuarrowVersion.nsh.in ${PROJECT_BINARY_DIR}/generated/QuarrowVersion.nsh @ONLY)
file(WRITE ${PROJECT_BINARY_DIR}/generated/QuarrowVersion.txt "${PROJECT_VERSION}\n")
