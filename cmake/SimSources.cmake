# The simulated PC, and the platform layer on top of it, for every host build.
get_filename_component(CLOCK_SIM_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(CLOCK_SIM_PC_SOURCES
    ${CLOCK_SIM_ROOT}/platform/sim/sim_pc.cpp
    ${CLOCK_SIM_ROOT}/platform/sim/sim_pc_dos.cpp
    ${CLOCK_SIM_ROOT}/platform/sim/sim_pc_video.cpp
)
set(CLOCK_SIM_PLATFORM_SOURCES
    ${CLOCK_SIM_ROOT}/platform/sim/current_pc.cpp
    ${CLOCK_SIM_ROOT}/platform/sim/platform_bios_video.cpp
    ${CLOCK_SIM_ROOT}/platform/sim/platform_dos.cpp
    ${CLOCK_SIM_ROOT}/platform/sim/platform_far_memory.cpp
    ${CLOCK_SIM_ROOT}/platform/sim/platform_port_io.cpp
    ${CLOCK_SIM_ROOT}/platform/sim/platform_program_prefix.cpp
    ${CLOCK_SIM_ROOT}/platform/sim/platform_timer_entry.cpp
)
