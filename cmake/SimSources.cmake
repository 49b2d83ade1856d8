# The simulated PC, and the platform layer on top of it, for every host build.
get_filename_component(CLOCK_SIM_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(CLOCK_SIM_PC_SOURCES
    ${CLOCK_SIM_ROOT}/tests/simulated_pc/sim_pc.cpp
    ${CLOCK_SIM_ROOT}/tests/simulated_pc/sim_pc_dos.cpp
    ${CLOCK_SIM_ROOT}/tests/simulated_pc/sim_pc_video.cpp
)
set(CLOCK_SIM_PLATFORM_SOURCES
    ${CLOCK_SIM_ROOT}/tests/simulated_pc/current_pc.cpp
    ${CLOCK_SIM_ROOT}/tests/simulated_pc/platform_bios_video.cpp
    ${CLOCK_SIM_ROOT}/tests/simulated_pc/platform_dos.cpp
    ${CLOCK_SIM_ROOT}/tests/simulated_pc/platform_far_memory.cpp
    ${CLOCK_SIM_ROOT}/tests/simulated_pc/platform_port_io.cpp
    ${CLOCK_SIM_ROOT}/tests/simulated_pc/platform_program_prefix.cpp
    ${CLOCK_SIM_ROOT}/tests/simulated_pc/platform_timer_entry.cpp
)
