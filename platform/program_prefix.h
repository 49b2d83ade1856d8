#pragma once
#include <cstddef>
#include <cstdint>

// The 256-byte program segment prefix that DOS builds in front of the program.
struct ProgramPrefix {
    uint8_t ExitInstruction[2];   // 00
    uint16_t BlockEndSegment;     // 02: first paragraph past our memory block
    uint8_t Reserved1[0x2C - 0x04];
    uint16_t EnvironmentSegment;  // 2C
    uint8_t Reserved2[0x80 - 0x2E];
    uint8_t CommandTailLength;    // 80: bytes typed after the name, CR not counted
    uint8_t CommandTail[127];     // 81: ends with CR
};
static_assert(sizeof(ProgramPrefix) == 256, "prefix is 256 bytes");
static_assert(offsetof(ProgramPrefix, BlockEndSegment) == 0x02, "");
static_assert(offsetof(ProgramPrefix, CommandTailLength) == 0x80, "");

// Segment of our prefix, as DOS passed it at entry.
uint16_t ProgramPrefixSegment();
