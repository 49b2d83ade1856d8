#!/usr/bin/env python3
"""Writes the CLOCK.TXT that goes into clock.zip.

usage: make_clock_txt.py SOURCE CLOCK.EXE OUTPUT

Fills in the resident size from CLOCK.EXE's header (prefix + load image +
extra allocation, which Terminate and Stay Resident keeps whole) and turns
the LF line ends of the source into the CR LF that DOS editors expect.
"""
import sys

from mz_resident import resident_bytes


def main():
    source_path, exe_path, output_path = sys.argv[1:4]
    text = open(source_path, encoding='ascii').read()
    resident = resident_bytes(open(exe_path, 'rb').read())
    if '@RESIDENT_BYTES@' not in text:
        sys.exit(f'{source_path}: no @RESIDENT_BYTES@ to fill in')
    text = text.replace('@RESIDENT_BYTES@', f'{resident:,}')
    if '\r' in text:
        sys.exit(f'{source_path}: keep LF line ends in the source')
    data = text.replace('\n', '\r\n').encode('ascii')
    open(output_path, 'wb').write(data)


if __name__ == '__main__':
    main()
