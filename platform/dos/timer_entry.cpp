#include "platform/timer_entry.h"

// The interrupt 08h entry, in timer_entry.S.
extern "C" char TimerEntry[];

FarAddress TimerEntryAddress() {
    // One segment holds code and data, so the code's segment is ours.
    uint16_t codeSegment;
    asm("movw %%cs, %0" : "=r"(codeSegment));
    // The whole program is one segment, so the entry's offset needs no cut
    // to 16 bits.
    return FarAddress(codeSegment) << 16 | reinterpret_cast<uintptr_t>(TimerEntry);
}
