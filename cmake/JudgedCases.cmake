# add_judged_cases(SCRIPT script
#                  [MATCHING regex]         only the cases whose names match
#                  [ARGUMENTS arg...]       every case's, ahead of its name
#                  [PROGRAMS need file...]  given as --need file to a case that needs it
#                  [FILES need file...]     only required by a case that needs it
#                  [REQUIRED file...]       required by every case
#                  [LABELS label...] [TIMEOUT s] [COST n] [PROCESSORS n]
#                  [DEPENDS file...]        modules the listing reads besides the script
#                  [CASES var])             the names, for properties of a few
# A test for each line of the script's --list (tests/end_to_end/judged_case.py):
# the case's name, then "needs" and the names it needs, each one of PROGRAMS
# or FILES. A case is given only the programs it needs, so one that uses a
# program it does not name fails instead of passing on another's file.
include_guard(GLOBAL)

function(add_judged_cases)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "SCRIPT;MATCHING;TIMEOUT;COST;PROCESSORS;CASES"
                          "ARGUMENTS;PROGRAMS;FILES;REQUIRED;LABELS;DEPENDS")
    foreach(kind PROGRAMS FILES)
        set(pairs ${arg_${kind}})
        while(pairs)
            unset(file)
            list(POP_FRONT pairs need file)
            if(NOT file)
                message(FATAL_ERROR "add_judged_cases: ${need} of ${kind} has no file")
            endif()
            set(${kind}_${need} ${file})
        endwhile()
    endforeach()

    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${arg_SCRIPT} ${arg_DEPENDS}
                 ${CMAKE_SOURCE_DIR}/tests/end_to_end/judged_case.py)
    execute_process(
        COMMAND ${Python3_EXECUTABLE} ${arg_SCRIPT} --list
        OUTPUT_VARIABLE listed OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" lines "${listed}")
    set(names)
    foreach(line IN LISTS lines)
        string(REPLACE " " ";" words "${line}")
        list(POP_FRONT words name)
        if(DEFINED arg_MATCHING AND NOT name MATCHES "${arg_MATCHING}")
            continue()
        endif()
        set(options)
        set(required ${arg_REQUIRED})
        if(words)
            list(POP_FRONT words keyword)
            if(NOT keyword STREQUAL "needs")
                message(FATAL_ERROR "${arg_SCRIPT} --list: \"${line}\" is not NAME [needs NAME...]")
            endif()
        endif()
        foreach(need IN LISTS words)
            if(DEFINED PROGRAMS_${need})
                list(APPEND options --${need} ${PROGRAMS_${need}})
                list(APPEND required ${PROGRAMS_${need}})
            elseif(DEFINED FILES_${need})
                list(APPEND required ${FILES_${need}})
            else()
                message(FATAL_ERROR "${arg_SCRIPT}: ${name} needs ${need}, which the build does not give it")
            endif()
        endforeach()
        add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE} ${arg_SCRIPT} ${arg_ARGUMENTS} ${options} ${name})
        foreach(property LABELS TIMEOUT COST PROCESSORS)
            if(DEFINED arg_${property})
                set_property(TEST ${name} PROPERTY ${property} ${arg_${property}})
            endif()
        endforeach()
        if(required)
            set_property(TEST ${name} PROPERTY REQUIRED_FILES ${required})
        endif()
        list(APPEND names ${name})
    endforeach()
    if(arg_CASES)
        set(${arg_CASES} ${names} PARENT_SCOPE)
    endif()
endfunction()
