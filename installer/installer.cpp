#include "installer/installer.h"

#include <cstddef>

#include "clock/clock_state.h"
#include "clock/screen.h"
#include "installer/command_line.h"
#include "installer/messages.h"
#include "platform/dos.h"
#include "platform/far_memory.h"
#include "platform/program_prefix.h"
#include "platform/timer_entry.h"

namespace {

constexpr uint8_t TimerInterrupt = 0x08;
constexpr uint8_t ExitCodeInstalled = 0;
// Not 0, so that a batch file can tell a rejection with IF ERRORLEVEL 1.
constexpr uint8_t ExitCodeRejected = 1;
// The tick count's seed is the hundredths divided by this, halves up:
// (h + 9) div 18, 0 to 6. 18 is the tick count that ends the cycle's first
// second, not hundredths per tick (a tick is about 5.5 hundredths).
constexpr uint16_t TickSeedDivisor = 18;

struct ParameterRule {
    void* Field;
    uint8_t FieldBytes;  // the value is cut to this width before the range test
    uint16_t Largest;
};

const ParameterRule ParameterRules[3] = {
    {&Clock.ClockColumn, 1, 73},
    {&Clock.ClockRow, 1, 24},
    {&Clock.SyncInterval, 2, 0xFFFF},
};

// Stores the part of the value that the field holds and gives it back.
uint16_t StoreParameter(const ParameterRule& rule, int32_t value) {
    if (rule.FieldBytes == 1)
        return *static_cast<uint8_t*>(rule.Field) = uint8_t(value);
    return *static_cast<uint16_t*>(rule.Field) = uint16_t(value);
}

[[noreturn]] void Reject(const Message& message) {
    WriteText(MessageStart, MessageStartLength);
    WriteText(message.Text, message.Length);
    EndLine();
    DosTerminate(ExitCodeRejected);
}

}  // namespace

extern "C" void InstallerMain() {
    InitScreen();
    Clock.SecondsSinceSync = 0;
    const DosTime now = DosGetSystemTime();
    Clock.Hours = now.Hour;
    Clock.Minutes = now.Minute;
    Clock.Seconds = now.Second;
    Clock.Hundredths = now.Hundredths;
    Clock.TickCount = uint16_t((Clock.Hundredths + TickSeedDivisor / 2) / TickSeedDivisor);

    ParameterString text;
    for (uint16_t index = 1; index <= 3; ++index) {
        const ParameterRule& rule = ParameterRules[index - 1];
        ParameterText(index, text);
        const int32_t value = ParseNumber(text);
        const uint16_t stored = StoreParameter(rule, value);
        if (Clock.ParseCode != 0 || stored > rule.Largest)
            Reject(ParameterMessages[index - 1]);
    }
    InstallClock();
}

void InstallClock() {
    Clock.OldTimerHandler = DosGetInterruptVector(TimerInterrupt);
    DosSetInterruptVector(TimerInterrupt, TimerEntryAddress());
    const uint16_t prefix = ProgramPrefixSegment();
    const uint16_t blockEnd = FarPeekWord(prefix, offsetof(ProgramPrefix, BlockEndSegment));
    DosStayResident(ExitCodeInstalled, uint16_t(blockEnd - prefix));
}
