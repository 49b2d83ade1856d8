/*
 * Turns the bytes of a DOS MZ file into a load image and the header's start values. Reading from
 * disk only gathers the bytes and hands them to the parser, so both ways in pass the same checks.
 * The parser copies the image out only once its bounds are known to lie inside the file. A refusal
 * yields an empty optional and a reason.
 */
#include "tests/emu/mz_executable.h"

#include <fstream>
#include <iterator>

namespace {

// Little-endian and without a bounds check: Parse's 28-byte minimum covers its highest offset, 22.
uint16_t WordAt(const std::vector<uint8_t>& file, size_t offset) {
    return uint16_t(file[offset] | (file[offset + 1] << 8));
}

std::optional<MzExecutable> Refuse(std::string* why, std::string reason) {
    if (why) *why = std::move(reason);
    return std::nullopt;
}

}  // namespace

std::optional<MzExecutable> MzExecutable::Parse(const std::vector<uint8_t>& file, std::string* why) {
    if (file.size() < 28) return Refuse(why, "shorter than an MZ header");
    if (file[0] != 'M' || file[1] != 'Z') return Refuse(why, "no MZ signature");

    const uint16_t lastPageBytes = WordAt(file, 2);
    const uint16_t pages = WordAt(file, 4);
    const uint16_t relocations = WordAt(file, 6);
    MzExecutable exe;
    exe.HeaderParagraphs = WordAt(file, 8);
    exe.MinExtraParagraphs = WordAt(file, 10);
    exe.MaxExtraParagraphs = WordAt(file, 12);
    exe.InitialSs = WordAt(file, 14);
    exe.InitialSp = WordAt(file, 16);
    exe.InitialIp = WordAt(file, 20);
    exe.InitialCs = WordAt(file, 22);
    exe.FileBytes = uint32_t(file.size());

    if (relocations != 0)
        return Refuse(why, std::to_string(relocations) + " relocations; this loader handles none");
    // The size sum below needs both checks: a count above 512 would add bytes instead of taking
    // them off, and zero pages with a partial last page would wrap around.
    if (lastPageBytes >= 512) return Refuse(why, "last-page byte count of 512 or more");
    if (pages == 0) return Refuse(why, "no pages");
    // A last page count of 0 means the last page is full.
    const uint32_t loadBytes = uint32_t(pages) * 512 - (lastPageBytes ? 512 - lastPageBytes : 0);
    const uint32_t headerBytes = uint32_t(exe.HeaderParagraphs) * 16;
    if (headerBytes < 28) return Refuse(why, "header smaller than its own fields");
    if (headerBytes > loadBytes) return Refuse(why, "header larger than the size the header gives");
    // A longer file passes; what follows the load size is left out of the image.
    if (loadBytes > file.size())
        return Refuse(why, "file of " + std::to_string(file.size()) + " bytes, header says " +
                               std::to_string(loadBytes));
    if (exe.MinExtraParagraphs == 0 && exe.MaxExtraParagraphs == 0)
        return Refuse(why, "min and max allocation 0: a load-high program");
    if (exe.MinExtraParagraphs > exe.MaxExtraParagraphs)
        return Refuse(why, "minimum extra allocation above the maximum");

    exe.Image.assign(file.begin() + headerBytes, file.begin() + loadBytes);
    // 0xFFFF0 bytes make 0xFFFF paragraphs, the most ImageParagraphs can return.
    if (exe.Image.size() > 0xFFFF0) return Refuse(why, "image larger than real-mode memory");
    return exe;
}

std::optional<MzExecutable> MzExecutable::Read(const std::string& path, std::string* why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Refuse(why, "cannot open " + path);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Parse(file, why);
}
