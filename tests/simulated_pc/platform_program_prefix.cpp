/*
 * Gives the segment of the prefix that BuildPrefix last built.
 */
#include "platform/program_prefix.h"

#include "tests/simulated_pc/current_pc.h"

uint16_t ProgramPrefixSegment() {
    return CurrentPc().PrefixSegment();
}
