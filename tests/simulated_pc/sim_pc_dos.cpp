// The part of DOS the clock uses, at register level, and the output
// functions, so that a test can see whether anything went to standard output.
#include "tests/simulated_pc/sim_pc.h"
#include "tests/simulated_pc/sim_pc_layout.h"

using namespace SimPcLayout;

namespace {

enum DosFunction : uint8_t {
    CharacterOutput = 0x02,
    DirectConsoleIo = 0x06,
    StringOutput = 0x09,
    SetInterruptVector = 0x25,
    GetSystemTime = 0x2C,
    StayResident = 0x31,
    GetInterruptVector = 0x35,
    WriteHandle = 0x40,
    TerminateWithCode = 0x4C,
};
constexpr uint16_t StandardOutputHandle = 1;
constexpr uint8_t DirectConsoleInput = 0xFF;
constexpr char StringEnd = '$';

}  // namespace

// AH selects the function, and results go back to the caller through r. A function not handled
// here leaves every register as it was.
void SimPc::DosInterrupt(SimRegisters& r) {
    switch (r.Ah()) {
    case CharacterOutput:
        standardOutput_ += char(r.Dl());
        break;
    case DirectConsoleIo:
        // FFh in DL asks for input instead of naming a character, so nothing is appended.
        if (r.Dl() != DirectConsoleInput) standardOutput_ += char(r.Dl());
        break;
    case StringOutput:
        // The ending '$' is not part of the output.
        for (uint32_t at = Linear(r.Ds, r.Dx()); memory_[at] != StringEnd; ++at) standardOutput_ += char(memory_[at]);
        break;
    case WriteHandle:
        if (r.Bx() == StandardOutputHandle) {
            for (uint16_t i = 0; i < r.Cx(); ++i) standardOutput_ += char(memory_[Linear(r.Ds, r.Dx()) + i]);
        }
        // Every handle reports a full write, though only text for standard output is kept.
        r.SetAx(r.Cx());
        r.Carry = false;
        break;
    case SetInterruptVector:
        SetVector(r.Al(), r.Ds, r.Dx());
        break;
    case GetSystemTime:
        // Hour in CH, minute in CL: 12:34 gives CX = 0C22h.
        r.SetCx(uint16_t(hour_ << 8 | minute_));
        r.SetDx(uint16_t(second_ << 8 | hundredths_));
        break;
    case StayResident:
        // Only records the ending, with the exit code and the paragraphs to keep from DX.
        end_ = {ProgramEnd::Kind::StayedResident, r.Al(), r.Dx()};
        break;
    case GetInterruptVector: {
        // Segment in the high word, offset in the low: 12345678h comes back as ES = 1234h, BX =
        // 5678h.
        const uint32_t handler = Vector(r.Al());
        r.Es = uint16_t(handler >> 16);
        r.SetBx(uint16_t(handler));
        break;
    }
    case TerminateWithCode:
        end_ = {ProgramEnd::Kind::Terminated, r.Al(), 0};
        break;
    default:
        break;
    }
}
