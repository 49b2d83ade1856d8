#!/usr/bin/env python3
"""Where the release's date comes from, on small source folders made here:
SOURCE_DATE_EPOCH over everything, the last commit's date in a repository
of the sources' own, and the newest source file's time without one, also
inside another repository.

usage: source_date_test.py clock_zip_source_date
"""
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
from tests.end_to_end import judged_case  # noqa: E402
from tools.release.source_date import source_date  # noqa: E402

COMMIT_DATE = 1700000000
OLDER, NEWEST = 1600000000, 1650000000
EPOCH = 1234567890


def make_sources(folder):
    """Two source files dated apart, and a file that is no source, newer."""
    for name, stamp in (('docs/CLOCK.TXT', OLDER), ('clock/timer_tick.cpp', NEWEST), ('notes/later.txt', NEWEST + 99)):
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w') as f:
            f.write(name)
        os.utime(path, (stamp, stamp))


def commit(folder):
    env = dict(os.environ, GIT_AUTHOR_DATE=f'@{COMMIT_DATE} +0000', GIT_COMMITTER_DATE=f'@{COMMIT_DATE} +0000',
               GIT_AUTHOR_NAME='t', GIT_AUTHOR_EMAIL='t@t', GIT_COMMITTER_NAME='t', GIT_COMMITTER_EMAIL='t@t')
    for args in (['init', '-q'], ['add', '.'], ['commit', '-q', '-m', 'sources']):
        subprocess.run(['git', '-C', folder] + args, env=env, check=True, stdin=subprocess.DEVNULL)


class SourceDate(judged_case.JudgedCase):
    ctest_prefix, ctest_separator = 'clock_zip', '_'

    def test_source_date(self):
        with tempfile.TemporaryDirectory() as scratch:
            plain = os.path.join(scratch, 'plain')
            repository = os.path.join(scratch, 'repository')
            inside = os.path.join(repository, 'unpacked')
            make_sources(plain)
            make_sources(repository)
            commit(repository)
            make_sources(inside)
            # name, folder, SOURCE_DATE_EPOCH, expected date
            cases = [('no git', plain, None, NEWEST),
                     ('its own repository', repository, None, COMMIT_DATE),
                     ('inside another repository', inside, None, NEWEST),
                     ('SOURCE_DATE_EPOCH set', repository, str(EPOCH), EPOCH)]
            for name, folder, epoch, expected in cases:
                if epoch is None:
                    os.environ.pop('SOURCE_DATE_EPOCH', None)
                else:
                    os.environ['SOURCE_DATE_EPOCH'] = epoch
                got = source_date(folder)
                self.expect(got == expected, f'{name}: date {got}, expected {expected}')
        os.environ.pop('SOURCE_DATE_EPOCH', None)


if __name__ == '__main__':
    os.environ.pop('SOURCE_DATE_EPOCH', None)
    sys.exit(judged_case.main(sys.modules[__name__]))
