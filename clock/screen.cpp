#include "clock/screen.h"

#include <cstddef>

#include "platform/bios_data_area.h"
#include "platform/bios_video.h"
#include "platform/far_memory.h"
#include "platform/port_io.h"

ScreenState Screen;

namespace {

constexpr uint8_t MonochromeTextMode = 7;
constexpr uint8_t LastColourTextMode = 3;
constexpr uint8_t ColourText80x25Mode = 3;
constexpr uint16_t MonochromeTextSegment = 0xB000;
constexpr uint16_t ColourTextSegment = 0xB800;
constexpr uint8_t BlinkBit = 0x80;
// Function 0Fh reports bit 7 set after a mode set that kept the screen's
// contents (83h is text mode 3 with the screen kept): not part of the mode.
constexpr uint8_t ModeNumberMask = 0x7F;
constexpr uint16_t BytesPerCell = 2;
constexpr uint8_t DisplayCombinationAnswer = 0x1A;
constexpr uint8_t VgaMonochromeDisplay = 0x07, VgaColourDisplay = 0x08;

constexpr uint8_t Bell = 0x07;
constexpr uint8_t Backspace = 0x08;
constexpr uint8_t LineFeed = 0x0A;
constexpr uint8_t CarriageReturn = 0x0D;
constexpr uint16_t ControlMask = 1 << Bell | 1 << Backspace | 1 << LineFeed | 1 << CarriageReturn;

bool IsTextMode(uint8_t mode) {
    return mode <= LastColourTextMode || mode == MonochromeTextMode;
}

// Every control is at most 0Dh, so one comparison lets the characters pass.
bool IsControl(uint8_t c) {
    return c <= CarriageReturn && (ControlMask >> c & 1) != 0;
}

// The BIOS keeps the page-0 cursor here and reports exactly this word, so
// reading it saves a BIOS call per write, three in every drawing.
CursorPlace Page0Cursor() {
    const uint16_t place = FarPeekWord(BiosDataSegment, offsetof(BiosDataArea, CursorPlace));
    return {uint8_t(place), uint8_t(place >> 8)};
}

// Out of line: inlined at its three places it takes more bytes than three calls.
__attribute__((noinline)) uint16_t CellOffset(CursorPlace cursor) {
    return uint16_t((cursor.Row * Screen.ScreenWidth + cursor.Column) * BytesPerCell);
}

// A line feed: one row down, or the screen up one line from the bottom row.
void NextRow(CursorPlace& cursor) {
    if (cursor.Row == uint8_t(Screen.ScreenHeight - 1))
        BiosScrollUp(Screen.ScreenAttribute, uint8_t(Screen.ScreenWidth - 1), cursor.Row);
    else
        ++cursor.Row;
}

}  // namespace

// Run once, before the timer is hooked: it lies with the start-up code, in
// the deepest bytes of the stack, which no tick reaches before the start-up
// is over, so it costs no resident memory.
__attribute__((section(".start.screen"), noinline)) void InitScreen() {
    if (!IsTextMode(BiosGetVideoMode().Mode & ModeNumberMask))
        BiosSetVideoMode(ColourText80x25Mode);
    const VideoModeInfo mode = BiosGetVideoMode();
    const uint8_t modeNumber = mode.Mode & ModeNumberMask;
    Screen.TextSegment = modeNumber == MonochromeTextMode ? MonochromeTextSegment : ColourTextSegment;
    Screen.ScreenWidth = mode.Columns;
    const uint8_t lastRow = BiosLastTextRow();
    Screen.ScreenHeight = lastRow == 0 ? LinesOfColourTextMode : uint8_t(lastRow + 1);
    Screen.ScreenAttribute = BiosReadAttribute() & uint8_t(~BlinkBit);
    Screen.Cell = uint16_t(Screen.ScreenAttribute << 8);
    // Asked of the BIOS rather than found by writing the index and reading
    // it back: on a write-only index the bus often still holds the byte just
    // written, so a probe can pass where nothing reads back.
    const DisplayCombination display = BiosReadDisplayCombination();
    Screen.CrtcIndexReadsBack = display.Answer == DisplayCombinationAnswer &&
                                (display.ActiveDisplay == VgaMonochromeDisplay ||
                                 display.ActiveDisplay == VgaColourDisplay);
}

uint8_t CursorColumn() {
    return uint8_t(BiosGetCursor().Column + 1);
}

uint8_t CursorRow() {
    return uint8_t(BiosGetCursor().Row + 1);
}

void MoveCursor(uint8_t column, uint8_t row) {
    // 8-bit wrap turns 0 into 255, so one unsigned test refuses both ends.
    const uint8_t biosColumn = uint8_t(column - 1);
    const uint8_t biosRow = uint8_t(row - 1);
    if (biosColumn < Screen.ScreenWidth && biosRow < Screen.ScreenHeight)
        RestoreCursor(column, row);
}

// Out of line and shared with MoveCursor: a third caller of BiosSetCursor
// takes that out of line too, and each WriteText then pays for a call.
__attribute__((noinline)) void RestoreCursor(uint8_t column, uint8_t row) {
    // The 8-bit wrap undoes CursorColumn's and CursorRow's +1 for every
    // BIOS value, 255 included.
    BiosSetCursor(uint8_t(column - 1), uint8_t(row - 1));
}

void WriteText(const char* text, uint8_t length) {
    CursorPlace cursor = Page0Cursor();
    // Carried along from character to character; worked out afresh only
    // when the cursor jumps.
    uint16_t offset = CellOffset(cursor);
    for (const char* const end = text + length; text != end; ++text) {
        const uint8_t c = uint8_t(*text);
        if (IsControl(c)) {
            if (c == CarriageReturn) {
                cursor.Column = 0;
            } else if (c == LineFeed) {
                NextRow(cursor);
            } else if (c == Backspace) {
                if (cursor.Column != 0) --cursor.Column;
            } else {
                BiosBell();
            }
            offset = CellOffset(cursor);
            continue;
        }
        FarPokeWord(Screen.TextSegment, offset, uint16_t(Screen.Cell | c));
        offset = uint16_t(offset + BytesPerCell);
        if (++cursor.Column >= Screen.ScreenWidth) {
            cursor.Column = 0;
            NextRow(cursor);
            offset = CellOffset(cursor);
        }
    }
    BiosSetCursor(cursor.Column, cursor.Row);
}

void SaveCrtcIndex() {
    if (!Screen.CrtcIndexReadsBack) return;
    // Read at every drawing: a mode set moves the controller between 3D4h
    // and 3B4h.
    const uint16_t port = FarPeekWord(BiosDataSegment, offsetof(BiosDataArea, CrtcPort));
    Screen.SavedCrtcPort = port;
    Screen.SavedCrtcIndex = PortReadByte(port);
}

void RestoreCrtcIndex() {
    if (Screen.SavedCrtcPort != 0) PortWriteByte(Screen.SavedCrtcPort, Screen.SavedCrtcIndex);
}

void EndLine() {
    static const char LineEnd[2] = {char(CarriageReturn), char(LineFeed)};
    WriteText(LineEnd, sizeof LineEnd);
}
