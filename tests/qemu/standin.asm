; A DOS stand-in for the QEMU tests: a floppy boot sector and a small kernel
; that run a fixed list of programs one after the other under the PC's own
; BIOS and hand what they did to the host. There is no shell and no file
; system: qemu_run.py puts the list and the program files after the kernel.
;
; Image: sector 0 this boot sector, then the kernel, then the job area:
;   0   4  "JOBS"
;   4   2  sectors of the job area, this one included
;   6   1  programs in the list
;   7   1  video mode set before the first program
;   8   8  unused
;   16     one entry of ENTRY_BYTES per program:
;          0 16  file name, 8.3, zero-padded ("CLOCK.EXE")
;          16 1  command tail length L, then the L bytes (up to 126)
;          144 4 offset of the file from the job area's start, a multiple of 16
;          148 4 file size, bytes
;
; What the host learns comes out of the debug port E9h as frames:
;   type (1), tag (1), payload length (2, little-endian), payload
;   'B' 0  booted          'S' n  program n started (payload: its name)
;   'X' n  program n ended: how (0 exit, 1 stay resident), exit code,
;          prefix segment, paragraphs asked to keep, paragraphs its block has
;   'O' h  file created as handle h (payload: the name as given)
;   'W' h  bytes written to handle h      'C' h  handle h closed
;   'H' n  heartbeat while program n runs (payload: BIOS tick count)
;   'T' f  INT 21h function f called
;   'U' i  interrupt i asked for a service this DOS lacks (payload: AX)
;   'F' n  program n could not be loaded (payload: why)
;   'D' 0  the list is done; then the isa-debug-exit port ends QEMU.
; A frame goes out with interrupts off, so that a heartbeat never lands in
; the middle of another.
;
; Memory: the programs' arena runs from FIRST_MCB to the kernel, in DOS's
; chain of memory control blocks; an MZ program gets the block its header's
; minimum and maximum allocation ask for, a .COM program the largest, each
; after a small environment block of its own.
;
; Before each program the screen gets "C:\>NAME tail" on a line of its own,
; as a prompt shows the command typed, so that its screens read like those
; of DOS.

        cpu     386

KERNEL_SEG      equ     6000h
JOBS_SEG        equ     7000h
FIRST_MCB       equ     0070h
ARENA_END       equ     KERNEL_SEG
KERNEL_STACK_TOP equ    0FFF0h

SECTOR_BYTES    equ     512
SECTORS_PER_TRACK equ   18
HEADS           equ     2

ENTRY_BYTES     equ     160
ENTRY_TAIL      equ     16
ENTRY_OFFSET    equ     144
ENTRY_SIZE      equ     148
JOBS_HEADER     equ     16

DEBUG_PORT      equ     0E9h
EXIT_PORT       equ     0F4h            ; QEMU's isa-debug-exit
HEARTBEAT_TICKS equ     18
FIRST_FILE_HANDLE equ   5
FILE_HANDLES    equ     32
ENV_PARAGRAPHS  equ     4

HOW_EXIT        equ     0
HOW_RESIDENT    equ     1

; --------------------------------------------------------------------------
section boot start=0 vstart=7C00h

boot:
        cli
        xor     ax, ax
        mov     ds, ax
        mov     ss, ax
        mov     sp, 7C00h
        sti
        cld
        mov     [boot_drive], dl
        mov     ax, KERNEL_SEG
        mov     es, ax
        mov     ax, 1
        mov     cx, KERNEL_SECTORS
        call    read_sectors
        mov     ax, JOBS_SEG
        mov     es, ax
        mov     ax, 1 + KERNEL_SECTORS
        mov     cx, 1
        call    read_sectors
        mov     ax, JOBS_SEG
        mov     es, ax
        mov     cx, [es:4]
        dec     cx
        jz      .loaded
        mov     ax, JOBS_SEG + SECTOR_BYTES / 16
        mov     es, ax
        mov     ax, 2 + KERNEL_SECTORS
        call    read_sectors
.loaded:
        mov     dl, [boot_drive]
        jmp     KERNEL_SEG:kernel_start

; CX sectors from AX (counted from 0) to ES:0 on, one at a time: a sector
; never crosses a 64 KiB boundary of the floppy's DMA.
read_sectors:
        push    ax
        push    cx
        xor     dx, dx
        mov     cx, SECTORS_PER_TRACK
        div     cx
        mov     cl, dl
        inc     cl                      ; sector, from 1
        xor     dx, dx
        mov     bx, HEADS
        div     bx
        mov     ch, al                  ; cylinder
        mov     dh, dl                  ; head
        mov     dl, [boot_drive]
        mov     di, 4
.try:
        xor     bx, bx
        mov     ax, 0201h
        int     13h
        jnc     .read
        xor     ax, ax
        int     13h
        dec     di
        jnz     .try
        mov     al, '!'                 ; the host sees no 'B' frame
        out     DEBUG_PORT, al
        cli
        hlt
.read:
        mov     ax, es
        add     ax, SECTOR_BYTES / 16
        mov     es, ax
        pop     cx
        pop     ax
        inc     ax
        loop    read_sectors
        ret

boot_drive      db      0
        times   510 - ($ - $$) db 0
        dw      0AA55h

; --------------------------------------------------------------------------
section kernel start=SECTOR_BYTES vstart=0

kernel_begin:
kernel_start:
        mov     ax, cs
        mov     ds, ax
        mov     es, ax
        cli
        mov     ss, ax
        mov     sp, KERNEL_STACK_TOP
        sti
        cld
        mov     di, kernel_end
        mov     cx, variables_end - kernel_end
        xor     al, al
        rep     stosb
        mov     ax, JOBS_SEG
        mov     fs, ax
        mov     ax, 'B'
        xor     cx, cx
        call    send_frame

        cmp     dword [fs:0], 'JOBS'
        jne     finish

        ; One free block over the whole arena.
        mov     ax, FIRST_MCB
        mov     es, ax
        mov     byte [es:0], 'Z'
        mov     word [es:1], 0
        mov     word [es:3], ARENA_END - FIRST_MCB - 1
        push    ds
        pop     es

        xor     ax, ax
        mov     gs, ax
        cli
        mov     word [gs:21h*4], int21
        mov     [gs:21h*4+2], cs
        mov     word [gs:20h*4], int20
        mov     [gs:20h*4+2], cs
        mov     word [gs:27h*4], int27
        mov     [gs:27h*4+2], cs
        mov     eax, [gs:1Ch*4]
        mov     [old_int1c], eax
        mov     word [gs:1Ch*4], int1c
        mov     [gs:1Ch*4+2], cs
        sti

        xor     ah, ah
        mov     al, [fs:7]
        int     10h

        mov     byte [job], 0
.next_job:
        mov     ax, JOBS_SEG                ; the last program may have changed it
        mov     fs, ax
        mov     al, [job]
        cmp     al, [fs:6]
        jae     finish
        call    run_job
        inc     byte [job]
        jmp     .next_job

finish:
        mov     ax, 'D'
        xor     cx, cx
        call    send_frame
        xor     al, al
        out     EXIT_PORT, al
.stop:
        cli
        hlt
        jmp     .stop

; AL = type, AH = tag, DS:SI = payload of CX bytes. Changes nothing else.
send_frame:
        pushf
        push    dx
        push    si
        push    cx
        push    ax
        cli
        mov     dx, DEBUG_PORT
        out     dx, al
        mov     al, ah
        out     dx, al
        mov     al, cl
        out     dx, al
        mov     al, ch
        out     dx, al
        rep     outsb
        pop     ax
        pop     cx
        pop     si
        pop     dx
        popf
        ret

; Kernel data addressed through CS, for the handlers.
%macro kernel_ds 0
        push    ds
        push    cs
        pop     ds
%endmacro

; --------------------------------------------------------------------------
; Loading and running one program: job number in [job].

run_job:
        movzx   si, byte [job]
        imul    si, si, ENTRY_BYTES
        add     si, JOBS_HEADER
        mov     [entry], si

        call    echo_command
        mov     si, [entry]

        mov     ax, 'S'
        mov     ah, [job]
        mov     cx, 0
        push    ds
        push    fs
        pop     ds
.name_length:
        cmp     cx, 16
        je      .named
        mov     bx, si
        add     bx, cx
        cmp     byte [bx], 0
        je      .named
        inc     cx
        jmp     .name_length
.named:
        call    send_frame
        pop     ds

        ; The file's first paragraph, as a segment.
        mov     eax, [fs:si + ENTRY_OFFSET]
        shr     eax, 4
        add     ax, JOBS_SEG
        mov     [file_seg], ax

        mov     word [owner], 0FFFFh        ; pending until the prefix is known
        mov     bx, ENV_PARAGRAPHS
        call    allocate
        jc      .no_memory
        mov     [env_seg], ax
        call    build_environment

        mov     es, [file_seg]
        cmp     word [es:0], 'MZ'
        je      .exe
        cmp     word [es:0], 'ZM'
        je      .exe

        ; .COM: the largest block, the file at offset 100h, a zero word on
        ; top of the stack so that RET reaches the prefix's INT 20h.
        call    largest_free
        mov     ecx, [fs:si + ENTRY_SIZE]
        add     ecx, 100h + 2 + 15
        shr     ecx, 4
        cmp     bx, cx
        jb      .no_memory
        call    allocate
        jc      .no_memory
        mov     [psp_seg], ax
        mov     [block_paragraphs], bx
        mov     [start_cs], ax
        mov     word [start_ip], 100h
        mov     [start_ss], ax
        mov     ax, 0FFFEh
        cmp     bx, 1000h
        jae     .com_stack
        mov     ax, bx
        shl     ax, 4
        sub     ax, 2
.com_stack:
        mov     [start_sp], ax
        mov     es, [psp_seg]
        mov     di, ax
        mov     word [es:di], 0
        mov     cx, [fs:si + ENTRY_SIZE]
        push    ds
        mov     ds, [file_seg]
        xor     si, si
        mov     di, 100h
        rep     movsb
        pop     ds
        jmp     .loaded

.exe:
        ; Load image bytes: whole pages, less the unused end of the last,
        ; less the header.
        movzx   eax, word [es:4]
        shl     eax, 9
        movzx   ecx, word [es:2]
        jcxz    .full_page
        sub     eax, SECTOR_BYTES
        add     eax, ecx
.full_page:
        movzx   ecx, word [es:8]
        shl     ecx, 4
        sub     eax, ecx
        cmp     eax, 0FFF0h
        ja      .too_large
        mov     [image_bytes], ax
        add     eax, 15
        shr     eax, 4
        add     eax, 10h                    ; the prefix
        movzx   ecx, word [es:0Ah]
        add     ecx, eax
        cmp     ecx, 0FFFFh
        ja      .no_memory
        mov     [need], cx
        cmp     word [es:0Ch], 0
        je      .load_high
        movzx   ecx, word [es:0Ch]
        add     ecx, eax
        cmp     ecx, 0FFFFh
        jbe     .want_known
        mov     ecx, 0FFFFh
.want_known:
        push    cx
        call    largest_free
        pop     cx
        cmp     bx, [need]
        jb      .no_memory
        cmp     bx, cx
        jbe     .size_known
        mov     bx, cx
.size_known:
        call    allocate
        jc      .no_memory
        mov     [psp_seg], ax
        mov     [block_paragraphs], bx

        ; The image, from after the header to the prefix's end.
        mov     es, [file_seg]
        mov     ax, [es:8]
        add     ax, [file_seg]
        mov     dx, [psp_seg]
        add     dx, 10h
        mov     [load_seg], dx
        push    ds
        mov     ds, ax
        mov     es, dx
        xor     si, si
        xor     di, di
        mov     cx, [cs:image_bytes]
        rep     movsb
        pop     ds

        mov     es, [file_seg]
        mov     cx, [es:6]
        mov     bx, [es:18h]
.relocate:
        jcxz    .relocated
        mov     di, [es:bx]
        mov     ax, [es:bx + 2]
        add     ax, [load_seg]
        push    es
        mov     es, ax
        mov     ax, [load_seg]
        add     [es:di], ax
        pop     es
        add     bx, 4
        dec     cx
        jmp     .relocate
.relocated:
        mov     ax, [es:0Eh]
        add     ax, [load_seg]
        mov     [start_ss], ax
        mov     ax, [es:10h]
        mov     [start_sp], ax
        mov     ax, [es:14h]
        mov     [start_ip], ax
        mov     ax, [es:16h]
        add     ax, [load_seg]
        mov     [start_cs], ax

.loaded:
        call    build_prefix
        ; Both blocks belong to the program from now on.
        mov     ax, [psp_seg]
        mov     [owner], ax
        mov     bx, [env_seg]
        call    set_owner
        mov     bx, [psp_seg]
        call    set_owner
        mov     [current_psp], ax

        mov     byte [ending_how], 0FFh
        mov     [kernel_sp], sp
        cli
        mov     ss, [start_ss]
        mov     sp, [start_sp]
        mov     ax, [cs:psp_seg]
        mov     ds, ax
        mov     es, ax
        xor     ax, ax
        xor     bx, bx
        xor     cx, cx
        xor     dx, dx
        xor     si, si
        xor     di, di
        xor     bp, bp
        sti
        jmp     far [cs:start_ip]

.load_high:
        mov     si, why_load_high
        jmp     .failed
.too_large:
        mov     si, why_too_large
        jmp     .failed
.no_memory:
        mov     si, why_memory
.failed:
        movzx   cx, byte [si]
        inc     si
        mov     al, 'F'
        mov     ah, [job]
        call    send_frame
        ; Blocks it had been given go back.
        mov     word [owner], 0FFFFh
        call    free_owned
        ret

; Comes here on the kernel's stack once the program has ended.
job_ended:
        mov     al, [ending_how]
        mov     [end_record.how], al
        mov     al, [ending_code]
        mov     [end_record.code], al
        mov     ax, [current_psp]
        mov     [end_record.psp], ax
        mov     ax, [ending_keep]
        mov     [end_record.keep], ax
        mov     es, [current_psp]
        mov     ax, es
        dec     ax
        mov     es, ax
        mov     ax, [es:3]
        mov     [end_record.block], ax
        push    ds
        pop     es
        mov     si, end_record
        mov     cx, END_RECORD_BYTES
        mov     al, 'X'
        mov     ah, [job]
        call    send_frame
        mov     word [current_psp], 0
        ret

; "C:\>NAME tail" and a line end, as a prompt would have shown the command,
; from column 1 of a fresh line.
echo_command:
        mov     ah, 03h
        xor     bh, bh
        int     10h
        test    dl, dl
        jz      .fresh_line
        call    line_end
.fresh_line:
        mov     si, prompt
.prompt:
        lodsb
        test    al, al
        jz      .name
        call    teletype
        jmp     .prompt
.name:
        mov     si, [entry]
        mov     cx, 16
.name_char:
        mov     al, [fs:si]
        test    al, al
        jz      .tail
        cmp     al, '.'
        je      .tail
        call    teletype
        inc     si
        loop    .name_char
.tail:
        mov     si, [entry]
        movzx   cx, byte [fs:si + ENTRY_TAIL]
        add     si, ENTRY_TAIL + 1
        jcxz    .done
.tail_char:
        mov     al, [fs:si]
        call    teletype
        inc     si
        loop    .tail_char
.done:
line_end:
        mov     al, 0Dh
        call    teletype
        mov     al, 0Ah
teletype:
        push    bx
        mov     ah, 0Eh
        mov     bx, 0007h
        int     10h
        pop     bx
        ret

; An environment with PATH and, after it, the program's own path.
build_environment:
        push    si
        mov     es, [env_seg]
        xor     di, di
        mov     si, environment
        mov     cx, ENVIRONMENT_BYTES
        rep     movsb
        mov     si, [entry]
        mov     cx, 13
.copy:
        mov     al, [fs:si]
        stosb
        inc     si
        test    al, al
        loopnz  .copy
        xor     al, al
        stosb
        push    ds
        pop     es
        pop     si
        ret

build_prefix:
        mov     es, [psp_seg]
        xor     di, di
        xor     ax, ax
        mov     cx, 128
        rep     stosw
        mov     word [es:0], 20CDh          ; INT 20h
        mov     ax, [psp_seg]
        add     ax, [block_paragraphs]
        mov     [es:2], ax                  ; the segment past the block
        mov     word [es:16h], 0            ; no parent: the kernel
        mov     di, 18h                     ; handles 0-4 are the console
        mov     eax, 00010101h
        stosd
        mov     al, 02h
        stosb
        mov     al, 0FFh
        mov     cx, 15
        rep     stosb
        mov     ax, [env_seg]
        mov     [es:2Ch], ax
        mov     word [es:32h], 20
        mov     word [es:34h], 18h
        mov     [es:36h], es
        mov     word [es:50h], 21CDh        ; INT 21h, RETF
        mov     byte [es:52h], 0CBh
        mov     di, 5Ch                     ; two empty FCBs
        call    blank_fcb
        mov     di, 6Ch
        call    blank_fcb
        push    ds
        push    fs
        pop     ds
        mov     si, [cs:entry]
        add     si, ENTRY_TAIL
        movzx   cx, byte [si]
        mov     di, 80h
        inc     cx
        rep     movsb
        mov     byte [es:di], 0Dh
        pop     ds
        ret

blank_fcb:
        mov     byte [es:di], 0
        inc     di
        mov     al, ' '
        mov     cx, 11
        rep     stosb
        ret

; --------------------------------------------------------------------------
; Memory control blocks. A block's header is the paragraph before it:
; 'M' or 'Z' (the last), owner (0 free), paragraphs, 3 bytes, 8 bytes name.

; Free neighbours after the block at ES (an MCB) join it. Keeps ES.
merge_free:
        cmp     word [es:1], 0
        jne     .done
.again:
        cmp     byte [es:0], 'Z'
        je      .done
        mov     ax, es
        add     ax, [es:3]
        inc     ax
        push    ds
        mov     ds, ax
        cmp     word [ds:1], 0
        jne     .not_free
        mov     al, [ds:0]
        mov     cx, [ds:3]
        pop     ds
        mov     [es:0], al
        inc     cx
        add     [es:3], cx
        jmp     .again
.not_free:
        pop     ds
.done:
        ret

; ES from a block's header to the next one's; CF when it was the last.
next_block:
        cmp     byte [es:0], 'Z'
        je      .last
        push    ax
        mov     ax, es
        add     ax, [es:3]
        inc     ax
        mov     es, ax
        pop     ax
        clc
        ret
.last:
        stc
        ret

first_block:
        push    ax
        mov     ax, FIRST_MCB
        mov     es, ax
        pop     ax
        ret

; Largest free block, paragraphs, in BX.
largest_free:
        push    es
        push    ax
        push    cx
        xor     bx, bx
        call    first_block
.block:
        call    merge_free
        cmp     word [es:1], 0
        jne     .next
        cmp     [es:3], bx
        jbe     .next
        mov     bx, [es:3]
.next:
        call    next_block
        jnc     .block
        pop     cx
        pop     ax
        pop     es
        ret

; BX paragraphs, first fit, for [owner]: AX = the block's segment; CF and
; BX = the largest free block when none is large enough.
allocate:
        push    es
        push    cx
        call    first_block
.block:
        call    merge_free
        cmp     word [es:1], 0
        jne     .next
        cmp     [es:3], bx
        jae     .found
.next:
        call    next_block
        jnc     .block
        call    largest_free
        pop     cx
        pop     es
        stc
        ret
.found:
        call    split
        mov     ax, [owner]
        mov     [es:1], ax
        call    name_block
        mov     ax, es
        inc     ax
        pop     cx
        pop     es
        clc
        ret

; The block at ES (an MCB) cut to BX paragraphs, the rest a free block.
split:
        push    ax
        push    cx
        mov     cx, [es:3]
        sub     cx, bx
        jbe     .done
        dec     cx                          ; the new header's paragraph
        mov     ax, es
        add     ax, bx
        inc     ax
        push    ds
        mov     ds, ax
        mov     al, [es:0]
        mov     [ds:0], al
        mov     word [ds:1], 0
        mov     [ds:3], cx
        pop     ds
        mov     byte [es:0], 'M'
        mov     [es:3], bx
.done:
        pop     cx
        pop     ax
        ret

; The program's name into the header at ES, as DOS 4 and later keep it.
name_block:
        push    fs
        push    si
        push    di
        push    cx
        mov     ax, JOBS_SEG
        mov     fs, ax
        mov     di, 8
        mov     cx, 8
        mov     si, [entry]
.char:
        mov     al, [fs:si]
        cmp     al, '.'
        jne     .keep
        xor     al, al
.keep:
        test    al, al
        jnz     .store
        dec     si                          ; pads with zeros from here
.store:
        mov     [es:di], al
        inc     si
        inc     di
        loop    .char
        pop     cx
        pop     di
        pop     si
        pop     fs
        ret

; The block at segment BX (not its header) given to owner AX.
set_owner:
        push    es
        dec     bx
        mov     es, bx
        mov     [es:1], ax
        pop     es
        ret

; Every block of [owner] freed.
free_owned:
        push    es
        call    first_block
        mov     cx, [owner]
.block:
        cmp     [es:1], cx
        jne     .next
        mov     word [es:1], 0
.next:
        call    next_block
        jnc     .block
        pop     es
        ret

; The block at segment AX to BX paragraphs: CF and BX = the most it can
; have when it cannot grow that far; it keeps its size then.
resize:
        push    es
        push    cx
        dec     ax
        mov     es, ax
        push    word [es:3]
        push    word [es:1]
        mov     word [es:1], 0              ; so that merge_free takes its neighbours
        call    merge_free
        pop     word [es:1]
        pop     cx
        cmp     [es:3], bx
        jb      .short
        call    split
        pop     cx
        pop     es
        clc
        ret
.short:
        push    word [es:3]
        mov     bx, cx
        call    split
        pop     bx
        pop     cx
        pop     es
        stc
        ret

; --------------------------------------------------------------------------
; INT 21h. The caller's registers lie on its stack, drawn once here, whole:
; compiled 16-bit code keeps 32-bit values in them across a call of DOS.
;   BP+0 EDI | +4 ESI | +8 EBP | +12 ESP | +16 EBX | +20 EDX | +24 ECX |
;   +28 EAX | +32 ES | +34 DS | +36 IP | +38 CS | +40 FLAGS
; A service puts its results there; CF goes back in the saved flags.

R_DI            equ     0
R_SI            equ     4
R_BX            equ     16
R_DX            equ     20
R_CX            equ     24
R_AX            equ     28
R_AL            equ     28
R_AH            equ     29
R_ES            equ     32
R_DS            equ     34
R_FLAGS         equ     40

int21:
        push    ds
        push    es
        pushad
        mov     bp, sp
        push    cs
        pop     ds
        cld
        ; As DOS does: a service runs with interrupts on.
        sti
        and     word [bp + R_FLAGS], ~1
        mov     al, 'T'
        xor     cx, cx
        call    send_frame
        mov     al, ah
        mov     di, services
.look:
        mov     ah, [di]
        cmp     ah, 0FFh
        je      .unknown
        cmp     ah, al
        je      .found
        add     di, 3
        jmp     .look
.found:
        mov     ax, [bp + R_AX]
        call    [di + 1]
.return:
        popad
        pop     es
        pop     ds
        iret
.unknown:
        call    unsupported
        jmp     .return

unsupported:
        mov     al, 'U'
        mov     ah, 21h
        lea     si, [bp + R_AX]
        mov     cx, 2
        push    ds
        push    ss
        pop     ds
        call    send_frame
        pop     ds
        mov     ax, 1                       ; invalid function
error:
        mov     [bp + R_AX], ax
        or      word [bp + R_FLAGS], 1
        ret

services:
        db      02h
        dw      dos_put_char
        db      09h
        dw      dos_put_string
        db      0Eh
        dw      dos_select_drive
        db      19h
        dw      dos_current_drive
        db      1Ah
        dw      dos_set_dta
        db      25h
        dw      dos_set_vector
        db      2Ch
        dw      dos_get_time
        db      2Fh
        dw      dos_get_dta
        db      30h
        dw      dos_version
        db      31h
        dw      dos_stay_resident
        db      35h
        dw      dos_get_vector
        db      3Ch
        dw      dos_create
        db      3Eh
        dw      dos_close
        db      40h
        dw      dos_write
        db      48h
        dw      dos_allocate
        db      49h
        dw      dos_free
        db      4Ah
        dw      dos_resize
        db      4Ch
        dw      dos_exit
        db      4Dh
        dw      dos_return_code
        db      51h
        dw      dos_get_psp
        db      52h
        dw      dos_list_of_lists
        db      58h
        dw      dos_strategy
        db      62h
        dw      dos_get_psp
        db      66h
        dw      dos_code_page
        db      0FFh

dos_put_char:
        mov     al, [bp + R_DX]
        jmp     teletype

dos_put_string:
        mov     es, [bp + R_DS]
        mov     si, [bp + R_DX]
.char:
        mov     al, [es:si]
        cmp     al, '$'
        je      .done
        call    teletype
        inc     si
        jmp     .char
.done:
        ret

dos_select_drive:
        mov     byte [bp + R_AL], 26
        ret

dos_current_drive:
        mov     byte [bp + R_AL], 2         ; C:
        ret

dos_set_dta:
        mov     ax, [bp + R_DX]
        mov     [dta], ax
        mov     ax, [bp + R_DS]
        mov     [dta + 2], ax
        ret

dos_get_dta:
        mov     ax, [dta]
        mov     [bp + R_BX], ax
        mov     ax, [dta + 2]
        mov     [bp + R_ES], ax
        ret

dos_set_vector:
        movzx   bx, al
        shl     bx, 2
        xor     ax, ax
        mov     es, ax
        mov     ax, [bp + R_DX]
        mov     cx, [bp + R_DS]
        pushf
        cli
        mov     [es:bx], ax
        mov     [es:bx + 2], cx
        popf
        ret

dos_get_vector:
        movzx   bx, al
        shl     bx, 2
        xor     ax, ax
        mov     es, ax
        mov     ax, [es:bx]
        mov     [bp + R_BX], ax
        mov     ax, [es:bx + 2]
        mov     [bp + R_ES], ax
        ret

; The time as DOS keeps it: from the BIOS tick count, 1,193,182 / 65,536
; ticks a second, to hundredths.
dos_get_time:
        xor     ah, ah
        int     1Ah
        shl     ecx, 16
        mov     cx, dx
        mov     eax, ecx
        mov     ecx, 65536 * 100
        mul     ecx
        mov     ecx, 1193182
        div     ecx                         ; hundredths since midnight
        xor     edx, edx
        mov     ecx, 100
        div     ecx
        mov     [bp + R_DX], dl             ; hundredths
        xor     edx, edx
        mov     ecx, 60
        div     ecx
        mov     [bp + R_DX + 1], dl         ; seconds
        xor     edx, edx
        div     ecx
        mov     [bp + R_CX], dl             ; minutes
        mov     [bp + R_CX + 1], al         ; hours
        ret

dos_version:
        mov     word [bp + R_AX], 0005h     ; 5.0
        mov     word [bp + R_BX], 0
        mov     word [bp + R_CX], 0
        ret

dos_code_page:
        cmp     al, 01h
        jne     unsupported
        ; The video BIOS's own font is code page 437's; nothing here loads another.
        mov     word [bp + R_BX], 437
        mov     word [bp + R_DX], 437
        ret

; 5800h/5801h allocation strategy (first fit only), 5802h/5803h upper
; memory link: there is none.
dos_strategy:
        cmp     al, 00h
        je      .first_fit
        cmp     al, 01h
        je      .done
        cmp     al, 02h
        je      .not_linked
        cmp     al, 03h
        jne     unsupported
        cmp     word [bp + R_BX], 0
        je      .done
        mov     ax, 1
        jmp     error
.first_fit:
        mov     word [bp + R_AX], 0
.done:
        ret
.not_linked:
        mov     byte [bp + R_AL], 0
        ret

dos_get_psp:
        mov     ax, [current_psp]
        mov     [bp + R_BX], ax
        ret

dos_list_of_lists:
        mov     word [bp + R_BX], list_of_lists
        mov     [bp + R_ES], cs
        ret

dos_return_code:
        mov     al, [end_record.code]
        mov     ah, [end_record.how]
        mov     [bp + R_AX], ax
        ret

dos_allocate:
        mov     ax, [current_psp]
        mov     [owner], ax
        mov     bx, [bp + R_BX]
        call    allocate
        jnc     .given
        mov     [bp + R_BX], bx
        mov     ax, 8                       ; not enough memory
        jmp     error
.given:
        mov     [bp + R_AX], ax
        ret

dos_free:
        mov     ax, [bp + R_ES]
        dec     ax
        mov     es, ax
        mov     word [es:1], 0
        ret

dos_resize:
        mov     ax, [bp + R_ES]
        mov     bx, [bp + R_BX]
        call    resize
        jnc     .done
        mov     [bp + R_BX], bx
        mov     ax, 8
        jmp     error
.done:
        ret

dos_create:
        call    free_handle
        jc      .none
        mov     byte [open_handles + bx], 1
        mov     [bp + R_AX], bx
        mov     ah, bl
        mov     al, 'O'
        mov     es, [bp + R_DS]
        mov     si, [bp + R_DX]
        xor     cx, cx
.length:
        mov     di, si
        add     di, cx
        cmp     byte [es:di], 0
        je      .send
        inc     cx
        jmp     .length
.send:
        push    ds
        push    es
        pop     ds
        call    send_frame
        pop     ds
        ret
.none:
        mov     ax, 4                       ; too many open files
        jmp     error

free_handle:
        mov     bx, FIRST_FILE_HANDLE
.look:
        cmp     byte [open_handles + bx], 0
        je      .found
        inc     bx
        cmp     bx, FILE_HANDLES
        jb      .look
        stc
        ret
.found:
        clc
        ret

; BX = handle: CF when it is no open file of ours.
check_handle:
        mov     bx, [bp + R_BX]
        cmp     bx, FIRST_FILE_HANDLE
        jb      .bad
        cmp     bx, FILE_HANDLES
        jae     .bad
        cmp     byte [open_handles + bx], 0
        je      .bad
        clc
        ret
.bad:
        stc
        ret

dos_close:
        mov     bx, [bp + R_BX]
        cmp     bx, FIRST_FILE_HANDLE
        jb      .done                       ; the console stays open
        call    check_handle
        jc      .bad
        mov     byte [open_handles + bx], 0
        mov     ah, bl
        mov     al, 'C'
        xor     cx, cx
        call    send_frame
.done:
        ret
.bad:
        mov     ax, 6                       ; invalid handle
        jmp     error

dos_write:
        mov     cx, [bp + R_CX]
        mov     [bp + R_AX], cx
        mov     si, [bp + R_DX]
        mov     es, [bp + R_DS]
        mov     bx, [bp + R_BX]
        cmp     bx, 1
        je      .console
        cmp     bx, 2
        je      .console
        call    check_handle
        jc      .bad
        mov     ah, bl
        mov     al, 'W'
        push    ds
        push    es
        pop     ds
        call    send_frame
        pop     ds
        ret
.console:
        jcxz    .done
.char:
        mov     al, [es:si]
        call    teletype
        inc     si
        loop    .char
.done:
        ret
.bad:
        mov     ax, 6
        jmp     error

dos_stay_resident:
        mov     byte [ending_how], HOW_RESIDENT
        mov     [ending_code], al
        mov     bx, [bp + R_DX]
        mov     [ending_keep], bx
        cmp     bx, 6
        jae     .keep
        mov     bx, 6
.keep:
        mov     ax, [current_psp]
        call    resize
        jmp     back_to_kernel

dos_exit:
        mov     [ending_code], al
terminate:
        mov     byte [ending_how], HOW_EXIT
        mov     word [ending_keep], 0
        mov     ax, [current_psp]
        mov     [owner], ax
        call    free_owned
back_to_kernel:
        cli
        mov     ax, cs
        mov     ss, ax
        mov     sp, [kernel_sp]
        sti
        jmp     job_ended

int20:
        push    cs
        pop     ds
        mov     byte [ending_code], 0
        jmp     terminate

; INT 27h: stay resident with DX bytes from the prefix on.
int27:
        push    cs
        pop     ds
        mov     byte [ending_how], HOW_RESIDENT
        mov     byte [ending_code], 0
        add     dx, 15
        rcr     dx, 1
        shr     dx, 3
        mov     [ending_keep], dx
        mov     bx, dx
        mov     ax, [current_psp]
        call    resize
        jmp     back_to_kernel

; Every HEARTBEAT_TICKS ticks, the BIOS tick count: the host tells a machine
; that is slow from one that hangs by these.
int1c:
        push    ds
        push    eax
        push    cx
        push    si
        push    cs
        pop     ds
        dec     byte [heartbeat_countdown]
        jnz     .chain
        mov     byte [heartbeat_countdown], HEARTBEAT_TICKS
        push    es
        mov     ax, 40h
        mov     es, ax
        mov     eax, [es:6Ch]
        pop     es
        mov     [heartbeat_ticks], eax
        mov     al, 'H'
        mov     ah, [job]
        mov     si, heartbeat_ticks
        mov     cx, 4
        call    send_frame
.chain:
        pop     si
        pop     cx
        pop     eax
        pop     ds
        jmp     far [cs:old_int1c]

; --------------------------------------------------------------------------

prompt          db      "C:\>", 0
environment     db      "PATH=C:\", 0, 0, 1, 0, "C:\"
ENVIRONMENT_BYTES equ   $ - environment
why_memory      db      .end - $ - 1, "not enough memory"
.end:
why_load_high   db      .end - $ - 1, "maximum allocation 0 (load high) is not supported"
.end:
why_too_large   db      .end - $ - 1, "load image above 64 KiB"
.end:

        align   2
                dw      FIRST_MCB           ; DOS keeps the first block's segment here
list_of_lists:  times 32 db 0
heartbeat_countdown db  HEARTBEAT_TICKS

END_RECORD_BYTES equ    8
end_record:
.how            db      0
.code           db      0
.psp            dw      0
.keep           dw      0
.block          dw      0

kernel_end:
KERNEL_SECTORS  equ     (kernel_end - kernel_begin + SECTOR_BYTES - 1) / SECTOR_BYTES

; Variables, not stored in the image.
absolute kernel_end
        alignb  4
old_int1c       resd    1
heartbeat_ticks resd    1
dta             resd    1
start_ip        resw    1
start_cs        resw    1
start_ss        resw    1
start_sp        resw    1
kernel_sp       resw    1
entry           resw    1
file_seg        resw    1
env_seg         resw    1
psp_seg         resw    1
load_seg        resw    1
block_paragraphs resw   1
image_bytes     resw    1
need            resw    1
owner           resw    1
current_psp     resw    1
ending_keep     resw    1
job             resb    1
ending_how      resb    1
ending_code     resb    1
open_handles    resb    FILE_HANDLES
variables_end:
