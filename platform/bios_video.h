#pragma once
#include <cstdint>

// Interrupt 10h, always on display page 0. Positions here are the BIOS's
// own, 0-based.

struct VideoModeInfo {
    uint8_t Mode;
    uint8_t Columns;
};

// Function 1A00h: Answer is 1Ah from a BIOS that knows the function, and
// then ActiveDisplay is the code of the display in use (07h, 08h: a VGA).
struct DisplayCombination {
    uint8_t Answer;
    uint8_t ActiveDisplay;
};

struct CursorPlace {
    uint8_t Column;
    uint8_t Row;
};

VideoModeInfo BiosGetVideoMode();                  // 0Fh
void BiosSetVideoMode(uint8_t mode);               // 00h
uint8_t BiosLastTextRow();                         // 1130h: DL, or 0 when the BIOS has no such function
DisplayCombination BiosReadDisplayCombination();   // 1A00h
CursorPlace BiosGetCursor();                       // 03h
void BiosSetCursor(uint8_t column, uint8_t row);   // 02h
uint8_t BiosReadAttribute();                       // 08h: attribute under the cursor
void BiosScrollUp(uint8_t attribute, uint8_t lastColumn, uint8_t lastRow);  // 06h, one line, whole window
void BiosBell();                                   // 0Eh with 07h
