#include "clock/screen.h"

#include "platform/bios_video.h"
#include "platform/far_memory.h"

ScreenState Screen;

namespace {

constexpr uint8_t MonochromeTextMode = 7;
constexpr uint8_t LastColourTextMode = 3;
constexpr uint8_t ColourText80x25Mode = 3;
constexpr uint16_t MonochromeTextSegment = 0xB000;
constexpr uint16_t ColourTextSegment = 0xB800;
constexpr uint8_t BlinkBit = 0x80;
constexpr uint16_t BytesPerCell = 2;

constexpr char CarriageReturn = 0x0D;
constexpr char LineFeed = 0x0A;
constexpr char Backspace = 0x08;
constexpr char Bell = 0x07;

bool IsTextMode(uint8_t mode) {
    return mode <= LastColourTextMode || mode == MonochromeTextMode;
}

}  // namespace

void InitScreen() {
    if (!IsTextMode(BiosGetVideoMode().Mode))
        BiosSetVideoMode(ColourText80x25Mode);
    const VideoModeInfo mode = BiosGetVideoMode();
    Screen.TextSegment = mode.Mode == MonochromeTextMode ? MonochromeTextSegment : ColourTextSegment;
    Screen.ScreenWidth = mode.Columns;
    const uint8_t lastRow = BiosLastTextRow();
    Screen.ScreenHeight = lastRow == 0 ? LinesOfColourTextMode : uint8_t(lastRow + 1);
    Screen.ScreenAttribute = BiosReadAttribute() & uint8_t(~BlinkBit);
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
        BiosSetCursor(biosColumn, biosRow);
}

void WriteText(const char* text, uint8_t length) {
    const uint8_t width = Screen.ScreenWidth;
    const uint8_t lastRow = uint8_t(Screen.ScreenHeight - 1);
    const uint16_t rowBytes = uint16_t(width * BytesPerCell);
    const uint16_t cellAttribute = uint16_t(Screen.ScreenAttribute << 8);
    CursorPlace cursor = BiosGetCursor();
    // Carried along instead of recomputed per character; only meaningful
    // while the cursor is on the screen, as it is for every cell written.
    uint16_t offset = uint16_t((cursor.Row * width + cursor.Column) * BytesPerCell);
    for (const char* end = text + length; text != end; ++text) {
        const char c = *text;
        bool lineFeed = false;
        if (c == CarriageReturn) {
            offset = uint16_t(offset - cursor.Column * BytesPerCell);
            cursor.Column = 0;
        } else if (c == LineFeed) {
            lineFeed = true;
        } else if (c == Backspace) {
            if (cursor.Column != 0) {
                --cursor.Column;
                offset = uint16_t(offset - BytesPerCell);
            }
        } else if (c == Bell) {
            BiosBell();
        } else {
            FarPokeWord(Screen.TextSegment, offset, uint16_t(cellAttribute | uint8_t(c)));
            offset = uint16_t(offset + BytesPerCell);
            if (++cursor.Column >= width) {
                offset = uint16_t(offset - cursor.Column * BytesPerCell);
                cursor.Column = 0;
                lineFeed = true;
            }
        }
        if (lineFeed) {
            if (cursor.Row == lastRow) {
                BiosScrollUp(Screen.ScreenAttribute, uint8_t(width - 1), lastRow);
            } else {
                ++cursor.Row;
                offset = uint16_t(offset + rowBytes);
            }
        }
    }
    BiosSetCursor(cursor.Column, cursor.Row);
}

void EndLine() {
    static const char LineEnd[2] = {CarriageReturn, LineFeed};
    WriteText(LineEnd, sizeof LineEnd);
}
