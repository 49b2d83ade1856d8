#!/usr/bin/env python3
"""Checks clock.zip as a DOS user unpacks it.

usage: check_release.py clock.zip CLOCK.EXE

The archive must hold exactly CLOCK.EXE, byte for byte the one just built,
and CLOCK.TXT in plain ASCII with every line ended by CR LF (a bare LF shows
as one endless line in DOS editors), stating the resident size that the
header of that CLOCK.EXE gives.
"""
import sys
import zipfile

from mz_resident import resident_bytes


def main():
    zip_path, exe_path = sys.argv[1:3]
    exe = open(exe_path, 'rb').read()
    failures = []
    with zipfile.ZipFile(zip_path) as archive:
        names = sorted(archive.namelist())
        if names != ['CLOCK.EXE', 'CLOCK.TXT']:
            failures.append(f'archive holds {names}')
        else:
            if archive.read('CLOCK.EXE') != exe:
                failures.append('CLOCK.EXE in the archive differs from the one built')
            text = archive.read('CLOCK.TXT')
            if any(b > 0x7E or (b < 0x20 and b not in (0x0D, 0x0A)) for b in text):
                failures.append('CLOCK.TXT is not plain printable ASCII')
            lines = text.split(b'\r\n')
            if lines[-1] != b'' or any(b'\r' in line or b'\n' in line for line in lines):
                failures.append('CLOCK.TXT has a line not ended by CR LF')
            resident = resident_bytes(exe)
            if f'{resident:,} bytes'.encode() not in text:
                failures.append(f'CLOCK.TXT does not state the resident size, {resident:,} bytes')
    for failure in failures:
        print('FAIL:', failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
