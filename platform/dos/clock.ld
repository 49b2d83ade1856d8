/* CLOCK.EXE: an MZ header written by this script, then one segment that
 * holds everything, addressed from offset 0 (CS = DS = SS at run time):
 *
 *   offset 0         +------------------------------+  <- load image
 *                    | code, rodata, data           |     (stored in the file)
 *   __bss_start      +------------------------------+
 *                    | variables, zeroed at start   |     (zeros in the file)
 *   __bss_end        +------------------------------+
 *                    | up to a paragraph boundary   |
 *   __stack_start    +------------------------------+
 *                    | start-up, run once (_start,  |
 *                    | InitScreen)                  |
 *   __image_end      +------------------------------+  <- extra allocation,
 *                    | TimerTick's stack            |     not stored:
 *   __tick_stack_top +------------------------------+     min = max = these
 *                    | interrupted ESP, SS (6 bytes)|     paragraphs exactly
 *                    +------------------------------+  2 KiB from the start
 *                    | installer's stack  (2 KiB)   |
 *   __stack_end      +------------------------------+  <- SS:SP in the header
 *
 * The start-up (_start, and InitScreen, run once before the timer is
 * hooked) lies in the deepest bytes of the 4,096-byte stack: it has
 * finished before either stack is used below a few dozen bytes, so its
 * bytes cost no memory. The variables are stored as zeros since loaded
 * bytes follow them; the start-up zeroes them anyway.
 * Once the timer is hooked the start-up is over, and the tick has the whole
 * 2,042 bytes below the six of the interrupted ESP and SS. TimerTick itself
 * reaches 110 bytes down (tools/benchmark.sh measures it on the emulated
 * CPU, the video BIOS's return frame included), which leaves 1,932 bytes
 * for what the video BIOS pushes inside a call and for the handlers of
 * interrupts taken meanwhile (the video BIOS or a hook above may enable
 * them), among them a tick that comes in during a tick and chains from
 * there: its 12 bytes of frames and whatever the old handler and the
 * handlers behind it push. Below them lie the variables, ClockState among
 * them.
 * The two stacks never overlap: a tick taken while the installer still runs
 * (after Set Vector, before Terminate and Stay Resident) lands below the
 * installer's stack, however deep the installer is at that moment.
 *
 * The build runs this script through the C preprocessor for the entry's
 * layout, which the assembly shares.
 */
#include "platform/entry_layout.h"

OUTPUT_FORMAT("binary")
OUTPUT_ARCH(i386)
ENTRY(_start)

HeaderBytes = 32;
StackBytes = 4096;
TickStackBytes = 2048;

SECTIONS
{
    .header 0 : AT(0)
    {
        SHORT(0x5A4D)                                   /* "MZ" */
        SHORT(__file_bytes % 512)                       /* bytes in the last page, 0 = full */
        SHORT((__file_bytes + 511) / 512)               /* 512-byte pages, the last partial */
        SHORT(0)                                        /* relocations */
        SHORT(HeaderBytes / 16)                         /* header paragraphs */
        SHORT(__extra_paragraphs)                       /* minimum extra allocation */
        SHORT(__extra_paragraphs)                       /* maximum extra allocation */
        SHORT(0)                                        /* SS, relative to the image */
        SHORT(__stack_end)                              /* SP */
        SHORT(0)                                        /* checksum, unused */
        SHORT(_start)                                   /* IP */
        SHORT(0)                                        /* CS, relative to the image */
        SHORT(0x1C)                                     /* relocation table offset */
        SHORT(0)                                        /* overlay number */
        . = HeaderBytes;
    }

    .image 0 : AT(HeaderBytes)
    {
        *(.text .text.*)
        *(.rodata .rodata.*)
        *(.data .data.* .data.rel.ro .data.rel.ro.*)
        __init_array_start = .;
        *(.init_array .init_array.* .ctors .ctors.*)
        __init_array_end = .;
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
        . = ALIGN(16);
        __stack_start = .;
        *(.start .start.*)
        __image_end = .;
    }

    .stack __image_end (NOLOAD) :
    {
        . += TickStackBytes - FarStackBytes - (__image_end - __stack_start);
        __tick_stack_top = .;
        InterruptedStack = .;
        . += FarStackBytes;
        . += StackBytes - TickStackBytes;
        __installer_stack_top = .;
        __stack_end = .;
    }

    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.gnu.*) }
}

__file_bytes = HeaderBytes + __image_end;
__extra_paragraphs = (__stack_end - ALIGN(__image_end, 16)) / 16;
__bss_bytes = __bss_end - __bss_start;

ASSERT(__init_array_end == __init_array_start, "static constructors would never run: there is no C++ run-time")
ASSERT(__tick_stack_top - __image_end >= 1024, "the start-up would lie where a tick's stack reaches")
ASSERT(__stack_end <= 0xFFF0, "the segment must fit in 64 KiB")
ASSERT(InterruptedStack + FarStackBytes - __stack_start == TickStackBytes,
       "the tick's stack and the interrupted ESP and SS above it must fill the first TickStackBytes")
