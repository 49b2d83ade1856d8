// Interrupt 08h entry. Compiled code needs SS = DS = ES = our segment, DF = 0
// and the upper half of ESP 0, none of which an interrupted program gives, so
// TimerTick runs on a private stack; the interrupted stack holds only the
// processor's frame and the frame of the chained call.
//
// Interrupted stack (its own SS, any ESP):
//
//      +6  ....            the interrupted program's data
//      +4  FLAGS  \
//      +2  CS      > pushed by the processor; IF = 0 from here on
//   SP +0  IP     /
//      -2  FLAGS  \
//      -4  CS      > pushfw + lcallw to OldTimerHandler, made once the
//      -6  IP     /  interrupted program's registers are back
//
// Private stack (our segment), below TickStack's offset:
//
//     -4 ... -32   pushal: EAX ECX EDX EBX ESP EBP ESI EDI
//    -34 ... -40   DS ES FS GS
//    -44           return offset of calll TimerTick (4 bytes)
//
// Saved are the general registers (compiled code and the video BIOS), DS
// and ES (loaded here), FS (the far memory helpers) and GS, which nothing of
// ours writes but a video BIOS called from the drawing might.
//
// The interrupted program's ESP and SS are kept in InterruptedStack, the
// six bytes just above the private stack (the linker script places both).
// The private stack is in use only until popal, before the chained call, so
// a tick taken inside OldTimerHandler after its acknowledgement finds the
// stack and InterruptedStack free again.
    .code16
    .text
    .globl TimerEntry
TimerEntry:
    movw    %ss, %cs:InterruptedStack + 4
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
    movw    %cs:TickStack + 4, %ds
    movw    %cs:TickStack + 4, %es
    calll   TimerTick
    popw    %gs
    popw    %fs
    popw    %es
    popw    %ds
    popal
    lssl    %cs:InterruptedStack, %esp
    // As the processor calls an interrupt handler: flags, then a far call.
    // OldTimerHandler is the first field of Clock.
    pushfw
    lcallw  *%cs:Clock
    iret

    .data
    .globl TickStack
    .balign 2
// 32-bit offset, then segment, as lss reads them; the start-up writes the
// segment, which is also the one that DS and ES need.
TickStack:
    .long   __tick_stack_top
    .word   0

    .section .note.GNU-stack, "", @progbits
