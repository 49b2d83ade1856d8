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
