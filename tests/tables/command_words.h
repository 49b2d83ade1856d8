#pragma once
#include <string>
#include <vector>

// The words of a command tail as a user reads them: runs of bytes above 20h,
// whatever separates them. A reference for tests, written apart from the
// program's own reading.
inline std::vector<std::string> CommandWords(const std::string& tail) {
    std::vector<std::string> words;
    std::string word;
    for (unsigned char c : tail) {
        if (c > 0x20) {
            word += char(c);
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}
