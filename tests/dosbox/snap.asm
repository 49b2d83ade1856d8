; SNAP.COM - waits a number of timer ticks, then writes what the text screen
; shows to a file, for tests that run a program in DOSBox and judge it
; afterwards on the host.
;
;   SNAP ticks [file]        (file defaults to SNAP.BIN in the current folder)
;
; The wait is counted on the BIOS tick count at 0040:006C, so it follows the
; emulated timer and not the host's clock.  Interrupts are off while the
; screen is copied: a timer handler that draws cannot tear the copy.
;
; File layout, 4,034 bytes, little-endian (tests/dosbox/dosbox_run.py reads it):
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
;   34   4000  B800:0000, 80 x 25 cells of character byte, attribute byte
;
; Exit code 0 when the file was written, 2 when it could not be.

        cpu     386
        org     100h

BDA_SEG         equ     40h
BDA_MODE        equ     49h
BDA_COLUMNS     equ     4Ah
BDA_CURSOR0     equ     50h
BDA_PAGE        equ     62h
BDA_TICKS       equ     6Ch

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

.name_known:
        mov     ax, 6601h
        int     21h
        jnc     .code_page_known
        xor     bx, bx
.code_page_known:
        mov     [record.code_page], bx

        push    ds
        xor     ax, ax
        mov     ds, ax
        mov     eax, [8h*4]
        pop     ds
        mov     [record.vector_start], eax

        push    es
        mov     ax, BDA_SEG
        mov     es, ax
        mov     eax, [es:BDA_TICKS]
        mov     [record.ticks_start], eax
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
        mov     eax, [es:BDA_TICKS]
        mov     [record.ticks_snap], eax
        mov     ax, [es:BDA_CURSOR0]
        mov     [record.cursor_snap], ax
        mov     al, [es:BDA_MODE]
        mov     [record.mode], al
        mov     al, [es:BDA_PAGE]
        mov     [record.page], al
        mov     ax, [es:BDA_COLUMNS]
        mov     [record.columns], ax
        xor     ax, ax
        mov     es, ax
        mov     eax, [es:8h*4]
        mov     [record.vector_snap], eax

        push    ds
        mov     ax, ds
        mov     es, ax
        mov     di, record.screen
        mov     ax, 0B800h
        mov     ds, ax
        xor     si, si
        mov     cx, 4000/2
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
        mov     cx, record_size
        mov     dx, record
        int     21h
        jc      .failed
        cmp     ax, record_size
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
.screen         times 4000 db 0
record_size     equ     $ - record
