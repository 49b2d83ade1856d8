"""What SNAP.COM writes, read back: the text screen, the cursor and vector
08h at its start and at its end, and the BIOS ticks between. Every layer
that runs SNAP.COM judges by these, and the run command prints them."""

import os
import re
import struct

# The emulated PIT runs at 1,193,182 Hz and the BIOS counts one tick per
# 65,536 of its cycles; DOS's time of day in DOSBox is derived the same way.
PIT_HZ = 1193182
SECONDS_PER_DAY = 86400

# What snap.asm writes, little-endian: a 42-byte header, then the text screen:
#   0 "SNAP" | 4 ticks asked (16) | 6 ticks passed (16) | 8 BIOS tick count at
#   start (32) | 12 at the snapshot (32) | 16 cursor column, row at start (8, 8,
#   0-based) | 18 at the snapshot | 20 video mode (8) | 21 display page (8) |
#   22 screen columns (16) | 24 vector 08h at start, offset then segment (16,
#   16) | 28 at the snapshot | 32 active code page (16) | 34 screen rows (16) |
#   36 largest free memory block at start, paragraphs (16) | 38 owner of the
#   memory block that holds vector 08h's segment at start (16, 0 for none) |
#   40 that block's paragraphs (16) | 42 columns x rows cells of character,
#   attribute
SNAP_HEADER = struct.Struct("<4sHHIIBBBBBBHIIHHHHH")


def ticks_to_seconds(ticks):
    return ticks * 65536 / PIT_HZ


def clock_text(seconds):
    seconds = int(seconds) % SECONDS_PER_DAY
    return "%02d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)


def seconds_of_clock(text):
    """The second of the day that an HH:MM:SS text names."""
    h, m, s = (int(x) for x in text.split(":"))
    return h * 3600 + m * 60 + s


def day_difference(a, b):
    """a - b in seconds of the day, the shorter way round midnight."""
    return (a - b + SECONDS_PER_DAY / 2) % SECONDS_PER_DAY - SECONDS_PER_DAY / 2


def screen_char(byte):
    # Control bytes show as glyphs on a PC screen; a dot keeps the text
    # readable in a terminal without hiding that something is there.
    if byte == 0:
        return " "
    if byte < 0x20:
        return "\u00b7"
    return bytes([byte]).decode("cp866")


class Snapshot:
    """One SNAP.COM result file. Positions are 1-based, as the clock's are."""

    def __init__(self, data, name="?"):
        if len(data) < SNAP_HEADER.size:
            raise ValueError("%s: %d bytes, shorter than SNAP.COM's header" % (name, len(data)))
        (magic, self.asked, self.passed, self.ticks_start, self.ticks,
         col0, row0, col, row, self.mode, self.page, self.columns,
         vec0, vec, self.code_page, self.screen_rows, self.free_paragraphs,
         self.vector_block_owner, self.vector_block_paragraphs) = SNAP_HEADER.unpack_from(data)
        if magic != b"SNAP":
            raise ValueError("%s: not a SNAP.COM file" % name)
        size = SNAP_HEADER.size + self.columns * self.screen_rows * 2
        if len(data) != size:
            raise ValueError("%s: %d bytes, expected %d for %d x %d cells"
                             % (name, len(data), size, self.columns, self.screen_rows))
        self.name = name
        self.cursor_start = (col0 + 1, row0 + 1)
        self.cursor = (col + 1, row + 1)
        self.vector_start = (vec0 >> 16, vec0 & 0xFFFF)
        self.vector = (vec >> 16, vec & 0xFFFF)
        self.cells = data[SNAP_HEADER.size:]

    @classmethod
    def load(cls, path):
        with open(path, "rb") as f:
            return cls(f.read(), os.path.basename(path))

    def char_bytes(self, column, row, count=1):
        base = ((row - 1) * self.columns + column - 1) * 2
        return bytes(self.cells[base:base + 2 * count:2])

    def attributes(self, column, row, count=1):
        base = ((row - 1) * self.columns + column - 1) * 2
        return list(self.cells[base + 1:base + 2 * count:2])

    def row_bytes(self, row):
        return self.char_bytes(1, row, self.columns)

    def text(self, column, row, count):
        return "".join(screen_char(b) for b in self.char_bytes(column, row, count))

    def rows(self):
        return [self.text(1, r, self.columns) for r in range(1, self.screen_rows + 1)]

    def seconds_of_day(self):
        return ticks_to_seconds(self.ticks)

    def render(self):
        """What the screen showed, as UTF-8 text, for a failing test's output."""
        out = ["--- %s: %d ticks asked, %d passed, BIOS time %s, mode %d, page %d, %d x %d, code page %d"
               % (self.name, self.asked, self.passed, clock_text(self.seconds_of_day()),
                  self.mode, self.page, self.columns, self.screen_rows, self.code_page),
               "    cursor (column, row) at start %s, at snapshot %s" % (self.cursor_start, self.cursor),
               "    vector 08h at start %04X:%04X, at snapshot %04X:%04X"
               % (self.vector_start + self.vector),
               "    " + "".join(str(c // 10 % 10) if c % 10 == 0 else " " for c in range(1, self.columns + 1)),
               "    " + "".join(str(c % 10) for c in range(1, self.columns + 1))]
        for r, line in enumerate(self.rows(), 1):
            mark = ">" if r == self.cursor[1] else " "
            out.append("%2d%s|%s|" % (r, mark, line))
        return "\n".join(out)


CLOCK_PATTERN = re.compile(r"([0-2][0-9]):([0-5][0-9]):([0-5][0-9])")


def find_clocks(snapshot):
    """Every HH:MM:SS on the screen, as (column, row, text)."""
    found = []
    for r, line in enumerate(snapshot.rows(), 1):
        for m in CLOCK_PATTERN.finditer(line):
            found.append((m.start() + 1, r, m.group(0)))
    return found
