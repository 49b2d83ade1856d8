// Program entry. DOS enters with DS = ES = the program segment prefix and
// CS:IP, SS:SP from the header; nothing else is promised, not even that the
// extra allocation holding the variables is zeroed.
    .code16
    .section .start, "ax"
    .globl _start
_start:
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
    movw    %ds, TickStack + 4
    calll   InstallerMain

    .section .note.GNU-stack, "", @progbits
