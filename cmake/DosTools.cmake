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

# assemble_dos_program(TARGET OUTPUT SOURCE [INCLUDES dir...] [DEPENDS file...]):
# a flat binary (a .COM, a boot image) from one NASM source, built with ALL.
function(assemble_dos_program target output source)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "INCLUDES;DEPENDS")
    set(includes)
    foreach(dir IN LISTS arg_INCLUDES)
        list(APPEND includes -I${dir}/)
    endforeach()
    get_filename_component(name ${output} NAME)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${NASM_EXECUTABLE} -f bin ${includes} -o ${output} ${source}
        DEPENDS ${source} ${arg_DEPENDS}
        COMMENT "Assembling ${name}")
    add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

if(NASM_EXECUTABLE)
    foreach(tool snap hold)
        string(TOUPPER ${tool} name)
        assemble_dos_program(${tool}_com ${CMAKE_BINARY_DIR}/${name}.COM ${DOS_TOOLS_DIR}/${tool}.asm
                             INCLUDES ${DOS_TOOLS_DIR} DEPENDS ${DOS_TOOLS_DIR}/command_tail.inc)
    endforeach()
else()
    # The tests stay registered and fail on the missing file, so that a
    # machine without nasm cannot pass them by leaving them out.
    message(WARNING "nasm not found: SNAP.COM is not built and the DOSBox tests will fail "
                    "(tools/install-deps.sh run installs it)")
endif()
