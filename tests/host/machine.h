#pragma once
#include <string>
#include <vector>

#include "clock/screen.h"
#include "tests/simulated_pc/current_pc.h"
#include "tests/simulated_pc/program_runner.h"
#include "tests/simulated_pc/sim_pc.h"
#include "tests/simulated_pc/sim_timer.h"

// How many events of this kind the PC has recorded since they were last cleared.
inline unsigned Count(const SimPc& pc, SimEvent::Kind kind) {
    unsigned count = 0;
    for (const SimEvent& e : pc.Events()) count += e.What == kind;
    return count;
}

// A simulated PC to start the clock on, as DOS would load it.
class Machine {
public:
    static constexpr uint16_t PrefixSegment = 0x1000;
    static constexpr uint16_t BlockParagraphs = 0x0163;

    explicit Machine(VideoAdapter adapter = VideoAdapter::Vga) : pc(adapter) {
        SetCurrentPc(&pc);
        pc.SetTime(12, 34, 56, 0);
    }
    ~Machine() { SetCurrentPc(nullptr); }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    ProgramEnd Run(const std::string& commandTail) {
        pc.BuildPrefix(PrefixSegment, commandTail, BlockParagraphs);
        return RunProgram(pc);
    }

    // Only the screen facility's start-up, for tests of the screen alone.
    void StartScreen() {
        Screen = ScreenState{};
        InitScreen();
    }

    // One timer interrupt; true when the clock wrote to the screen on it.
    // Only this tick's events are kept.
    bool Tick() {
        pc.ClearEvents();
        DeliverTimerTick();
        return Count(pc, SimEvent::Kind::TextWrite) > 0;
    }

    // The eight cells where a clock at 1-based (column, row) shows its time.
    std::string ShownAt(uint8_t column, uint8_t row) const {
        return pc.TextAt(uint8_t(column - 1), uint8_t(row - 1), 8);
    }

    SimPc pc;
};

// The DOS functions (AH and AL) called so far, in their order.
inline std::vector<uint16_t> DosCalls(const SimPc& pc) {
    std::vector<uint16_t> calls;
    for (const SimEvent& e : pc.Events())
        if (e.What == SimEvent::Kind::DosCall) calls.push_back(e.Function);
    return calls;
}
