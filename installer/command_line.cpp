#include "installer/command_line.h"

#include <cstddef>

#include "clock/clock_state.h"
#include "platform/far_memory.h"
#include "platform/program_prefix.h"

namespace {

constexpr uint8_t LastSeparator = 0x20;
constexpr uint32_t DigitLimit = uint32_t(1) << 28;
// -2^31 is in range, +2^31 is not: the negative side reaches one further.
constexpr uint32_t LargestPositive = 0x7FFFFFFF;

// The value of a decimal or hexadecimal digit; 16 for any other byte.
uint8_t DigitValue(char c) {
    if (c >= '0' && c <= '9') return uint8_t(c - '0');
    const char upper = char(c & ~0x20);
    if (upper >= 'A' && upper <= 'F') return uint8_t(upper - 'A' + 10);
    return 16;
}

// Reads a number from the start of the text into value, leaving `at` on the
// byte after it, or on the byte at which it could not go on when it gives
// false.
bool ReadNumber(const char*& at, const char* const end, uint32_t& value) {
    while (at != end && *at == ' ') ++at;
    if (at == end) return false;

    const bool negative = *at == '-';
    if ((negative || *at == '+') && ++at == end) return false;

    const bool hexadecimal = *at == '$';
    if (hexadecimal && ++at == end) return false;
    const uint8_t base = hexadecimal ? 16 : 10;

    // Below 2^28 one more digit always fits in 32 bits; in hexadecimal, 2^28
    // or more is exactly when the shift would push a 1 bit out of the top.
    for (uint8_t digit; at != end && (digit = DigitValue(*at)) < base; ++at) {
        if (value >= DigitLimit) return false;
        value = value * base + digit;
    }
    // A hexadecimal number is a 32-bit pattern; a decimal one a signed value.
    if (!hexadecimal && value > LargestPositive + negative) return false;
    if (negative) value = 0u - value;  // two's complement: -$80000000 stays $80000000
    return true;
}

}  // namespace

void ParameterText(uint16_t index, ParameterString& text) {
    const uint16_t prefix = ProgramPrefixSegment();
    const uint16_t tail = offsetof(ProgramPrefix, CommandTail);
    const uint16_t tailEnd = uint16_t(tail + FarPeekByte(prefix, offsetof(ProgramPrefix, CommandTailLength)));
    text.Length = 0;
    uint16_t at = tail;
    for (uint16_t word = 1; at != tailEnd; ++word) {
        while (at != tailEnd && FarPeekByte(prefix, at) <= LastSeparator) ++at;
        if (at == tailEnd) return;
        const bool wanted = word == index;
        for (uint8_t b; at != tailEnd && (b = FarPeekByte(prefix, at)) > LastSeparator; ++at)
            if (wanted) text.Bytes[text.Length++] = char(b);
        if (wanted) return;
    }
}

int32_t ParseNumber(const ParameterString& text) {
    const char* const end = text.Bytes + text.Length;
    const char* at = text.Bytes;
    uint32_t value = 0;
    if (!ReadNumber(at, end, value) || at != end) {
        Clock.ParseCode = uint16_t(at - text.Bytes + 1);
        return 0;
    }
    Clock.ParseCode = 0;
    return int32_t(value);
}
