#pragma once
#include <cstdint>

#include "tests/simulated_pc/sim_pc.h"

// Where things live in the simulated PC's memory, and the video modes its
// adapters offer. Shared by the parts of SimPc only.
namespace SimPcLayout {

constexpr uint8_t TimerVector = 0x08;
constexpr uint8_t VideoVector = 0x10;
constexpr uint8_t DosVector = 0x21;

constexpr uint32_t BiosDataLinear = 0x400;
constexpr uint32_t EquipmentWordOffset = 0x10;
constexpr uint32_t CharacterHeightOffset = 0x85;  // EGA and later
// EGA and later: bit 7 set when the last mode set kept the screen's contents.
constexpr uint32_t VideoControlOffset = 0x87;
constexpr uint8_t KeptScreenBit = 0x80;
constexpr uint32_t ColourTextLinear = 0xB8000;
constexpr uint32_t MonochromeTextLinear = 0xB0000;
constexpr uint32_t GraphicsLinear = 0xA0000;
constexpr uint16_t FontSegment = 0xC000;

constexpr uint8_t ColourTextMode = 3;
constexpr uint8_t MonochromeTextMode = 7;
constexpr uint8_t StandardRows = 25;
constexpr uint8_t DisplayPages = 8;
constexpr uint16_t ColourCursorShape = 0x0607;
constexpr uint16_t MonochromeCursorShape = 0x0B0C;
constexpr uint16_t ColourCrtcPort = 0x3D4;
constexpr uint16_t MonochromeCrtcPort = 0x3B4;
constexpr uint8_t CrtcCursorHigh = 0x0E, CrtcCursorLow = 0x0F;

enum AdapterMask : uint8_t { OnCga = 1, OnMda = 2, OnEga = 4, OnVga = 8 };

struct ModeInfo {
    uint8_t Mode;
    bool Text;
    uint8_t Columns;
    uint8_t Rows;
    uint8_t CharacterHeight;  // on a VGA
    uint32_t Memory;          // linear start of the memory that a mode set clears
    uint32_t MemoryBytes;
    uint8_t Adapters;
};

constexpr ModeInfo Modes[] = {
    {0x00, true, 40, 25, 16, ColourTextLinear, 0x4000, OnCga | OnEga | OnVga},
    {0x01, true, 40, 25, 16, ColourTextLinear, 0x4000, OnCga | OnEga | OnVga},
    {0x02, true, 80, 25, 16, ColourTextLinear, 0x4000, OnCga | OnEga | OnVga},
    {0x03, true, 80, 25, 16, ColourTextLinear, 0x4000, OnCga | OnEga | OnVga},
    {0x04, false, 40, 25, 8, ColourTextLinear, 0x4000, OnCga | OnEga | OnVga},
    {0x05, false, 40, 25, 8, ColourTextLinear, 0x4000, OnCga | OnEga | OnVga},
    {0x06, false, 80, 25, 8, ColourTextLinear, 0x4000, OnCga | OnEga | OnVga},
    {0x07, true, 80, 25, 16, MonochromeTextLinear, 0x1000, OnMda | OnVga},
    {0x0D, false, 40, 25, 8, GraphicsLinear, 0x10000, OnEga | OnVga},
    {0x0E, false, 80, 25, 8, GraphicsLinear, 0x10000, OnEga | OnVga},
    {0x10, false, 80, 25, 14, GraphicsLinear, 0x10000, OnEga | OnVga},
    {0x12, false, 80, 30, 16, GraphicsLinear, 0x10000, OnVga},
    {0x13, false, 40, 25, 8, GraphicsLinear, 0x10000, OnVga},
};

inline const ModeInfo* FindMode(uint8_t mode) {
    for (const ModeInfo& info : Modes)
        if (info.Mode == mode) return &info;
    return nullptr;
}

inline uint8_t AdapterBit(VideoAdapter adapter) {
    switch (adapter) {
    case VideoAdapter::Cga: return OnCga;
    case VideoAdapter::Mda: return OnMda;
    case VideoAdapter::Ega: return OnEga;
    default: return OnVga;
    }
}

// A text page rounded up to whole 256 bytes, as the BIOS lays pages out.
inline uint16_t PageBytesFor(uint8_t columns, uint8_t rows) {
    return uint16_t((columns * rows * 2 + 0xFF) & ~0xFF);
}

constexpr uint32_t Linear(uint16_t segment, uint16_t offset) {
    return uint32_t(segment) * 16 + offset;
}

}  // namespace SimPcLayout
