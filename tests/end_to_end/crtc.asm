; CRTC.COM - a program that programs the CRT controller the usual way, an
; index to its index port and then a value to the next port, while a
; resident clock draws on the timer tick.
;
;   CRTC column row times
;
; Sets the page-0 cursor to column 35, row 13 through the video BIOS and
; reads back the cursor location registers (0Eh, 0Fh) as the place to keep.
; Then, `times` times: writes index 0Ch (start address, high byte) to the
; index port (the word at 40:63h), waits with sti; hlt for the next timer
; tick, reads the index port back and writes 0 to the data port, the value
; register 0Ch holds on a screen that starts at its first cell. It then reads
; back registers 0Ch, 0Eh and 0Fh: a 0 in a cursor register means the value
; went there; that register is set right again for the next round. The 8
; cells at (column, row) compared before and after the wait tell the rounds
; in which the clock was drawn.
;
; The index reads back on VGA only; on older adapters this test means
; nothing.
;
; CRTC.BIN, in the current folder, little-endian:
;   0    4  "CRTC"
;   4    2  rounds asked
;   6    2  rounds done
;   8    2  the index port
;   10   2  the cursor location to keep, 0Eh in the high byte, 0Fh in the low
;   12   2  rounds in which the value went to a cursor register
;   14   2  rounds after which register 0Ch read back other than 0
;   16   2  rounds in which the index port read back other than 0Ch after
;           the wait
;   18   2  rounds in which the clock was drawn
;   20   1  in the first wrong round, register 0Ch read back, 21 1 register
;           0Eh, 22 1 register 0Fh, 23 1 the index port after the wait
;   24   1  column, 25 1 row, as given
; Exit code 0 when every value reached register 0Ch, 1 when not, 2 when the
; file could not be written.
;
; DOS functions: 3Ch create, 40h write, 3Eh close, 4Ch end with exit code.
; Plain 8086 code.

        cpu     8086
        org     100h

START_HIGH      equ     0Ch
CURSOR_HIGH     equ     0Eh
CURSOR_LOW      equ     0Fh
CURSOR_PLACE    equ     0C22h           ; column 35, row 13: 3E2h at 80 columns,
                                        ; no byte of it 0

start:
        cld
        mov     si, 81h
        xor     ch, ch
        mov     cl, [80h]
        call    read_number
        mov     [record.column], bl
        call    read_number
        mov     [record.row], bl
        call    read_number
        mov     [record.asked], bx

        mov     ax, BDA_SEG
        mov     es, ax
        mov     ah, 02h
        xor     bh, bh
        mov     dx, CURSOR_PLACE
        int     10h
        mov     al, [record.column]
        mov     ah, [record.row]
        call    cell_offset
        mov     [clock_offset], ax
        mov     word [text_seg], COLOUR_TEXT_SEG
        mov     al, [es:BDA_MODE]
        and     al, 7Fh
        cmp     al, 7
        jne     .segment_known
        mov     word [text_seg], MONO_TEXT_SEG
.segment_known:
        cli
        mov     dx, [es:BDA_CRTC_PORT]
        mov     [record.port], dx
        mov     al, CURSOR_HIGH
        call    read_register
        mov     bh, al
        mov     al, CURSOR_LOW
        call    read_register
        mov     bl, al
        mov     [record.cursor], bx
        sti

.round:
        mov     ax, [record.done]
        cmp     ax, [record.asked]
        jae     .finished
        cli
        mov     bx, [text_seg]
        mov     si, [clock_offset]
        mov     di, before
        call    copy_cells
        mov     dx, [record.port]
        mov     al, START_HIGH
        out     dx, al
        call    wait_tick               ; returns with interrupts off
        mov     dx, [record.port]
        in      al, dx
        mov     [seen.index], al
        inc     dx
        xor     al, al
        out     dx, al
        dec     dx

        xor     bp, bp                  ; bit 0: a cursor register, 1: 0Ch, 2: the index
        mov     al, START_HIGH
        call    read_register
        mov     [seen.start], al
        or      al, al
        jz      .start_right
        inc     word [record.start_wrong]
        or      bp, 2
.start_right:
        mov     al, CURSOR_HIGH
        call    read_register
        mov     [seen.high], al
        mov     al, CURSOR_LOW
        call    read_register
        mov     [seen.low], al
        mov     ah, [seen.high]
        cmp     ax, [record.cursor]
        je      .cursor_right
        inc     word [record.cursor_wrong]
        or      bp, 1
        mov     al, CURSOR_HIGH
        mov     ah, [record.cursor+1]
        call    write_register
        mov     al, CURSOR_LOW
        mov     ah, [record.cursor]
        call    write_register
.cursor_right:
        cmp     byte [seen.index], START_HIGH
        je      .index_right
        inc     word [record.index_wrong]
        or      bp, 4
.index_right:
        test    bp, 3
        jz      .first_noted
        cmp     byte [first_noted], 0
        jne     .first_noted
        mov     byte [first_noted], 1
        mov     ax, [seen.start]
        mov     [record.first], ax
        mov     ax, [seen.low]
        mov     [record.first+2], ax
.first_noted:
        mov     bx, [text_seg]
        mov     si, [clock_offset]
        mov     di, after
        call    copy_cells
        mov     si, before
        mov     di, after
        push    es
        push    ds
        pop     es
        mov     cx, CLOCK_CHARS
        repe    cmpsb
        pop     es
        je      .not_drawn
        inc     word [record.drawn]
.not_drawn:
        inc     word [record.done]
        sti
        jmp     .round

.finished:
        mov     dx, result_name
        mov     si, record
        mov     cx, record_end - record
        call    write_result
        jc      .failed
        mov     ax, [record.cursor_wrong]
        or      ax, [record.start_wrong]
        jnz     .fault
        mov     ax, 4C00h
        int     21h
.fault:
        mov     ax, 4C01h
        int     21h
.failed:
        mov     ax, 4C02h
        int     21h

; AL = register AL of the CRT controller at index port DX.
read_register:
        out     dx, al
        inc     dx
        in      al, dx
        dec     dx
        ret

; Register AL of the CRT controller at index port DX = AH.
write_register:
        out     dx, al
        inc     dx
        mov     al, ah
        out     dx, al
        dec     dx
        ret

%include "command_tail.inc"
%include "foreground.inc"

result_name     db      "CRTC.BIN", 0
clock_offset    dw      0
text_seg        dw      0
first_noted     db      0
before          times CLOCK_CHARS db 0
after           times CLOCK_CHARS db 0
; In the order of the record's first wrong round.
seen:
.start          db      0
.high           db      0
.low            db      0
.index          db      0

record:
                db      "CRTC"
.asked          dw      0
.done           dw      0
.port           dw      0
.cursor         dw      0
.cursor_wrong   dw      0
.start_wrong    dw      0
.index_wrong    dw      0
.drawn          dw      0
.first          times 4 db 0
.column         db      0
.row            db      0
record_end:
