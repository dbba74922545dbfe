# Shared build settings and helpers for every module.

set(VOXLET_WARNINGS -Wall -Wextra -Wno-unused-parameter)

if(VOXLET_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(VOXLET_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
if(VOXLET_FUZZ)
    # Libraries get coverage instrumentation; only fuzz targets link the libFuzzer driver.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# voxlet_platform_service(NAME SOURCES ... [DEPS ...] [PKG ...])
# A platform service: a static, position-independent library pf_<NAME>. DEPS are other
# targets (pf_foundation, ...); PKG are pkg-config module names linked privately.
function(voxlet_platform_service name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PKG" ${ARGN})
    add_library(pf_${name} STATIC ${ARG_SOURCES})
    target_compile_options(pf_${name} PRIVATE ${VOXLET_WARNINGS})
    target_link_libraries(pf_${name} PUBLIC ${ARG_DEPS} Threads::Threads)
    foreach(pkg ${ARG_PKG})
        string(MAKE_C_IDENTIFIER "${pkg}" pkgid)
        if(NOT TARGET PkgConfig::${pkgid})
            pkg_check_modules(${pkgid} REQUIRED IMPORTED_TARGET GLOBAL ${pkg})
        endif()
        target_link_libraries(pf_${name} PRIVATE PkgConfig::${pkgid})
    endforeach()
    set_property(GLOBAL APPEND PROPERTY VOXLET_PLATFORM_SERVICES pf_${name})
endfunction()

# voxlet_pkg(TARGET VISIBILITY PKG...) links pkg-config modules to any target.
function(voxlet_pkg target visibility)
    foreach(pkg ${ARGN})
        string(MAKE_C_IDENTIFIER "${pkg}" pkgid)
        if(NOT TARGET PkgConfig::${pkgid})
            pkg_check_modules(${pkgid} REQUIRED IMPORTED_TARGET GLOBAL ${pkg})
        endif()
        target_link_libraries(${target} ${visibility} PkgConfig::${pkgid})
    endforeach()
endfunction()

# The headers nearly every test source reads, compiled once into the support library's precompiled header and
# reused by every test program. They are read ahead of every test source, so only headers whose names every test
# sees anyway belong here: the platform's foundation types, not its services (pf::testing, for one, would make a
# test's plain "testing::" ambiguous after "using namespace pf").
set(VOXLET_TEST_PRECOMPILED_HEADERS
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <atomic> <chrono> <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <string>
    <thread> <vector>
    "${CMAKE_SOURCE_DIR}/platform/foundation/String.h" "${CMAKE_SOURCE_DIR}/platform/foundation/Value.h"
    "${CMAKE_SOURCE_DIR}/platform/foundation/Exception.h")

# ccache compiles sources that read a precompiled header only when told to trust its macros and time stamps;
# without it every test source would miss the cache.
function(voxlet_test_compiler_launcher target)
    if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
        set(sloppiness "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime")
        set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER
            "${CMAKE_COMMAND};-E;env;${sloppiness};${CMAKE_CXX_COMPILER_LAUNCHER}")
    endif()
endfunction()

# The shared test helpers of tests/support, compiled once for every test program:
# - voxlettestsupport, a static library of every tests/support/*.cpp. It has no link dependencies of its own:
#   each program links it ahead of its own libraries, so the helpers it uses resolve against the platform it links
#   (the static services or the shared platform library), never a second copy. It also holds the precompiled
#   header the programs reuse, so it is built position-independent as executables are (-fPIE), which the
#   compiler requires of a header it reuses.
# - voxlettesthooks, the sanitizer hooks of FontLeakSuppressions.cpp: the runtime reads them from the executable,
#   so they join every program as an object rather than from an archive.
function(voxlet_test_support)
    if(TARGET voxlettestsupport)
        return()
    endif()
    set(folder "${CMAKE_SOURCE_DIR}/tests/support")
    file(GLOB sources CONFIGURE_DEPENDS "${folder}/*.cpp")
    list(FILTER sources EXCLUDE REGEX "/FontLeakSuppressions\\.cpp$")
    add_library(voxlettestsupport STATIC ${sources})
    set_target_properties(voxlettestsupport PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(voxlettestsupport PRIVATE ${VOXLET_WARNINGS} -fPIE)
    target_compile_definitions(voxlettestsupport PRIVATE "VOXLET_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\""
        "VOXLET_BINARY_DIR=\"${CMAKE_BINARY_DIR}\"")
    if(NOT TARGET PkgConfig::cairo)
        pkg_check_modules(cairo REQUIRED IMPORTED_TARGET GLOBAL cairo)
    endif()
    target_include_directories(voxlettestsupport PRIVATE
        $<TARGET_PROPERTY:PkgConfig::cairo,INTERFACE_INCLUDE_DIRECTORIES>)
    # GoogleTest's own definitions too: the precompiled header is only taken by sources compiled with the same.
    target_link_libraries(voxlettestsupport PRIVATE GTest::gmock GTest::gtest)
    target_precompile_headers(voxlettestsupport PRIVATE ${VOXLET_TEST_PRECOMPILED_HEADERS})
    voxlet_test_compiler_launcher(voxlettestsupport)
    add_library(voxlettesthooks OBJECT "${folder}/FontLeakSuppressions.cpp")
endfunction()

# voxlet_test(NAME SOURCES ... LIBS ...): one GoogleTest executable registered with CTest. SOURCES are the
# program's own test sources: every program links the helpers of tests/support (and reuses the tests'
# precompiled header) without naming them; a tests/support source named anyway is left out.
function(voxlet_test name)
    if(NOT VOXLET_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    voxlet_test_support()
    list(FILTER ARG_SOURCES EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/tests/support/")
    add_executable(${name} ${ARG_SOURCES})
    # GoogleTest's assertions guard against a dangling "else" themselves; expanded from the precompiled header,
    # they are no longer taken for system code, and "if (x) EXPECT_...;" would warn.
    target_compile_options(${name} PRIVATE ${VOXLET_WARNINGS} -Wno-dangling-else)
    target_link_libraries(${name} PRIVATE voxlettesthooks voxlettestsupport ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    target_precompile_headers(${name} REUSE_FROM voxlettestsupport)
    voxlet_test_compiler_launcher(${name})
    # Paths reach tests both as compile definitions and, for the source folder, the environment.
    target_compile_definitions(${name} PRIVATE "VOXLET_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\""
        "VOXLET_BINARY_DIR=\"${CMAKE_BINARY_DIR}\"")
    # Each program runs as a few shards rather than one process per test: starting a sanitized program costs more
    # than most of its tests, and the shards still spread the slow ones over CTest's jobs. Roughly one shard per
    # four tests written in the sources (a parameterised test counts once), at most 24.
    set(written 0)
    foreach(source IN LISTS ARG_SOURCES)
        if(NOT IS_ABSOLUTE "${source}")
            set(source "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
        endif()
        if(EXISTS "${source}")
            file(STRINGS "${source}" macros REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
            list(LENGTH macros count)
            math(EXPR written "${written} + ${count}")
        endif()
    endforeach()
    math(EXPR shards "(${written} + 3) / 4")
    if(shards LESS 1)
        set(shards 1)
    elseif(shards GREATER 24)
        set(shards 24)
    endif()
    math(EXPR last "${shards} - 1")
    foreach(index RANGE ${last})
        add_test(NAME ${name}.${index}of${shards} COMMAND ${name} --gtest_brief=1)
        set_tests_properties(${name}.${index}of${shards} PROPERTIES ENVIRONMENT
            "VOXLET_SOURCE_DIR=${CMAKE_SOURCE_DIR};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
    endforeach()
endfunction()

# voxlet_fuzz(NAME SOURCE LIBS ...): a libFuzzer target. In the fuzz build it links libFuzzer;
# elsewhere it links a small driver and replays fuzz/corpus/NAME as a CTest test.
function(voxlet_fuzz name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    set(corpus "${CMAKE_SOURCE_DIR}/fuzz/corpus/${name}")
    if(VOXLET_FUZZ)
        add_executable(fuzz_${name} ${ARG_SOURCES})
        target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    elseif(VOXLET_TESTS)
        add_executable(fuzz_${name} ${ARG_SOURCES} "${CMAKE_SOURCE_DIR}/fuzz/ReplayMain.cpp")
        target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
        add_test(NAME fuzz_replay.${name} COMMAND fuzz_${name} "${corpus}")
    endif()
endfunction()

# voxlet_bench(NAME SOURCES ... LIBS ...): a Google Benchmark program, built by the bench preset.
function(voxlet_bench name)
    if(NOT VOXLET_BENCH)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(bench_${name} ${ARG_SOURCES})
    target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# voxlet_link_whole(TARGET LIBS...): links every object of the given static libraries into TARGET
# (registration hooks and exported functions must survive), then links them normally as well so
# that their own dependencies follow. CMake's WHOLE_ARCHIVE feature refuses libraries that also
# arrive as plain transitive dependencies, hence the explicit linker flags.
function(voxlet_link_whole target)
    set(files)
    foreach(lib ${ARGN})
        list(APPEND files "$<TARGET_FILE:${lib}>")
        add_dependencies(${target} ${lib})
    endforeach()
    target_link_options(${target} PRIVATE "LINKER:--whole-archive" ${files} "LINKER:--no-whole-archive")
    target_link_libraries(${target} PRIVATE ${ARGN})
endfunction()
