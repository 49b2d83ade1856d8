# The DOS programs the run command and the screenshot use inside DOSBox, and
# the tests after them: SNAP.COM waits some timer ticks and writes the text
# screen, the cursor and vector 08h to a file; HOLD.COM stops the machine
# once a text is on the screen, so that a picture of DOSBox's window can be
# taken at a known moment.

if(NOT DEFINED CLOCK_EXE)
    set(CLOCK_EXE ${CMAKE_BINARY_DIR}/CLOCK.EXE)
endif()
set(DOS_TOOLS_DIR ${CMAKE_SOURCE_DIR}/tools/dosbox)
set(SNAP_COM ${CMAKE_BINARY_DIR}/SNAP.COM)
set(HOLD_COM ${CMAKE_BINARY_DIR}/HOLD.COM)

find_program(NASM_EXECUTABLE nasm)
if(NASM_EXECUTABLE)
    foreach(tool snap hold)
        string(TOUPPER ${tool} name)
        add_custom_command(
            OUTPUT ${CMAKE_BINARY_DIR}/${name}.COM
            COMMAND ${NASM_EXECUTABLE} -f bin -I${DOS_TOOLS_DIR}/ -o ${CMAKE_BINARY_DIR}/${name}.COM
                    ${DOS_TOOLS_DIR}/${tool}.asm
            DEPENDS ${DOS_TOOLS_DIR}/${tool}.asm ${DOS_TOOLS_DIR}/command_tail.inc
            COMMENT "Assembling ${name}.COM")
        add_custom_target(${tool}_com ALL DEPENDS ${CMAKE_BINARY_DIR}/${name}.COM)
    endforeach()
else()
    # The tests stay registered and fail on the missing file, so that a
    # machine without nasm cannot pass them by leaving them out.
    message(WARNING "nasm not found: SNAP.COM is not built and the DOSBox tests will fail "
                    "(tools/install-deps.sh run installs it)")
endif()

find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
    set(DOSBOX_TEST_PYTHON ${Python3_EXECUTABLE})
else()
    set(DOSBOX_TEST_PYTHON python3)
endif()
