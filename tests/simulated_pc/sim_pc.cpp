/*
 * Keeps most of the simulated PC's state where a real one does, as bytes in memory_: vectors, BIOS
 * data area, text cells and program prefix. Set-up methods write those bytes, Interrupt records a
 * video or DOS call and passes it to its service, and the read-back methods work out mode, size,
 * cursor and text afresh from memory. Cell addresses depend on the current mode and columns, so
 * the mode has to be set before text is placed.
 */
#include "tests/simulated_pc/sim_pc.h"

#include <cstddef>
#include <stdexcept>

#include "platform/program_prefix.h"
#include "tests/simulated_pc/sim_pc_layout.h"

using namespace SimPcLayout;

namespace {

constexpr uint8_t PushAx = 0x50, MovAlImmediate = 0xB0, OutImmediateAl = 0xE6, PopAx = 0x58, Iret = 0xCF;
constexpr uint8_t InterruptControllerPort = 0x20, EndOfInterrupt = 0x20;
constexpr uint32_t TicksPerDay = 0x1800B0;
constexpr uint8_t CarriageReturn = 0x0D;
constexpr uint16_t EquipmentColour80 = 0x0020, EquipmentMonochrome = 0x0030;
constexpr std::size_t LargestCommandTailBytes = 127;

}  // namespace

SimPc::SimPc(VideoAdapter adapter) : adapter_(adapter), memory_(MemoryBytes, 0) {
    for (unsigned v = 0; v < 256; ++v) SetVector(uint8_t(v), BiosSegment, BiosIretOffset);
    // Has to follow the loop, which points this vector at the iret like the others.
    SetVector(TimerVector, BiosSegment, BiosTimerOffset);

    // Real code, acknowledge and return, for a CPU that runs the chain
    // itself; the emulated PC of the tests puts its own handler over it, and
    // the host layer calls BiosTimerHandler() instead.
    const uint8_t timerCode[] = {PushAx, MovAlImmediate, EndOfInterrupt, OutImmediateAl, InterruptControllerPort, PopAx, Iret};
    const uint32_t timer = Linear(BiosSegment, BiosTimerOffset);
    for (std::size_t i = 0; i < sizeof timerCode; ++i) memory_[timer + i] = timerCode[i];
    memory_[Linear(BiosSegment, BiosIretOffset)] = Iret;

    SetWord(BiosDataLinear + EquipmentWordOffset, adapter == VideoAdapter::Mda ? EquipmentMonochrome : EquipmentColour80);
    SetVideoMode(adapter == VideoAdapter::Mda ? MonochromeTextMode : ColourTextMode);
}

// Low byte first, as on the real processor. The highest segment:offset, FFFF:FFFF, is linear
// 10FFEFh, so even a word there stays inside memory_.
uint16_t SimPc::Word(uint32_t linear) const {
    return uint16_t(memory_[linear] | memory_[linear + 1] << 8);
}

void SimPc::SetWord(uint32_t linear, uint16_t value) {
    memory_[linear] = uint8_t(value);
    memory_[linear + 1] = uint8_t(value >> 8);
}

// Gives the live bytes, not a copy: a write through the reference changes what the read-back
// methods report.
BiosDataArea& SimPc::Bios() {
    return *reinterpret_cast<BiosDataArea*>(&memory_[BiosDataLinear]);
}

void SimPc::SetVideoMode(uint8_t mode) {
    if (!SetMode(mode)) throw std::invalid_argument("video mode not available on this adapter");
}

void SimPc::SetRows(uint8_t rows) {
    if (!EgaOrLater()) throw std::logic_error("only an EGA/VGA BIOS reports its rows");
    // Zero would be stored as 255, which Rows() reads back as 0.
    if (rows == 0) throw std::invalid_argument("a screen has at least one row");
    // As after loading a smaller font: same mode, more rows.
    SetByte(BiosDataLinear + offsetof(BiosDataArea, LastRow), uint8_t(rows - 1));
    // 25 rows give a height of 16, 28 give 14 and 50 give 8.
    SetWord(BiosDataLinear + CharacterHeightOffset, rows > 28 ? 8 : rows > 25 ? 14 : 16);
    SetWord(BiosDataLinear + offsetof(BiosDataArea, PageBytes), PageBytesFor(Columns(), rows));
}

void SimPc::SetCursor(uint8_t page, uint8_t column, uint8_t row) {
    if (page >= DisplayPages) throw std::invalid_argument("pages are 0 to 7");
    const uint32_t place = BiosDataLinear + offsetof(BiosDataArea, CursorPlace) + page * 2u;
    // The place is not checked against the screen, so a test can put a hidden cursor outside it,
    // even at 255, 255.
    memory_[place] = column;
    memory_[place + 1] = row;
}

void SimPc::FillScreen(char c, uint8_t attribute) {
    for (uint8_t row = 0; row < Rows(); ++row)
        for (uint8_t column = 0; column < Columns(); ++column)
            SetWord(CellAddress(column, row), uint16_t(attribute << 8 | uint8_t(c)));
}

void SimPc::PutText(uint8_t column, uint8_t row, const std::string& text, uint8_t attribute) {
    uint32_t at = CellAddress(column, row);
    // Text is not cut at the row's end: on 80 columns, four characters from column 78 put two on
    // the next row.
    for (char c : text) {
        SetWord(at, uint16_t(attribute << 8 | uint8_t(c)));
        at += 2;
    }
}

void SimPc::SetTime(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths) {
    hour_ = hour;
    minute_ = minute;
    second_ = second;
    hundredths_ = hundredths;
}

void SimPc::SetVector(uint8_t vector, uint16_t segment, uint16_t offset) {
    // An entry is four bytes, offset before segment: vector 8 starts at 20h.
    SetWord(vector * 4u, offset);
    SetWord(vector * 4u + 2, segment);
}

uint32_t SimPc::Vector(uint8_t vector) const {
    return uint32_t(Word(vector * 4u + 2)) << 16 | Word(vector * 4u);
}

void SimPc::BuildPrefix(uint16_t segment, const std::string& commandTail, uint16_t paragraphs) {
    if (commandTail.size() > LargestCommandTailBytes) throw std::length_error("a DOS command tail holds 127 bytes");
    const uint32_t base = Linear(segment, 0);
    // Clearing first keeps a shorter tail from leaving parts of an earlier, longer one behind.
    for (uint32_t i = 0; i < sizeof(ProgramPrefix); ++i) memory_[base + i] = 0;
    memory_[base] = 0xCD;  // int 20h, as DOS puts there
    memory_[base + 1] = 0x20;
    SetWord(base + offsetof(ProgramPrefix, BlockEndSegment), uint16_t(segment + paragraphs));
    memory_[base + offsetof(ProgramPrefix, CommandTailLength)] = uint8_t(commandTail.size());
    const uint32_t tail = base + offsetof(ProgramPrefix, CommandTail);
    for (std::size_t i = 0; i < commandTail.size(); ++i) memory_[tail + i] = uint8_t(commandTail[i]);
    // A tail of 127 bytes fills the space, so only the length byte marks its end.
    if (commandTail.size() < LargestCommandTailBytes) memory_[tail + commandTail.size()] = CarriageReturn;
    prefixSegment_ = segment;
}

void SimPc::Interrupt(uint8_t vector, SimRegisters& r) {
    if (vector == VideoVector) {
        // Kept because the service may put results into AX, while SpoilVideoRegisters needs the
        // function asked for. The call is recorded before it is served, so events the service
        // records come after it.
        const uint16_t function = r.Ax();
        Record({SimEvent::Kind::BiosCall, function});
        VideoInterrupt(r);
        if (carelessVideo_) SpoilVideoRegisters(r, function);
    } else if (vector == DosVector) {
        Record({SimEvent::Kind::DosCall, r.Ax()});
        DosInterrupt(r);
    }
}

void SimPc::BiosTimerHandler() {
    const uint32_t ticks = BiosDataLinear + offsetof(BiosDataArea, TimerTicks);
    uint32_t count = uint32_t(Word(ticks)) | uint32_t(Word(ticks + 2)) << 16;
    // The count runs from 0 to TicksPerDay - 1: after 1800AFh it returns to 0 and the overflow
    // byte is set to 1, not added to.
    if (++count == TicksPerDay) {
        count = 0;
        SetByte(BiosDataLinear + offsetof(BiosDataArea, TimerOverflow), 1);
    }
    SetWord(ticks, uint16_t(count));
    SetWord(ticks + 2, uint16_t(count >> 16));
    ++acknowledgements_;
    Record({SimEvent::Kind::OldTimerHandler, 0, BiosTimerAddress});
}

uint8_t SimPc::Mode() const {
    return Byte(BiosDataLinear + offsetof(BiosDataArea, VideoMode));
}

uint8_t SimPc::Columns() const {
    return uint8_t(Word(BiosDataLinear + offsetof(BiosDataArea, ScreenColumns)));
}

uint8_t SimPc::Rows() const {
    // A CGA or MDA BIOS keeps no row count: its screens all have 25.
    if (!EgaOrLater()) return StandardRows;
    return uint8_t(Byte(BiosDataLinear + offsetof(BiosDataArea, LastRow)) + 1);
}

std::string SimPc::Row(uint8_t row) const {
    return TextAt(0, row, Columns());
}

std::string SimPc::TextAt(uint8_t column, uint8_t row, uint8_t length) const {
    std::string text;
    uint32_t at = CellAddress(column, row);
    for (uint8_t i = 0; i < length; ++i, at += 2) text += char(memory_[at]);
    return text;
}

uint8_t SimPc::AttributeAt(uint8_t column, uint8_t row) const {
    // A cell is a character byte, then its attribute.
    return memory_[CellAddress(column, row) + 1];
}

uint8_t SimPc::CursorColumn(uint8_t page) const {
    return Byte(BiosDataLinear + offsetof(BiosDataArea, CursorPlace) + page * 2u);
}

uint8_t SimPc::CursorRow(uint8_t page) const {
    return Byte(BiosDataLinear + offsetof(BiosDataArea, CursorPlace) + page * 2u + 1);
}

uint32_t SimPc::TextBase() const {
    return Mode() == MonochromeTextMode ? MonochromeTextLinear : ColourTextLinear;
}

bool SimPc::InTextMode() const {
    const ModeInfo* info = FindMode(Mode());
    // A mode that FindMode does not know counts as not text.
    return info != nullptr && info->Text;
}

uint32_t SimPc::CellAddress(uint8_t column, uint8_t row) const {
    // On a colour screen of 80 columns, column 72 of row 4 is (4 * 80 + 72) * 2 = 310h bytes in,
    // at B8310h.
    return TextBase() + (uint32_t(row) * Columns() + column) * 2;
}
