; The emulator's subject for bench/latency.sh: a DOS .COM program that waits for a key through the
; BIOS (int 16h) and answers each with the whole VGA screen in the other of two colours; Esc ends
; it. Assembled with nasm -f bin at benchmark time.
        org 100h
start:  mov ax, 0013h           ; 320 x 200 in 256 colours, as the game's screen
        int 10h
        mov bl, 1
paint:  mov ax, 0A000h
        mov es, ax
        xor di, di
        mov al, bl
        mov ah, bl
        mov cx, 32000
        cld
        rep stosw
        xor ah, ah              ; wait for a key
        int 16h
        cmp al, 27
        je done
        xor bl, 3               ; colour 1 and colour 2 in turn
        jmp paint
done:   mov ax, 0003h
        int 10h
        ret
