; TEXTMODE.COM - switches the screen to a colour text mode of this many
; columns and rows through the video BIOS, as a DOS MODE program does:
;
;   TEXTMODE 40 25 | TEXTMODE 80 25 | TEXTMODE 80 50
;
; 50 rows are mode 3 with the 8 x 8 font. Exit code 0 when switched, 1 for
; any other size.
;
; Plain 8086 code.

        cpu     8086
        org     100h

        mov     si, 81h
        xor     ch, ch
        mov     cl, [80h]
        call    read_number
        mov     di, bx
        call    read_number
        mov     ax, 0001h
        cmp     di, 40
        je      forty
        cmp     di, 80
        jne     refuse
        mov     ax, 0003h
        cmp     bx, 50
        je      fifty
forty:
        cmp     bx, 25
        jne     refuse
        int     10h
        jmp     switched
fifty:
        int     10h
        mov     ax, 1112h       ; load the ROM's 8 x 8 font into block 0
        xor     bl, bl
        int     10h
switched:
        mov     ax, 4C00h
        int     21h
refuse:
        mov     ax, 4C01h
        int     21h

%include "command_tail.inc"
