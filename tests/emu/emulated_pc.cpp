/*
 * Runs a real-mode DOS .EXE on the Unicorn CPU emulator, with a SimPc supplying the memory and
 * answering the interrupts and port accesses. Load places the program and prepares entry_, which
 * Run then executes; DeliverTick plays a timer interrupt by hand from a given CPU state and
 * reports what the handler did. The hooks are static functions that get the object back through
 * their user pointer and record into trace_, ourInstructions_ and fault_, which a run and a tick
 * both clear at their start. A fault noted by a hook stops the CPU and takes precedence over the
 * emulator's own error.
 */
#include "tests/emu/emulated_pc.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

namespace {

// Bits of EFLAGS: CF, TF, IF and DF.
constexpr uint32_t FlagCarry = 0x0001, FlagTrap = 0x0100, FlagInterrupt = 0x0200, FlagDirection = 0x0400;
// Nothing is ever placed here, so a run given it as its end runs until a hook stops it.
constexpr uint64_t NeverReached = 0x10FFF0;
constexpr uint32_t TextMemoryBegin = 0xB0000, TextMemoryEnd = 0xC0000;

// The handler below the clock, at BiosTimerOffset: the BIOS's as far as the
// clock can tell (acknowledge, return). Armed, it is a resident program that
// enables interrupts after its acknowledgement and so takes the next tick
// before it returns; that tick comes through vector 08h, read at the time,
// with every register as the handler was entered, and finds it disarmed.
constexpr uint16_t NestArmedOffset = SimPc::BiosTimerOffset + 51;
// Four bytes straight after the armed flag, offset first and then segment, as a far call through
// memory reads them. They lie outside the code array and are written by the handler itself.
constexpr uint16_t NestTargetOffset = NestArmedOffset + 1;
constexpr uint8_t Low(uint16_t v) { return uint8_t(v); }
constexpr uint8_t High(uint16_t v) { return uint8_t(v >> 8); }
// The jump distances and data offsets are counted by hand. The je ends at offset 14 and its 24h
// (36) lands on offset 50, the iret; the armed byte is at offset 51. Inserting or removing an
// instruction means adjusting both. The flag is cleared before the nested call, so the inner pass
// takes the je and the nesting stops at one level.
constexpr uint8_t OldTimerHandlerCode[] = {
    0x50,                                                          // push ax
    0xB0, 0x20,                                                    // mov al, 20h
    0xE6, 0x20,                                                    // out 20h, al
    0x58,                                                          // pop ax
    0x2E, 0x80, 0x3E, Low(NestArmedOffset), High(NestArmedOffset), 0x00,  // cmp byte [cs:armed], 0
    0x74, 0x24,                                                    // je done
    0x2E, 0xC6, 0x06, Low(NestArmedOffset), High(NestArmedOffset), 0x00,  // mov byte [cs:armed], 0
    0x1E,                                                          // push ds
    0x50,                                                          // push ax
    0x31, 0xC0,                                                    // xor ax, ax
    0x8E, 0xD8,                                                    // mov ds, ax
    0xA1, 0x20, 0x00,                                              // mov ax, [0020h]
    0x2E, 0xA3, Low(NestTargetOffset), High(NestTargetOffset),     // mov [cs:target], ax
    0xA1, 0x22, 0x00,                                              // mov ax, [0022h]
    0x2E, 0xA3, Low(NestTargetOffset + 2), High(NestTargetOffset + 2),  // mov [cs:target + 2], ax
    0x58,                                                          // pop ax
    0x1F,                                                          // pop ds
    // A hardware interrupt as the CPU takes it: flags, IF cleared, far call.
    0xFB,                                                          // sti
    0x9C,                                                          // pushf
    0xFA,                                                          // cli
    0x2E, 0xFF, 0x1E, Low(NestTargetOffset), High(NestTargetOffset),  // call far [cs:target]
    0xCF,                                                          // done: iret
    0x00,                                                          // armed; the target follows
};
// Ties the 51 in NestArmedOffset to the real length of the code: 51 bytes of instructions and the
// flag make 52.
static_assert(sizeof OldTimerHandlerCode == NestArmedOffset + 1u - SimPc::BiosTimerOffset);
// The call target must not spill into what lies at BiosIretOffset, since the armed handler
// overwrites those four bytes.
static_assert(NestTargetOffset + 4 <= SimPc::BiosIretOffset);

// `digits` is a minimum width, padded with zeros: Hex(0x1F, 4) gives "001F". A wider value is
// printed whole, and eight digits at most fit the buffer easily.
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// Turns a Unicorn error into an exception, so setup stops at the first call that fails, with
// `what` naming it.
void Check(uc_err err, const char* what) {
    if (err != UC_ERR_OK) throw std::runtime_error(std::string(what) + ": " + uc_strerror(err));
}

}  // namespace

// General registers are compared in full 32 bits, so a handler that keeps AX but loses the upper
// half of EAX counts as a difference.
bool CpuState::operator==(const CpuState& o) const {
    return Eax == o.Eax && Ebx == o.Ebx && Ecx == o.Ecx && Edx == o.Edx && Esi == o.Esi && Edi == o.Edi &&
           Ebp == o.Ebp && Esp == o.Esp && Eip == o.Eip && Eflags == o.Eflags && Cs == o.Cs && Ds == o.Ds &&
           Es == o.Es && Fs == o.Fs && Gs == o.Gs && Ss == o.Ss;
}

// Takes the expected state first and the actual one second. Equal states give an empty string;
// otherwise each differing register adds a piece such as "DS 1000 became 2000; ".
std::string DescribeDifference(const CpuState& e, const CpuState& a) {
    std::string text;
    auto compare = [&](const char* name, uint32_t want, uint32_t got, int digits) {
        if (want != got) text += std::string(name) + " " + Hex(want, digits) + " became " + Hex(got, digits) + "; ";
    };
    compare("EAX", e.Eax, a.Eax, 8);
    compare("EBX", e.Ebx, a.Ebx, 8);
    compare("ECX", e.Ecx, a.Ecx, 8);
    compare("EDX", e.Edx, a.Edx, 8);
    compare("ESI", e.Esi, a.Esi, 8);
    compare("EDI", e.Edi, a.Edi, 8);
    compare("EBP", e.Ebp, a.Ebp, 8);
    compare("ESP", e.Esp, a.Esp, 8);
    compare("EIP", e.Eip, a.Eip, 8);
    compare("EFLAGS", e.Eflags, a.Eflags, 8);
    compare("CS", e.Cs, a.Cs, 4);
    compare("DS", e.Ds, a.Ds, 4);
    compare("ES", e.Es, a.Es, 4);
    compare("FS", e.Fs, a.Fs, 4);
    compare("GS", e.Gs, a.Gs, 4);
    compare("SS", e.Ss, a.Ss, 4);
    return text;
}

// An int 10h call counts as drawing whatever its function, as does a write into the text memory
// range.
bool TickReport::Drew() const {
    return Count(TraceEvent::Kind::TextWrite) > 0 || Count(TraceEvent::Kind::VideoCall) > 0;
}

unsigned TickReport::Count(TraceEvent::Kind kind) const {
    return unsigned(std::count_if(Trace.begin(), Trace.end(), [kind](const TraceEvent& e) { return e.What == kind; }));
}

// The CPU is given the simulator's own memory rather than a copy, so a byte set through sim_ is
// seen by the program at once, and the other way round. The hooks added here stay until the engine
// is closed, which is why their handles are not kept; AddInstructionHooks keeps its own because
// those can be removed.
EmulatedPc::EmulatedPc(VideoAdapter adapter) : sim_(adapter) {
    Check(uc_open(UC_ARCH_X86, UC_MODE_16, &uc_), "uc_open");
    Check(uc_mem_map_ptr(uc_, 0, SimPc::MemoryBytes, UC_PROT_ALL, sim_.Memory()), "uc_mem_map_ptr");

    const uint32_t oldHandler = uint32_t(SimPc::BiosSegment) * 16 + SimPc::BiosTimerOffset;
    std::memcpy(sim_.Memory() + oldHandler, OldTimerHandlerCode, sizeof OldTimerHandlerCode);
    sim_.SetVector(0x08, SimPc::BiosSegment, SimPc::BiosTimerOffset);
    sim_.SetByte(uint32_t(InterruptedCs) * 16 + InterruptedIp, 0xF4);  // hlt, never reached

    uc_hook hook;
    // Unicorn treats a range whose begin is above its end, here 1 and 0, as every address.
    Check(uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&OnInterrupt), this, 1, 0), "hook intr");
    Check(uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&OnOut), this, 1, 0, UC_X86_INS_OUT),
          "hook out");
    Check(uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&OnIn), this, 1, 0, UC_X86_INS_IN),
          "hook in");
    // Begin and end are the same address because Unicorn's range includes its end: the hook fires
    // at the handler's first instruction and not for the rest of it.
    Check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&OnOldHandlerEntry), this, oldHandler,
                      oldHandler),
          "hook old handler");
    // The end constant is exclusive and the hook's is inclusive, hence the minus one.
    Check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&OnTextWrite), this, TextMemoryBegin,
                      TextMemoryEnd - 1),
          "hook text memory");
    AddInstructionHooks();
}

// Adds the hooks that cost time on each instruction or memory access: one over all of memory and
// one for each image loaded so far. At construction there are no images yet, so Load adds theirs
// as they come.
void EmulatedPc::AddInstructionHooks() {
    uc_hook hook;
    Check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&OnMemoryAccess),
                      this, 0, SimPc::MemoryBytes - 1),
          "hook memory");
    instructionHooks_.push_back(hook);
    for (const ByteRange& image : images_) {
        Check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&OnOurCode), this, image.Begin,
                          image.End - 1),
              "hook image");
        instructionHooks_.push_back(hook);
    }
}

// Switching off makes emulation faster but leaves OurInstructions at zero and the segment limit
// unchecked, and stack use is then sampled only at the old handler's entry. Asking for the present
// setting does nothing, which keeps the hooks from being added twice.
void EmulatedPc::WatchEveryInstruction(bool on) {
    if (on == watchEveryInstruction_) return;
    watchEveryInstruction_ = on;
    if (on) {
        AddInstructionHooks();
        return;
    }
    for (uc_hook hook : instructionHooks_) Check(uc_hook_del(uc_, hook), "remove hook");
    instructionHooks_.clear();
    // With OnOurCode gone nothing would set this flag afresh, so it must not stay true from an
    // earlier run.
    inOurCode_ = false;
}

// Good for one tick, since the handler clears the byte when it finds it set. That clearing and the
// stored call target are ordinary memory writes, so they can appear among a tick's changed ranges.
void EmulatedPc::ArmNestedTick() {
    sim_.SetByte(uint32_t(SimPc::BiosSegment) * 16 + NestArmedOffset, 1);
}

// Watches a linear address, not a particular CS:IP pair: 1234:0005 and 1230:0045 both mean 12345h.
// Each call adds another hook that lasts as long as the engine, so watching the same place twice
// records it twice.
void EmulatedPc::WatchEntry(uint16_t segment, uint16_t offset) {
    const uint64_t linear = uint64_t(segment) * 16 + offset;
    uc_hook hook;
    Check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&OnWatchedEntry), this, linear, linear),
          "hook watched entry");
}

// The first call installs the hook and later calls just replace the check, so an instruction is
// not checked twice. The hook stays installed, so the check passed must be callable.
void EmulatedPc::CheckEveryInstruction(InstructionCheck check) {
    const bool first = !instructionCheck_;
    instructionCheck_ = std::move(check);
    if (!first) return;
    uc_hook hook;
    Check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&OnCheckedInstruction), this, 1, 0),
          "hook every instruction");
}

// An empty string from the check means the instruction is fine; any other text becomes the fault
// and stops the run. A held instruction was checked before the CPU stopped on it, so its second
// arrival is skipped.
void EmulatedPc::OnCheckedInstruction(uc_struct*, uint64_t address, uint32_t, void* self) {
    auto& pc = *static_cast<EmulatedPc*>(self);
    if (pc.IsHeldInstruction(address)) return;
    std::string fault = pc.instructionCheck_(pc, uint32_t(address));
    if (!fault.empty()) pc.Stop(std::move(fault));
}

void EmulatedPc::OnWatchedEntry(uc_struct*, uint64_t address, uint32_t, void* self) {
    auto& pc = *static_cast<EmulatedPc*>(self);
    if (pc.IsHeldInstruction(address)) return;
    pc.trace_.push_back({TraceEvent::Kind::WatchedEntry, uint32_t(address), 0, 0});
}

EmulatedPc::~EmulatedPc() {
    if (uc_) uc_close(uc_);
}

// The program's whole memory block in linear bytes, end exclusive, starting at its prefix. With
// the prefix at segment 1000h and 20h paragraphs it is [10000h, 10200h).
ByteRange EmulatedPc::Block() const {
    return {uint32_t(prefixSegment_) * 16, (uint32_t(prefixSegment_) + blockParagraphs_) * 16};
}

// Sizes here are in paragraphs of 16 bytes. The refusals all come before anything is changed, so a
// false return leaves the earlier program and memory as they were; `why` may be null.
bool EmulatedPc::Load(const MzExecutable& exe, const std::string& commandTail, std::string* why, bool dirtyEntry,
                      uint16_t prefixSegment) {
    if (prefixSegment >= FreeMemoryEnd) {
        if (why) *why = "prefix segment past the free memory";
        return false;
    }
    const uint32_t available = FreeMemoryEnd - prefixSegment;
    // The 10h is the 256-byte prefix. With an image of 200h paragraphs, a minimum of 10h and a
    // maximum of FFFFh, needed is 220h and wanted is 1020Fh, so the program gets whatever is
    // available.
    const uint32_t needed = 0x10u + exe.ImageParagraphs() + exe.MinExtraParagraphs;
    const uint32_t wanted = 0x10u + exe.ImageParagraphs() + exe.MaxExtraParagraphs;
    if (needed > available) {
        if (why) *why = "needs " + std::to_string(needed) + " paragraphs, " + std::to_string(available) + " free";
        return false;
    }
    // The tail area in the prefix is 128 bytes: a length byte, the text and a closing carriage
    // return, which leaves 126 for the text.
    if (commandTail.size() > 126) {
        if (why) *why = "command tail longer than 126 bytes";
        return false;
    }
    // DOS gives the maximum when it can, and clears nothing.
    prefixSegment_ = prefixSegment;
    blockParagraphs_ = uint16_t(std::min(wanted, available));
    // Garbage in the block exposes a program that counts on zeroed memory. The fixed seed makes
    // each load with the same block produce the same bytes, so a failure can be repeated.
    std::mt19937 garbage(0xC10C);
    for (uint32_t a = Block().Begin; a < Block().End; ++a) sim_.SetByte(a, uint8_t(garbage()));

    // Must follow the garbage fill, which covers the prefix as well.
    sim_.BuildPrefix(prefixSegment_, commandTail, blockParagraphs_);
    const uint32_t prefix = uint32_t(prefixSegment_) * 16;
    // Offset 2Ch of the prefix holds the environment's segment. One already set by BuildPrefix is
    // respected, and the strings are copied to wherever the word points.
    if (sim_.Word(prefix + 0x2C) == 0) sim_.SetWord(prefix + 0x2C, EnvironmentSegment);
    // Each variable ends in a zero byte and one more zero ends the list. Then come the word 0001h,
    // low byte first, and the program's own path, whose closing zero is the literal's own and is
    // counted by sizeof.
    static const char environment[] = "COMSPEC=C:\\COMMAND.COM\0PATH=C:\\\0\0\1\0C:\\CLOCK.EXE";
    std::memcpy(sim_.Memory() + uint32_t(sim_.Word(prefix + 0x2C)) * 16, environment, sizeof environment);

    const uint32_t load = uint32_t(LoadSegment()) * 16;
    std::memcpy(sim_.Memory() + load, exe.Image.data(), exe.Image.size());
    image_ = {load, load + uint32_t(exe.Image.size())};

    // Registers as MS-DOS leaves them for an .EXE.
    entry_ = CpuState{};
    entry_.Eax = 0;
    entry_.Ebx = 0;
    entry_.Ecx = 0x00FF;
    entry_.Edx = prefixSegment_;
    entry_.Esi = exe.InitialIp;
    entry_.Edi = exe.InitialSp;
    entry_.Ebp = 0x091C;
    entry_.Cs = uint16_t(LoadSegment() + exe.InitialCs);
    entry_.Eip = exe.InitialIp;
    entry_.Ss = uint16_t(LoadSegment() + exe.InitialSs);
    entry_.Esp = exe.InitialSp;
    entry_.Ds = entry_.Es = prefixSegment_;
    // Interrupts are enabled (0200h) and the direction flag is clear; a dirty entry sets it,
    // making 7602h.
    entry_.Eflags = 0x7202;
    // Only the upper halves of the 32-bit registers are soiled, so 16-bit code sees the same
    // values as before. Code that uses a full register without clearing it first goes wrong
    // visibly: an SP of 0100h becomes an ESP of DEAD0100h.
    if (dirtyEntry) {
        for (uint32_t* r : {&entry_.Eax, &entry_.Ebx, &entry_.Ecx, &entry_.Edx, &entry_.Esi, &entry_.Edi,
                            &entry_.Ebp, &entry_.Esp})
            *r |= 0xDEAD0000u;
        entry_.Fs = 0x1234;
        entry_.Gs = 0x4321;
        entry_.Eflags |= FlagDirection;
    }

    // Loading again at the same range must not add a second OnOurCode hook, or each instruction
    // there would be counted twice. Earlier images stay in the list, so a program left resident
    // still counts as ours.
    const bool known = std::any_of(images_.begin(), images_.end(), [&](const ByteRange& r) {
        return r.Begin == image_.Begin && r.End == image_.End;
    });
    if (!known) {
        images_.push_back(image_);
        // With watching off the range is just remembered, and AddInstructionHooks picks it up when
        // watching is switched on.
        if (watchEveryInstruction_) {
            uc_hook hook;
            Check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&OnOurCode), this, image_.Begin,
                              image_.End - 1),
                  "hook image");
            instructionHooks_.push_back(hook);
        }
    }
    return true;
}

// Starts from the registers Load prepared, so a successful Load must come first. The program ends
// when OnInterrupt sees one of the two DOS ending calls and stops the CPU. The instruction limit
// applies to each stretch of emulation, and so starts anew after a pause for a tick.
RunReport EmulatedPc::Run(uint64_t instructionLimit) {
    RunReport report;
    trace_.clear();
    ourInstructions_ = 0;
    fault_.clear();
    programEnded_ = false;
    watching_ = false;
    inOurCode_ = false;
    WriteState(entry_);

    uint64_t begin = uint64_t(entry_.Cs) * 16 + entry_.Eip;
    uc_err err;
    for (;;) {
        pausedAtSetVector_ = false;
        err = uc_emu_start(uc_, begin, NeverReached, 0, instructionLimit);
        // A stop goes round again only when it was the pause after Set Interrupt Vector and
        // nothing failed.
        if (!pausedAtSetVector_ || !fault_.empty() || err != UC_ERR_OK) break;

        // Cleared before resuming, so only the first setting of vector 08h brings a tick.
        tickAtSetVector_ = false;
        // DeliverTick clears the trace and the instruction count for its own report, so the
        // program's are set aside here and put back afterwards.
        auto trace = std::move(trace_);
        const uint64_t instructions = ourInstructions_;
        report.TickAtSetTimerVector = DeliverTick(ReadState());
        trace_ = std::move(trace);
        ourInstructions_ = instructions;
        watching_ = false;
        if (!report.TickAtSetTimerVector->Returned) {
            fault_ = "the tick after Set Interrupt Vector did not return: " + report.TickAtSetTimerVector->Fault;
            break;
        }
        // The program goes on from the state the tick left, not from the one it interrupted, so a
        // register the handler spoiled stays spoiled for the rest of the run.
        const CpuState& after = report.TickAtSetTimerVector->After;
        begin = uint64_t(after.Cs) * 16 + after.Eip;
    }

    report.End = sim_.End();
    report.Trace = trace_;
    report.OurInstructions = ourInstructions_;
    // A hook's fault comes first because it names the cause. Reaching the instruction limit is no
    // error to Unicorn, so it shows only as a program that has not ended.
    if (!fault_.empty())
        report.Fault = fault_;
    else if (err != UC_ERR_OK)
        report.Fault = std::string("emulation error: ") + uc_strerror(err);
    else if (!programEnded_) {
        const CpuState s = ReadState();
        report.Fault = "did not end within " + std::to_string(instructionLimit) + " instructions (at " +
                       Hex(s.Cs, 4) + ":" + Hex(s.Eip, 4) + ")";
    }
    report.Ended = report.Fault.empty();
    return report;
}

// How many bytes below the interrupted SP may be filled with the pattern. A stack top equal to the
// block's end is still the program's own, since pushes go below it, while one equal to the block's
// start is foreign. The count is capped at SP to stay inside the segment: an SP of 40h allows at
// most 64 bytes. It is zero when memory is not compared.
uint32_t EmulatedPc::FilledBelow(const CpuState& interrupted) const {
    const uint32_t stackTop = interrupted.StackLinear();
    const bool foreignStack = stackTop <= Block().Begin || stackTop > Block().End;
    return foreignStack && diffMemory_ ? std::min<uint32_t>(InterruptedStackBytes, interrupted.Sp()) : 0;
}

// Must run before TakeTimerInterrupt, so that the snapshot precedes the interrupt's own pushes and
// those show as changes.
void EmulatedPc::BeginTick(const CpuState& interrupted, TickReport& report, std::vector<uint8_t>& before) {
    report.Before = interrupted;
    inOurCode_ = false;
    trace_.clear();
    oldHandlerEntered_.clear();
    ourInstructions_ = 0;
    fault_.clear();

    // A foreign stack is filled below its SP, so that the bytes the tick
    // wrote there show.
    const uint32_t filled = FilledBelow(interrupted);
    std::memset(sim_.Memory() + interrupted.StackLinear() - filled, StackPattern, filled);
    // Copied after the fill, so the pattern itself does not count as a change.
    if (diffMemory_) before.assign(sim_.Memory(), sim_.Memory() + SimPc::MemoryBytes);

    watching_ = true;
    watchedSs_ = interrupted.Ss;
    lowestSp_ = interrupted.Sp();
    privateSs_ = LoadSegment();
    // The starting values lie the wrong way round on purpose: any SP sampled is below 10000h, so
    // the first sample sets the lowest. If there is none, highest stays below lowest and EndTick
    // reports zero.
    lowestPrivateSp_ = 0x10000;
    highestPrivateSp_ = 0;
}

// As the CPU takes a hardware interrupt: FLAGS, CS, IP on the current stack,
// IF and TF cleared, CS:IP from vector 08h.
CpuState EmulatedPc::TakeTimerInterrupt(const CpuState& interrupted) {
    CpuState entered = interrupted;
    uint16_t sp = interrupted.Sp();
    const uint32_t stackBase = uint32_t(interrupted.Ss) * 16;
    // Pushed in this order so that the handler's iret pops IP, CS and FLAGS. An SP of 0100h ends
    // at 00FAh, and the 16-bit arithmetic wraps 0000h to FFFEh within the segment. The flags
    // pushed are the interrupted ones, with IF still as it was.
    for (uint16_t word : {uint16_t(interrupted.Eflags), interrupted.Cs, uint16_t(interrupted.Eip)}) {
        sp = uint16_t(sp - 2);
        sim_.SetWord(stackBase + sp, word);
    }
    // Pushing on a 16-bit stack changes SP alone, so the upper half of ESP is carried over.
    entered.Esp = (interrupted.Esp & 0xFFFF0000u) | sp;
    entered.Eflags &= ~(FlagInterrupt | FlagTrap);
    // Read at each tick, so a handler the program has installed or removed takes effect. The
    // segment is in the upper half: F0001234h means F000:1234.
    const uint32_t vector = sim_.Vector(0x08);
    entered.Cs = uint16_t(vector >> 16);
    entered.Eip = uint16_t(vector);
    WriteState(entered);
    return entered;
}

// Expects the report's After and Fault to be filled in already, because Returned is derived from
// the fault. It reports stack use in two ways: from the SP sampled at instructions, and from the
// bytes that really changed.
void EmulatedPc::EndTick(const CpuState& interrupted, TickReport& report, const std::vector<uint8_t>& before) {
    watching_ = false;
    report.Trace = trace_;
    report.OldHandlerEntered = oldHandlerEntered_;
    report.OurInstructions = ourInstructions_;
    // Includes the six bytes of the interrupt frame once a sample on that stack has been taken
    // inside the handler.
    report.StackBytesUsed = uint16_t(interrupted.Sp() - lowestSp_);
    report.PrivateStackBytesUsed = highestPrivateSp_ > lowestPrivateSp_ ? highestPrivateSp_ - lowestPrivateSp_ : 0;
    report.Returned = report.Fault.empty();

    if (!diffMemory_) return;
    const uint8_t* now = sim_.Memory();
    // Neighbouring changed bytes are joined: changes at 100h, 101h and 103h give [100h, 102h) and
    // [103h, 104h). A byte written with the value it already had does not show.
    for (uint32_t a = 0; a < SimPc::MemoryBytes; ++a) {
        if (now[a] == before[a]) continue;
        if (!report.Changed.empty() && report.Changed.back().End == a)
            report.Changed.back().End = a + 1;
        else
            report.Changed.push_back({a, a + 1});
    }
    // Searches upward from the deepest filled byte, so the first change found gives the depth: a
    // stack top of 5000h with the lowest change at 4FF0h is 16 bytes.
    const uint32_t stackTop = interrupted.StackLinear();
    for (uint32_t a = stackTop - FilledBelow(interrupted); a < stackTop; ++a) {
        if (now[a] != before[a]) {
            report.StackBytesWritten = stackTop - a;
            break;
        }
    }
}

// The plain tick, without nesting: Unicorn itself stops on reaching the interrupted address, so no
// extra hook is needed. The stack pointer is not checked here; a caller compares Before and After
// for that.
TickReport EmulatedPc::DeliverTick(const CpuState& interrupted, uint64_t instructionLimit) {
    TickReport report;
    std::vector<uint8_t> before;
    BeginTick(interrupted, report, before);
    const CpuState entered = TakeTimerInterrupt(interrupted);
    const uint64_t until = uint64_t(interrupted.Cs) * 16 + uint16_t(interrupted.Eip);
    const uc_err err = uc_emu_start(uc_, uint64_t(entered.Cs) * 16 + entered.Eip, until, 0, instructionLimit);

    report.After = ReadState();
    // Unicorn reports success for reaching the address and for using up the count alike, so CS:IP
    // has to tell them apart.
    if (!fault_.empty())
        report.Fault = fault_;
    else if (err != UC_ERR_OK)
        report.Fault = std::string("emulation error: ") + uc_strerror(err);
    else if (report.After.Cs != interrupted.Cs || report.After.Eip != uint16_t(interrupted.Eip))
        report.Fault = "did not come back within " + std::to_string(instructionLimit) + " instructions (at " +
                       Hex(report.After.Cs, 4) + ":" + Hex(report.After.Eip, 4) + ")";
    EndTick(interrupted, report, before);
    return report;
}

// Runs from `from` until the hook sees `back` (CS:IP and SS:SP) come round
// again; false, with the reason in fault_, when it did not.
bool EmulatedPc::RunUntilBack(const CpuState& from, const CpuState& back, uint64_t instructionLimit) {
    // The stack is part of the meeting point because a nested tick can pass the same address at
    // another depth. Emulation therefore gets an end it does not reach, and OnNestingInstruction
    // decides when to stop.
    returnLinear_ = uint64_t(back.Cs) * 16 + uint16_t(back.Eip);
    returnSs_ = back.Ss;
    returnSp_ = back.Sp();
    cameBack_ = false;
    const uc_err err = uc_emu_start(uc_, uint64_t(from.Cs) * 16 + uint16_t(from.Eip), NeverReached, 0, instructionLimit);
    if (!fault_.empty()) return false;
    if (err != UC_ERR_OK) {
        fault_ = std::string("emulation error: ") + uc_strerror(err);
        return false;
    }
    // While counting or waiting for a video call, a stop without cameBack_ may be a hold, so it is
    // left to the caller to sort out; in the other states it is a failure.
    if (!cameBack_ && nesting_ != Nesting::Counting && nesting_ != Nesting::AtVideoCalls) {
        const CpuState s = ReadState();
        fault_ = "did not come back within " + std::to_string(instructionLimit) + " instructions (at " +
                 Hex(s.Cs, 4) + ":" + Hex(s.Eip, 4) + ")";
        return false;
    }
    return true;
}

// The state after a stop from a hook, whose EIP reads as a linear address.
CpuState EmulatedPc::StateAt(uint64_t linear) const {
    CpuState s = ReadState();
    // With CS at 1234h, the linear address 12345h becomes an EIP of 0005h.
    s.Eip = uint32_t(linear - uint64_t(s.Cs) * 16);
    return s;
}

// Added afresh for each tick, which puts it behind hooks installed since the last one, such as
// those of WatchEntry. The handle goes to EndNestedTick, which removes it.
size_t EmulatedPc::AddNestingHook() {
    uc_hook hook;
    Check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&OnNestingInstruction), this, 1, 0),
          "hook nesting");
    return hook;
}

// Common ending of both nesting forms of DeliverTick, for success and failure alike. The held
// state must be cleared, or IsHeldInstruction could make the other hooks skip an instruction in a
// later run.
void EmulatedPc::EndNestedTick(size_t hook, bool back, const CpuState& interrupted, TickReport& report,
                               const std::vector<uint8_t>& before) {
    nesting_ = Nesting::Off;
    held_ = false;
    holdAfterVideoCall_ = false;
    Check(uc_hook_del(uc_, hook), "remove nesting hook");

    report.After = ReadState();
    // After a stop from a hook EIP reads as a linear address. Having come back means CS:IP matched
    // the interrupted address, so its offset can be put in directly.
    if (back) report.After.Eip = interrupted.Eip;
    report.Fault = fault_;
    EndTick(interrupted, report, before);
}

// Brings in a second tick just before a chosen instruction of the first. There are up to three
// stretches: counting to that instruction, the second tick until it returns there, and the rest of
// the first. Everything goes into one report. If the handler returns before the count is used up,
// Taken stays false and this was an ordinary tick.
TickReport EmulatedPc::DeliverTick(const CpuState& interrupted, NestedInterrupt& nested, uint64_t instructionLimit) {
    TickReport report;
    std::vector<uint8_t> before;
    BeginTick(interrupted, report, before);
    const CpuState entered = TakeTimerInterrupt(interrupted);

    const size_t hook = AddNestingHook();
    nesting_ = Nesting::Counting;
    // Counted from one over all instructions, the old handler's included: 1 means before the
    // handler's first instruction.
    nestCountdown_ = nested.BeforeInstruction;
    held_ = false;
    nested.Taken = false;
    bool back = RunUntilBack(entered, interrupted, instructionLimit);
    if (back && !cameBack_) {
        // Held before the chosen instruction: the second tick comes in there.
        nested.Taken = true;
        nested.Interrupted = StateAt(heldLinear_);
        // Called before the second tick's frame is pushed, so the callback sees memory as the
        // first tick left it.
        if (nested.OnTaken) nested.OnTaken();
        nesting_ = Nesting::Nested;
        back = RunUntilBack(TakeTimerInterrupt(nested.Interrupted), nested.Interrupted, instructionLimit);
        if (back) {
            nested.Resumed = StateAt(heldLinear_);
            if (nested.OnReturn) nested.OnReturn();
            // Puts back a proper offset in EIP after the stop. It comes after OnReturn, so a
            // change the callback makes to Resumed takes effect.
            WriteState(nested.Resumed);
            nesting_ = Nesting::Resumed;
            back = RunUntilBack(nested.Resumed, interrupted, instructionLimit);
        } else {
            // Tells a failure of the inner tick from one of the outer, since both end in the same
            // report.
            fault_ = "the second tick: " + fault_;
        }
    }
    EndNestedTick(hook, back, interrupted, report, before);
    return report;
}

// Lets ticks in after each int 10h call the handler makes. Each round runs until the instruction
// after such a call, delivers PerCall ticks there one after another, and resumes; it ends when the
// first tick returns. With PerCall at zero the handler is merely paused and resumed.
TickReport EmulatedPc::DeliverTick(const CpuState& interrupted, TicksInVideoCalls& during,
                                   uint64_t instructionLimit) {
    TickReport report;
    std::vector<uint8_t> before;
    BeginTick(interrupted, report, before);
    CpuState from = TakeTimerInterrupt(interrupted);

    const size_t hook = AddNestingHook();
    during.Taken = 0;
    held_ = false;
    bool back = true;
    for (;;) {
        nesting_ = Nesting::AtVideoCalls;
        holdAfterVideoCall_ = false;
        back = RunUntilBack(from, interrupted, instructionLimit);
        if (!back || cameBack_) break;
        // On resuming, the hook clears held_ at the first instruction, so finding it set here
        // means a new hold. Neither held nor back means the limit was used up.
        if (!held_) {
            fault_ = "did not come back within " + std::to_string(instructionLimit) + " instructions";
            back = false;
            break;
        }
        // Held at the instruction after a video call: the ticks come in there.
        nesting_ = Nesting::Nested;
        from = StateAt(heldLinear_);
        for (unsigned n = 0; back && n < during.PerCall; ++n) {
            back = RunUntilBack(TakeTimerInterrupt(from), from, instructionLimit);
            // Each tick starts from the state the previous one left, so registers spoiled by one
            // carry on into the next and into the outer handler.
            if (back) from = StateAt(heldLinear_);
            ++during.Taken;
        }
        if (!back) {
            fault_ = "a tick that came in during a video call: " + fault_;
            break;
        }
        WriteState(from);
        // The runaway guard: ticks that make video calls without end.
        if (ourInstructions_ > instructionLimit) {
            fault_ = "did not come back within " + std::to_string(instructionLimit) + " instructions of ours, " +
                     std::to_string(during.Taken) + " ticks having come in";
            back = false;
            break;
        }
    }
    EndNestedTick(hook, back, interrupted, report, before);
    return report;
}

// Tells other hooks that this is the same execution they saw before the CPU was stopped on it.
// SS:SP is compared as well, because an inner tick may run the same address deeper in the stack,
// and that must be counted normally.
bool EmulatedPc::IsHeldInstruction(uint64_t address) const {
    if (!held_ || address != heldLinear_) return false;
    uint16_t ss, sp;
    uc_reg_read(uc_, UC_X86_REG_SS, &ss);
    uc_reg_read(uc_, UC_X86_REG_SP, &sp);
    return ss == heldSs_ && sp == heldSp_;
}

// Added after every other instruction hook, so that when it stops the CPU
// they have already seen the instruction; they skip it when it runs again.
void EmulatedPc::OnNestingInstruction(uc_struct* uc, uint64_t address, uint32_t, void* self) {
    auto& pc = *static_cast<EmulatedPc*>(self);
    // Checked before the return address, since a held instruction coming round again means
    // different things: during an inner tick that tick has returned, otherwise the outer one is
    // being resumed.
    if (pc.IsHeldInstruction(address)) {
        if (pc.nesting_ == Nesting::Nested) {
            pc.cameBack_ = true;
            uc_emu_stop(uc);
        } else {
            pc.held_ = false;  // resumed: from here on it runs as usual
        }
        return;
    }
    if (address == pc.returnLinear_) {
        uint16_t ss, sp;
        uc_reg_read(uc, UC_X86_REG_SS, &ss);
        uc_reg_read(uc, UC_X86_REG_SP, &sp);
        if (ss == pc.returnSs_ && sp == pc.returnSp_) {
            pc.cameBack_ = true;
            uc_emu_stop(uc);
            return;
        }
    }
    // The countdown moves only in the Counting state, so the instructions of the second tick and
    // of the resumed first do not disturb it.
    const bool hold = pc.nesting_ == Nesting::AtVideoCalls ? pc.holdAfterVideoCall_
                                                           : pc.nesting_ == Nesting::Counting && --pc.nestCountdown_ == 0;
    if (hold) {
        pc.holdAfterVideoCall_ = false;
        pc.held_ = true;
        pc.heldLinear_ = address;
        uc_reg_read(uc, UC_X86_REG_SS, &pc.heldSs_);
        uc_reg_read(uc, UC_X86_REG_SP, &pc.heldSp_);
        uc_emu_stop(uc);
    }
}

// Makes up the registers of a program for a tick to interrupt; the same seed gives the same state.
// The order of the draws is part of that, so moving one changes the values for each seed.
CpuState EmulatedPc::ArbitraryProgram(uint32_t seed) {
    std::mt19937 random(seed);
    // Keeps the top bit set, so a handler that saves only the 16-bit half and clears the rest is
    // sure to show.
    auto highHalfSet = [&] { return uint32_t(random()) | 0x80000000u; };
    CpuState s;
    s.Eax = highHalfSet();
    s.Ebx = highHalfSet();
    s.Ecx = highHalfSet();
    s.Edx = highHalfSet();
    s.Esi = highHalfSet();
    s.Edi = highHalfSet();
    s.Ebp = highHalfSet();
    s.Esp = (highHalfSet() & 0xFFFF0000u) | InterruptedSp;
    s.Ss = InterruptedSs;
    s.Cs = InterruptedCs;
    s.Eip = InterruptedIp;
    s.Ds = uint16_t(random());
    s.Es = uint16_t(random());
    // Made odd so that they are not zero, and a handler that clears FS or GS cannot go unnoticed.
    s.Fs = uint16_t(random() | 1);
    s.Gs = uint16_t(random() | 1);
    // Arithmetic flags at random, with interrupts enabled (or no tick could
    // come) and the direction flag set.
    const uint32_t arithmetic = 0x0001 | 0x0004 | 0x0010 | 0x0040 | 0x0080 | 0x0800;
    s.Eflags = 0x0002 | FlagInterrupt | FlagDirection | (uint32_t(random()) & arithmetic);
    return s;
}

CpuState EmulatedPc::ReadState() const {
    CpuState s;
    uc_reg_read(uc_, UC_X86_REG_EAX, &s.Eax);
    uc_reg_read(uc_, UC_X86_REG_EBX, &s.Ebx);
    uc_reg_read(uc_, UC_X86_REG_ECX, &s.Ecx);
    uc_reg_read(uc_, UC_X86_REG_EDX, &s.Edx);
    uc_reg_read(uc_, UC_X86_REG_ESI, &s.Esi);
    uc_reg_read(uc_, UC_X86_REG_EDI, &s.Edi);
    uc_reg_read(uc_, UC_X86_REG_EBP, &s.Ebp);
    uc_reg_read(uc_, UC_X86_REG_ESP, &s.Esp);
    uc_reg_read(uc_, UC_X86_REG_EIP, &s.Eip);
    uc_reg_read(uc_, UC_X86_REG_EFLAGS, &s.Eflags);
    uc_reg_read(uc_, UC_X86_REG_CS, &s.Cs);
    uc_reg_read(uc_, UC_X86_REG_DS, &s.Ds);
    uc_reg_read(uc_, UC_X86_REG_ES, &s.Es);
    uc_reg_read(uc_, UC_X86_REG_FS, &s.Fs);
    uc_reg_read(uc_, UC_X86_REG_GS, &s.Gs);
    uc_reg_read(uc_, UC_X86_REG_SS, &s.Ss);
    return s;
}

void EmulatedPc::WriteState(const CpuState& s) {
    // Segments first: in real mode each write also sets the segment's base.
    uc_reg_write(uc_, UC_X86_REG_CS, &s.Cs);
    uc_reg_write(uc_, UC_X86_REG_DS, &s.Ds);
    uc_reg_write(uc_, UC_X86_REG_ES, &s.Es);
    uc_reg_write(uc_, UC_X86_REG_FS, &s.Fs);
    uc_reg_write(uc_, UC_X86_REG_GS, &s.Gs);
    uc_reg_write(uc_, UC_X86_REG_SS, &s.Ss);
    uc_reg_write(uc_, UC_X86_REG_EAX, &s.Eax);
    uc_reg_write(uc_, UC_X86_REG_EBX, &s.Ebx);
    uc_reg_write(uc_, UC_X86_REG_ECX, &s.Ecx);
    uc_reg_write(uc_, UC_X86_REG_EDX, &s.Edx);
    uc_reg_write(uc_, UC_X86_REG_ESI, &s.Esi);
    uc_reg_write(uc_, UC_X86_REG_EDI, &s.Edi);
    uc_reg_write(uc_, UC_X86_REG_EBP, &s.Ebp);
    uc_reg_write(uc_, UC_X86_REG_ESP, &s.Esp);
    uc_reg_write(uc_, UC_X86_REG_EIP, &s.Eip);
    uc_reg_write(uc_, UC_X86_REG_EFLAGS, &s.Eflags);
}

// The first fault is kept, since later ones may merely follow from it.
void EmulatedPc::Stop(std::string fault) {
    if (fault_.empty()) fault_ = std::move(fault);
    uc_emu_stop(uc_);
}

// Serves int 10h and int 21h by passing the registers to the simulator and writing back what it
// returns, in place of running any BIOS or DOS code. Other vectors, CPU exceptions among them, end
// the run with a fault.
void EmulatedPc::OnInterrupt(uc_struct* uc, uint32_t vector, void* self) {
    auto& pc = *static_cast<EmulatedPc*>(self);
    CpuState s = pc.ReadState();
    if (vector != 0x10 && vector != 0x21) {
        // Exceptions arrive here too; IP is past the instruction for an int n.
        pc.Stop("interrupt or exception " + Hex(vector, 2) + " near " + Hex(s.Cs, 4) + ":" + Hex(s.Eip, 4));
        return;
    }
    // Kept before the call, because the simulator may return a result in EAX and the tests below
    // need the function requested.
    const uint16_t function = uint16_t(s.Eax);
    pc.trace_.push_back({vector == 0x10 ? TraceEvent::Kind::VideoCall : TraceEvent::Kind::DosCall, 0, function, 0});

    SimRegisters r;
    r.Eax = s.Eax;
    r.Ebx = s.Ebx;
    r.Ecx = s.Ecx;
    r.Edx = s.Edx;
    r.Esi = s.Esi;
    r.Edi = s.Edi;
    r.Ebp = s.Ebp;
    r.Esp = s.Esp;
    r.Ds = s.Ds;
    r.Es = s.Es;
    r.Fs = s.Fs;
    r.Gs = s.Gs;
    r.Ss = s.Ss;
    r.Carry = (s.Eflags & FlagCarry) != 0;
    pc.sim_.Interrupt(uint8_t(vector), r);
    s.Eax = r.Eax;
    s.Ebx = r.Ebx;
    s.Ecx = r.Ecx;
    s.Edx = r.Edx;
    s.Esi = r.Esi;
    s.Edi = r.Edi;
    s.Ebp = r.Ebp;
    s.Esp = r.Esp;
    s.Ds = r.Ds;
    s.Es = r.Es;
    s.Fs = r.Fs;
    s.Gs = r.Gs;
    s.Ss = r.Ss;
    // Carry is the one flag the simulator can change; the others stay as the program had them.
    s.Eflags = r.Carry ? (s.Eflags | FlagCarry) : (s.Eflags & ~FlagCarry);
    pc.WriteState(s);

    // The hold is only requested here and happens at the next instruction, when the call's results
    // are already in the registers.
    if (vector == 0x10 && pc.nesting_ == Nesting::AtVideoCalls) pc.holdAfterVideoCall_ = true;
    if (vector != 0x21) return;
    const uint8_t ah = uint8_t(function >> 8);
    // The simulated DOS keeps the end of an earlier program, so only this
    // call's function tells whether this one ended.
    if (ah == 0x4C || ah == 0x31) {
        pc.programEnded_ = true;
        uc_emu_stop(uc);
    } else if (ah == 0x25 && uint8_t(function) == 0x08 && pc.tickAtSetVector_) {
        pc.pausedAtSetVector_ = true;
        uc_emu_stop(uc);
    }
}

// The end-of-interrupt command, 20h to port 20h, is traced as an acknowledgement and goes no
// further; other writes are traced and passed on.
void EmulatedPc::OnOut(uc_struct*, uint32_t port, int size, uint32_t value, void* self) {
    auto& pc = *static_cast<EmulatedPc*>(self);
    if (port == 0x20 && uint8_t(value) == 0x20) {
        pc.trace_.push_back({TraceEvent::Kind::Acknowledgement, 0, value, 0});
        return;
    }
    pc.trace_.push_back({TraceEvent::Kind::PortWrite, port, value, size});
    // A wider write is split into bytes for successive ports, low byte first: 1234h to port 3D4h
    // sends 34h there and 12h to 3D5h.
    for (int i = 0; i < size; ++i) pc.sim_.PortWrite(uint16_t(port + i), uint8_t(value >> (8 * i)));
}

// Builds a wider value from successive ports, the first giving the low byte, as OnOut splits it.
// Reads leave no trace entry.
uint32_t EmulatedPc::OnIn(uc_struct*, uint32_t port, int size, void* self) {
    auto& pc = *static_cast<EmulatedPc*>(self);
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) value |= uint32_t(pc.sim_.PortRead(uint16_t(port + i))) << (8 * i);
    return value;
}

// Samples SP before an instruction runs, so a push shows at the next sample. Both measurements are
// taken if the interrupted program and the handler use the same stack segment.
void EmulatedPc::NoteStack() {
    if (!watching_) return;
    uint16_t ss, sp;
    uc_reg_read(uc_, UC_X86_REG_SS, &ss);
    if (ss == privateSs_) {
        uc_reg_read(uc_, UC_X86_REG_SP, &sp);
        lowestPrivateSp_ = std::min<uint32_t>(lowestPrivateSp_, sp);
        highestPrivateSp_ = std::max<uint32_t>(highestPrivateSp_, sp);
    }
    if (ss != watchedSs_) return;
    uc_reg_read(uc_, UC_X86_REG_SP, &sp);
    // Lower and not wrapped round below 0 of the segment.
    if (sp < lowestSp_) lowestSp_ = sp;
}

void EmulatedPc::OnOurCode(uc_struct*, uint64_t address, uint32_t, void* self) {
    auto& pc = *static_cast<EmulatedPc*>(self);
    if (pc.IsHeldInstruction(address)) return;
    ++pc.ourInstructions_;
    pc.inOurCode_ = true;
    pc.NoteStack();
}

void EmulatedPc::OnOldHandlerEntry(uc_struct*, uint64_t address, uint32_t, void* self) {
    auto& pc = *static_cast<EmulatedPc*>(self);
    if (pc.IsHeldInstruction(address)) return;
    // The old handler's memory accesses are not to be judged by OnMemoryAccess; the next
    // instruction inside an image sets the flag again.
    pc.inOurCode_ = false;
    pc.trace_.push_back({TraceEvent::Kind::OldHandlerEntry, 0, 0, 0});
    // The registers as the old handler receives them, one state for each entry, let a test see
    // whether it was chained to properly.
    pc.oldHandlerEntered_.push_back(pc.ReadState());
    pc.NoteStack();
    // The simulated BIOS does its timer work here, before the handler's few real instructions run.
    pc.sim_.BiosTimerHandler();
}

void EmulatedPc::OnTextWrite(uc_struct*, int, uint64_t address, int size, int64_t value, void* self) {
    auto& pc = *static_cast<EmulatedPc*>(self);
    pc.trace_.push_back({TraceEvent::Kind::TextWrite, uint32_t(address), uint32_t(value), size});
}

// The emulator does not enforce real mode's 64 KiB segment limit, which a
// real CPU faults on and 32-bit addressing can exceed. An access of ours
// that lies in no segment register's 64 KiB cannot have been within its own.
void EmulatedPc::OnMemoryAccess(uc_struct* uc, int, uint64_t address, int size, int64_t, void* self) {
    auto& pc = *static_cast<EmulatedPc*>(self);
    if (!pc.inOurCode_) return;
    for (int reg : {UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS, UC_X86_REG_CS, UC_X86_REG_FS, UC_X86_REG_GS}) {
        uint16_t selector = 0;
        uc_reg_read(uc, reg, &selector);
        const uint64_t base = uint64_t(selector) * 16;
        // The whole access must fit: with DS at 1000h the segment covers 10000h to 1FFFFh, so a
        // word at 1FFFFh ends one byte beyond it.
        if (address >= base && address + uint64_t(size) <= base + 0x10000) return;
    }
    uint32_t eip = 0;
    uc_reg_read(uc, UC_X86_REG_EIP, &eip);
    pc.Stop("access at " + Hex(uint32_t(address), 5) + " beyond every segment's 64 KiB, near linear " +
            Hex(eip, 5) + ": a real CPU faults");
}

// Works byte by byte, so a changed range is cut where an allowed one overlaps it: [10h, 20h) with
// [12h, 15h) allowed gives [10h, 12h) and [15h, 20h). An empty result means every change was
// allowed.
std::vector<ByteRange> Outside(const std::vector<ByteRange>& changed, const std::vector<ByteRange>& allowed) {
    std::vector<ByteRange> outside;
    for (const ByteRange& range : changed) {
        for (uint32_t a = range.Begin; a < range.End; ++a) {
            const bool ok = std::any_of(allowed.begin(), allowed.end(),
                                        [a](const ByteRange& r) { return a >= r.Begin && a < r.End; });
            if (ok) continue;
            if (!outside.empty() && outside.back().End == a)
                outside.back().End = a + 1;
            else
                outside.push_back({a, a + 1});
        }
    }
    return outside;
}

// Lists at most twelve ranges to keep a failure message readable: fourteen print twelve and then
// "and 2 more". No ranges give an empty string.
std::string Describe(const std::vector<ByteRange>& ranges) {
    std::string text;
    for (size_t i = 0; i < ranges.size() && i < 12; ++i)
        text += "[" + Hex(ranges[i].Begin, 5) + "," + Hex(ranges[i].End, 5) + ") ";
    if (ranges.size() > 12) text += "and " + std::to_string(ranges.size() - 12) + " more";
    return text;
}
