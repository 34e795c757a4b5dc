# One function for each kind of target. A target is made of every source file in its folder and below.

include(GoogleTest)

function(_melodra_precompiled_header name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "HEADERS;LINKS")
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/pch_${name}.cpp" CONTENT "")
    add_library(pch_${name} OBJECT EXCLUDE_FROM_ALL "${CMAKE_BINARY_DIR}/pch_${name}.cpp")
    target_link_libraries(pch_${name} PRIVATE ${ARG_LINKS})
    target_precompile_headers(pch_${name} PRIVATE
        <algorithm> <array> <atomic> <chrono> <condition_variable> <deque> <functional> <map> <memory> <mutex>
        <optional> <span> <thread> <vector> <QFile> <QString> <QStringList> <QVariant> ${ARG_HEADERS})
endfunction()

_melodra_precompiled_header(core LINKS Qt6::Core)
_melodra_precompiled_header(widgets LINKS Qt6::Widgets HEADERS <QDialog> <QLayout> <QPainter> <QWidget>)
_melodra_precompiled_header(tests LINKS Qt6::Core GTest::gmock HEADERS <gmock/gmock.h> <gtest/gtest.h>)

function(_melodra_folder_sources target header)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS *.cpp *.h *.qrc)
    target_sources(${target} PRIVATE ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC Qt6::Core)
    target_precompile_headers(${target} REUSE_FROM pch_${header})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" AND MELODRA_SANITIZE MATCHES "thread")
        target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/ForeignRaces.cpp")
    elseif(type STREQUAL "EXECUTABLE" AND MELODRA_SANITIZE MATCHES "address")
        target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/ForeignLeaks.cpp")
    endif()
endfunction()

# melodra_library(<name> [SHARED | MODULE] [MOC] [WIDGETS] [LINKS <public>...] [PRIVATE <private>...])
#   SHARED   for a library whose process-wide state the plug-ins must see too
#   MODULE   for a plug-in
#   MOC      for a folder with Q_OBJECT classes or a .qrc file
#   WIDGETS  for a folder that is mostly user interface
function(melodra_library name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "SHARED;MODULE;MOC;WIDGETS" "" "LINKS;PRIVATE")
    if(ARG_SHARED)
        add_library(${name} SHARED)
        set_target_properties(${name} PROPERTIES OUTPUT_NAME melodra_${name} DEFINE_SYMBOL "")
    elseif(ARG_MODULE)
        add_library(${name} MODULE)
        set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
    else()
        add_library(${name} STATIC)
    endif()
    if(ARG_WIDGETS)
        _melodra_folder_sources(${name} widgets)
        target_link_libraries(${name} PUBLIC Qt6::Widgets)
    else()
        _melodra_folder_sources(${name} core)
    endif()
    set_target_properties(${name} PROPERTIES AUTOMOC ${ARG_MOC} AUTORCC ${ARG_MOC})
    target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE})
endfunction()

# melodra_program(<name> LINKS <library>...)
function(melodra_program name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "LINKS")
    add_executable(${name})
    _melodra_folder_sources(${name} core)
    target_link_libraries(${name} PRIVATE ${ARG_LINKS})
endfunction()

add_custom_target(asan-tests)
add_custom_target(tsan-tests)

# melodra_test(<name> [ASAN] [TSAN] [PROCESSORS <n>] [TIMEOUT <seconds>] LINKS <library>...
#              [NEEDS <program or plug-in>...])
# Makes <name>-tests, whose cases each run in a process of their own. ASAN and TSAN put it into those presets too.
# PROCESSORS is how many of ctest's parallel slots each case takes, for cases that run whole programs; TIMEOUT is the
# most one case may take (300 s unless given).
function(melodra_test name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "ASAN;TSAN" "PROCESSORS;TIMEOUT" "LINKS;NEEDS")
    if(NOT ARG_PROCESSORS)
        set(ARG_PROCESSORS 1)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set(target ${name}-tests)
    add_executable(${target})
    _melodra_folder_sources(${target} tests)
    target_link_libraries(${target} PRIVATE test_main ${ARG_LINKS})
    if(ARG_NEEDS)
        add_dependencies(${target} ${ARG_NEEDS})
    endif()
    if(MELODRA_SANITIZE MATCHES "address" AND ARG_ASAN)
        add_dependencies(asan-tests ${target})
    elseif(MELODRA_SANITIZE MATCHES "thread" AND ARG_TSAN)
        add_dependencies(tsan-tests ${target})
    elseif(MELODRA_SANITIZE)
        return()
    endif()
    gtest_discover_tests(${target} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
        PROPERTIES TIMEOUT ${ARG_TIMEOUT} PROCESSORS ${ARG_PROCESSORS})
endfunction()

# melodra_benchmark(<name> LINKS <library>... [NEEDS <program>...]) makes <name>-bench, which bench/run runs.
function(melodra_benchmark name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "LINKS;NEEDS")
    melodra_program(${name}-bench LINKS bench_support ${ARG_LINKS})
    if(ARG_NEEDS)
        add_dependencies(${name}-bench ${ARG_NEEDS})
    endif()
endfunction()

# Adds every folder below the given ones that has a CMakeLists.txt.
function(melodra_add_folders)
    foreach(root IN LISTS ARGN)
        file(GLOB_RECURSE lists CONFIGURE_DEPENDS "${root}/CMakeLists.txt")
        foreach(list IN LISTS lists)
            cmake_path(GET list PARENT_PATH folder)
            add_subdirectory("${folder}")
        endforeach()
    endforeach()
endfunction()
