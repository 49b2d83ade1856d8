; NEST.COM - timer ticks that come in while a resident timer handler (CLOCK)
; is still drawing, as a program that speeds the timer up and a video BIOS
; that enables interrupts make them together.
;
;   NEST column row ticks waits
;
; Hooks INT 08h above the handler there: on every tick its handler sends
; the end-of-interrupt to the interrupt controller at once, enables
; interrupts and calls the old handler. Hooks INT 10h: called from inside a
; tick, its handler enables interrupts and waits for `waits` more ticks
; (sti; hlt) before it goes on to the video BIOS, so those ticks enter the
; handler below while it draws. Runs until `ticks` ticks have come; after
; each, in the foreground, it looks at the 8 cells at (column, row) and at
; the page-0 cursor. Then it puts both vectors back.
;
; NEST.BIN, in the current folder, is written once hooked, every 18 ticks
; while it runs (its tick count is the heartbeat) and once more at the end,
; little-endian:
;   0    4  "NEST"
;   4    2  ticks asked
;   6    2  waits asked
;   8    2  ticks that had come at the latest look
;   10   2  of them, ticks that came while a video BIOS call waited in a tick
;   12   2  ticks that entered the INT 08h handler while one was still in it
;   14   1  deepest nesting of the INT 08h handler
;   15   1  0 while running; 1 at the end, the vectors put back; 2 the
;           same, but vector 08h or 10h was no longer NEST's at the end
;   16   4  BIOS tick count (40:6Ch) when INT 08h was hooked
;   20   4  BIOS tick count at the latest look
;   24   2  looks at which the page-0 cursor was not where NEST put it
;   26   1  that place's column, 27 1 its row (BIOS numbering, from 0)
;   28   1  column, 29 1 row, as given
;   30   2  times recorded below
;   32   2  times seen that found no room below
;   34      up to 40 entries of 12 bytes: each text that the 8 cells showed
;           at a look, different from the one before, and the BIOS tick
;           count at that look
; Exit code 0 when NEST itself saw nothing wrong (every tick reached the
; BIOS tick count once, the cursor stayed, the vectors were its own to put
; back), 1 when it did, 2 when a file could not be written.
;
; DOS functions: 3Ch create, 40h write, 3Eh close, 4Ch end with exit code.
; The vectors are read and written in the vector table itself.
; Plain 8086 code.

        cpu     8086
        org     100h

HEARTBEAT_TICKS equ     18
MAX_TIMES       equ     40
TIME_ENTRY      equ     CLOCK_CHARS + 4
CURSOR_PLACE    equ     0402h           ; column 3, row 5 (BIOS numbering)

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
        call    read_number
        mov     [record.waits], bx

        mov     ax, BDA_SEG
        mov     es, ax
        mov     ah, 02h
        xor     bh, bh
        mov     dx, CURSOR_PLACE
        int     10h
        mov     word [record.cursor_place], CURSOR_PLACE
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
        push    es
        xor     ax, ax
        mov     es, ax
        mov     ax, [es:08h*4]
        mov     [old_timer], ax
        mov     ax, [es:08h*4+2]
        mov     [old_timer+2], ax
        mov     ax, [es:10h*4]
        mov     [old_video], ax
        mov     ax, [es:10h*4+2]
        mov     [old_video+2], ax
        mov     word [es:08h*4], timer_hook
        mov     [es:08h*4+2], cs
        mov     word [es:10h*4], video_hook
        mov     [es:10h*4+2], cs
        pop     es
        mov     ax, [es:BDA_TICKS]
        mov     [record.ticks_hooked], ax
        mov     ax, [es:BDA_TICKS+2]
        mov     [record.ticks_hooked+2], ax
        sti
        ; The first heartbeat: hooked, no tick yet. A heartbeat that DOS
        ; refuses is let pass: only the last write, after the vectors are
        ; back, may end the program.
        call    write_record

.look:
        call    wait_delivered          ; returns with interrupts off
        mov     [record.delivered], ax
        mov     dx, [es:BDA_TICKS]
        mov     [record.ticks_seen], dx
        mov     dx, [es:BDA_TICKS+2]
        mov     [record.ticks_seen+2], dx
        mov     dx, [es:BDA_CURSOR0]
        cmp     dx, [record.cursor_place]
        je      .cursor_kept
        inc     word [record.cursor_moved]
.cursor_kept:
        mov     bx, [text_seg]
        mov     si, [clock_offset]
        mov     di, shown
        call    copy_cells
        sti
        call    note_time
        mov     ax, [record.delivered]
        cmp     ax, [record.asked]
        jae     .done
        xor     dx, dx
        mov     bx, HEARTBEAT_TICKS
        div     bx
        cmp     ax, [heartbeats]
        je      .look
        mov     [heartbeats], ax
        call    write_record
        jmp     .look

.done:
        cli
        mov     byte [record.state], 1
        push    es
        xor     ax, ax
        mov     es, ax
        cmp     word [es:08h*4], timer_hook
        jne     .taken
        mov     ax, cs
        cmp     [es:08h*4+2], ax
        jne     .taken
        cmp     word [es:10h*4], video_hook
        jne     .taken
        cmp     [es:10h*4+2], ax
        je      .restore
.taken:
        mov     byte [record.state], 2
.restore:
        mov     ax, [old_timer]
        mov     [es:08h*4], ax
        mov     ax, [old_timer+2]
        mov     [es:08h*4+2], ax
        mov     ax, [old_video]
        mov     [es:10h*4], ax
        mov     ax, [old_video+2]
        mov     [es:10h*4+2], ax
        pop     es
        sti
        call    write_record
        jc      .failed
        cmp     byte [record.state], 1
        jne     .fault
        cmp     word [record.cursor_moved], 0
        jne     .fault
        mov     ax, [record.ticks_seen]
        sub     ax, [record.ticks_hooked]
        cmp     ax, [record.delivered]
        jne     .fault
        mov     ax, 4C00h
        int     21h
.fault:
        mov     ax, 4C01h
        int     21h
.failed:
        mov     ax, 4C02h
        int     21h

; Waits with sti; hlt until a tick has come through timer_hook; returns
; with interrupts off and AX = ticks delivered.
wait_delivered:
        cli
        mov     ax, [delivered]
.halt:
        sti
        hlt
        cli
        cmp     ax, [delivered]
        je      .halt
        mov     ax, [delivered]
        ret

; Appends `shown` and the BIOS tick count of this look to the times when
; it differs from the last text recorded.
note_time:
        mov     cx, [record.times]
        jcxz    .new
        mov     si, shown
        mov     di, [last_time]
        push    es
        push    ds
        pop     es
        mov     cx, CLOCK_CHARS
        repe    cmpsb
        pop     es
        je      .same
.new:
        cmp     word [record.times], MAX_TIMES
        jb      .room
        inc     word [record.times_lost]
.same:
        ret
.room:
        mov     ax, TIME_ENTRY
        mul     word [record.times]
        add     ax, record.time_list
        mov     di, ax
        mov     [last_time], ax
        mov     si, shown
        push    es
        push    ds
        pop     es
        mov     cx, CLOCK_CHARS
        rep     movsb
        mov     ax, [record.ticks_seen]
        stosw
        mov     ax, [record.ticks_seen+2]
        stosw
        pop     es
        inc     word [record.times]
        ret

write_record:
        mov     dx, result_name
        mov     si, record
        mov     cx, record_end - record
        jmp     write_result

; The tick, above the old handler. Its frame on whatever stack the tick came
; on, a nested tick's on the private stack of the handler below: FLAGS, CS,
; IP, AX, then the far call's FLAGS, CS, IP: 14 bytes.
timer_hook:
        push    ax
        inc     word [cs:delivered]
        mov     al, [cs:depth]
        inc     al
        mov     [cs:depth], al
        cmp     al, [cs:record.deepest]
        jbe     .deepest_known
        mov     [cs:record.deepest], al
.deepest_known:
        cmp     al, 1
        je      .first
        inc     word [cs:record.nested]
.first:
        cmp     byte [cs:in_video], 0
        je      .not_in_video
        inc     word [cs:record.in_video]
.not_in_video:
        mov     al, 20h                 ; end of interrupt, before the old handler
        out     20h, al
        sti
        pushf
        call    far [cs:old_timer]
        cli
        dec     byte [cs:depth]
        pop     ax
        iret

; The video BIOS, entered from inside a tick: as BIOSes and the programs
; that hook INT 10h do, interrupts are enabled while it works. Frame: AX,
; CX and the caller's 6 bytes.
video_hook:
        cmp     byte [cs:depth], 0
        je      .bios
        push    ax
        push    cx
        mov     cx, [cs:record.waits]
        jcxz    .waited
        inc     byte [cs:in_video]
.wait:
        mov     ax, [cs:delivered]
.halt:
        sti
        hlt
        cmp     ax, [cs:delivered]
        je      .halt
        loop    .wait
        cli
        dec     byte [cs:in_video]
.waited:
        pop     cx
        pop     ax
.bios:
        jmp     far [cs:old_video]

%include "command_tail.inc"
%include "foreground.inc"

result_name     db      "NEST.BIN", 0
old_timer       dd      0
old_video       dd      0
delivered       dw      0
depth           db      0
in_video        db      0
heartbeats      dw      0
clock_offset    dw      0
text_seg        dw      0
last_time       dw      0
shown           times CLOCK_CHARS db 0

record:
                db      "NEST"
.asked          dw      0
.waits          dw      0
.delivered      dw      0
.in_video       dw      0
.nested         dw      0
.deepest        db      0
.state          db      0
.ticks_hooked   dd      0
.ticks_seen     dd      0
.cursor_moved   dw      0
.cursor_place   dw      0
.column         db      0
.row            db      0
.times          dw      0
.times_lost     dw      0
.time_list      times MAX_TIMES * TIME_ENTRY db 0
record_end:
