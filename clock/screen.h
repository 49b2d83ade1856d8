#pragma once
#include <cstdint>

// Text output on page 0 of the screen as measured at start-up. Positions
// are 1-based; the cursor is always the BIOS cursor of page 0.

struct ScreenState {
    uint16_t TextSegment;
    uint8_t ScreenWidth;
    uint8_t ScreenHeight;
    uint8_t ScreenAttribute;
    uint16_t Cell;  // ScreenAttribute in the high byte, ready for a character
    bool CrtcIndexReadsBack;  // a VGA: the CRT controller's index can be put back
    // Held for the length of one drawing; no drawing starts inside another.
    // In memory, not in registers, so that TimerTick saves none for them.
    uint16_t SavedCrtcPort;   // 0: nothing to put back
    uint8_t SavedCrtcIndex;
};

extern ScreenState Screen;

constexpr uint8_t LinesOfColourTextMode = 25;

void InitScreen();
uint8_t CursorColumn();
uint8_t CursorRow();
void MoveCursor(uint8_t column, uint8_t row);
// No test against the screen, so the place that CursorColumn and CursorRow
// read comes back as it was, off the screen too: programs hide the cursor
// by putting it there.
void RestoreCursor(uint8_t column, uint8_t row);
void WriteText(const char* text, uint8_t length);
void EndLine();

// The CRT controller's index register, as the interrupted program left it.
// The video BIOS writes it whenever it moves the cursor; a program that had
// written the index and not yet the value would send the value to the wrong
// register. Where the index is write-only (MDA, CGA, EGA) a read gives
// noise, and writing noise back would be worse than leaving the BIOS's
// index, so there nothing is read or written.
void SaveCrtcIndex();
void RestoreCrtcIndex();
