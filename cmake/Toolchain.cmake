# Compiler, linker and output settings that hold for every target.

set(MELODRA_SANITIZE "" CACHE STRING "Argument of -fsanitize=, or empty")
set(MELODRA_FIXTURE_DIR "${CMAKE_BINARY_DIR}/fixtures" CACHE PATH "Where tests keep the media that they generate")
option(MELODRA_FUZZ "Build the fuzz targets for libFuzzer (clang only), and the libraries that they need" OFF)
option(MELODRA_COVERAGE "Instrument for llvm-cov's line coverage (clang only)" OFF)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_LINK_DEPENDS_NO_SHARED ON)

find_program(CCACHE ccache)
if(CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${CCACHE})
endif()

# The same code generation everywhere lets programs, plug-ins and precompiled headers share objects.
add_compile_options(-Wall -Wextra -Werror -Wno-missing-field-initializers -fPIC -fno-semantic-interposition -pthread)
add_compile_definitions(QT_NO_KEYWORDS)
add_link_options(-fuse-ld=mold -pthread LINKER:--as-needed)

# clang warns of things g++ accepts in code that both build; g++ keeps the tree warning-free.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-Wno-error -Wno-unused-private-field -Wno-unused-lambda-capture -Wno-unknown-warning-option
        -Wno-deprecated-declarations -Wno-c++11-narrowing)
endif()

if(MELODRA_SANITIZE)
    set(CMAKE_CXX_FLAGS_RELEASE "-O1 -g1 -fno-omit-frame-pointer")
    # Instrumentation makes g++ 12 see uninitialised values inside the standard library.
    add_compile_options(-fsanitize=${MELODRA_SANITIZE} -fno-sanitize-recover=all -Wno-maybe-uninitialized)
    add_link_options(-fsanitize=${MELODRA_SANITIZE})
else()
    set(CMAKE_CXX_FLAGS_RELEASE "-O2 -g1 -DNDEBUG")
endif()
if(MELODRA_FUZZ)
    # Every library reports the edges it takes; only the fuzz targets link libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
    add_link_options(-fsanitize=fuzzer-no-link)
endif()
if(MELODRA_COVERAGE)
    add_compile_options(-fprofile-instr-generate -fcoverage-mapping)
    add_link_options(-fprofile-instr-generate)
endif()

find_package(PkgConfig REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core DBus Gui Network OpenGL Widgets)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavformat libavutil libswresample libswscale)

# OpenCV's image processing, for the picture in picture's background removal. Debian ships it without a package file.
find_path(OPENCV_INCLUDE_DIR opencv2/imgproc.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_library(OPENCV_CORE_LIBRARY opencv_core REQUIRED)
find_library(OPENCV_IMGPROC_LIBRARY opencv_imgproc REQUIRED)
add_library(OpenCV::imgproc INTERFACE IMPORTED)
target_include_directories(OpenCV::imgproc SYSTEM INTERFACE "${OPENCV_INCLUDE_DIR}")
target_link_libraries(OpenCV::imgproc INTERFACE "${OPENCV_IMGPROC_LIBRARY}" "${OPENCV_CORE_LIBRARY}")
