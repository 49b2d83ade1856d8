#pragma once
#include <cstdint>
#include <optional>
#include <string>

// A number as the command line's description reads it: optional leading
// spaces, one optional sign, then decimal digits of a value in the signed
// 32-bit range, or "$" and hex digits of a value that fits in 32 bits, which
// a "-" negates in two's complement. Nothing when the text is no such
// number. A reference for tests, written apart from the program's own
// reading, with 64-bit arithmetic.
inline std::optional<int32_t> ReferenceNumber(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    bool minus = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) minus = text[at++] == '-';
    unsigned base = 10;
    if (at < text.size() && text[at] == '$') {
        base = 16;
        ++at;
    }
    if (at == text.size()) return std::nullopt;
    uint64_t magnitude = 0;
    for (; at < text.size(); ++at) {
        const unsigned char c = uint8_t(text[at]);
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        magnitude = magnitude * base + unsigned(digit);
        if (magnitude > 0xFFFFFFFFu) return std::nullopt;
    }
    if (base == 10 && magnitude > (minus ? 0x80000000u : 0x7FFFFFFFu)) return std::nullopt;
    return int32_t(minus ? 0u - uint32_t(magnitude) : uint32_t(magnitude));
}
