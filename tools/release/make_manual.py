#!/usr/bin/env python3
"""Writes a manual that goes into clock.zip from its source in docs/.

usage: make_manual.py SOURCE CLOCK.EXE VERSION OUTPUT [ENCODING [THOUSANDS]]

The source is UTF-8 with LF line ends. Fills in the version and the
resident size from CLOCK.EXE's header (prefix + load image + extra
allocation, which Terminate and Stay Resident keeps whole), gives each
heading's underline (a line of "=" or "-" under it) the length of the
heading as filled in, turns the line ends into the CR LF that DOS editors
expect and writes the text in ENCODING (ascii when not given; cp866 for the
Russian one), with THOUSANDS between groups of digits (a comma when not
given). A character the encoding lacks fails the build.
"""
import re
import sys

from tools.release.mz_resident import resident_bytes


# A heading and the line of one repeated "=" or "-" under it.
UNDERLINED = re.compile(r'^([^\n]*\S[^\n]*)\n([=-])\2+$', re.MULTILINE)


def main():
    source_path, exe_path, version, output_path = sys.argv[1:5]
    encoding = sys.argv[5] if len(sys.argv) > 5 else 'ascii'
    thousands = sys.argv[6] if len(sys.argv) > 6 else ','
    text = open(source_path, encoding='utf-8').read()
    if '\r' in text:
        sys.exit(f'{source_path}: keep LF line ends in the source')
    resident = f'{resident_bytes(open(exe_path, "rb").read()):,}'.replace(',', thousands)
    for field, value in (('@VERSION@', version), ('@RESIDENT_BYTES@', resident)):
        if field not in text:
            sys.exit(f'{source_path}: no {field} to fill in')
        text = text.replace(field, value)
    text = UNDERLINED.sub(lambda m: m.group(1) + '\n' + m.group(2) * len(m.group(1)), text)
    try:
        data = text.replace('\n', '\r\n').encode(encoding)
    except UnicodeEncodeError as e:
        sys.exit(f'{source_path}: {text[e.start:e.end]!r} has no place in {encoding}')
    open(output_path, 'wb').write(data)


if __name__ == '__main__':
    main()
