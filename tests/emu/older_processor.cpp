/*
 * Makes the emulated PC pass for an older processor through a check that runs before every
 * instruction. The check first corrects the flags word left by a preceding pushf, then looks for
 * an instruction the processor lacks, and last notes where a pushf about to run will store its
 * word. That address is the only state carried from one instruction to the next.
 */
#include "tests/emu/older_processor.h"

#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr uint16_t FlagsHighNibble = 0xF000;

// The prefixes 64h to 67h are left out on purpose, so that Opcode stops at them and Missing can
// report them.
bool IsLegacyPrefix(uint8_t b) {
    return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0xF0 || b == 0xF2 || b == 0xF3;
}

// Where the instruction at these bytes has its opcode, past the prefixes
// every processor has.
const uint8_t* Opcode(const uint8_t* code) {
    while (IsLegacyPrefix(*code)) ++code;
    return code;
}

// What of the instruction at these bytes the processor lacks; empty when it has all of it.
std::string Missing(Processor processor, const uint8_t* code) {
    code = Opcode(code);
    const uint8_t op = code[0];
    if (op == 0x66 || op == 0x67) return "operand- or address-size prefix";
    if (op == 0x64 || op == 0x65) return "FS or GS prefix";
    if (op == 0x0F) return "0Fh-page instruction";
    // Bits 3 to 5 of the byte after the opcode select the segment register; 4 is FS and 5 is GS.
    const uint8_t segmentRegister = code[1] >> 3 & 7;
    if ((op == 0x8C || op == 0x8E) && (segmentRegister == 4 || segmentRegister == 5)) return "move of FS or GS";
    if (op == 0x63) return "arpl, protected mode only";
    // What is refused above is refused for both processors; the opcodes below only for the 8086.
    if (processor != Processor::I8086) return {};
    switch (op) {
    case 0x60: case 0x61: return "pusha or popa";
    case 0x62: return "bound";
    case 0x68: case 0x6A: return "push of an immediate";
    case 0x69: case 0x6B: return "imul by an immediate";
    case 0x6C: case 0x6D: case 0x6E: case 0x6F: return "ins or outs";
    case 0xC0: case 0xC1: return "shift by an immediate count";
    case 0xC8: case 0xC9: return "enter or leave";
    }
    return {};
}

}  // namespace

void Imitate(EmulatedPc& pc, Processor processor) {
    // The word a pushf stored is rewritten when the next instruction is reached.
    auto storedFlags = std::make_shared<std::optional<uint32_t>>();
    // The check outlives this call, so it shares ownership of the noted address.
    pc.CheckEveryInstruction([processor, storedFlags](EmulatedPc& pc, uint32_t linear) -> std::string {
        SimPc& sim = pc.Sim();
        // Done before anything else, so that an instruction popping the word already sees the
        // changed bits: 0x7202 becomes 0xF202 on an 8086 and 0x0202 on an 80286.
        if (*storedFlags) {
            const uint32_t at = **storedFlags;
            const uint16_t flags = sim.Word(at);
            sim.SetWord(at, processor == Processor::I8086 ? uint16_t(flags | FlagsHighNibble)
                                                          : uint16_t(flags & ~FlagsHighNibble));
            storedFlags->reset();
        }
        const uint8_t* code = sim.Memory() + linear;
        const std::string missing = Missing(processor, code);
        if (!missing.empty()) {
            char where[16];
            std::snprintf(where, sizeof where, "%05X", linear);
            return std::string(processor == Processor::I8086 ? "8086" : "80286") + " lacks the " + missing +
                   " at linear " + where;
        }
        if (*Opcode(code) == 0x9C) {
            // The pushf has not run yet, so its slot is 2 below the present SP, wrapping within 16
            // bits: SP 0 gives offset 0xFFFE.
            const CpuState s = pc.ReadState();
            *storedFlags = uint32_t(s.Ss) * 16 + uint16_t(s.Sp() - 2);
        }
        return {};
    });
}
