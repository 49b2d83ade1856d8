// The rows [from, to) in which two frames of RGB differ, or null if none:
// most of DOS's frames change a row or two (the cursor, the clock), and
// converting and putting only those saves the browser most of its drawing.
// Compared a word at a time where both are aligned (every screen mode's
// frame is a whole number of words); else every row counts as changed.
export function changedRows(rgb, last, rowBytes) {
    if (rgb.length % 4 !== 0 || rgb.byteOffset % 4 !== 0 || last.byteOffset % 4 !== 0) {
        return { from: 0, to: rgb.length / rowBytes };
    }
    const a = new Uint32Array(rgb.buffer, rgb.byteOffset, rgb.length / 4);
    const b = new Uint32Array(last.buffer, last.byteOffset, last.length / 4);
    let first = 0;
    while (first < a.length && a[first] === b[first]) {
        first++;
    }
    if (first === a.length) {
        return null;
    }
    let past = a.length;
    while (a[past - 1] === b[past - 1]) {
        past--;
    }
    return { from: Math.floor(first * 4 / rowBytes), to: Math.ceil(past * 4 / rowBytes) };
}
