// Thousands of generated command tails through the real CLOCK.EXE on the
// emulated CPU: random bytes of every value, and near-misses of valid
// numbers. Each run must end resident or with exactly one message and exit
// code 1; an accepted one must then draw where and when its values say.
// The expectation comes from the tests' reference reading of the command
// line, not from the program's own.
//
// CLOCK_BULK_TAILS sets the number of tails (default 5,000),
// CLOCK_BULK_FOLLOW_SECONDS the longest interval followed to its first
// drawing (default 20); a longer one is ticked that far and must not have
// drawn.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

#include "tests/emu/emulated_pc.h"
#include "tests/tables/command_words.h"
#include "tests/emu/run_support.h"
#include "tests/tables/expected_messages.h"
#include "tests/tables/parameter_cases.h"
#include "tests/tables/reference_number.h"

namespace {

using Kind = TraceEvent::Kind;

// Text cell of the cursor while ticks are delivered, 0-based. A tail with column or row 0 must
// draw from here, and the cursor must stand here again after a drawing.
constexpr uint8_t ProgramColumn = 20, ProgramRow = 12;  // the interrupted program's
constexpr uint32_t TextBegin = 0xB8000, TextEnd = TextBegin + 80 * 25 * 2;
// Fixed, so that a failure reported as "#i" comes back with the same tail on the next run of the
// same build. A larger CLOCK_BULK_TAILS continues the same sequence, because the generator never
// looks at the total.
constexpr uint32_t TailSeed = 0x7A115EED;
constexpr int FailuresShown = 10;

// Unset and empty both mean the fallback. Text that does not start with a number reads as 0, and a
// run of 0 tails fails the outcome counts at the end of the test.
unsigned FromEnvironment(const char* name, unsigned fallback) {
    const char* text = std::getenv(name);
    return text && *text ? unsigned(std::strtoul(text, nullptr, 10)) : fallback;
}

// The command line as its description reads.

struct Outcome {
    int Message = 0;  // the rejected parameter, 0 when installed
    uint8_t Column = 0, Row = 0;
    uint16_t Interval = 0;
};

// Takes the words in order and stops at the first bad one, so a tail with several faults expects
// the message of the leftmost. A missing word is read as an empty string, and words after the
// third are ignored.
Outcome Expected(const std::string& tail) {
    const std::vector<std::string> words = CommandWords(tail);
    uint32_t values[3];
    for (int p = 0; p < 3; ++p) {
        const std::optional<int32_t> value = ReferenceNumber(size_t(p) < words.size() ? words[size_t(p)] : "");
        const uint32_t limit = p == 0 ? 73 : p == 1 ? 24 : 0xFFFF;
        // The limit applies to the low byte for column and row and to the low 16 bits for the
        // interval. Column 329 is 0x149, leaves 0x49 = 73 and is accepted; 330 leaves 74 and is
        // message 1. A value of -183 also leaves 73. Interval 65536 leaves 0.
        if (!value || (uint32_t(*value) & (p == 2 ? 0xFFFFu : 0xFFu)) > limit) return {p + 1};
        values[p] = uint32_t(*value);
    }
    // The casts keep the same low bits that were compared with the limits, so column is at most 73
    // and row at most 24 here.
    return {0, uint8_t(values[0]), uint8_t(values[1]), uint16_t(values[2])};
}

// The tails.

class TailMaker {
public:
    explicit TailMaker(uint32_t seed) : random_(seed) {}

    // Of ten tails, on average two are random bytes, one comes from the small alphabet and seven
    // are near-misses. The near-misses can grow past 126 bytes and are cut there: the prefix has
    // 127 bytes for the tail, and the closing CR needs one of them.
    std::string Next() {
        const uint32_t kind = Below(10);
        std::string tail = kind < 2 ? RandomBytes() : kind < 3 ? FromAlphabet() : NearMisses();
        if (tail.size() > 126) tail.resize(126);
        return tail;
    }

private:
    // A plain remainder, so n must not be 0. Callers that pass a word's size rely on the word
    // holding at least one digit.
    uint32_t Below(uint32_t n) { return uint32_t(random_() % n); }
    bool OneIn(uint32_t n) { return Below(n) == 0; }

    std::string RandomBytes() {
        std::string tail(Below(127), '\0');
        for (char& c : tail) c = char(Below(256));
        return tail;
    }

    // Bytes that make numbers and break them.
    std::string FromAlphabet() {
        static const char alphabet[] = "0123456789+-$aAfFgx. \t\r\n\x1A\x7F\x80\xFF";
        std::string tail(Below(40), '\0');
        for (char& c : tail) c = alphabet[Below(sizeof alphabet)];  // the closing NUL included
        return tail;
    }

    // Two times in three a single character, else one to four. All characters made here are 0x20
    // or below, while the garbage bytes made elsewhere start at 0x21, so garbage never contains
    // one of these.
    std::string Separator() {
        static const char others[] = {'\t', '\0', '\r', '\n', '\x1A', '\x1F', '\x01'};
        std::string separator;
        const uint32_t count = OneIn(3) ? 1 + Below(4) : 1;
        for (uint32_t i = 0; i < count; ++i) separator += OneIn(3) ? others[Below(sizeof others)] : ' ';
        return separator;
    }

    // The parameter counts from 1, as the messages do; from the fourth word on a number below 100
    // will do. Seven picks in ten come from the tables, two lie near a power of two or the
    // ten-digit value, and one is a full 32-bit random number.
    uint64_t Magnitude(int parameter) {
        // Mostly the values around the limits, accepted or just not.
        static const uint64_t column[] = {0, 1, 9, 40, 72, 73, 73, 74, 75, 255, 256, 329, 330, 183, 184};
        // Past one byte the row wraps: 280 is 256 + 24 and passes as row 24, 281 leaves 25 and is
        // refused. 231 and 232 are there for a minus sign, which turns them into 25 and 24.
        static const uint64_t row[] = {0, 1, 12, 23, 24, 24, 25, 26, 255, 256, 280, 281, 231, 232};
        // 65536 and 131072 wrap to 0 and 65537 to 1, short enough to follow to a drawing. 70000
        // wraps to 4464, which is far beyond the default 20 seconds and is checked for not
        // drawing.
        static const uint64_t interval[] = {0, 1, 2, 3, 5, 7, 12, 65535, 65536, 65537, 65538, 70000, 131072};
        static const uint64_t large[] = {1ull << 28, 1ull << 31, 1ull << 32, 9999999999ull};
        const uint32_t pick = Below(10);
        if (pick < 7) {
            switch (parameter) {
            case 1: return column[Below(std::size(column))];
            case 2: return row[Below(std::size(row))];
            case 3: return interval[Below(std::size(interval))];
            default: return Below(100);
            }
        }
        // Lands from two below to two above the chosen value, to straddle the places where a
        // 32-bit reading could overflow.
        if (pick < 9) return large[Below(std::size(large))] + Below(5) - 2;
        return random_();
    }

    // Builds sign, "$", leading zeros and digits in that order, then spoils one word in ten. The
    // spoiling does not promise an invalid word: Expected judges the finished tail, so nothing
    // here has to know whether it is still a number.
    std::string NearMissNumber(int parameter) {
        const uint64_t magnitude = Magnitude(parameter);
        const bool hex = OneIn(4);
        char digits[32];
        std::snprintf(digits, sizeof digits, hex ? (OneIn(2) ? "%llX" : "%llx") : "%llu",
                      (unsigned long long)magnitude);
        std::string word = OneIn(6) ? (OneIn(2) ? "-" : "+") : "";
        if (hex) word += '$';
        if (OneIn(4)) word += std::string(1 + Below(12), '0');
        word += digits;
        if (OneIn(10)) {
            switch (Below(7)) {
            case 0: word += char("a.xZ5"[Below(5)]); break;
            case 1: word.insert(Below(uint32_t(word.size())), "."); break;
            case 2: word = (OneIn(2) ? "+" : "-") + word; break;
            case 3: word = "0x" + word; break;
            // Cuts the word at its first decimal digit. "73" becomes empty, which puts two
            // separators next to each other, "+$1F" becomes "+$", and "$FF" has no decimal digit
            // and stays whole.
            case 4: word = word.substr(0, word.find_first_of("0123456789")); break;
            case 5: word[Below(uint32_t(word.size()))] = char(0x21 + Below(256 - 0x21)); break;
            case 6: word += '$'; break;
            }
        }
        return word;
    }

    std::string NearMisses() {
        std::string tail = OneIn(4) ? Separator() : " ";
        // One tail in five has zero to six words instead of three, which covers missing parameters
        // as well as surplus ones that must not matter.
        const uint32_t words = OneIn(5) ? Below(7) : 3;
        for (uint32_t i = 1; i <= words; ++i) {
            if (i > 1) tail += Separator();
            if (i > 3 && OneIn(2)) {
                std::string garbage(1 + Below(10), '\0');
                for (char& c : garbage) c = char(0x21 + Below(256 - 0x21));
                tail += garbage;
            } else {
                tail += NearMissNumber(int(i));
            }
        }
        if (OneIn(5)) tail += Separator();
        return tail;
    }

    std::mt19937 random_;
};

// Bytes outside the printable range, spaces and quotes appear as hex, a CR as <0D>. The loop
// variable is unsigned because a negative char would be widened and print as FFFFFF80 instead of
// 80.
std::string Shown(const std::string& tail) {
    std::string text = "tail \"";
    for (unsigned char c : tail) {
        char hex[8];
        if (c >= 0x21 && c < 0x7F && c != '"')
            text += char(c);
        else
            std::snprintf(hex, sizeof hex, "<%02X>", c), text += hex;
    }
    return text + "\"";
}

// The machine.

class BulkRun {
public:
    BulkRun() : pc_(Booted()) {
        SimPc& sim = pc_->Sim();
        // Loading once puts the environment in place, so that the
        // picture of the machine holds it.
        std::string why;
        if (!pc_->Load(ClockExe(), "", &why)) throw std::runtime_error(why);
        // The picture is taken after the first load and before any run, with vectors, text memory
        // and environment in their starting state. Try copies it back and measures changes against
        // it.
        fresh_.assign(sim.Memory(), sim.Memory() + SimPc::MemoryBytes);
    }

    // Empty when the run went as the tail says; else what went wrong.
    std::string Try(const std::string& tail, unsigned index, unsigned followSeconds, Outcome& expected,
                    bool& followed) {
        SimPc& sim = pc_->Sim();
        // Removes what the previous tail left behind, including a resident clock and its timer
        // vector. Without it the next installation would chain to the old clock and the screen
        // comparison would see its drawing.
        std::memcpy(sim.Memory(), fresh_.data(), fresh_.size());
        const unsigned hundredths = index % 100;
        // FirstDrawing repeats these expressions to work out the time it expects, so the two must
        // change together. Index 61 gives 13:07:13 and 61 hundredths; the hundredths run through
        // all 100 starting values of the tick count.
        sim.SetTime(uint8_t(index % 24), uint8_t(index * 7 % 60), uint8_t(index * 13 % 60), uint8_t(hundredths));
        std::string why;
        if (!pc_->Load(ClockExe(), tail, &why)) return "cannot load: " + why;
        const size_t outputBefore = sim.StandardOutput().size();
        const RunReport run = pc_->Run(500'000);
        // Filled in before the run is judged, so the caller counts the tail under its proper
        // outcome even when a check below fails.
        expected = Expected(tail);
        followed = false;
        if (!run.Ended) return "did not end cleanly: " + run.Fault;
        if (sim.StandardOutput().size() != outputBefore) return "wrote to standard output";

        const ByteRange block = pc_->Block();
        // The vectors and BIOS data below 0x500 are left out, as are 0xF000 to 0xFFFF, the
        // program's block and the visible text page. The text page and, for a refused tail, the
        // vectors are compared separately below.
        const std::vector<ByteRange> untouched = {
            {0x500, 0xF000}, {0x10000, block.Begin}, {block.End, TextBegin}, {TextEnd, SimPc::MemoryBytes}};
        for (const ByteRange& r : untouched)
            if (std::memcmp(sim.Memory() + r.Begin, fresh_.data() + r.Begin, r.End - r.Begin) != 0)
                return "changed memory outside its block, the screen and the BIOS data area";

        // Starts as the untouched screen and receives just the expected message. Comparing all
        // 4000 bytes then proves both that the message is there and that nothing else was written.
        std::vector<uint8_t> screen(fresh_.begin() + TextBegin, fresh_.begin() + TextEnd);
        if (expected.Message != 0) {
            if (run.End.How != ProgramEnd::Kind::Terminated || run.End.ExitCode != 1)
                return "expected message " + std::to_string(expected.Message) + " and exit code 1, got " +
                       (run.End.How == ProgramEnd::Kind::StayedResident ? "resident" : "an end") + " with code " +
                       std::to_string(run.End.ExitCode);
            if (std::memcmp(sim.Memory(), fresh_.data(), 0x400) != 0) return "a vector changed";
            const std::string& message = ExpectedMessages[expected.Message - 1];
            for (size_t i = 0; i < message.size(); ++i) {
                const size_t cell = (TypedRow * 80u + TypedColumn + i) * 2;
                screen[cell] = uint8_t(message[i]);
                screen[cell + 1] = WrittenAttribute;
            }
            if (std::memcmp(sim.Memory() + TextBegin, screen.data(), screen.size()) != 0)
                return "the screen is not message " + std::to_string(expected.Message) + " alone at the cursor";
            if (sim.CursorColumn() != 0 || sim.CursorRow() != TypedRow + 1) return "the cursor is not on the next line";
            return "";
        }

        if (run.End.How != ProgramEnd::Kind::StayedResident || run.End.ExitCode != 0)
            return "expected to stay resident with code 0";
        if (run.End.ParagraphsKept != pc_->BlockParagraphs()) return "did not keep its whole block";
        if (std::memcmp(sim.Memory() + TextBegin, screen.data(), screen.size()) != 0)
            return "wrote on the screen while installing";
        const uint32_t vector = sim.Vector(0x08);
        // The upper half of the vector is the segment, the lower half the offset. The offset must
        // lie inside the loaded image, where the code is.
        if (vector >> 16 != pc_->LoadSegment() || uint16_t(vector) >= ClockExe().Image.size())
            return "vector 08h does not point into its code";
        return FirstDrawing(expected, SeedFromHundredths(hundredths), followSeconds, index, followed);
    }

private:
    std::string FirstDrawing(const Outcome& expected, unsigned seed, unsigned followSeconds, unsigned index,
                             bool& followed) {
        SimPc& sim = pc_->Sim();
        sim.SetCursor(0, ProgramColumn, ProgramRow);
        followed = expected.Interval <= followSeconds;
        const unsigned seconds = followed ? expected.Interval : followSeconds;
        // The clock draws on the tick after the one that completes the interval: with interval 2
        // and seed 0 the second is complete on tick 36 and tick 37 draws. Interval 0 draws on tick
        // 1. When the interval is too long to follow, the same sum gives the last tick to deliver.
        const uint64_t drawingTick = seconds == 0 ? 1 : TickCountingSecond(seconds, seed) + 1;
        std::vector<uint8_t> screen(sim.Memory() + TextBegin, sim.Memory() + TextEnd);
        for (uint64_t n = 1; n <= drawingTick; ++n) {
            // A memory comparison is asked for on the last tick alone, the one whose changes are
            // examined below.
            pc_->DiffMemory(n == drawingTick);
            const TickReport tick = pc_->DeliverTick(programs_.Next());
            if (!tick.Returned) return "tick " + std::to_string(n) + ": " + tick.Fault;
            if (!(tick.Before == tick.After))
                return "tick " + std::to_string(n) + ": " + DescribeDifference(tick.Before, tick.After);
            if (tick.Count(Kind::OldHandlerEntry) != 1) return "tick " + std::to_string(n) + " not chained once";
            const bool drawing = followed && n == drawingTick;
            // Catches a drawing that comes too early as well as one that is missing. For an
            // interval not followed, drawing is false throughout, so a drawing on whichever tick
            // is a fault.
            if (tick.Drew() != drawing)
                return "tick " + std::to_string(n) + (drawing ? " did not draw" : " drew") + " (interval " +
                       std::to_string(expected.Interval) + ", seed " + std::to_string(seed) + ")";
            if (n == drawingTick) {
                const std::string outside = Describe(
                    Outside(tick.Changed, {pc_->Block(), {TextBegin, TextEnd}, InterruptedStack, BiosTickCount}));
                if (!outside.empty()) return "tick " + std::to_string(n) + " changed " + outside;
            }
        }
        sim.ClearEvents();
        if (!followed) return "";

        // Column or row 0: the move is refused and the clock goes to the cursor.
        const bool atCursor = expected.Column == 0 || expected.Row == 0;
        // One zero gives up both values: column 0 with row 5 must draw at the cursor in row 12,
        // not in row 4. Otherwise the parameters count from 1 and the cells from 0.
        const uint8_t column = atCursor ? ProgramColumn : uint8_t(expected.Column - 1);
        const uint8_t row = atCursor ? ProgramRow : uint8_t(expected.Row - 1);
        const std::string time = TimeText(index % 24, index * 7 % 60, index * 13 % 60, expected.Interval);
        for (size_t i = 0; i < 8; ++i) {
            // Two bytes a cell, character then attribute. Column 73, row 24 starts at (23 * 80 +
            // 72) * 2 = 3824, and its eighth character fills the last cell of that row.
            const size_t cell = (row * 80u + column + i) * 2;
            screen[cell] = uint8_t(time[i]);
            screen[cell + 1] = WrittenAttribute;
        }
        if (std::memcmp(sim.Memory() + TextBegin, screen.data(), screen.size()) != 0)
            return "expected " + time + " at column " + std::to_string(column + 1) + ", row " +
                   std::to_string(row + 1) + " and nothing else on the screen; the row shows \"" +
                   sim.Row(row) + "\"";
        if (sim.CursorColumn() != ProgramColumn || sim.CursorRow() != ProgramRow) return "cursor not put back";
        return "";
    }

    std::unique_ptr<EmulatedPc> pc_;
    std::vector<uint8_t> fresh_;
    // Carries on from one tail to the next, so the registers a tick meets depend on the tails
    // before it. Replaying one tail alone may therefore meet other register values.
    InterruptedPrograms programs_;
};

TEST(BulkCommandTails, EachEndsResidentOrWithOneMessageAndTheAcceptedDrawWhereTheirValuesSay) {
    const unsigned tails = FromEnvironment("CLOCK_BULK_TAILS", 5000);
    const unsigned followSeconds = FromEnvironment("CLOCK_BULK_FOLLOW_SECONDS", 20);
    const auto began = std::chrono::steady_clock::now();
    BulkRun bulk;
    TailMaker maker(TailSeed);
    unsigned byMessage[4] = {}, followed = 0, failures = 0;
    for (unsigned i = 0; i < tails && failures < FailuresShown; ++i) {
        const std::string tail = maker.Next();
        Outcome expected;
        bool wasFollowed = false;
        const std::string fault = bulk.Try(tail, i, followSeconds, expected, wasFollowed);
        if (!fault.empty()) {
            ++failures;
            ADD_FAILURE() << "#" << i << " " << Shown(tail) << ": " << fault;
        }
        ++byMessage[expected.Message];
        followed += wasFollowed;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("%u tails in %.1f s: %u resident (%u followed to their first drawing), messages 1/2/3: %u/%u/%u\n",
                tails, seconds, byMessage[0], followed, byMessage[1], byMessage[2], byMessage[3]);
    // The generator must reach every outcome, or the run proves less than it seems.
    for (int m = 0; m < 4; ++m) EXPECT_GT(byMessage[m], tails / 50) << "outcome " << m;
    // Follows from the interval table and the default 20 seconds. A much shorter
    // CLOCK_BULK_FOLLOW_SECONDS leaves too few installed tails followed and fails here.
    EXPECT_GT(followed, byMessage[0] / 2);
}

// The reference reading is the expectation of every run here and of the
// fuzzer, so it is held to the command-line cases every layer reads.
TEST(BulkCommandTails, TheReferenceReadingAgreesWithTheDescribedCases) {
    for (const ParameterRow& c : ParameterRows) {
        const Outcome o = Expected(c.Tail);
        // The values are compared for accepted rows alone, because Expected leaves them 0 when it
        // rejects a parameter.
        EXPECT_EQ(o.Message, c.Rejects) << Shown(c.Tail);
        if (c.Rejects == 0) {
            EXPECT_EQ(o.Column, c.Column) << Shown(c.Tail);
            EXPECT_EQ(o.Row, c.Row) << Shown(c.Tail);
            EXPECT_EQ(o.Interval, c.Interval) << Shown(c.Tail);
        }
    }
}

}  // namespace
