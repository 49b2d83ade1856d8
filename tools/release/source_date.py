#!/usr/bin/env python3
"""The date of the sources, for the release's member times: SOURCE_DATE_EPOCH
when set, else the last commit's date, else (no git, as in a tarball) the
newest modification time of the files CLOCK.EXE and its manuals are made from.

usage: source_date.py SOURCE_DIR OUTPUT_FILE

Writes the date, in seconds since 1970, to OUTPUT_FILE, and touches the file
only when the date changed, so that the release is packed again exactly then.
"""
import os
import subprocess
import sys

# What CLOCK.EXE and the manuals are made from, relative to the source folder.
RELEASE_SOURCES = ['CMakeLists.txt', 'cmake', 'clock', 'docs', 'installer', 'platform', 'tools']


def newest_file_time(source_dir):
    newest = 0
    for name in RELEASE_SOURCES:
        path = os.path.join(source_dir, name)
        if os.path.isfile(path):
            newest = max(newest, int(os.stat(path).st_mtime))
        for folder, _, files in os.walk(path):
            for f in files:
                if f.endswith('.pyc'):
                    continue
                newest = max(newest, int(os.stat(os.path.join(folder, f)).st_mtime))
    if newest == 0:
        raise RuntimeError(f'{source_dir} holds none of {RELEASE_SOURCES}')
    return newest


def git(source_dir, *args):
    """What git answers there, or '' when it cannot."""
    try:
        run = subprocess.run(['git', '-C', source_dir] + list(args), stdin=subprocess.DEVNULL,
                             capture_output=True, text=True)
    except FileNotFoundError:
        return ''
    return run.stdout.strip() if run.returncode == 0 else ''


def source_date(source_dir):
    epoch = os.environ.get('SOURCE_DATE_EPOCH')
    if epoch:
        if not epoch.isdigit():
            raise ValueError(f'SOURCE_DATE_EPOCH={epoch!r} is no number of seconds')
        return int(epoch)
    # The sources' own repository only: a tarball unpacked inside another
    # one must not take that one's date.
    top = git(source_dir, 'rev-parse', '--show-toplevel')
    if top and os.path.realpath(top) == os.path.realpath(source_dir):
        commit = git(source_dir, 'log', '-1', '--format=%ct')
        if commit.isdigit():
            return int(commit)
    return newest_file_time(source_dir)


def main():
    source_dir, output = sys.argv[1:3]
    text = f'{source_date(source_dir)}\n'
    try:
        with open(output) as f:
            if f.read() == text:
                return 0
    except FileNotFoundError:
        pass
    with open(output, 'w') as f:
        f.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main())
