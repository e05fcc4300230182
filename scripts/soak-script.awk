# Writes one random input script for the headless runner: keys, typed text, pointer moves and
# clicks with random waits, weighted so that sessions reach every screen (options, games, record
# entry, the key screen, the zone loader and designer). Usage: awk -v seed=N -f soak-script.awk
function pick(list,    parts, n) {
    n = split(list, parts, " ")
    return parts[int(rand() * n) + 1]
}
function coord(limit) {
    # Mostly on the screen, now and then just off it.
    return rand() < 0.9 ? int(rand() * limit) : int(rand() * (limit + 40)) - 20
}
function text(    n, s, i, chars) {
    chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .-"
    n = int(rand() * 16)
    s = ""
    for (i = 0; i < n; ++i) s = s substr(chars, int(rand() * length(chars)) + 1, 1)
    return s
}
BEGIN {
    srand(seed)
    # Sessions start on a screen picked by the seed: most in a game (to reach the game's end and
    # the record entry), others on the key screen, the loader, the designer or the table.
    start = seed % 8
    print "idle"
    if (start <= 2) {
        print "key 1"; print "idle"; print "key " pick("1 2 3"); print "idle"
        if (rand() < 0.3) print "type " int(rand() * 12)
        print "key Enter"
        for (i = int(rand() * 30); i > 0; --i) {
            print "key " pick("Left Right Up Space Down Down Enter")
            print "wait " int(rand() * 1500)
        }
        print "wait " int(rand() * 60000)
        if (rand() < 0.5) { print "key Esc"; print "idle"; print "type " text(); print "key Enter" }
    } else if (start == 3) print "key 6"
    else if (start == 4) print "key 4"
    else if (start == 5) { print "key 5"; print "idle"; print "key " pick("c n") }
    else if (start == 6) print "key 2"
    commands = 40 + int(rand() * 260)
    for (i = 0; i < commands; ++i) {
        r = rand()
        if (r < 0.22) print "key " pick("1 2 3 4 5 6 1 2 6 Enter Enter y n c 1 2 3")
        else if (r < 0.40) print "key " pick("Left Right Up Down Space Left Right Space Enter a s d k l p z x")
        else if (r < 0.45) print "key " pick("Esc F1 F5 F10 Tab Backspace Home End PgUp PgDn Ins Del Ctrl-h Alt-s Shift-a Keypad- KeypadEnter")
        else if (r < 0.47) print "key Esc"
        else if (r < 0.53) print "type " text()
        else if (r < 0.63) print "mouse " coord(320) " " coord(200)
        else if (r < 0.73) print "click " pick("left left left right") (rand() < 0.7 ? " " coord(320) " " coord(200) : "")
        else if (r < 0.76) print pick("down up") " " pick("left right")
        else if (r < 0.78) { k = pick("Left Right Down Space"); print "hold " k; print "wait " int(rand() * 2000); print "release " k }
        else if (r < 0.92) print "idle"
        else print "wait " (rand() < 0.8 ? int(rand() * 3000) : int(rand() * 30000))
    }
}
