# End to end on a real PC BIOS: the real CLOCK.EXE in QEMU, with the SeaBIOS
# and SeaVGABIOS it ships, under a DOS stand-in of our own (a boot floppy
# that runs a fixed list of programs and sends their files and exit codes
# out of the debug port). The cases every emulator runs, and their screen
# judges, are the DOSBox tests' too.
include(${CMAKE_CURRENT_LIST_DIR}/JudgedCases.cmake)

# add_qemu_tests(PROGRAMS name file...): the DOS programs the cases may run,
# by the option that names each.
function(add_qemu_tests)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "PROGRAMS")
    set(folder ${CMAKE_SOURCE_DIR}/tests/qemu)
    set(standin ${CMAKE_BINARY_DIR}/STANDIN.IMG)
    if(NASM_EXECUTABLE)
        assemble_dos_program(standin_img ${standin} ${folder}/standin.asm)
    endif()
    # A case takes well under a second with QEMU's instruction-counted
    # time; the timeout is beyond the runner's own limits for a guest that
    # hangs or never ends.
    add_judged_cases(SCRIPT ${folder}/test_qemu.py
        DEPENDS ${CMAKE_SOURCE_DIR}/tests/end_to_end/emulator_cases.py ${CMAKE_SOURCE_DIR}/tests/end_to_end/foreground.py
        PROGRAMS ${arg_PROGRAMS} standin ${standin}
        LABELS qemu TIMEOUT 180)
endfunction()
