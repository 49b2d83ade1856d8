/*
 * Answers the request for our prefix segment from the simulated PC.
 */
#include "platform/program_prefix.h"

#include "platform/sim/current_pc.h"

uint16_t ProgramPrefixSegment() {
    return CurrentPc().PrefixSegment();
}
