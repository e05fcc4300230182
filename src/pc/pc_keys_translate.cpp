// The player's key to the BIOS key word: position and layout as a DOS keyboard driver read them.
#include "pc/pc_keys_translate.h"
#include "pc/pc_keys.h"

namespace pckeys {
namespace {

constexpr std::uint8_t kGreyBit = 0x80;
// The key between left Shift and Z on ISO keyboards: no US character.
constexpr std::uint8_t kIsoKey = 0x56;
constexpr std::uint8_t kSpaceKey = 0x39;

// The keypad's own keys (not the grey ones): digits with Num Lock on.
bool OnKeypad(std::uint8_t scan) {
    return scan >= 0x47 && scan <= 0x53;
}

// The keys that type a layout's characters: the typewriter block (the codes below F1, keypad *
// among them) and the ISO key.
constexpr std::uint8_t kF1Key = 0x3B;
bool MainBlock(std::uint8_t scan) {
    return scan < kF1Key || scan == kIsoKey;
}

struct Read {
    int modifiers; // as the BIOS sees them
    std::uint16_t word;
};

Read ReadModifiers(const HostKey& k) {
    int modifiers = 0;
    if (k.shift) modifiers |= kShift;
    // With AltGr down, the Ctrl some hosts report with it is AltGr's own; where AltGr types
    // nothing it reads as the right Alt key.
    if (k.ctrl && !k.altGr) modifiers |= kCtrl;
    if (k.alt || k.altGr) modifiers |= kAlt;
    // With Num Lock off the keypad gives the cursor functions, and Shift the digits.
    if (OnKeypad(k.scan) && !k.numLock) modifiers ^= kShift;
    return {modifiers, KeyWord(k.scan, modifiers)};
}

bool Printable(std::uint8_t c) {
    return c >= 0x20 && c < 0x7F;
}

std::uint16_t WithCharacter(std::uint8_t scan, std::uint8_t c) {
    return static_cast<std::uint16_t>((scan & ~kGreyBit) << 8 | c);
}

char LowerLetter(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool TakesTypedCharacter(const HostKey& k) {
    if (k.scan == 0 || !MainBlock(k.scan)) return false;
    if (k.altGr) return true;
    const Read r = ReadModifiers(k);
    if ((r.modifiers & (kCtrl | kAlt)) != 0) return false;
    return k.scan == kIsoKey || Printable(static_cast<std::uint8_t>(r.word & 0xFF));
}

std::uint16_t TranslateKey(const HostKey& k) {
    if (k.scan == 0) return 0;
    const Read r = ReadModifiers(k);
    if (TakesTypedCharacter(k)) {
        if (const std::uint8_t c = Cp437FromUtf8(k.typed)) return WithCharacter(k.scan, c);
        // AltGr without a character of the layout is the Alt key.
        if (k.altGr) return r.word;
        // No character came with the key: the layout's own key, letters in the case Shift and
        // Caps Lock give, other characters unshifted only (which shifted one a layout puts on
        // the key is not known); else as a US keyboard types it.
        const char base = LowerLetter(k.layoutKey);
        if (base >= 'a' && base <= 'z' && k.scan != kSpaceKey) {
            const bool upper = k.shift != k.capsLock;
            return WithCharacter(k.scan,
                                 static_cast<std::uint8_t>(upper ? base - 'a' + 'A' : base));
        }
        if (!k.shift && base > 0x20 && base < 0x7F)
            return WithCharacter(k.scan, static_cast<std::uint8_t>(base));
        return r.word;
    }
    if ((r.modifiers & (kCtrl | kAlt)) == kCtrl && r.word != 0 && (r.word & 0xFF) >= 1 &&
        (r.word & 0xFF) <= 26) {
        // Ctrl with a letter gives the control character of the letter the layout puts there.
        const char base = LowerLetter(k.layoutKey);
        if (base >= 'a' && base <= 'z')
            return WithCharacter(k.scan, static_cast<std::uint8_t>(base - 'a' + 1));
    }
    return r.word;
}

} // namespace pckeys
