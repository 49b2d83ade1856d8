#!/usr/bin/env python3
"""Checks clock.zip as a DOS user unpacks it, and README's version.

usage: check_release.py clock.zip CLOCK.EXE VERSION README.md SOURCE_DIR

The archive must hold exactly CLOCK.EXE, byte for byte the one just built,
CLOCK.TXT in plain ASCII and CLOCKRU.TXT in Russian in code page 866, in
that order, and nothing of the machine that packed it: every member dated
with the sources' date (in UTC), made on MS-DOS with the archive attribute
alone, and no extra field (where zip keeps Unix times, uid and gid). Each
manual has every line ended by CR LF (a bare LF shows as one endless line in
DOS editors), no line wider than the 80 columns of the screen, the version,
the resident size that the header of that CLOCK.EXE gives, every heading's
underline as long as the heading, and the same numbers as the other, so that
one cannot be changed and the other forgotten.
The Russian one quotes CLOCK's messages as the screen shows them.
"""
import os
import re
import sys
import time
import zipfile

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
from tools.release.mz_resident import resident_bytes  # noqa: E402
from tools.release.source_date import source_date  # noqa: E402

from tests.tables.clock_messages import MESSAGES, PROCESSOR_MESSAGE  # noqa: E402

COLUMNS = 80
MEMBERS = ['CLOCK.EXE', 'CLOCK.TXT', 'CLOCKRU.TXT']
MADE_ON_MSDOS, ARCHIVE_ATTRIBUTE = 0, 0x20
# Printable ASCII and the Russian letters: in code page 866, UTF-8 or another
# Cyrillic code page read as 866 gives box-drawing and other signs.
RUSSIAN_TEXT = re.compile('[ -~А-яЁё]*')
UNDERLINE = re.compile(r'={2,}|-{2,}')
# A number, with its groups of thousands joined however a language writes them.
NUMBER = re.compile(r'\d{1,3}(?:[, ]\d{3})+(?!\d)|\d+')


def numbers(text):
    return {re.sub(r'[, ]', '', n) for n in NUMBER.findall(text)}


def check_manual(name, data, encoding, version, resident, failures):
    """The manual's text, or None when it is not text of its encoding."""
    try:
        text = data.decode(encoding)
    except UnicodeDecodeError:
        failures.append(f'{name} is not {encoding} text')
        return None
    lines = text.split('\r\n')
    if lines[-1] != '' or any('\r' in line or '\n' in line for line in lines):
        failures.append(f'{name} has a line not ended by CR LF')
    wide = [i for i, line in enumerate(lines, 1) if len(line) > COLUMNS]
    if wide:
        failures.append(f'{name}: lines {wide} are wider than {COLUMNS} columns')
    uneven = [i for i, (heading, line) in enumerate(zip(lines, lines[1:]), 2)
              if heading.strip() and UNDERLINE.fullmatch(line) and len(line) != len(heading)]
    if uneven:
        failures.append(f'{name}: the underlines of lines {uneven} differ in length from their headings')
    if version not in text:
        failures.append(f'{name} does not state the version, {version}')
    if resident not in numbers(text):
        failures.append(f'{name} does not state the resident size, {resident} bytes')
    return text


def check_members(archive, date, failures):
    """Order, dates, attributes and extra fields of the members."""
    # zip keeps local time in two-second steps; the release keeps UTC.
    stamp = time.gmtime(date)[:6]
    expected_time = stamp[:5] + (stamp[5] // 2 * 2,)
    names = archive.namelist()
    if names != MEMBERS:
        failures.append(f'archive holds {names}, expected {MEMBERS} in that order')
    for info in archive.infolist():
        if info.date_time != expected_time:
            failures.append(f'{info.filename} is dated {info.date_time}, the sources {expected_time}')
        if (info.create_system, info.external_attr) != (MADE_ON_MSDOS, ARCHIVE_ATTRIBUTE):
            failures.append(f'{info.filename}: made on system {info.create_system} with attributes '
                            f'{info.external_attr:#x}, expected MS-DOS ({MADE_ON_MSDOS}) and {ARCHIVE_ATTRIBUTE:#x}')
        if info.extra:
            failures.append(f'{info.filename} has an extra field of {len(info.extra)} bytes')


def main():
    zip_path, exe_path, version, readme_path, source_dir = sys.argv[1:6]
    exe = open(exe_path, 'rb').read()
    resident = str(resident_bytes(exe))
    failures = []
    if version not in open(readme_path, encoding='utf-8').read():
        failures.append(f'README does not state the version, {version}')
    with zipfile.ZipFile(zip_path) as archive:
        check_members(archive, source_date(source_dir), failures)
        if sorted(archive.namelist()) == sorted(MEMBERS):
            if archive.read('CLOCK.EXE') != exe:
                failures.append('CLOCK.EXE in the archive differs from the one built')
            english = archive.read('CLOCK.TXT')
            if any(b > 0x7E or (b < 0x20 and b not in (0x0D, 0x0A)) for b in english):
                failures.append('CLOCK.TXT is not plain printable ASCII')
            english = check_manual('CLOCK.TXT', english, 'latin-1', version, resident, failures)
            russian = check_manual('CLOCKRU.TXT', archive.read('CLOCKRU.TXT'), 'cp866', version, resident,
                                   failures)
            if russian is not None:
                odd = sorted({c for line in russian.split('\r\n') for c in line if not RUSSIAN_TEXT.fullmatch(c)})
                if odd:
                    failures.append(f'CLOCKRU.TXT read in code page 866 shows {odd}: not 866 text')
                for message in list(MESSAGES.values()) + [PROCESSOR_MESSAGE]:
                    if message not in russian:
                        failures.append(f'CLOCKRU.TXT does not quote {message!r}')
                if english is not None and numbers(english) != numbers(russian):
                    failures.append('the manuals disagree on numbers: only in CLOCK.TXT %s, only in CLOCKRU.TXT %s'
                                    % (sorted(numbers(english) - numbers(russian)),
                                       sorted(numbers(russian) - numbers(english))))
    for failure in failures:
        print('FAIL:', failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
