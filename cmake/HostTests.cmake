# Host build: the core against a simulated PC, tested with GoogleTest.
find_package(GTest REQUIRED)
include(GoogleTest)

get_filename_component(CLOCK_HOST_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(CLOCK_HOST_WARNINGS -Wall -Wextra)
include(${CMAKE_CURRENT_LIST_DIR}/SimSources.cmake)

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
target_link_libraries(clock_host_tests PRIVATE clock_host_core GTest::gtest_main)
target_compile_options(clock_host_tests PRIVATE ${CLOCK_HOST_WARNINGS})
gtest_discover_tests(clock_host_tests NO_PRETTY_VALUES)
