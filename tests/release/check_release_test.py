#!/usr/bin/env python3
"""The release check must see a zip that depends on the machine that packed
it. Each case repacks the built clock.zip with one such fault and expects the
check to fail on it, naming it; the zip repacked as it is must pass.

usage: check_release_test.py clock.zip CLOCK.EXE VERSION README.md SOURCE_DIR
"""
import os
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'check_release.py')
# zip's "UT" field: flags, then the modification time in Unix seconds.
UNIX_TIME_FIELD = struct.pack('<HHBI', 0x5455, 5, 1, 1234567890)


def as_built(infos):
    return infos


def dated_now(infos):
    for info in infos:
        info.date_time = time.localtime()[:6]
    return infos


def reversed_order(infos):
    return infos[::-1]


def unix_permissions(infos):
    for info in infos:
        info.create_system = 3
        info.external_attr = 0o100644 << 16
    return infos


def unix_time_field(infos):
    infos[1].extra = UNIX_TIME_FIELD
    return infos


# Each fault, and what the check's failure must name; None: it must pass.
CASES = [
    (as_built, None),
    (dated_now, 'is dated'),
    (reversed_order, 'in that order'),
    (unix_permissions, 'made on system 3'),
    (unix_time_field, 'CLOCK.TXT has an extra field'),
]


def repack(source, target, fault):
    with zipfile.ZipFile(source) as original:
        members = [(info, original.read(info)) for info in original.infolist()]
    infos = fault([info for info, _ in members])
    data = {info.filename: content for info, content in members}
    with zipfile.ZipFile(target, 'w') as archive:
        for info in infos:
            archive.writestr(info, data[info.filename])


def main():
    zip_path, rest = sys.argv[1], sys.argv[2:6]
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        for fault, named in CASES:
            repacked = os.path.join(scratch, fault.__name__ + '.zip')
            repack(zip_path, repacked, fault)
            check = subprocess.run([sys.executable, CHECK, repacked] + rest, capture_output=True, text=True)
            said = check.stdout + check.stderr
            if named is None and check.returncode != 0:
                failures.append(f'{fault.__name__}: the check failed on the zip as built:\n{said}')
            if named is not None and (check.returncode == 0 or named not in said):
                failures.append(f'{fault.__name__}: status {check.returncode}, expected a failure naming '
                                f'{named!r}; it said:\n{said}')
    for failure in failures:
        print('FAIL:', failure)
    print('passed' if not failures else 'FAILED')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
