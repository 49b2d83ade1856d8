#include "platform/far_memory.h"

// FS is ours alone: compiled code never uses it, and it relies on ES = DS,
// so neither DS nor ES may be borrowed. The offset goes in as a 32-bit
// register with a zero upper half, as real-mode addressing needs.

uint8_t FarPeekByte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\t"
                 "movb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"(uint32_t(offset)));
    return value;
}

uint16_t FarPeekWord(uint16_t segment, uint16_t offset) {
    uint16_t value;
    asm volatile("movw %w1, %%fs\n\t"
                 "movw %%fs:(%2), %0"
                 : "=r"(value)
                 : "r"(segment), "r"(uint32_t(offset)));
    return value;
}

// Far memory is nothing the compiler can see, so no "memory" clobber: our
// own variables may stay in registers across the write.
void FarPokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
    asm volatile("movw %w0, %%fs\n\t"
                 "movw %w2, %%fs:(%1)"
                 :
                 : "r"(segment), "r"(uint32_t(offset)), "r"(value));
}
