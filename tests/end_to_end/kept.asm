; KEPT.COM - a screen that a mode set with bit 7 kept, for a resident clock
; started on it: the clock must leave the screen as it is and draw in the
; text memory of the mode that bit 7 was set on.
;
;   KEPT mode                     set-up, before the clock starts
;   KEPT mode column row ticks    the check, once the clock is resident
;
; mode is 3 (colour text, kept as 83h) or 7 (monochrome, kept as 87h).
; The set-up sets that mode, fills rows 1 to 12 with a known text, sets the
; mode again with bit 7 (the BIOS keeps the screen's contents) and puts
; the cursor at column 1, row 13, below the text. Exit code 0, or 1 when
; the BIOS gives no such mode (nothing else is done then).
;
; The check waits `ticks` timer ticks (sti; hlt on 40:6Ch), then writes
; KEPT.BIN, in the current folder, little-endian:
;   0    4  "KEPT"
;   4    1  mode given
;   5    1  mode that INT 10h function 0Fh reports (AL, the keep flag in bit 7)
;   6    1  mode byte at 40:49h
;   7    1  0
;   8    2  ticks waited
;   10   2  cells of rows 1 to 12 not as the set-up left them (character or
;           attribute), the 8 cells at (column, row) left out
;   12   8  the characters of the 8 cells at (column, row) in the given
;           mode's text memory (B000h for 7, B800h for 3)
;   20   8  the same cells in the other text segment
;   28   4  BIOS tick count at the check (40:6Ch)
;   32   1  column, 33 1 row, as given
; Exit code 0 when the mode is still the kept one and the text is whole,
; 1 when not, 2 when the file could not be written.
;
; DOS functions: 3Ch create, 40h write, 3Eh close, 4Ch end with exit code.
; Plain 8086 code.

        cpu     8086
        org     100h

KEEP_FLAG       equ     80h
KEPT_ROWS       equ     12
COLOUR_ATTR     equ     1Eh     ; yellow on blue: no cleared screen has it
MONO_ATTR       equ     70h     ; reverse video
PATTERN_LETTERS equ     23      ; not a divisor of any width: rows differ

start:
        cld
        mov     si, 81h
        xor     ch, ch
        mov     cl, [80h]
        call    read_number
        mov     [record.mode], bl
        call    skip_blanks
        mov     ax, BDA_SEG
        mov     es, ax
        jcxz    set_up
        call    read_number
        mov     [record.column], bl
        call    read_number
        mov     [record.row], bl
        call    read_number
        mov     [record.waited], bx
        jmp     check

set_up:
        xor     ah, ah
        mov     al, [record.mode]
        int     10h
        mov     ah, 0Fh
        int     10h
        and     al, ~KEEP_FLAG
        cmp     al, [record.mode]
        jne     no_mode
        call    text_segment
        call    pattern_size
        push    es
        mov     es, bx
        xor     di, di
        xor     dx, dx                  ; cell number
.cell:
        call    pattern_cell
        stosw
        inc     dx
        loop    .cell
        pop     es
        xor     ah, ah
        mov     al, [record.mode]
        or      al, KEEP_FLAG
        int     10h
        mov     ah, 02h
        xor     bh, bh
        mov     dx, KEPT_ROWS << 8      ; row 13, column 1 (BIOS numbering)
        int     10h
        mov     ax, 4C00h
        int     21h
no_mode:
        mov     ax, 4C01h
        int     21h

check:
        mov     cx, [record.waited]
        jcxz    .waited
.wait:
        call    wait_tick
        loop    .wait
.waited:
        sti
        mov     ah, 0Fh
        int     10h
        mov     [record.reported], al
        cli
        mov     al, [es:BDA_MODE]
        mov     [record.bda_mode], al
        mov     ax, [es:BDA_TICKS]
        mov     [record.ticks], ax
        mov     ax, [es:BDA_TICKS+2]
        mov     [record.ticks+2], ax

        mov     al, [record.column]
        mov     ah, [record.row]
        call    cell_offset
        mov     [clock_offset], ax
        call    text_segment
        mov     si, [clock_offset]
        mov     di, record.clock
        call    copy_cells
        xor     bx, MONO_TEXT_SEG ^ COLOUR_TEXT_SEG
        mov     si, [clock_offset]
        mov     di, record.other
        call    copy_cells

        call    text_segment
        call    pattern_size
        push    es
        mov     es, bx
        xor     di, di
        xor     dx, dx
.compare:
        call    pattern_cell
        mov     bx, dx
        shl     bx, 1
        sub     bx, [clock_offset]
        cmp     bx, CLOCK_CHARS * 2
        jb      .next                   ; one of the clock's cells
        cmp     ax, [es:di]
        je      .next
        inc     word [record.changed]
.next:
        inc     di
        inc     di
        inc     dx
        loop    .compare
        pop     es
        sti

        mov     dx, result_name
        mov     si, record
        mov     cx, record_end - record
        call    write_result
        jc      .failed
        mov     al, [record.mode]
        or      al, KEEP_FLAG
        cmp     al, [record.reported]
        jne     .fault
        cmp     word [record.changed], 0
        jne     .fault
        mov     ax, 4C00h
        int     21h
.fault:
        mov     ax, 4C01h
        int     21h
.failed:
        mov     ax, 4C02h
        int     21h

; BX = the given mode's text segment.
text_segment:
        mov     bx, COLOUR_TEXT_SEG
        cmp     byte [record.mode], 7
        jne     .known
        mov     bx, MONO_TEXT_SEG
.known:
        ret

; CX = the cells of the kept rows at the width at 40:4Ah. Changes AX, DX.
pattern_size:
        mov     ax, KEPT_ROWS
        mul     word [es:BDA_COLUMNS]
        mov     cx, ax
        ret

; AX = character and attribute of cell number DX of the kept text.
pattern_cell:
        push    dx
        mov     ax, dx
        xor     dx, dx
        push    bx
        mov     bx, PATTERN_LETTERS
        div     bx
        pop     bx
        mov     al, dl
        add     al, 'A'
        mov     ah, COLOUR_ATTR
        cmp     byte [record.mode], 7
        jne     .attribute_known
        mov     ah, MONO_ATTR
.attribute_known:
        pop     dx
        ret

%include "command_tail.inc"
%include "foreground.inc"

result_name     db      "KEPT.BIN", 0
clock_offset    dw      0

record:
                db      "KEPT"
.mode           db      0
.reported       db      0
.bda_mode       db      0
                db      0
.waited         dw      0
.changed        dw      0
.clock          times CLOCK_CHARS db 0
.other          times CLOCK_CHARS db 0
.ticks          dd      0
.column         db      0
.row            db      0
record_end:
