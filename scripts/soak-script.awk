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
