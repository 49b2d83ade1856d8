// Program entry. DOS enters with DS = ES = the program segment prefix and
// CS:IP, SS:SP from the header; nothing else is promised, not even that the
// extra allocation holding the variables is zeroed.
//
// Everything here runs once, before any stack is deep; the linker script
// puts it at the bottom of TimerTick's stack, where no tick reaches.
#include "platform/entry_layout.h"

    .code16
    .section .start, "ax"
    .globl _start
_start:
    // Plain 8086 code until the processor is known: no 32-bit prefix, no FS
    // or GS, nothing of the 0Fh page, no 80186 additions. FLAGS bits 12-15
    // read back as all ones on an 8086, 8088 or 80186 whatever is written,
    // and as all zeros in real mode on an 80286; an 80386 lets them change.
    // A near conditional jump beyond 127 bytes would be 0Fh 8xh: keep
    // OlderProcessor close.
    pushfw
    pushfw
    popw    %ax
    andb    $0x0F, %ah
    pushw   %ax
    popfw
    pushfw
    popw    %ax
    cmpb    $0xF0, %ah
    jae     OlderProcessor
    orb     $0xF0, %ah
    pushw   %ax
    popfw
    pushfw
    popw    %ax
    testb   $0xF0, %ah
    jz      OlderProcessor
    popfw

    movw    %ds, %bx
    movw    %cs, %ax
    movw    %ax, %ds
    movw    %ax, %es
    // A move to SS holds off interrupts for one instruction, so no interrupt
    // sees the new SS with the old ESP. Compiled code addresses the stack
    // with ESP as a 32-bit register: its upper half must be 0.
    movw    %ax, %ss
    movl    $__installer_stack_top, %esp
    cld
    movw    $__bss_start, %di
    movw    $__bss_bytes, %cx
    xorb    %al, %al
    rep stosb
    movw    %bx, PrefixSegmentAtEntry
    movw    %ds, TickStack + FarStackSegmentOffsetBytes
    calll   InstallerMain

// Told at the cursor through the BIOS's teletype output, like the other
// messages on the screen and not on standard output. Exit code 2 tells it
// from a rejected parameter; nothing has been hooked.
OlderProcessor:
    popfw
    pushw   %cs
    popw    %ds
    movw    $ProcessorMessage, %si
    cld
1:  lodsb
    testb   %al, %al
    jz      2f
    movb    $0x0E, %ah
    // Page 0; BL is the colour, used only in graphics modes.
    movw    $0x0007, %bx
    int     $0x10
    jmp     1b
2:  movw    $0x4C02, %ax
    int     $0x21

    .section .note.GNU-stack, "", @progbits
