# The real libraries the system links: OpenBLAS for BLAS, reference LAPACK, GoogleTest built from
# Debian's sources with our own flags (so the 32-bit and sanitizer builds get a matching copy),
# Google Benchmark, FreeType, fontconfig, libpng and libsndfile.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

set(_multiarch_dir /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
find_library(TAMVERO_OPENBLAS NAMES openblas PATHS ${_multiarch_dir}/openblas-pthread
             ${_multiarch_dir}/openblas-serial ${_multiarch_dir} NO_DEFAULT_PATH REQUIRED)
find_library(TAMVERO_REFERENCE_LAPACK NAMES lapack PATHS ${_multiarch_dir}/lapack NO_DEFAULT_PATH)
if(NOT TAMVERO_REFERENCE_LAPACK)
  find_library(TAMVERO_REFERENCE_LAPACK NAMES lapack REQUIRED)
endif()
add_library(tamvero_lapack INTERFACE)
target_link_libraries(tamvero_lapack INTERFACE ${TAMVERO_REFERENCE_LAPACK} ${TAMVERO_OPENBLAS} m)

pkg_check_modules(FREETYPE IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG IMPORTED_TARGET fontconfig)
pkg_check_modules(LIBPNG IMPORTED_TARGET libpng)
pkg_check_modules(SNDFILE IMPORTED_TARGET sndfile)

if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  if(EXISTS /usr/src/googletest/CMakeLists.txt)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  else()
    find_package(GTest REQUIRED)
  endif()
endif()

if(TAMVERO_BUILD_BENCH)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    message(STATUS "Google Benchmark not found: bench/ is skipped")
    set(TAMVERO_BUILD_BENCH OFF)
  endif()
endif()
