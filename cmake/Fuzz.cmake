# libFuzzer target for the command-line reading; only a clang build has it
# (tools/fuzz.sh makes one).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
endif()

get_filename_component(CLOCK_FUZZ_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/SimSources.cmake)
set(CLOCK_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)

# Only what reads the command line: the rest needs g++ for its CP866 literals.
add_library(clock_fuzz_core STATIC
    ${CLOCK_FUZZ_ROOT}/clock/clock_state.cpp
    ${CLOCK_FUZZ_ROOT}/installer/command_line.cpp
    ${CLOCK_SIM_PC_SOURCES}
    ${CLOCK_SIM_PLATFORM_SOURCES}
)
target_include_directories(clock_fuzz_core PUBLIC ${CLOCK_FUZZ_ROOT})
target_compile_options(clock_fuzz_core PRIVATE -fsanitize=fuzzer-no-link,address,undefined)

add_executable(clock_parameter_fuzz ${CLOCK_FUZZ_ROOT}/tests/fuzz/parameter_fuzz.cpp)
target_link_libraries(clock_parameter_fuzz PRIVATE clock_fuzz_core)
target_compile_options(clock_parameter_fuzz PRIVATE ${CLOCK_FUZZ_FLAGS})
target_link_options(clock_parameter_fuzz PRIVATE ${CLOCK_FUZZ_FLAGS})
