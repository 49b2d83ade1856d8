# The real CLOCK.EXE on an emulated 80386 (Debian's unicorn), over the same
# simulated PC the host tests use.
find_package(PkgConfig REQUIRED)
pkg_check_modules(UNICORN REQUIRED IMPORTED_TARGET unicorn)
find_package(GTest REQUIRED)
include(GoogleTest)

if(NOT DEFINED CLOCK_EXE)
    set(CLOCK_EXE ${CMAKE_BINARY_DIR}/CLOCK.EXE)
endif()

add_library(clock_emu_harness STATIC
    ${CMAKE_SOURCE_DIR}/tests/emu/mz_executable.cpp
    ${CMAKE_SOURCE_DIR}/tests/emu/emulated_pc.cpp
    ${CMAKE_SOURCE_DIR}/tests/emu/run_support.cpp
    ${CMAKE_SOURCE_DIR}/tests/emu/older_processor.cpp
)
target_include_directories(clock_emu_harness PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(clock_emu_harness PUBLIC CLOCK_EXE_PATH="${CLOCK_EXE}")
target_link_libraries(clock_emu_harness PUBLIC clock_sim_pc clock_test_tables PkgConfig::UNICORN)
target_compile_options(clock_emu_harness PRIVATE -Wall -Wextra)

# A program of emulated-CPU tests from these sources, run on the CLOCK.EXE
# of this build.
function(add_emulator_tests name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE clock_emu_harness GTest::gtest_main)
    target_compile_options(${name} PRIVATE -Wall -Wextra)
    if(TARGET clock_exe)
        add_dependencies(${name} clock_exe)
    endif()
endfunction()

add_emulator_tests(clock_emu_tests
    ${CMAKE_SOURCE_DIR}/tests/emu/clock_exe_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/emu/tick_within_tick_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/emu/mz_executable_test.cpp
)
gtest_discover_tests(clock_emu_tests PROPERTIES LABELS emu)

# Figures for tools/benchmark.sh; not a test.
add_executable(clock_benchmark ${CMAKE_SOURCE_DIR}/tests/emu/benchmark.cpp)
target_link_libraries(clock_benchmark PRIVATE clock_emu_harness)
target_compile_options(clock_benchmark PRIVATE -Wall -Wextra)
if(TARGET clock_exe)
    add_dependencies(clock_benchmark clock_exe)
endif()

# Long runs on the real binary: over a million ticks each, some tens of
# seconds.
add_emulator_tests(clock_emu_long_tests ${CMAKE_SOURCE_DIR}/tests/emu/long_run_test.cpp)
# COST: started first by a ctest without times of an earlier run, as they
# are among the longest cases.
gtest_discover_tests(clock_emu_long_tests PROPERTIES LABELS emu TIMEOUT 300 COST 70)

# Generated command tails in bulk; CLOCK_BULK_TAILS in the environment sets
# how many, for a big round outside CI.
add_emulator_tests(clock_emu_bulk_tests
    ${CMAKE_SOURCE_DIR}/tests/emu/bulk_command_tail_test.cpp
)
gtest_discover_tests(clock_emu_bulk_tests PROPERTIES LABELS emu)
