// The emulator takes GLFW key codes: a key's place on a US keyboard, not the
// character it makes. DOS's Latin layout is that keyboard, so a character
// the visitor types is sent as the US key (with or without Shift) that makes
// it, whatever the visitor's own layout; other keys go by their place.

const SHIFT = 340;
const RIGHT_SHIFT = 344;
const ENTER = 257;
// Ctrl and Alt, left and right: a character typed while one is held down
// would reach DOS as a chord.
const CHORD_KEYS = new Set([341, 342, 345, 346]);

// KeyboardEvent.code -> GLFW key code.
const KEY_BY_CODE = {
    Space: 32, Quote: 39, Comma: 44, Minus: 45, Period: 46, Slash: 47,
    Semicolon: 59, Equal: 61, BracketLeft: 91, Backslash: 92, BracketRight: 93,
    Backquote: 96, IntlBackslash: 162,
    Escape: 256, Enter: ENTER, Tab: 258, Backspace: 259, Insert: 260, Delete: 261,
    ArrowRight: 262, ArrowLeft: 263, ArrowDown: 264, ArrowUp: 265,
    PageUp: 266, PageDown: 267, Home: 268, End: 269,
    CapsLock: 280, ScrollLock: 281, NumLock: 282, PrintScreen: 283, Pause: 284,
    NumpadDecimal: 330, NumpadDivide: 331, NumpadMultiply: 332, NumpadSubtract: 333,
    NumpadAdd: 334, NumpadEnter: 335, NumpadEqual: 336,
    ShiftLeft: SHIFT, ControlLeft: 341, AltLeft: 342, MetaLeft: 343,
    ShiftRight: RIGHT_SHIFT, ControlRight: 345, AltRight: 346, MetaRight: 347, ContextMenu: 348,
};
for (let i = 0; i < 26; i++) {
    KEY_BY_CODE["Key" + String.fromCharCode(65 + i)] = 65 + i;
}
for (let i = 0; i < 10; i++) {
    KEY_BY_CODE["Digit" + i] = 48 + i;
    KEY_BY_CODE["Numpad" + i] = 320 + i;
}
for (let i = 1; i <= 12; i++) {
    KEY_BY_CODE["F" + i] = 289 + i;
}

// Character -> [GLFW key, needs Shift] on a US keyboard; the key's code is
// the character it makes unshifted.
const KEY_BY_CHAR = { " ": [32, false] };
const PAIRS = ["`~", "1!", "2@", "3#", "4$", "5%", "6^", "7&", "8*", "9(", "0)", "-_", "=+",
               "[{", "]}", "\\|", ";:", "'\"", ",<", ".>", "/?"];
for (const pair of PAIRS) {
    const key = pair.charCodeAt(0);
    KEY_BY_CHAR[pair[0]] = [key, false];
    KEY_BY_CHAR[pair[1]] = [key, true];
}
for (let i = 0; i < 26; i++) {
    KEY_BY_CHAR[String.fromCharCode(97 + i)] = [65 + i, false];
    KEY_BY_CHAR[String.fromCharCode(65 + i)] = [65 + i, true];
}

export function keyOfCode(code) {
    return KEY_BY_CODE[code];
}

function isShift(key) {
    return key === SHIFT || key === RIGHT_SHIFT;
}

export function canType(char) {
    return KEY_BY_CHAR[char] !== undefined;
}

// The characters a key makes on a US keyboard, unshifted and shifted;
// none for a key that makes none.
export function usCharsOfCode(code) {
    const key = KEY_BY_CODE[code];
    const chars = Object.keys(KEY_BY_CHAR).filter((char) => KEY_BY_CHAR[char][0] === key);
    return chars.sort((a, b) => KEY_BY_CHAR[a][1] - KEY_BY_CHAR[b][1]);
}

// The presses and releases that type one character, as [key, pressed]
// pairs, given the keys held down in DOS now. Ctrl and Alt are let go for
// it (AltGr arrives as both), and Shift as the character needs; all are
// left as found.
export function charSteps(char, held) {
    const entry = KEY_BY_CHAR[char];
    if (entry === undefined) {
        return null;
    }
    const [key, shift] = entry;
    const shifts = held.filter(isShift);
    const lifted = held.filter((k) => CHORD_KEYS.has(k) || (!shift && isShift(k)));
    const steps = [...lifted.map((k) => [k, false]), [key, true], [key, false], ...lifted.map((k) => [k, true])];
    if (shift && shifts.length === 0) {
        steps.splice(lifted.length, 0, [SHIFT, true]);
        steps.splice(steps.length - lifted.length, 0, [SHIFT, false]);
    }
    return steps;
}

// What a command typed by the page takes: its characters, then Enter.
export function commandSteps(command) {
    const steps = [];
    for (const char of command) {
        steps.push(...(charSteps(char, []) ?? []));
    }
    steps.push([ENTER, true], [ENTER, false]);
    return steps;
}
