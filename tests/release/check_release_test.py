#!/usr/bin/env python3
"""The release check must see a zip that depends on the machine that packed
it. Each case repacks the built clock.zip with one such fault and expects the
check to fail on it, naming it; the zip repacked as it is must pass.

usage: check_release_test.py --release clock.zip CLOCK.EXE VERSION README.md SOURCE_DIR clock_zip_check_sees_faults
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
from tests.end_to_end import judged_case  # noqa: E402

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check_release.py')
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


class ReleaseCheck(judged_case.JudgedCase):
    ctest_prefix, ctest_separator = 'clock_zip', '_'

    def test_check_sees_faults(self):
        zip_path, rest = self.options.release[0], self.options.release[1:]
        with tempfile.TemporaryDirectory() as scratch:
            for fault, named in CASES:
                repacked = os.path.join(scratch, fault.__name__ + '.zip')
                repack(zip_path, repacked, fault)
                check = subprocess.run([sys.executable, CHECK, repacked] + rest, capture_output=True, text=True)
                said = check.stdout + check.stderr
                if named is None:
                    ok = self.expect(check.returncode == 0, f'{fault.__name__}: the check failed on the zip as built')
                else:
                    ok = self.expect(check.returncode != 0 and named in said, f'{fault.__name__}: status '
                                     f'{check.returncode}, expected a failure naming {named!r}')
                if not ok:
                    self.show(f'--- the check said on {fault.__name__}:\n{said}')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--release', nargs=5, metavar=('ZIP', 'EXE', 'VERSION', 'README', 'SOURCE_DIR'),
                        help="the zip and the rest of tests/release/check_release.py's arguments")
    return judged_case.main(sys.modules[__name__], parser)


if __name__ == '__main__':
    sys.exit(main())
