#!/usr/bin/env python3
"""Writes which functions of DOSBox-X's usual (Asyncify) WebAssembly build a
sleep may unwind, as a script for the page's emulator worker:

    emulator_frames.py WASM SYMBOLS OUT.js

Asyncify saves and restores only the functions it instrumented; a sleep
taken while any other one is on the stack traps when the stack is wound up
again. An instrumented function begins (inside a block, if it gives a
value) by asking Asyncify's state: `global.get STATE` then `i32.const 2;
i32.eq` (being wound up?) or `i32.eqz` (running normally?). SYMBOLS (the build's
.symbols file, "index:name" a line) names them, and must name
asyncify_sleep among them, or the reading is wrong.
"""

import collections
import json
import sys

SECTION_IMPORT = 2
SECTION_CODE = 10
IMPORT_FUNCTION = 0
OP_BLOCK, OP_GLOBAL_GET, OP_I32_CONST, OP_I32_EQZ, OP_I32_EQ = 0x02, 0x23, 0x41, 0x45, 0x46
ASYNCIFY_REWINDING = 2
SLEEP_FUNCTION = "asyncify_sleep"


class Reader:
    def __init__(self, data, at=0):
        self.data = data
        self.at = at

    def byte(self):
        value = self.data[self.at]
        self.at += 1
        return value

    def leb(self):
        value = shift = 0
        while True:
            byte = self.byte()
            value |= (byte & 0x7F) << shift
            shift += 7
            if not byte & 0x80:
                return value

    def name(self):
        length = self.leb()
        self.at += length

    def limits(self):
        flags = self.byte()
        self.leb()
        if flags & 1:
            self.leb()


def sections(data):
    if data[:4] != b"\0asm":
        raise ValueError("not a WebAssembly module")
    reader = Reader(data, 8)
    while reader.at < len(data):
        kind = reader.byte()
        size = reader.leb()
        yield kind, reader.at, reader.at + size
        reader.at += size


def imported_functions(data, start):
    reader = Reader(data, start)
    functions = 0
    for _ in range(reader.leb()):
        reader.name()
        reader.name()
        kind = reader.byte()
        if kind == IMPORT_FUNCTION:
            functions += 1
            reader.leb()
        elif kind == 1:  # table: element type, limits
            reader.byte()
            reader.limits()
        elif kind == 2:  # memory
            reader.limits()
        elif kind == 3:  # global: type, mutability
            reader.byte()
            reader.byte()
        else:
            raise ValueError("import of unknown kind %d" % kind)
    return functions


def rewind_checks(data, start, first_index):
    """{function index: the global its first instructions compare with 2}
    for every body that begins that way."""
    reader = Reader(data, start)
    found = {}
    for number in range(reader.leb()):
        size = reader.leb()
        end = reader.at + size
        for _ in range(reader.leb()):
            reader.leb()
            reader.byte()
        op = reader.byte()
        # A function that gives a value may open its block first.
        while op == OP_BLOCK:
            reader.byte()
            op = reader.byte()
        if op == OP_GLOBAL_GET:
            state = reader.leb()
            op = reader.byte()
            # Asked "is it normal?" first, or "is it being wound up?".
            if op == OP_I32_EQZ or (op, reader.leb(), reader.byte()) == (OP_I32_CONST, ASYNCIFY_REWINDING, OP_I32_EQ):
                found[first_index + number] = state
        reader.at = end
    return found


def windable(wasm):
    imports = 0
    checks = None
    for kind, start, _ in sections(wasm):
        if kind == SECTION_IMPORT:
            imports = imported_functions(wasm, start)
        elif kind == SECTION_CODE:
            checks = rewind_checks(wasm, start, imports)
    if not checks:
        raise ValueError("no function asks whether the stack is wound up: not an Asyncify build")
    # The one global they all ask is Asyncify's state.
    state, _ = collections.Counter(checks.values()).most_common(1)[0]
    return sorted(index for index, asked in checks.items() if asked == state)


def symbols(text):
    names = {}
    for line in text.splitlines():
        index, _, name = line.partition(":")
        if index.isdigit():
            names[int(index)] = name
    return names


def main():
    if len(sys.argv) != 4:
        print("usage: emulator_frames.py WASM SYMBOLS OUT.js", file=sys.stderr)
        return 2
    wasm_file, symbols_file, out = sys.argv[1:]
    with open(wasm_file, "rb") as f:
        frames = windable(f.read())
    with open(symbols_file, encoding="utf-8") as f:
        names = symbols(f.read())
    if SLEEP_FUNCTION not in (names.get(index) for index in frames):
        print("%s: %s is not among the %d functions read as instrumented: the reading no longer fits this build"
              % (wasm_file, SLEEP_FUNCTION, len(frames)), file=sys.stderr)
        return 1
    with open(out, "w", encoding="utf-8") as f:
        f.write("// Written by tools/emulator_frames.py from %s: the functions a sleep\n"
                "// may unwind (Asyncify instrumented them).\n"
                "self.WINDABLE_FRAMES = new Set(%s);\n" % (wasm_file.rsplit("/", 1)[-1], json.dumps(frames)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
