#pragma once
#include <cstdint>
#include <ostream>
#include <vector>

#include "tests/simulated_pc/sim_pc.h"

// Screens the clock draws on, for the host's core and the emulated CPU's
// CLOCK.EXE alike. Positions are 0-based.

struct ScreenText {
    uint8_t Column, Row;
    const char* Characters;
};

// A clock installed with interval 0 on this screen draws on its first tick
// and puts the interrupted program's cursor back.
struct Placement {
    const char* Name;
    VideoAdapter Adapter;
    uint8_t Mode;
    uint8_t Rows;  // what the VGA reports; 0 leaves the mode's own
    const char* Tail;
    uint8_t CursorColumn, CursorRow;  // where the interrupted program left it
    std::vector<ScreenText> Before;   // on the screen before the tick
    bool Scrolls;
    std::vector<ScreenText> Clock;
    uint8_t Hour = 12, Minute = 34, Second = 56;  // at start-up, drawn on the first tick
};
inline void PrintTo(const Placement& p, std::ostream* out) { *out << '"' << p.Tail << '"'; }

inline const Placement Placements[] = {
    {"Column73FillsToTheLastColumn", VideoAdapter::Vga, 3, 0, " 73 5 0", 10, 10, {}, false,
     {{72, 4, "09:10:09"}}, 9, 10, 9},
    // The screen's last cell, where the BIOS's teletype output would scroll.
    {"LastColumnAndRowOf80x25", VideoAdapter::Vga, 3, 0, " 73 24 0", 42, 17, {}, false, {{72, 23, "12:34:56"}}},
    {"Column0WrapsOffTheBottomRow", VideoAdapter::Vga, 3, 0, " 0 5 0", 74, 24,
     {{0, 0, "TOP"}, {10, 24, "MARK"}}, true,
     {{74, 23, "12:34:"}, {0, 24, "56"}}},
    // The bottom row is the one the VGA reports.
    {"Column0AtTheCursorScrollsOffTheBottom", VideoAdapter::Vga, 3, 50, " 0 5 0", 74, 49,
     {{0, 0, "TOP"}, {10, 49, "MARK"}}, true,
     {{74, 48, "12:34:"}, {0, 49, "56"}}},
    {"Row0DrawsAtTheCursor", VideoAdapter::Vga, 3, 0, " 10 0 0", 3, 3, {}, false,
     {{3, 3, "12:34:56"}}},
    {"FortyColumnsAt33EndsInTheLastColumn", VideoAdapter::Cga, 1, 0, " 33 3 0", 0, 20, {}, false,
     {{32, 2, "12:34:56"}}},
    {"FortyColumnsAt38Wraps", VideoAdapter::Cga, 1, 0, " 38 3 0", 0, 20, {}, false,
     {{37, 2, "10:"}, {0, 3, "09:10"}}, 10, 9, 10},
    // The same on a VGA, which reports its rows.
    {"WrapsOn40Columns", VideoAdapter::Vga, 1, 0, " 38 2 0", 20, 10, {}, false, {{37, 1, "12:"}, {0, 2, "34:56"}}},
    {"FortyColumnsAt41DrawsAtTheCursor", VideoAdapter::Cga, 1, 0, " 41 3 0", 5, 10, {}, false,
     {{5, 10, "12:34:56"}}},
    // A program hides its cursor off the screen; it stays hidden.
    {"CursorBelowTheScreenComesBack", VideoAdapter::Vga, 3, 0, " 73 5 0", 10, 25, {}, false,
     {{72, 4, "12:34:56"}}},
    {"CursorRightOfTheScreenComesBack", VideoAdapter::Vga, 3, 0, " 20 5 0", 80, 10, {}, false,
     {{19, 4, "12:34:56"}}},
    // Read as column and row 0, once 1 is added in 8 bits.
    {"CursorAtTheLastBiosPlaceComesBack", VideoAdapter::Vga, 3, 0, " 20 5 0", 255, 255, {}, false,
     {{19, 4, "12:34:56"}}},
    {"MonochromeTextMemory", VideoAdapter::Mda, 7, 0, " 73 5 0", 10, 10, {}, false,
     {{72, 4, "23:59:59"}}, 23, 59, 59},
    // Set with bit 7, "keep the screen": text modes 3 and 7 as they stand.
    {"KeptColourScreen", VideoAdapter::Vga, 0x83, 0, " 1 1 0", 42, 17, {}, false, {{0, 0, "12:34:56"}}},
    {"KeptMonochromeScreen", VideoAdapter::Vga, 0x87, 0, " 1 1 0", 42, 17, {}, false, {{0, 0, "12:34:56"}}},
};

// A program has written the CRT controller's index when a drawing tick
// comes; after it, the program writes the value to the data port. Only a
// VGA reads the index back, so only there can the clock put it back.
struct CrtcCase {
    const char* Name;
    VideoAdapter Adapter;
    uint8_t Mode;
    uint16_t Port;
    bool ReadsBack;
};
inline void PrintTo(const CrtcCase& c, std::ostream* out) { *out << c.Name; }

inline const CrtcCase CrtcCases[] = {
    {"VgaColour", VideoAdapter::Vga, 3, 0x3D4, true}, {"VgaMonochrome", VideoAdapter::Vga, 7, 0x3B4, true},
    {"Ega", VideoAdapter::Ega, 3, 0x3D4, false},      {"Cga", VideoAdapter::Cga, 3, 0x3D4, false},
    {"Mda", VideoAdapter::Mda, 7, 0x3B4, false},
};
