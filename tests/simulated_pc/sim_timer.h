#pragma once
#include "platform/dos.h"

// The clock's code segment follows the prefix, as in the real program; the
// entry's offset is made up, it only has to be recognised.
constexpr uint16_t SimCodeSegmentAfterPrefix = 0x10;
constexpr uint16_t SimTimerEntryOffset = 0x0100;

// One timer interrupt on the current simulated PC: whatever vector 08h points
// at gets it. The clock's entry runs TimerTick and then the handler in
// OldTimerHandler; the BIOS's handler counts and acknowledges the tick; any
// other handler is only recorded (an OldTimerHandler event with its address).
void DeliverTimerTick();
