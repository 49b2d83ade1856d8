/*
 * Turns a case's text into letters, digits and underscores, so "-$1" becomes "MinusHex1"; texts
 * that differ only in characters shown as X get the same name.
 */
#pragma once
#include <cctype>
#include <string>

// A GoogleTest-safe name for a case given as text.
inline std::string CaseName(const std::string& text) {
    if (text.empty()) return "Empty";
    std::string name;
    for (unsigned char c : text) {
        if (std::isalnum(c)) name += char(c);
        else if (c == '$') name += "Hex";
        else if (c == '-') name += "Minus";
        else if (c == '+') name += "Plus";
        else if (c == '.') name += "Dot";
        else if (c == ' ') name += "_";
        else if (c == '\t') name += "Tab";
        else name += "X";
    }
    return name;
}
