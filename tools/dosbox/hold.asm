; HOLD.COM - waits until the text screen shows a text at a place, then hides
; the cursor, writes D:\HELD.TXT and stops the machine with interrupts off, so
; that nothing on the screen changes any more: tools/screenshot.sh then takes
; the same picture however fast the host ran.
;
;   HOLD column row text     (column and row from 1, decimal)

        cpu     386
        org     100h

COLUMNS         equ     80

start:
        cld
        mov     si, 81h
        xor     ch, ch
        mov     cl, [80h]
        call    read_number
        dec     bx
        mov     di, bx                  ; column, 0-based
        call    read_number
        dec     bx
        imul    bx, bx, COLUMNS
        add     di, bx
        shl     di, 1                   ; offset of the cell in text memory
        call    skip_blanks
        mov     [text], si
        mov     [text_length], cx

        mov     ax, 0B800h
        mov     es, ax
.look:
        mov     si, [text]
        mov     cx, [text_length]
        mov     bx, di
.compare:
        jcxz    .found
        mov     al, [es:bx]
        cmp     al, [si]
        jne     .wait
        inc     si
        add     bx, 2
        dec     cx
        jmp     .compare
.wait:
        sti
        hlt
        jmp     .look

.found:
        cli
        mov     ah, 01h                 ; cursor shape: hidden
        mov     cx, 2000h
        int     10h
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, held_name
        int     21h
        jc      .stop
        mov     bx, ax
        mov     ah, 3Eh
        int     21h
.stop:
        cli
        hlt
        jmp     .stop

%include "command_tail.inc"

; On the test tools' drive: C: holds only what a user would put there.
held_name       db      "D:\HELD.TXT", 0
text            dw      0
text_length     dw      0
