// The video BIOS of the simulated PC, at register level. Display page 0 is
// the one on display; the other pages have cursors of their own.
#include <cstddef>

#include "tests/simulated_pc/sim_pc.h"
#include "tests/simulated_pc/sim_pc_layout.h"

using namespace SimPcLayout;

namespace {

enum VideoFunction : uint8_t {
    SelectMode = 0x00,
    SetCursorPlace = 0x02,
    GetCursorPlace = 0x03,
    ScrollWindowUp = 0x06,
    ReadCharacterAndAttribute = 0x08,
    TeletypeOutput = 0x0E,
    GetMode = 0x0F,
    Font = 0x11,
    DisplayCombination = 0x1A,
};
constexpr uint8_t FontInformation = 0x30;
constexpr uint8_t ReadDisplayCombination = 0x00;
constexpr uint8_t VgaColourDisplay = 0x08;
constexpr uint8_t KeepMemoryBit = 0x80;  // EGA and later: set the mode, don't clear
constexpr uint8_t OpenBus = 0xFF;
constexpr uint16_t BlankCell = 0x0720;

constexpr uint8_t Bell = 0x07, Backspace = 0x08, LineFeed = 0x0A, CarriageReturn = 0x0D;

constexpr uint32_t Bda(std::size_t offset) {
    return BiosDataLinear + uint32_t(offset);
}

}  // namespace

void SimPc::VideoInterrupt(SimRegisters& r) {
    const uint8_t page = r.Bh() & (DisplayPages - 1);
    const uint32_t cursor = Bda(offsetof(BiosDataArea, CursorPlace)) + page * 2u;
    switch (r.Ah()) {
    case SelectMode:
        SetMode(r.Al());
        break;
    case SetCursorPlace:
        memory_[cursor] = r.Dl();
        memory_[cursor + 1] = r.Dh();
        if (page == Byte(Bda(offsetof(BiosDataArea, ActivePage)))) ProgramCursorAddress();
        break;
    case GetCursorPlace:
        r.SetDx(uint16_t(memory_[cursor + 1] << 8 | memory_[cursor]));
        r.SetCx(Word(Bda(offsetof(BiosDataArea, CursorShape))));
        break;
    case ScrollWindowUp:
        ScrollUp(r.Al(), r.Bh(), r.Ch(), r.Cl(), r.Dh(), r.Dl());
        break;
    case ReadCharacterAndAttribute:
        if (InTextMode()) {
            const uint32_t pageBase = TextBase() + uint32_t(Word(Bda(offsetof(BiosDataArea, PageBytes)))) * page;
            r.SetAx(Word(pageBase + (uint32_t(memory_[cursor + 1]) * Columns() + memory_[cursor]) * 2));
        } else {
            r.SetAx(0);
        }
        break;
    case TeletypeOutput:
        Teletype(r.Al());
        break;
    case GetMode:
        // As EGA and VGA BIOSes do, the mode with the kept-screen bit of the
        // last mode set.
        r.SetAx(uint16_t(Columns() << 8 | Mode() | (Byte(Bda(VideoControlOffset)) & KeptScreenBit)));
        r.Ebx = (r.Ebx & 0xFFFF00FFu) | uint32_t(Byte(Bda(offsetof(BiosDataArea, ActivePage)))) << 8;
        break;
    case Font:
        // Only an EGA or VGA BIOS knows this function; the others leave
        // every register as it was.
        if (r.Al() == FontInformation && EgaOrLater()) {
            r.SetCx(Word(Bda(CharacterHeightOffset)));
            r.Edx = (r.Edx & 0xFFFFFF00u) | Byte(Bda(offsetof(BiosDataArea, LastRow)));
            r.Es = FontSegment;
            r.SetBp(uint16_t(r.Bh() * 0x1000u));
        }
        break;
    case DisplayCombination:
        // Only a VGA BIOS (and the PS/2's MCGA) knows this function.
        if (r.Al() == ReadDisplayCombination && adapter_ == VideoAdapter::Vga) {
            r.SetAx(uint16_t((r.Ax() & 0xFF00) | DisplayCombination));
            r.SetBx(VgaColourDisplay);
        }
        break;
    default:
        break;
    }
}

bool SimPc::SetMode(uint8_t modeAndKeepBit) {
    const bool keep = EgaOrLater() && (modeAndKeepBit & KeepMemoryBit);
    if (!ChangeMode(modeAndKeepBit & uint8_t(~KeepMemoryBit), !keep)) return false;
    if (EgaOrLater())
        SetByte(Bda(VideoControlOffset),
                uint8_t((Byte(Bda(VideoControlOffset)) & ~KeptScreenBit) | (keep ? KeptScreenBit : 0)));
    return true;
}

bool SimPc::ChangeMode(uint8_t mode, bool clear) {
    const ModeInfo* info = FindMode(mode);
    if (info == nullptr || !(info->Adapters & AdapterBit(adapter_))) return false;

    SetByte(Bda(offsetof(BiosDataArea, VideoMode)), mode);
    SetWord(Bda(offsetof(BiosDataArea, ScreenColumns)), info->Columns);
    SetWord(Bda(offsetof(BiosDataArea, PageBytes)),
            info->Text ? PageBytesFor(info->Columns, info->Rows) : uint16_t(info->MemoryBytes));
    SetWord(Bda(offsetof(BiosDataArea, PageOffset)), 0);
    for (uint8_t page = 0; page < DisplayPages; ++page) SetCursor(page, 0, 0);
    const bool mono = mode == MonochromeTextMode;
    SetWord(Bda(offsetof(BiosDataArea, CursorShape)), mono ? MonochromeCursorShape : ColourCursorShape);
    SetByte(Bda(offsetof(BiosDataArea, ActivePage)), 0);
    SetWord(Bda(offsetof(BiosDataArea, CrtcPort)), mono ? MonochromeCrtcPort : ColourCrtcPort);
    if (EgaOrLater()) {
        SetByte(Bda(offsetof(BiosDataArea, LastRow)), uint8_t(info->Rows - 1));
        SetWord(Bda(CharacterHeightOffset), info->CharacterHeight);
    }

    if (clear) {
        for (uint32_t at = info->Memory; at < info->Memory + info->MemoryBytes; at += 2)
            SetWord(at, info->Text ? BlankCell : 0);
    }
    // A mode set programs every CRT controller register, the cursor's last.
    ProgramCursorAddress();
    return true;
}

// What the BIOS does to show the cursor where 40:50 says: it writes the
// index register twice, so that the index is left at the cursor's low byte.
void SimPc::ProgramCursorAddress() {
    const uint8_t page = Byte(Bda(offsetof(BiosDataArea, ActivePage)));
    const uint16_t place = Word(Bda(offsetof(BiosDataArea, CursorPlace)) + page * 2u);
    const uint16_t cell = uint16_t(Word(Bda(offsetof(BiosDataArea, PageOffset))) / 2 +
                                   (place >> 8) * Columns() + (place & 0xFF));
    crtcIndex_ = CrtcCursorHigh;
    crtcRegisters_[CrtcCursorHigh] = uint8_t(cell >> 8);
    crtcIndex_ = CrtcCursorLow;
    crtcRegisters_[CrtcCursorLow] = uint8_t(cell);
}

uint8_t SimPc::PortRead(uint16_t port) {
    const uint16_t crtc = Word(Bda(offsetof(BiosDataArea, CrtcPort)));
    if (port == crtc) return adapter_ == VideoAdapter::Vga ? crtcIndex_ : OpenBus;
    if (port == crtc + 1) return crtcRegisters_[crtcIndex_];
    return OpenBus;
}

void SimPc::PortWrite(uint16_t port, uint8_t value) {
    Record({SimEvent::Kind::PortWrite, 0, port, value});
    const uint16_t crtc = Word(Bda(offsetof(BiosDataArea, CrtcPort)));
    if (port == crtc)
        crtcIndex_ = value;
    else if (port == crtc + 1)
        crtcRegisters_[crtcIndex_] = value;
}

void SimPc::ScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
    Record({SimEvent::Kind::Scroll, uint16_t(0x0600 | lines),
            uint32_t(top << 8 | left) << 16 | uint32_t(bottom << 8 | right), uint16_t(attribute << 8)});
    if (!InTextMode()) return;
    if (right >= Columns()) right = uint8_t(Columns() - 1);
    if (bottom >= Rows()) bottom = uint8_t(Rows() - 1);
    if (top > bottom || left > right) return;
    const unsigned height = bottom - top + 1u;
    if (lines == 0 || lines > height) lines = uint8_t(height);  // 0 clears the window
    for (unsigned row = top; row <= bottom; ++row) {
        const unsigned from = row + lines;
        for (unsigned column = left; column <= right; ++column) {
            const uint16_t cell = from <= bottom ? Word(CellAddress(uint8_t(column), uint8_t(from)))
                                                 : uint16_t(attribute << 8 | ' ');
            SetWord(CellAddress(uint8_t(column), uint8_t(row)), cell);
        }
    }
}

void SimPc::Teletype(uint8_t c) {
    uint8_t column = CursorColumn(), row = CursorRow();
    const uint8_t lastRow = uint8_t(Rows() - 1);
    bool lineFeed = false;
    if (c == Bell) {
        Record({SimEvent::Kind::Bell});
    } else if (c == Backspace) {
        if (column != 0) --column;
    } else if (c == LineFeed) {
        lineFeed = true;
    } else if (c == CarriageReturn) {
        column = 0;
    } else {
        if (InTextMode()) {
            const uint32_t at = CellAddress(column, row);
            const uint16_t cell = uint16_t((Word(at) & 0xFF00) | c);
            SetWord(at, cell);
            Record({SimEvent::Kind::TextWrite, 0, at, cell});
        }
        if (++column >= Columns()) {
            column = 0;
            lineFeed = true;
        }
    }
    if (lineFeed) {
        if (row >= lastRow) {
            // The new line takes the colours of the cell at the cursor.
            ScrollUp(1, InTextMode() ? Byte(CellAddress(column, row) + 1) : 0, 0, 0, lastRow, uint8_t(Columns() - 1));
            row = lastRow;
        } else {
            ++row;
        }
    }
    SetCursor(0, column, row);
}

void SimPc::SpoilVideoRegisters(SimRegisters& r, uint16_t function) {
    // Odd, and so is every multiplier: each register gets a change of its
    // own, different on every call and never none. Two pointers changed
    // alike would still compare equal.
    const uint16_t junk = uint16_t(++videoCalls_ * 0x9E37u | 1);
    unsigned odd = 1;
    for (uint32_t* wide : {&r.Eax, &r.Ebx, &r.Ecx, &r.Edx, &r.Esi, &r.Edi, &r.Ebp}) {
        *wide ^= uint32_t(uint16_t(junk * odd)) << 16;
        odd += 2;
    }
    r.Fs ^= uint16_t(junk * odd);
    r.Gs ^= uint16_t(junk * (odd + 2));
    const uint8_t ah = uint8_t(function >> 8);
    if (ah != Font) r.SetBp(uint16_t(r.Ebp ^ junk));  // the font pointer is a result
    if (ah != ReadCharacterAndAttribute && ah != GetMode && ah != DisplayCombination)
        r.SetAx(uint16_t(r.Eax ^ junk));
}
