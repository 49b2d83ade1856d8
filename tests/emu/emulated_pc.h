#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/simulated_pc/sim_pc.h"
#include "tests/emu/mz_executable.h"

struct uc_struct;

// The x86 state a real-mode program can see.
struct CpuState {
    uint32_t Eax = 0, Ebx = 0, Ecx = 0, Edx = 0, Esi = 0, Edi = 0, Ebp = 0, Esp = 0;
    uint32_t Eip = 0, Eflags = 0x0002;
    uint16_t Cs = 0, Ds = 0, Es = 0, Fs = 0, Gs = 0, Ss = 0;

    uint16_t Sp() const { return uint16_t(Esp); }
    uint32_t StackLinear() const { return uint32_t(Ss) * 16 + Sp(); }
    bool operator==(const CpuState& other) const;
};

// Names each register that differs, with both values; empty when none does.
std::string DescribeDifference(const CpuState& expected, const CpuState& actual);

// What happened on the CPU, in order, while the program or a tick ran.
struct TraceEvent {
    enum class Kind { TextWrite, VideoCall, DosCall, OldHandlerEntry, Acknowledgement, WatchedEntry, PortWrite };
    Kind What;
    uint32_t Address = 0;  // linear address of a text write or of a watched entry; a port
    uint32_t Value = 0;    // AX of a call, the bytes of a write
    int Size = 0;          // bytes of a write
};

struct ByteRange {
    uint32_t Begin, End;  // linear, End exclusive
};

struct TickReport {
    bool Returned = false;      // back at the interrupted program's address
    std::string Fault;          // why not, when it did not
    CpuState Before, After;
    uint64_t OurInstructions = 0;   // executed inside the load image
    uint32_t StackBytesUsed = 0;    // from the interrupted SP down to the lowest SP our code reached
    uint32_t StackBytesWritten = 0; // from the interrupted SP down to the lowest byte that changed there
    // From the highest SP seen on the program's own stack segment (the top
    // of its private stack) down to the lowest; 0 when it never ran there.
    uint32_t PrivateStackBytesUsed = 0;
    std::vector<TraceEvent> Trace;
    std::vector<ByteRange> Changed; // memory that differs after the tick
    // The CPU as the old handler found it, once for every entry; CS and EIP
    // as a code hook reads them (EIP linear).
    std::vector<CpuState> OldHandlerEntered;

    bool Drew() const;
    unsigned Count(TraceEvent::Kind kind) const;
};

// A second timer interrupt, taken inside a tick before its n-th instruction
// (1: before the first), counting every instruction the tick runs, the old
// handler's included. It is taken whatever IF says: a hook above the clock
// may call it with interrupts enabled, and a video BIOS enables them. An
// int 10h or 21h is served in one step, so a tick inside a BIOS call is
// taken just before or after it.
struct NestedInterrupt {
    uint64_t BeforeInstruction = 1;
    bool Taken = false;       // false: the tick had come back before that instruction
    CpuState Interrupted;     // the tick where the second one came in
    CpuState Resumed;         // as the second one gave it back
    std::function<void()> OnTaken;   // called just before the second one comes in
    std::function<void()> OnReturn;  // called as soon as the second one is back
};

// Ticks that come in while the video BIOS serves a tick's call, as when a
// hook of int 10h enables interrupts and waits: after every int 10h that
// the tick itself makes (not the ticks that come in), PerCall more ticks
// come in, one after the other, before it goes on.
struct TicksInVideoCalls {
    unsigned PerCall = 1;
    unsigned Taken = 0;  // how many came in
};

struct RunReport {
    bool Ended = false;         // by int 21h function 4Ch or 31h
    std::string Fault;
    ProgramEnd End;
    uint64_t OurInstructions = 0;
    std::vector<TraceEvent> Trace;
    std::optional<TickReport> TickAtSetTimerVector;
};

// The real binary on an emulated 80386 in real mode, over a SimPc: the
// simulated PC's memory is the CPU's memory, and every int 10h and int 21h
// the program makes is served by SimPc::Interrupt.
class EmulatedPc {
public:
    static constexpr uint16_t EnvironmentSegment = 0x0F00;
    static constexpr uint16_t PrefixSegment = 0x1000;
    // Memory from here up belongs to other programs, so a block never reaches it.
    static constexpr uint16_t FreeMemoryEnd = 0x6000;
    // The program a tick interrupts: code at a sentinel address it never
    // reaches, and a stack of its own in another segment.
    static constexpr uint16_t InterruptedCs = 0x6000, InterruptedIp = 0x0100;
    static constexpr uint16_t InterruptedSs = 0x7000, InterruptedSp = 0xF000;
    static constexpr uint32_t InterruptedStackBytes = 0x1000;  // below InterruptedSp
    static constexpr uint8_t StackPattern = 0xA5;

    explicit EmulatedPc(VideoAdapter adapter = VideoAdapter::Vga);
    ~EmulatedPc();
    EmulatedPc(const EmulatedPc&) = delete;
    EmulatedPc& operator=(const EmulatedPc&) = delete;

    SimPc& Sim() { return sim_; }

    // Loads the program the way DOS does, with this command tail (as typed
    // after the name, leading space included). With dirtyEntry the registers
    // DOS leaves undefined hold garbage: high halves, FS, GS, DF. A second
    // program can be loaded at a higher prefix segment once the first has
    // stayed resident below it; the accessors below describe the latest.
    bool Load(const MzExecutable& exe, const std::string& commandTail, std::string* why,
              bool dirtyEntry = false, uint16_t prefixSegment = PrefixSegment);
    uint16_t LoadSegment() const { return uint16_t(prefixSegment_ + 0x10); }
    uint16_t BlockParagraphs() const { return blockParagraphs_; }
    ByteRange Block() const;
    ByteRange Image() const { return image_; }
    const CpuState& EntryState() const { return entry_; }

    // When set, the next Run serves the program's Set Interrupt Vector for
    // 08h and then delivers a tick right there, on top of the installer.
    void TickAtSetTimerVector(bool on) { tickAtSetVector_ = on; }
    RunReport Run(uint64_t instructionLimit = 5'000'000);

    // A hardware timer interrupt on top of a program in this state: the CPU
    // pushes FLAGS, CS, IP, clears IF and TF and jumps through vector 08h;
    // the tick ends when control comes back to interrupted.Cs:Eip.
    TickReport DeliverTick(const CpuState& interrupted, uint64_t instructionLimit = 200'000);
    // The same, with a second tick inside it; the report covers both.
    TickReport DeliverTick(const CpuState& interrupted, NestedInterrupt& nested, uint64_t instructionLimit = 200'000);
    // The same, with ticks inside its video BIOS calls; the report covers
    // them all, and instructionLimit all of their instructions together.
    TickReport DeliverTick(const CpuState& interrupted, TicksInVideoCalls& during,
                           uint64_t instructionLimit = 200'000);
    // The program at InterruptedCs:Ip on its own stack, every register
    // holding a value derived from seed: high halves set, DF set, FS and GS
    // set, DS and ES arbitrary.
    static CpuState ArbitraryProgram(uint32_t seed);

    // Per-instruction hooks (instruction count, lowest SP, the segment-limit
    // check) cost most of a tick's time; long runs switch them off and keep
    // the registers, the trace and the end of every tick.
    void WatchEveryInstruction(bool on);
    // Off: DeliverTick neither fills the stack below SP nor compares memory,
    // so Changed stays empty and StackBytesWritten 0.
    void DiffMemory(bool on) { diffMemory_ = on; }
    // The next time the old handler is entered, it takes one more tick on
    // top of itself once it has acknowledged the current one.
    void ArmNestedTick();
    // Every time execution reaches this address a WatchedEntry event with
    // its linear address joins the trace.
    void WatchEntry(uint16_t segment, uint16_t offset);

    // Called before every instruction of the runs and ticks that follow, with
    // its linear address; a text given back stops execution with that fault.
    using InstructionCheck = std::function<std::string(EmulatedPc&, uint32_t linear)>;
    void CheckEveryInstruction(InstructionCheck check);

    CpuState ReadState() const;
    void WriteState(const CpuState& state);

private:
    static void OnInterrupt(uc_struct* uc, uint32_t vector, void* self);
    static void OnOut(uc_struct* uc, uint32_t port, int size, uint32_t value, void* self);
    static uint32_t OnIn(uc_struct* uc, uint32_t port, int size, void* self);
    static void OnOurCode(uc_struct* uc, uint64_t address, uint32_t size, void* self);
    static void OnOldHandlerEntry(uc_struct* uc, uint64_t address, uint32_t size, void* self);
    static void OnTextWrite(uc_struct* uc, int type, uint64_t address, int size, int64_t value, void* self);
    static void OnMemoryAccess(uc_struct* uc, int type, uint64_t address, int size, int64_t value, void* self);
    static void OnCheckedInstruction(uc_struct* uc, uint64_t address, uint32_t size, void* self);
    static void OnWatchedEntry(uc_struct* uc, uint64_t address, uint32_t size, void* self);
    static void OnNestingInstruction(uc_struct* uc, uint64_t address, uint32_t size, void* self);
    bool IsHeldInstruction(uint64_t address) const;
    uint32_t FilledBelow(const CpuState& interrupted) const;
    void BeginTick(const CpuState& interrupted, TickReport& report, std::vector<uint8_t>& before);
    CpuState TakeTimerInterrupt(const CpuState& interrupted);
    bool RunUntilBack(const CpuState& from, const CpuState& back, uint64_t instructionLimit);
    CpuState StateAt(uint64_t linear) const;
    void EndTick(const CpuState& interrupted, TickReport& report, const std::vector<uint8_t>& before);
    // The code hook of the nested deliveries, and their common end: the
    // hook removed, the state read back and the tick judged.
    size_t AddNestingHook();
    void EndNestedTick(size_t hook, bool back, const CpuState& interrupted, TickReport& report,
                       const std::vector<uint8_t>& before);
    void AddInstructionHooks();
    void NoteStack();
    void Stop(std::string fault);

    SimPc sim_;
    uc_struct* uc_ = nullptr;
    CpuState entry_;
    ByteRange image_{0, 0};
    uint16_t prefixSegment_ = PrefixSegment;
    uint16_t blockParagraphs_ = 0;
    bool tickAtSetVector_ = false;
    bool diffMemory_ = true;
    bool watchEveryInstruction_ = true;
    std::vector<ByteRange> images_;            // of every program loaded
    std::vector<size_t> instructionHooks_;     // uc_hook handles, while on
    InstructionCheck instructionCheck_;

    // What the hooks collect during one run or tick.
    std::vector<TraceEvent> trace_;
    std::vector<CpuState> oldHandlerEntered_;
    uint64_t ourInstructions_ = 0;
    std::string fault_;
    bool programEnded_ = false;
    bool watching_ = false;
    bool inOurCode_ = false;
    bool pausedAtSetVector_ = false;
    uint16_t watchedSs_ = 0;
    uint32_t lowestSp_ = 0;
    uint16_t privateSs_ = 0;
    uint32_t lowestPrivateSp_ = 0, highestPrivateSp_ = 0;

    // The nesting of DeliverTick with a NestedInterrupt: a countdown to the
    // instruction where the second tick comes in, the place where the first
    // one is held meanwhile (the hooks added before the nesting hook see its
    // instruction again when it resumes, and skip it), and the return that
    // ends the current run.
    enum class Nesting { Off, Counting, Nested, Resumed, AtVideoCalls };
    Nesting nesting_ = Nesting::Off;
    uint64_t nestCountdown_ = 0;
    bool held_ = false;
    uint64_t heldLinear_ = 0;
    uint16_t heldSs_ = 0, heldSp_ = 0;
    uint64_t returnLinear_ = 0;
    uint16_t returnSs_ = 0, returnSp_ = 0;
    bool cameBack_ = false;
    bool holdAfterVideoCall_ = false;
};

// The ranges of `changed` that lie outside every range of `allowed`.
std::vector<ByteRange> Outside(const std::vector<ByteRange>& changed, const std::vector<ByteRange>& allowed);
std::string Describe(const std::vector<ByteRange>& ranges);
