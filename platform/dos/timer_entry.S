// Interrupt 08h entry. Compiled code needs SS = DS = ES = our segment, DF = 0
// and the upper half of ESP 0, none of which an interrupted program gives, so
// TimerTick runs on a private stack; the interrupted stack holds only the
// processor's frame and the frame of the chained call.
//
// A tick can come in while a tick runs: a hook of interrupt 08h above us may
// acknowledge the interrupt and enable interrupts before it calls us (we are
// then entered with IF = 1), and video BIOSes and hooks of interrupt 10h
// enable them inside the drawing. The private stack holds one tick only, so
// the first instruction takes a busy flag, TickBusy, and the flag is
// released only once the tick is off that stack again. The tick kept no
// flag before the private stack, and needed none; this one is its only
// guard against re-entry. It needs no cli: an interrupt comes only between
// two instructions, so bts, a test and a set in one instruction, cannot be
// split; and holding interrupts off here would not keep out a tick let in by
// a handler above or by the video BIOS. So the entry still neither enables
// nor disables interrupts: it runs with them as it was entered.
//
// A tick that finds the flag taken (a nested tick) only adds 1 to
// PendingTicks, in one instruction, and chains on whatever stack it came in
// on: handed on at once, so that the handlers below count and acknowledge
// it in its time, and counted after the tick it came into, which cannot go
// on before it returns. The outer tick counts every pending tick before it
// leaves the private stack, in order, so that no time is lost and a carry
// never shows half done. It counts them with CountPendingTick, which keeps
// the time and never draws: a drawing can take longer than the ticks
// between two seconds (a video BIOS or a hook of interrupt 10h that waits
// with interrupts enabled), and a drawing made for a pending tick would
// gather pending ticks of its own faster than it counts them, so that the
// outer tick never returned. A drawing that falls due on a pending tick
// waits, due, for the next tick that enters from outside, which shows the
// newest time: at most one drawing per tick that enters. A nested tick
// that comes after the last look at PendingTicks, while the outer tick is
// on its way out, is counted by the next tick, after that tick's own
// drawing if it makes one: delayed, not lost, and shown by the drawing
// after.
//
// Interrupted stack (its own SS, any ESP):
//
//      +6  ....            the interrupted program's data
//      +4  FLAGS  \
//      +2  CS      > pushed by the processor; IF = 0 from here on, unless a
//   SP +0  IP     /  hook above called us with interrupts enabled
//      -2  FLAGS  \
//      -4  CS      > pushfw + lcallw to OldTimerHandler, made once the
//      -6  IP     /  interrupted program's registers are back
//
// A nested tick that comes in while the outer one is still (or again) on
// this stack, before its lssl TickStack or after its lssl InterruptedStack,
// puts its own frames where the chained call's go:
//
//     -2 ... -6    its processor frame (FLAGS CS IP)
//     -8 ... -12   its pushfw + lcallw to OldTimerHandler
//    -14 ...       what OldTimerHandler pushes
//
// Private stack (our segment), below TickStack's offset:
//
//     -4 ... -32   pushal: EAX ECX EDX EBX ESP EBP ESI EDI
//    -34 ... -40   DS ES FS GS
//    -44           return offset of calll TimerTick or CountPendingTick
//    -48 ...       TimerTick, DrawClock, the screen operations, the video
//                  BIOS; below them, the frames of a nested tick that chains
//                  here (its processor frame, pushfw + lcallw, and whatever
//                  OldTimerHandler and the handlers behind it push)
//
// Saved are the general registers (compiled code and the video BIOS), DS
// and ES (loaded here), FS (the far memory helpers) and GS, which nothing of
// ours writes but a video BIOS called from the drawing might.
//
// The interrupted program's ESP and SS are kept in InterruptedStack, the
// six bytes (FarStackBytes) just above the private stack (the linker script
// places both);
// only the holder of TickBusy writes them. The flag is released after the
// return to the interrupted stack, before the chained call, so a tick taken
// inside OldTimerHandler after its acknowledgement finds the private stack
// free and runs in full.
#include "platform/entry_layout.h"

    .code16
    .text
    .globl TimerEntry
TimerEntry:
    btsw    $0, %cs:TickBusy
    jc      NestedTick
    movw    %ss, %cs:InterruptedStack + FarStackSegmentOffsetBytes
    movl    %esp, %cs:InterruptedStack
    // lss loads SS and ESP together: there is no instruction at which they
    // disagree.
    lssl    %cs:TickStack, %esp
    pushal
    pushw   %ds
    pushw   %es
    pushw   %fs
    pushw   %gs
    cld
    movw    %cs:TickStack + FarStackSegmentOffsetBytes, %ds
    movw    %cs:TickStack + FarStackSegmentOffsetBytes, %es
    calll   TimerTick
CountPending:
    // Only nested ticks add to the count and only this loop takes from it,
    // each in one instruction, so a tick that comes between the test and
    // the decrement is not lost: the loop goes round once more for it.
    cmpw    $0, PendingTicks
    je      LeavePrivateStack
    decw    PendingTicks
    calll   CountPendingTick
    jmp     CountPending
LeavePrivateStack:
    popw    %gs
    popw    %fs
    popw    %es
    popw    %ds
    popal
    lssl    %cs:InterruptedStack, %esp
    movb    $0, %cs:TickBusy
ChainTick:
    // As the processor calls an interrupt handler: flags, then a far call.
    pushfw
    lcallw  *%cs:Clock + OldTimerHandlerOffsetBytes
    iret

NestedTick:
    incw    %cs:PendingTicks
    jmp     ChainTick

    .data
    .globl TickStack
    .balign 2
// 32-bit offset, then segment, as lss reads them; the start-up writes the
// segment, which is also the one that DS and ES need.
TickStack:
    .long   __tick_stack_top
    .if . - TickStack - FarStackSegmentOffsetBytes
    .error "TickStack's segment is not where entry_layout.h has it"
    .endif
    .word   0
    .if . - TickStack - FarStackBytes
    .error "TickStack is not the size entry_layout.h has"
    .endif

    .bss
    .balign 2
// bts tests and sets bit 0 of a word.
TickBusy:
    .word   0
PendingTicks:
    .word   0

    .section .note.GNU-stack, "", @progbits
