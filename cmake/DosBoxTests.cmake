# End to end: the real CLOCK.EXE in a headless DOSBox or DOSBox-X, run by
# the run command's own runner (cmake/DosTools.cmake builds SNAP.COM, which
# writes the text screen, the cursor and vector 08h to a file that the tests
# judge, not the emulator's log).
include(${CMAKE_CURRENT_LIST_DIR}/JudgedCases.cmake)

# add_dosbox_tests(PROGRAMS name file... EMULATORS emulators.js): the DOS
# programs the cases may run, by the option that names each, and the
# emulators package DOSBox-X comes from.
function(add_dosbox_tests)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "EMULATORS" "PROGRAMS")
    set(folder ${CMAKE_SOURCE_DIR}/tests/dosbox)
    set(kit ${CMAKE_SOURCE_DIR}/tests/end_to_end/emulator_cases.py ${CMAKE_SOURCE_DIR}/tests/end_to_end/foreground.py)
    # The cases are test_clock.py's (those every emulator runs come from
    # tests/end_to_end/emulator_cases.py). The timeout is for an emulator
    # that hangs.
    # dosbox.*: Debian's DOSBox; one run takes about a second with faketime.
    add_judged_cases(SCRIPT ${folder}/test_clock.py DEPENDS ${kit} MATCHING "^dosbox[.]"
                     PROGRAMS ${arg_PROGRAMS} LABELS dosbox TIMEOUT 90)
    # DOSBoxX.*: DOSBox-X in WebAssembly under Node, in real time: a case
    # takes up to about ten seconds.
    add_judged_cases(SCRIPT ${folder}/test_clock.py DEPENDS ${kit} MATCHING "^DOSBoxX[.]"
                     PROGRAMS ${arg_PROGRAMS} FILES emulators ${arg_EMULATORS} LABELS dosboxx TIMEOUT 90)

    # DOSBox-X crashing by itself, injected: its cases are run again, and
    # only for that.
    add_judged_cases(SCRIPT ${folder}/test_crash_retry.py
                     PROGRAMS ${arg_PROGRAMS} FILES emulators ${arg_EMULATORS} LABELS dosboxx TIMEOUT 240)

    # What the run command tells on the terminal; DOSBox in real time, as a
    # user runs it, with the programs of the build folder.
    add_judged_cases(SCRIPT ${folder}/test_run_command.py ARGUMENTS --build ${CMAKE_BINARY_DIR}
                     FILES ${arg_PROGRAMS} LABELS dosbox TIMEOUT 120)
endfunction()
