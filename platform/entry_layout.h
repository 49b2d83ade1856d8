#pragma once
// What the interrupt entry (platform/dos/timer_entry.S, start.S) and the
// linker script rely on in memory that C++ or the script lays out. Plain
// defines, so that the assembler and the linker script, both run through the
// preprocessor, read the same numbers.

// lcallw *%cs:Clock + OldTimerHandlerOffsetBytes chains the tick: the far
// pointer's place in ClockState (clock/clock_state.h checks it).
#define OldTimerHandlerOffsetBytes 0

// A stack pointer as lssl reads it: the 32-bit offset, then the segment.
// TickStack and InterruptedStack are of this shape; the linker script
// reserves FarStackBytes for InterruptedStack.
#define FarStackSegmentOffsetBytes 4
#define FarStackBytes 6

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>

struct __attribute__((packed)) FarStackPointer {
    uint32_t Offset;
    uint16_t Segment;
};
static_assert(offsetof(FarStackPointer, Segment) == FarStackSegmentOffsetBytes,
              "lssl reads the segment after the 32-bit offset");
static_assert(sizeof(FarStackPointer) == FarStackBytes, "lssl reads six bytes");
#endif
