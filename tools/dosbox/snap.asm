; SNAP.COM - waits a number of timer ticks, then writes what the text screen
; shows to a file, for tests that run a program in DOSBox and judge it
; afterwards on the host.
;
;   SNAP ticks [file [column row]]
;
; The file defaults to SNAP.BIN in the current folder. A column and row
; (BIOS numbering, from 0) put the page-0 cursor there through the video
; BIOS before the wait, off the screen too, as programs that hide it do.
;
; The wait is counted on the BIOS tick count at 0040:006C, so it follows the
; emulated timer and not the host's clock.  Interrupts are off while the
; screen is copied: a timer handler that draws cannot tear the copy.
;
; File layout, little-endian (dosbox_run.py reads it):
;   0    4  "SNAP"
;   4    2  ticks asked for
;   6    2  ticks that passed (low words of the two tick counts, subtracted)
;   8    4  BIOS tick count at start          (0040:006C)
;   12   4  BIOS tick count at the snapshot
;   16   1  page-0 cursor column at start, 0-based (0040:0050)
;   17   1  page-0 cursor row at start, 0-based    (0040:0051)
;   18   1  page-0 cursor column at the snapshot
;   19   1  page-0 cursor row at the snapshot
;   20   1  video mode                        (0040:0049)
;   21   1  active display page               (0040:0062)
;   22   2  screen columns                    (0040:004A)
;   24   4  vector 08h at start: offset word, then segment word (0000:0020)
;   28   4  vector 08h at the snapshot
;   32   2  active code page at start (DOS function 6601h), 0 when DOS
;           tells none
;   34   2  screen rows: 0040:0084 plus 1 where an EGA or VGA BIOS keeps
;           it there, else 25
;   36   2  largest free block of memory at start, paragraphs (DOS function
;           48h), once SNAP's own block is cut to 64 K
;   38   2  at start, the memory block that holds vector 08h's segment, upper
;           memory included: its owner (a program's prefix segment), 0 when
;           no block holds it
;   40   2  that block's size, paragraphs
;   42      page 0 of text memory (B000h in mode 7, B800h otherwise),
;           columns x rows cells of character byte, attribute byte
;
; Exit code 0 when the file was written, 2 when it could not be.
;
; Plain 8086 code: it also runs on the processors CLOCK turns away.

        cpu     8086
        org     100h

BDA_SEG         equ     40h
BDA_MODE        equ     49h
BDA_COLUMNS     equ     4Ah
BDA_CURSOR0     equ     50h
BDA_PAGE        equ     62h
BDA_TICKS       equ     6Ch
BDA_LAST_ROW    equ     84h
DEFAULT_ROWS    equ     25
; Room for 132 x 60, more than any text mode of the tests.
SCREEN_BYTES_MAX equ    132 * 60 * 2

; Vector 08h into a record field, offset word then segment word; leaves ES 0.
%macro read_timer_vector 1
        xor     ax, ax
        mov     es, ax
        mov     ax, [es:8h*4]
        mov     [%1], ax
        mov     ax, [es:8h*4+2]
        mov     [%1+2], ax
%endmacro

start:
        cld
        mov     si, 81h
        xor     ch, ch
        mov     cl, [80h]
        call    read_number
        mov     [record.asked], bx
        call    skip_blanks
        jcxz    .name_known
        mov     dx, si
.name_char:
        jcxz    .name_end
        cmp     byte [si], ' '
        jbe     .name_end
        inc     si
        dec     cx
        jmp     .name_char
.name_end:
        mov     byte [si], 0            ; overwrites the separator or the CR
        mov     [file_name], dx
        call    skip_blanks
        jcxz    .name_known
        call    read_number
        push    bx                      ; read_number changes DX
        call    read_number
        pop     dx
        mov     dh, bl
        mov     ah, 02h
        xor     bh, bh
        int     10h

.name_known:
        ; DOS gives a .COM program the largest block; 64 K is all SNAP
        ; uses, and the rest is what other programs can still have.
        mov     ah, 4Ah
        mov     bx, 1000h
        int     21h
        mov     ah, 48h
        mov     bx, 0FFFFh
        int     21h
        mov     [record.free_paragraphs], bx

        mov     ax, 6601h
        int     21h
        jnc     .code_page_known
        xor     bx, bx
.code_page_known:
        mov     [record.code_page], bx

        push    es
        read_timer_vector record.vector_start

        ; The chain of memory blocks reaches upper memory only while DOS
        ; links it in; the link is put back as it was.
        mov     ax, 5802h
        int     21h
        jc      .linked
        mov     [umb_link], al
        mov     ax, 5803h
        mov     bx, 1
        int     21h
.linked:
        mov     ah, 52h
        int     21h
        mov     ax, [es:bx-2]           ; the first block's header
        mov     dx, [record.vector_start+2]
.block:
        mov     es, ax
        mov     bx, ax
        inc     bx
        add     bx, [es:3]              ; the paragraph past the block
        cmp     dx, ax
        jbe     .next_block
        cmp     dx, bx
        jae     .next_block
        mov     ax, [es:1]
        mov     [record.block_owner], ax
        mov     ax, [es:3]
        mov     [record.block_paragraphs], ax
        jmp     .walked
.next_block:
        cmp     byte [es:0], 'M'        ; 'Z' ends the chain, anything else is no chain
        jne     .walked
        mov     ax, bx
        jmp     .block
.walked:
        cmp     byte [umb_link], 0FFh
        je      .link_kept
        mov     ax, 5803h
        xor     bh, bh
        mov     bl, [umb_link]
        int     21h
.link_kept:

        mov     ax, BDA_SEG
        mov     es, ax
        mov     ax, [es:BDA_TICKS]
        mov     [record.ticks_start], ax
        mov     ax, [es:BDA_TICKS+2]
        mov     [record.ticks_start+2], ax
        mov     ax, [es:BDA_CURSOR0]
        mov     [record.cursor_start], ax

        mov     bx, [record.ticks_start]
.wait:
        mov     ax, [es:BDA_TICKS]
        sub     ax, bx
        cmp     ax, [record.asked]
        jae     .waited
        sti
        hlt
        jmp     .wait
.waited:
        cli
        mov     [record.passed], ax
        mov     ax, [es:BDA_TICKS]
        mov     [record.ticks_snap], ax
        mov     ax, [es:BDA_TICKS+2]
        mov     [record.ticks_snap+2], ax
        mov     ax, [es:BDA_CURSOR0]
        mov     [record.cursor_snap], ax
        mov     al, [es:BDA_MODE]
        mov     [record.mode], al
        mov     al, [es:BDA_PAGE]
        mov     [record.page], al
        mov     ax, [es:BDA_COLUMNS]
        mov     [record.columns], ax
        mov     cl, [es:BDA_LAST_ROW]
        xor     ch, ch
        inc     cx
        cmp     cx, 1
        jne     .rows_known
        mov     cx, DEFAULT_ROWS
.rows_known:
        mov     [record.rows], cx
        mul     cx                      ; columns x rows, the cells to copy
        cmp     ax, SCREEN_BYTES_MAX / 2
        jbe     .size_known
        mov     ax, SCREEN_BYTES_MAX / 2
.size_known:
        mov     [screen_cells], ax
        mov     bx, 0B800h
        cmp     byte [record.mode], 7
        jne     .segment_known
        mov     bx, 0B000h
.segment_known:
        read_timer_vector record.vector_snap

        push    ds
        mov     ax, ds
        mov     es, ax
        mov     di, record.screen
        mov     cx, [screen_cells]
        mov     ds, bx
        xor     si, si
        rep     movsw
        pop     ds
        sti
        pop     es

        mov     ah, 3Ch                 ; create or truncate
        xor     cx, cx
        mov     dx, [file_name]
        int     21h
        jc      .failed
        mov     bx, ax
        mov     ah, 40h
        mov     cx, [screen_cells]
        shl     cx, 1
        add     cx, record.screen - record
        mov     dx, record
        mov     si, cx
        int     21h
        jc      .failed
        cmp     ax, si
        jne     .failed
        mov     ah, 3Eh
        int     21h
        jc      .failed
        mov     ax, 4C00h
        int     21h
.failed:
        mov     ax, 4C02h
        int     21h

%include "command_tail.inc"

file_name       dw      default_name
default_name    db      "SNAP.BIN", 0
screen_cells    dw      0
umb_link        db      0FFh            ; as DOS function 5802h gave it

record:
                db      "SNAP"
.asked          dw      0
.passed         dw      0
.ticks_start    dd      0
.ticks_snap     dd      0
.cursor_start   dw      0
.cursor_snap    dw      0
.mode           db      0
.page           db      0
.columns        dw      0
.vector_start   dd      0
.vector_snap    dd      0
.code_page      dw      0
.rows           dw      0
.free_paragraphs dw     0
.block_owner    dw      0
.block_paragraphs dw    0
; Past the end of the file: a .COM program owns its whole segment.
.screen:
