#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bios_data_area.h"

// A small simulated PC: one megabyte of real-mode memory with the vector
// table, the BIOS data area and text memory in it, a video BIOS (int 10h)
// and the part of DOS (int 21h) the clock uses. Host tests drive it through
// the sim platform layer; the emulator tests map Memory() into the CPU and
// hand it every int 10h and int 21h the real binary makes.

struct SimRegisters {
    uint32_t Eax = 0, Ebx = 0, Ecx = 0, Edx = 0, Esi = 0, Edi = 0, Ebp = 0, Esp = 0;
    uint16_t Ds = 0, Es = 0, Fs = 0, Gs = 0, Ss = 0;
    bool Carry = false;

    uint8_t Al() const { return uint8_t(Eax); }
    uint8_t Ah() const { return uint8_t(Eax >> 8); }
    uint8_t Bl() const { return uint8_t(Ebx); }
    uint8_t Bh() const { return uint8_t(Ebx >> 8); }
    uint8_t Cl() const { return uint8_t(Ecx); }
    uint8_t Ch() const { return uint8_t(Ecx >> 8); }
    uint8_t Dl() const { return uint8_t(Edx); }
    uint8_t Dh() const { return uint8_t(Edx >> 8); }
    uint16_t Ax() const { return uint16_t(Eax); }
    uint16_t Bx() const { return uint16_t(Ebx); }
    uint16_t Cx() const { return uint16_t(Ecx); }
    uint16_t Dx() const { return uint16_t(Edx); }
    void SetAx(uint16_t v) { Eax = (Eax & 0xFFFF0000u) | v; }
    void SetBx(uint16_t v) { Ebx = (Ebx & 0xFFFF0000u) | v; }
    void SetCx(uint16_t v) { Ecx = (Ecx & 0xFFFF0000u) | v; }
    void SetDx(uint16_t v) { Edx = (Edx & 0xFFFF0000u) | v; }
    void SetBp(uint16_t v) { Ebp = (Ebp & 0xFFFF0000u) | v; }
};

// The EGA is one with a colour display: no mode 7.
enum class VideoAdapter { Cga, Mda, Ega, Vga };

// What the program asked DOS for at its end.
struct ProgramEnd {
    enum class Kind { StillRunning, Terminated, StayedResident };
    Kind How = Kind::StillRunning;
    uint8_t ExitCode = 0;
    uint16_t ParagraphsKept = 0;
};

// Something the simulated PC was asked to do, in order, so that tests can
// check what came before what.
struct SimEvent {
    enum class Kind { BiosCall, DosCall, TextWrite, Bell, Scroll, OldTimerHandler, PortWrite };
    Kind What;
    uint16_t Function = 0;  // AX of a BIOS or DOS call, or of the scroll
    uint32_t Address = 0;   // linear address of a text write; far address of
                            // the handler a tick was handed to; CX:DX of a
                            // scroll; the port of a port write
    uint16_t Value = 0;     // character and attribute written; BX of a
                            // scroll; the byte a port was given
};

class SimPc {
public:
    static constexpr uint32_t MemoryBytes = 0x110000;
    static constexpr uint16_t BiosSegment = 0xF000;
    // Where the BIOS's own timer handler lives; the emulator tests put real
    // code there (acknowledge at port 20h, iret).
    static constexpr uint16_t BiosTimerOffset = 0xFEA5;
    // Every other vector starts out pointing at an iret here.
    static constexpr uint16_t BiosIretOffset = 0xFF53;
    static constexpr uint32_t BiosTimerAddress = uint32_t(BiosSegment) << 16 | BiosTimerOffset;

    explicit SimPc(VideoAdapter adapter = VideoAdapter::Vga);

    // Careless (the default): every int 10h changes what real video BIOSes
    // are known to change: EBP, the upper halves of the 32-bit registers,
    // FS and GS, and AX where no result comes back in it. Careful: only the
    // documented results change, for tests of the BIOS itself.
    void SetCarelessVideoBios(bool careless) { carelessVideo_ = careless; }

    uint8_t* Memory() { return memory_.data(); }
    uint8_t Byte(uint32_t linear) const { return memory_[linear]; }
    uint16_t Word(uint32_t linear) const;
    void SetByte(uint32_t linear, uint8_t value) { memory_[linear] = value; }
    void SetWord(uint32_t linear, uint16_t value);
    BiosDataArea& Bios();

    // Set-up, as the machine stands when the program is started.
    void SetVideoMode(uint8_t mode);           // as int 10h function 00h does, bit 7 included
    void SetRows(uint8_t rows);                // what an EGA/VGA BIOS reports (Vga only)
    void SetCursor(uint8_t page, uint8_t column, uint8_t row);  // 0-based
    void FillScreen(char c, uint8_t attribute);
    void PutText(uint8_t column, uint8_t row, const std::string& text, uint8_t attribute);  // 0-based
    void SetTime(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths);
    void SetVector(uint8_t vector, uint16_t segment, uint16_t offset);
    uint32_t Vector(uint8_t vector) const;     // offset low, segment high
    // Builds a program segment prefix with this command tail (at most 127
    // bytes; the closing CR is left out when there is no room for it) and a
    // block of `paragraphs` paragraphs starting at the prefix.
    void BuildPrefix(uint16_t segment, const std::string& commandTail, uint16_t paragraphs);
    uint16_t PrefixSegment() const { return prefixSegment_; }

    // A software interrupt the program made (10h or 21h).
    void Interrupt(uint8_t vector, SimRegisters& r);

    // The BIOS timer handler's work when a tick reaches it: counts at
    // 40:6C and acknowledges the interrupt.
    void BiosTimerHandler();
    unsigned TimerAcknowledgements() const { return acknowledgements_; }

    // The program's IN and OUT. The CRT controller's index register sits
    // at the base that the BIOS data area names (3D4h, 3B4h for
    // monochrome), its data register at the next port. The index reads back
    // on a VGA only; elsewhere it is write-only and a read gives the open
    // bus, FFh. Writes are recorded.
    uint8_t PortRead(uint16_t port);
    void PortWrite(uint16_t port, uint8_t value);
    uint8_t CrtcIndex() const { return crtcIndex_; }
    uint8_t CrtcRegister(uint8_t index) const { return crtcRegisters_[index]; }

    // Read-back, as a user would see the screen (0-based positions).
    uint8_t Mode() const;
    uint8_t Columns() const;
    uint8_t Rows() const;
    std::string Row(uint8_t row) const;          // the characters of one row
    std::string TextAt(uint8_t column, uint8_t row, uint8_t length) const;
    uint8_t AttributeAt(uint8_t column, uint8_t row) const;
    uint8_t CursorColumn(uint8_t page = 0) const;
    uint8_t CursorRow(uint8_t page = 0) const;
    uint32_t TextBase() const;                   // B8000h, or B0000h in mode 7
    bool InTextMode() const;
    // What went to DOS standard output (functions 02h, 09h, 40h on handle 1).
    const std::string& StandardOutput() const { return standardOutput_; }

    const ProgramEnd& End() const { return end_; }
    const std::vector<SimEvent>& Events() const { return events_; }
    void ClearEvents() { events_.clear(); }
    void Record(SimEvent event) { events_.push_back(event); }

private:
    bool EgaOrLater() const { return adapter_ == VideoAdapter::Ega || adapter_ == VideoAdapter::Vga; }
    void VideoInterrupt(SimRegisters& r);
    void SpoilVideoRegisters(SimRegisters& r, uint16_t function);
    void DosInterrupt(SimRegisters& r);
    bool SetMode(uint8_t modeAndKeepBit);
    bool ChangeMode(uint8_t mode, bool clear);
    void ProgramCursorAddress();
    void ScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);
    void Teletype(uint8_t c);
    uint32_t CellAddress(uint8_t column, uint8_t row) const;  // page 0

    VideoAdapter adapter_;
    std::vector<uint8_t> memory_;
    uint8_t hour_ = 0, minute_ = 0, second_ = 0, hundredths_ = 0;
    uint16_t prefixSegment_ = 0;
    unsigned acknowledgements_ = 0;
    bool carelessVideo_ = true;
    uint16_t videoCalls_ = 0;
    uint8_t crtcIndex_ = 0;
    uint8_t crtcRegisters_[256] = {};
    ProgramEnd end_;
    std::vector<SimEvent> events_;
    std::string standardOutput_;
};
