# End to end: the real CLOCK.EXE in a headless DOSBox or DOSBox-X, run by
# the run command's own runner (cmake/DosTools.cmake builds SNAP.COM, which
# writes the text screen, the cursor and vector 08h to a file that the tests
# judge, not the emulator's log).

set(DOSBOX_TEST_DIR ${CMAKE_SOURCE_DIR}/tests/dosbox)
set(END_TO_END_DIR ${CMAKE_SOURCE_DIR}/tests/end_to_end)
# TEXTMODE.COM switches to 40 columns or 50 rows through the video BIOS.
set(TEXTMODE_COM ${CMAKE_BINARY_DIR}/TEXTMODE.COM)
# Foreground programs that CLOCK runs beside, each judging by a file it
# writes: KEPT.COM a screen kept by a mode set, NEST.COM ticks that come in
# during a tick, CRTC.COM the CRT controller's index between two OUTs.
foreach(tool kept nest crtc)
    string(TOUPPER ${tool} name)
    set(${name}_COM ${CMAKE_BINARY_DIR}/${name}.COM)
endforeach()

if(NASM_EXECUTABLE)
    foreach(tool textmode kept nest crtc)
        string(TOUPPER ${tool} name)
        assemble_dos_program(${tool}_com ${CMAKE_BINARY_DIR}/${name}.COM ${END_TO_END_DIR}/${tool}.asm
                             INCLUDES ${DOS_TOOLS_DIR} ${END_TO_END_DIR}
                             DEPENDS ${DOS_TOOLS_DIR}/command_tail.inc ${END_TO_END_DIR}/foreground.inc)
    endforeach()
endif()

# The cases are test_clock.py's (those every emulator runs come from
# tests/emulator_cases.py): dosbox.* in Debian's DOSBox, DOSBoxX.* in
# DOSBox-X in WebAssembly under Node.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${DOSBOX_TEST_DIR}/test_clock.py
             ${CMAKE_SOURCE_DIR}/tests/end_to_end/emulator_cases.py)
execute_process(
    COMMAND ${DOSBOX_TEST_PYTHON} ${DOSBOX_TEST_DIR}/test_clock.py --list
    OUTPUT_VARIABLE DOSBOX_CASES OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
set(EMULATORS_JS ${EMULATORS_DIR}/dist/emulators.js)
foreach(case IN LISTS DOSBOX_CASES)
    add_test(NAME ${case}
        COMMAND ${DOSBOX_TEST_PYTHON} ${DOSBOX_TEST_DIR}/test_clock.py
                --clock ${CLOCK_EXE} --snap ${SNAP_COM} --hold ${HOLD_COM} --textmode ${TEXTMODE_COM}
                --kept ${KEPT_COM} --nest ${NEST_COM} --crtc ${CRTC_COM} ${case})
    set(required ${CLOCK_EXE} ${SNAP_COM})
    if(case MATCHES "^DOSBoxX[.]")
        # DOSBox-X runs in real time: a case takes up to about ten seconds.
        set(label dosboxx)
        list(APPEND required ${EMULATORS_JS})
    else()
        # One DOSBox run takes about a second with faketime.
        set(label dosbox)
    endif()
    if(case MATCHES "^DOSBoxX[.](columns|lines)_")
        list(APPEND required ${TEXTMODE_COM})
    endif()
    if(case MATCHES "[.]kept_screen_")
        list(APPEND required ${KEPT_COM})
    elseif(case MATCHES "[.]tick_in_tick(_alone)?$")
        list(APPEND required ${NEST_COM})
    elseif(case MATCHES "[.]crtc_index(_alone)?$")
        list(APPEND required ${CRTC_COM})
    endif()
    if(case STREQUAL "dosbox.window_message")
        # What DOSBox's window shows, under Xvfb, dumped with xwd.
        list(APPEND required ${HOLD_COM})
    endif()
    # The timeout is for an emulator that hangs.
    set_tests_properties(${case} PROPERTIES
        LABELS ${label}
        TIMEOUT 90
        REQUIRED_FILES "${required}")
endforeach()

# DOSBox-X crashing by itself, injected: its cases are run again, and only
# for that.
add_test(NAME DOSBoxX.crash_retry
    COMMAND ${DOSBOX_TEST_PYTHON} ${DOSBOX_TEST_DIR}/test_crash_retry.py --clock ${CLOCK_EXE} --snap ${SNAP_COM}
            DOSBoxX.crash_retry)
set_tests_properties(DOSBoxX.crash_retry PROPERTIES
    LABELS dosboxx
    TIMEOUT 240
    REQUIRED_FILES "${CLOCK_EXE};${SNAP_COM};${EMULATORS_JS}")

# What the run command tells on the terminal; DOSBox in real time, as a user
# runs it.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${DOSBOX_TEST_DIR}/test_run_command.py)
execute_process(
    COMMAND ${DOSBOX_TEST_PYTHON} ${DOSBOX_TEST_DIR}/test_run_command.py --list
    OUTPUT_VARIABLE RUN_COMMAND_CASES OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
foreach(case IN LISTS RUN_COMMAND_CASES)
    add_test(NAME ${case}
        COMMAND ${DOSBOX_TEST_PYTHON} ${DOSBOX_TEST_DIR}/test_run_command.py --build ${CMAKE_BINARY_DIR} ${case})
    set_tests_properties(${case} PROPERTIES
        LABELS dosbox
        TIMEOUT 120
        REQUIRED_FILES "${CLOCK_EXE};${SNAP_COM}")
endforeach()
