#include "platform/program_prefix.h"

// Written by the start-up from DS at entry, after the variables are zeroed.
extern "C" uint16_t PrefixSegmentAtEntry;
uint16_t PrefixSegmentAtEntry;

uint16_t ProgramPrefixSegment() {
    return PrefixSegmentAtEntry;
}
