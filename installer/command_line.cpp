#include "installer/command_line.h"

#include <cstddef>

#include "clock/clock_state.h"
#include "platform/far_memory.h"
#include "platform/program_prefix.h"

namespace {

constexpr uint8_t LastSeparator = 0x20;
// Above this, one more decimal digit could leave 32 bits.
constexpr uint32_t DecimalDigitLimit = uint32_t(1) << 28;
constexpr uint32_t LargestPositive = 0x7FFFFFFF;
constexpr uint32_t LargestNegativeMagnitude = 0x80000000;

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// The digit's value, or 16 for a byte that is no hexadecimal digit.
uint8_t HexDigitValue(char c) {
    if (IsDecimalDigit(c)) return uint8_t(c - '0');
    const char upper = char(c & ~0x20);
    if (upper >= 'A' && upper <= 'F') return uint8_t(upper - 'A' + 10);
    return 16;
}

int32_t Fail(uint16_t position) {
    Clock.ParseCode = position;
    return 0;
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
    const char* const bytes = text.Bytes;
    const uint16_t length = text.Length;
    uint16_t at = 0;  // index of the next byte; its position is at + 1
    while (at != length && bytes[at] == ' ') ++at;
    if (at == length) return Fail(uint16_t(at + 1));

    bool negative = false;
    if (bytes[at] == '+' || bytes[at] == '-') {
        negative = bytes[at] == '-';
        if (++at == length) return Fail(uint16_t(at + 1));
    }

    uint32_t value = 0;
    if (bytes[at] == '$') {
        if (++at == length) return Fail(uint16_t(at + 1));
        for (uint8_t digit; at != length && (digit = HexDigitValue(bytes[at])) < 16; ++at) {
            if (value >> 28 != 0) return Fail(uint16_t(at + 1));
            value = value << 4 | digit;
        }
        if (negative) value = 0u - value;  // two's complement: -$80000000 stays $80000000
    } else {
        for (; at != length && IsDecimalDigit(bytes[at]); ++at) {
            if (value >= DecimalDigitLimit) return Fail(uint16_t(at + 1));
            value = value * 10 + uint8_t(bytes[at] - '0');
        }
        if (value > (negative ? LargestNegativeMagnitude : LargestPositive)) return Fail(uint16_t(at + 1));
        if (negative) value = 0u - value;
    }

    if (at != length) return Fail(uint16_t(at + 1));
    Clock.ParseCode = 0;
    return int32_t(value);
}
