# End to end on a real PC BIOS: the real CLOCK.EXE in QEMU, with the SeaBIOS
# and SeaVGABIOS it ships, under a DOS stand-in of our own (a boot floppy
# that runs a fixed list of programs and sends their files and exit codes
# out of the debug port). The cases every emulator runs, and their screen
# judges, are the DOSBox tests' too.

set(QEMU_TEST_DIR ${CMAKE_SOURCE_DIR}/tests/qemu)
set(STANDIN_IMG ${CMAKE_BINARY_DIR}/STANDIN.IMG)

if(NASM_EXECUTABLE)
    assemble_dos_program(standin_img ${STANDIN_IMG} ${QEMU_TEST_DIR}/standin.asm)
endif()

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QEMU_TEST_DIR}/test_qemu.py
             ${CMAKE_SOURCE_DIR}/tests/end_to_end/emulator_cases.py)
execute_process(
    COMMAND ${DOSBOX_TEST_PYTHON} ${QEMU_TEST_DIR}/test_qemu.py --list
    OUTPUT_VARIABLE QEMU_CASES OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
foreach(case IN LISTS QEMU_CASES)
    add_test(NAME ${case}
        COMMAND ${DOSBOX_TEST_PYTHON} ${QEMU_TEST_DIR}/test_qemu.py --standin ${STANDIN_IMG}
                --clock ${CLOCK_EXE} --snap ${SNAP_COM} --textmode ${TEXTMODE_COM}
                --kept ${KEPT_COM} --nest ${NEST_COM} --crtc ${CRTC_COM} ${case})
    # A case takes well under a second with QEMU's instruction-counted
    # time; the timeout is beyond the runner's own limits for a guest that
    # hangs or never ends.
    set_tests_properties(${case} PROPERTIES
        LABELS qemu
        TIMEOUT 180
        REQUIRED_FILES "${STANDIN_IMG};${CLOCK_EXE};${SNAP_COM};${TEXTMODE_COM};${KEPT_COM};${NEST_COM};${CRTC_COM}")
endforeach()
