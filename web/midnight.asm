; MIDNIGHT.COM - moves DOS's date on once the BIOS tick count has passed
; midnight. A PC's BIOS sets its midnight flag (0040:0070) as the count
; wraps, and DOS, asked for the date or the time, reads and clears it and
; adds the day; DOSBox-X's DOS leaves the flag unread, so that a session
; kept across midnight kept the day it began on. This stays resident in
; front of DOS's INT 21h and does that part. The page's START.BAT runs it.

        cpu 8086
        org 0x100

start:  jmp install

old21:  dd 0
; Days in each month of a year that is not a leap year.
month_days: db 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31

; DOS's own function AH, past this handler, as INT 21h would call it.
dos:    pushf
        call far [cs:old21]
        ret

int21:  cmp ah, 0x2a                    ; get date
        je .look
        cmp ah, 0x2c                    ; get time
        jne .chain
.look:  push ds
        push ax
        mov ax, 0x40
        mov ds, ax
        xor al, al
        xchg al, [0x70]                 ; read and cleared in one instruction
        test al, al
        jz .done
        call next_day
.done:  pop ax
        pop ds
.chain: jmp far [cs:old21]

; DOS's date one day on. Leaves every register but AX.
next_day:
        push bx
        push cx
        push dx
        mov ah, 0x2a
        call dos                        ; CX year, DH month, DL day
        mov bl, dh
        xor bh, bh
        mov al, [cs:month_days + bx - 1]
        cmp dh, 2
        jne .have
        call leap
        jnz .have
        inc al
.have:  inc dl
        cmp dl, al
        jbe .set
        mov dl, 1
        inc dh
        cmp dh, 12
        jbe .set
        mov dh, 1
        inc cx
.set:   mov ah, 0x2b
        call dos
        pop dx
        pop cx
        pop bx
        ret

; ZF set when the year in CX is a leap year. Leaves every register.
leap:   push ax
        push bx
        push dx
        test cl, 3
        jnz .out                        ; not a multiple of 4
        mov ax, cx
        xor dx, dx
        mov bx, 100
        div bx
        test dx, dx
        jnz .yes                        ; not a century
        test al, 3                      ; a century: leap when a multiple of 400
        jmp .out
.yes:   xor ax, ax
.out:   pop dx
        pop bx
        pop ax
        ret

; Everything from here on is freed once installed.
install:
        mov ax, 0x3521
        int 0x21
        mov [old21], bx
        mov [old21 + 2], es
        mov dx, int21
        mov ax, 0x2521
        int 0x21
        ; Nor is the environment needed resident.
        mov es, [0x2c]
        mov ah, 0x49
        int 0x21
        mov word [0x2c], 0
        mov dx, (install - $$ + 0x100 + 15) >> 4
        mov ax, 0x3100
        int 0x21
