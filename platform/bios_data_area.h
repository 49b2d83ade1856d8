#pragma once
#include <cstddef>
#include <cstdint>

// The BIOS data area at segment 40h, as far as the video BIOS and the timer use it.
constexpr uint16_t BiosDataSegment = 0x40;

// Packed: the BIOS puts CrtcPort at an odd offset.
struct __attribute__((packed)) BiosDataArea {
    uint8_t Unused1[0x49];
    uint8_t VideoMode;           // 40:49
    uint16_t ScreenColumns;      // 40:4A
    uint16_t PageBytes;          // 40:4C
    uint16_t PageOffset;         // 40:4E
    uint16_t CursorPlace[8];     // 40:50: per page, column in the low byte, row in the high
                                 // byte: what function 03h reports
    uint16_t CursorShape;        // 40:60
    uint8_t ActivePage;          // 40:62
    uint16_t CrtcPort;           // 40:63
    uint8_t Unused2[0x6C - 0x65];
    uint32_t TimerTicks;         // 40:6C: ticks since midnight
    uint8_t TimerOverflow;       // 40:70
    uint8_t Unused3[0x84 - 0x71];
    uint8_t LastRow;             // 40:84: EGA and later
};
static_assert(offsetof(BiosDataArea, VideoMode) == 0x49, "");
static_assert(offsetof(BiosDataArea, CursorPlace) == 0x50, "");
static_assert(offsetof(BiosDataArea, TimerTicks) == 0x6C, "");
static_assert(offsetof(BiosDataArea, LastRow) == 0x84, "");
