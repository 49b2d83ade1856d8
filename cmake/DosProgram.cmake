# CLOCK.EXE: the core and platform/dos compiled for real mode with g++ -m16,
# linked by GNU ld with a script that writes the MZ header itself.

set(DOS_PLATFORM_SOURCES
    ${CMAKE_SOURCE_DIR}/platform/dos/start.S
    ${CMAKE_SOURCE_DIR}/platform/dos/timer_entry.S
    ${CMAKE_SOURCE_DIR}/platform/dos/bios_video.cpp
    ${CMAKE_SOURCE_DIR}/platform/dos/dos.cpp
    ${CMAKE_SOURCE_DIR}/platform/dos/far_memory.cpp
    ${CMAKE_SOURCE_DIR}/platform/dos/processor_message.cpp
    ${CMAKE_SOURCE_DIR}/platform/dos/program_prefix.cpp
    ${CMAKE_SOURCE_DIR}/platform/dos/port_io.cpp
    ${CMAKE_SOURCE_DIR}/platform/dos/timer_entry.cpp
)
set_source_files_properties(${CMAKE_SOURCE_DIR}/platform/dos/processor_message.cpp
    PROPERTIES COMPILE_OPTIONS -fexec-charset=CP866)
set(DOS_LINKER_SCRIPT_SOURCE ${CMAKE_SOURCE_DIR}/platform/dos/clock.ld)
set(DOS_ENTRY_LAYOUT ${CMAKE_SOURCE_DIR}/platform/entry_layout.h)

# Measured on an early version of this program, each option added to the
# ones before it (resident bytes; instructions of ours on the worst tick
# without drawing, on a drawing tick; on an emulated CPU):
#   -Os                      7216   53  772
#   -fomit-frame-pointer     7056   50  687
#   -mregparm=3              6832   50  604
#   -freg-struct-return      6736   50  571  (small structs back in EAX, not
#                                             through a hidden pointer)
#   -flto                    6400   50  538
#   -malign-data=abi         -16          (arrays of 32 bytes or more are
#                                             otherwise aligned to 32)
# and on the later one: -Oz for -Os, 12 bytes less code, 2 instructions more
# on a drawing tick.
# Assembly callers pass no arguments, so -mregparm does not reach them.
set(DOS_OPTIMISATION_FLAGS -Oz -fomit-frame-pointer -mregparm=3 -freg-struct-return -flto -malign-data=abi
    CACHE STRING "Code generation choices for CLOCK.EXE")

set(DOS_CXX_FLAGS
    -m16 -march=i386
    -ffreestanding -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-unwind-tables
    -fno-pic -fno-pie -fno-stack-protector -fno-threadsafe-statics -fno-use-cxa-atexit
    -mpreferred-stack-boundary=2 -mincoming-stack-boundary=2 -mgeneral-regs-only
    ${DOS_OPTIMISATION_FLAGS}
    -Wall -Wextra
)

add_library(clock_dos_objects OBJECT ${CLOCK_CORE_SOURCES} ${DOS_PLATFORM_SOURCES})
target_include_directories(clock_dos_objects PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(clock_dos_objects PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${DOS_CXX_FLAGS}>
    $<$<COMPILE_LANGUAGE:ASM>:-m16>)

set(CLOCK_EXE ${CMAKE_BINARY_DIR}/CLOCK.EXE)
set(CLOCK_MAP ${CMAKE_BINARY_DIR}/clock.map)
# The same link as an ELF file, for objdump and debuggers: same addresses,
# with symbols.
set(CLOCK_ELF ${CMAKE_BINARY_DIR}/clock.elf)
# The linker script takes the entry's layout from the header the assembly
# includes; -undef, or the compiler's own i386 would rewrite OUTPUT_ARCH.
set(DOS_LINKER_SCRIPT ${CMAKE_BINARY_DIR}/clock.ld)
add_custom_command(
    OUTPUT ${DOS_LINKER_SCRIPT}
    COMMAND ${CMAKE_CXX_COMPILER} -E -P -undef -x c -I${CMAKE_SOURCE_DIR} ${DOS_LINKER_SCRIPT_SOURCE} -o ${DOS_LINKER_SCRIPT}
    DEPENDS ${DOS_LINKER_SCRIPT_SOURCE} ${DOS_ENTRY_LAYOUT}
    VERBATIM
    COMMENT "Preprocessing the linker script")
set(DOS_LINK_COMMAND ${CMAKE_CXX_COMPILER} ${DOS_CXX_FLAGS}
    -nostdlib -nostartfiles -static -no-pie -Wl,--build-id=none -Wl,-T,${DOS_LINKER_SCRIPT}
    $<TARGET_OBJECTS:clock_dos_objects>)

add_custom_command(
    OUTPUT ${CLOCK_EXE} ${CLOCK_MAP} ${CLOCK_ELF}
    COMMAND ${DOS_LINK_COMMAND} -Wl,-Map,${CLOCK_MAP} -o ${CLOCK_EXE}
    COMMAND ${DOS_LINK_COMMAND} -Wl,--oformat=elf32-i386 -Wl,--no-warn-rwx-segments -o ${CLOCK_ELF}
    DEPENDS $<TARGET_OBJECTS:clock_dos_objects> ${DOS_LINKER_SCRIPT}
    COMMAND_EXPAND_LISTS
    COMMENT "Linking CLOCK.EXE")
add_custom_target(clock_exe ALL DEPENDS ${CLOCK_EXE})
# The objects as files do not order the build; the target does.
add_dependencies(clock_exe clock_dos_objects)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(CLOCK_TESTS)
    add_test(NAME clock_exe_header
        COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/release/check_mz_header.py
                ${CLOCK_EXE} ${CLOCK_ELF} ${CMAKE_NM})
endif()
# The resident size against its target is a figure of tools/benchmark.sh,
# not a test.

# The release for DOS users: the program and its manuals, with CR LF line
# ends: CLOCK.TXT in plain ASCII, CLOCKRU.TXT in Russian in code page 866,
# both with the project's version.
set(CLOCK_ZIP ${CMAKE_BINARY_DIR}/clock.zip)
set(CLOCK_MANUALS)
# name, encoding, what stands between groups of thousands
foreach(manual "CLOCK.TXT;ascii;," "CLOCKRU.TXT;cp866; ")
    list(GET manual 0 name)
    list(GET manual 1 encoding)
    list(GET manual 2 thousands)
    set(source ${CMAKE_SOURCE_DIR}/docs/${name})
    set(output ${CMAKE_BINARY_DIR}/${name})
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CLOCK_PYTHON} ${CMAKE_SOURCE_DIR}/tools/release/make_manual.py
                ${source} ${CLOCK_EXE} ${PROJECT_VERSION} ${output} ${encoding} ${thousands}
        DEPENDS ${source} ${CMAKE_SOURCE_DIR}/tools/release/make_manual.py
                ${CMAKE_SOURCE_DIR}/tools/release/mz_resident.py ${CLOCK_EXE}
        VERBATIM
        COMMENT "Writing ${name}")
    list(APPEND CLOCK_MANUALS ${output})
endforeach()
# Its members are dated with the sources' date, not the build's, so that one
# commit packs the same bytes on every machine. The date is looked up on
# every build (a commit changes it without touching a file), and its file is
# rewritten only when it changed.
set(CLOCK_SOURCE_DATE ${CMAKE_BINARY_DIR}/source_date.txt)
add_custom_target(clock_source_date
    COMMAND ${CLOCK_PYTHON} ${CMAKE_SOURCE_DIR}/tools/release/source_date.py ${CMAKE_SOURCE_DIR} ${CLOCK_SOURCE_DATE}
    BYPRODUCTS ${CLOCK_SOURCE_DATE}
    VERBATIM)
add_custom_command(
    OUTPUT ${CLOCK_ZIP}
    COMMAND ${CLOCK_PYTHON} ${CMAKE_SOURCE_DIR}/tools/release/make_release.py
            ${CLOCK_ZIP} ${CLOCK_SOURCE_DATE} ${CLOCK_EXE} ${CLOCK_MANUALS}
    DEPENDS ${CLOCK_EXE} ${CLOCK_MANUALS} ${CLOCK_SOURCE_DATE} ${CMAKE_SOURCE_DIR}/tools/release/make_release.py
    VERBATIM
    COMMENT "Packing clock.zip")
add_custom_target(clock_zip ALL DEPENDS ${CLOCK_ZIP})
# Else a parallel build links CLOCK.EXE twice at once, once for each target.
add_dependencies(clock_zip clock_exe clock_source_date)
if(CLOCK_TESTS)
    add_test(NAME clock_zip_contents
        COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/release/check_release.py
                ${CLOCK_ZIP} ${CLOCK_EXE} ${PROJECT_VERSION} ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR})
    # Where the zip's date comes from, and the check itself, on copies of
    # the zip with one fault each; the scripts name their cases.
    include(${CMAKE_CURRENT_LIST_DIR}/JudgedCases.cmake)
    add_judged_cases(SCRIPT ${CMAKE_SOURCE_DIR}/tests/release/source_date_test.py)
    add_judged_cases(SCRIPT ${CMAKE_SOURCE_DIR}/tests/release/check_release_test.py
        ARGUMENTS --release ${CLOCK_ZIP} ${CLOCK_EXE} ${PROJECT_VERSION} ${CMAKE_SOURCE_DIR}/README.md
                  ${CMAKE_SOURCE_DIR})
endif()
