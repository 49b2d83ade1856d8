# Host build: the core against a simulated PC, tested with GoogleTest.
find_package(GTest REQUIRED)
include(GoogleTest)

get_filename_component(CLOCK_HOST_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(CLOCK_HOST_WARNINGS -Wall -Wextra)
include(${CMAKE_CURRENT_LIST_DIR}/SimSources.cmake)

# Tables the C++ tests share with the Python ones, written from their one
# source into the build folder: CLOCK's messages and the command-line cases.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(CLOCK_TEST_TABLES ${CMAKE_BINARY_DIR}/test_tables)
set(CLOCK_TABLE_MAKER ${CLOCK_HOST_ROOT}/tests/tables/make_test_tables.py)
add_custom_command(OUTPUT ${CLOCK_TEST_TABLES}/tests/tables/expected_messages.h
    COMMAND Python3::Interpreter ${CLOCK_TABLE_MAKER} messages ${CLOCK_HOST_ROOT}/tests/tables/clock_messages.py
            ${CLOCK_TEST_TABLES}/tests/tables/expected_messages.h
    DEPENDS ${CLOCK_TABLE_MAKER} ${CLOCK_HOST_ROOT}/tests/tables/clock_messages.py
    VERBATIM)
add_custom_command(OUTPUT ${CLOCK_TEST_TABLES}/tests/tables/parameter_cases.h
    COMMAND Python3::Interpreter ${CLOCK_TABLE_MAKER} parameters ${CLOCK_HOST_ROOT}/tests/tables/parameter_cases.json
            ${CLOCK_TEST_TABLES}/tests/tables/parameter_cases.h
    DEPENDS ${CLOCK_TABLE_MAKER} ${CLOCK_HOST_ROOT}/tests/tables/parameter_cases.json
    VERBATIM)
add_custom_target(clock_test_tables_written DEPENDS
    ${CLOCK_TEST_TABLES}/tests/tables/expected_messages.h ${CLOCK_TEST_TABLES}/tests/tables/parameter_cases.h)
add_library(clock_test_tables INTERFACE)
target_include_directories(clock_test_tables INTERFACE ${CLOCK_TEST_TABLES})
add_dependencies(clock_test_tables clock_test_tables_written)

# The simulated PC alone, also used by the emulated-CPU harness.
add_library(clock_sim_pc STATIC ${CLOCK_SIM_PC_SOURCES})
target_include_directories(clock_sim_pc PUBLIC ${CLOCK_HOST_ROOT})
target_compile_options(clock_sim_pc PRIVATE ${CLOCK_HOST_WARNINGS})

# The core with the platform layer on top of the simulated PC.
add_library(clock_host_core STATIC
    ${CLOCK_CORE_SOURCES}
    ${CLOCK_SIM_PLATFORM_SOURCES}
    ${CLOCK_HOST_ROOT}/tests/simulated_pc/program_runner.cpp
)
target_link_libraries(clock_host_core PUBLIC clock_sim_pc)
target_compile_options(clock_host_core PRIVATE ${CLOCK_HOST_WARNINGS})

add_executable(clock_host_tests
    ${CLOCK_HOST_ROOT}/tests/host/sim_pc_test.cpp
    ${CLOCK_HOST_ROOT}/tests/host/parse_number_test.cpp
    ${CLOCK_HOST_ROOT}/tests/host/parameters_test.cpp
    ${CLOCK_HOST_ROOT}/tests/host/messages_test.cpp
    ${CLOCK_HOST_ROOT}/tests/host/installation_test.cpp
    ${CLOCK_HOST_ROOT}/tests/host/timer_tick_test.cpp
    ${CLOCK_HOST_ROOT}/tests/host/draw_clock_test.cpp
    ${CLOCK_HOST_ROOT}/tests/host/screen_test.cpp
)
target_link_libraries(clock_host_tests PRIVATE clock_host_core clock_test_tables GTest::gtest_main)
target_compile_options(clock_host_tests PRIVATE ${CLOCK_HOST_WARNINGS})
gtest_discover_tests(clock_host_tests NO_PRETTY_VALUES)
