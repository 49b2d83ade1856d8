# The DOS programs of tests/end_to_end that the emulator layers run before
# CLOCK or beside it, each by the option the kit names it by
# (foreground.PROGRAMS); the foreground ones judge by a file they write.
# foreground_programs(VAR) assembles them with ALL (assemble_dos_program, of
# cmake/DosTools.cmake) and sets VAR to "name;file;..." for the layers.
function(foreground_programs out)
    set(names
        textmode  # 40 columns or 50 rows, through the video BIOS
        kept      # a screen kept by a mode set
        nest      # ticks that come in during a tick
        crtc      # the CRT controller's index between two OUTs
    )
    set(folder ${CMAKE_SOURCE_DIR}/tests/end_to_end)
    set(dos_tools ${CMAKE_SOURCE_DIR}/tools/dosbox)
    set(programs)
    foreach(name IN LISTS names)
        string(TOUPPER ${name} file)
        set(file ${CMAKE_BINARY_DIR}/${file}.COM)
        if(NASM_EXECUTABLE)
            assemble_dos_program(${name}_com ${file} ${folder}/${name}.asm
                                 INCLUDES ${dos_tools} ${folder}
                                 DEPENDS ${dos_tools}/command_tail.inc ${folder}/foreground.inc)
        endif()
        list(APPEND programs ${name} ${file})
    endforeach()
    set(${out} ${programs} PARENT_SCOPE)
endfunction()
