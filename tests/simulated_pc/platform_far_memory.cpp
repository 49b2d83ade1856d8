// Far memory is the simulated PC's memory. Writes into text memory are
// recorded, so that a test can tell what the clock wrote and when.
#include "platform/far_memory.h"

#include "tests/simulated_pc/current_pc.h"

namespace {

constexpr uint32_t TextMemoryStart = 0xB0000;
constexpr uint32_t TextMemoryEnd = 0xC0000;

uint32_t Linear(uint16_t segment, uint16_t offset) {
    return uint32_t(segment) * 16 + offset;
}

}  // namespace

uint8_t FarPeekByte(uint16_t segment, uint16_t offset) {
    return CurrentPc().Byte(Linear(segment, offset));
}

uint16_t FarPeekWord(uint16_t segment, uint16_t offset) {
    return CurrentPc().Word(Linear(segment, offset));
}

void FarPokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
    SimPc& pc = CurrentPc();
    const uint32_t at = Linear(segment, offset);
    pc.SetWord(at, value);
    if (at >= TextMemoryStart && at < TextMemoryEnd) pc.Record({SimEvent::Kind::TextWrite, 0, at, value});
}
