#!/usr/bin/env python3
"""Packs clock.zip so that the same sources give the same bytes.

usage: make_release.py OUTPUT.zip DATE_FILE FILE...

The members go in the order given, under their file names, each dated with
the source date that DATE_FILE holds (seconds since 1970, read as UTC), as
made on MS-DOS with the archive attribute alone and no extra fields: nothing of the build
machine, its clock, its user or its file modes gets in.
"""
import os
import sys
import time
import zipfile

# The oldest time a zip member can hold.
ZIP_EPOCH = (1980, 1, 1, 0, 0, 0)
MADE_ON_MSDOS = 0
# The archive attribute, as DOS sets it on a file written; zipfile would put
# Unix permissions in place of a 0.
ARCHIVE_ATTRIBUTE = 0x20
COMPRESS_LEVEL = 9


def member_time(epoch):
    """The member date and time for a date in seconds: UTC, whole even
    seconds, as zip keeps them."""
    stamp = time.gmtime(epoch)[:6]
    if stamp < ZIP_EPOCH:
        return ZIP_EPOCH
    return stamp[:5] + (stamp[5] // 2 * 2,)


def member(name, epoch):
    info = zipfile.ZipInfo(name, member_time(epoch))
    info.create_system = MADE_ON_MSDOS
    info.external_attr = ARCHIVE_ATTRIBUTE
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def main():
    output, date_file, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(date_file) as f:
        epoch = int(f.read())
    partial = output + '.part'
    with zipfile.ZipFile(partial, 'w') as archive:
        for path in files:
            with open(path, 'rb') as f:
                archive.writestr(member(os.path.basename(path), epoch), f.read(), compresslevel=COMPRESS_LEVEL)
    os.replace(partial, output)
    return 0


if __name__ == '__main__':
    sys.exit(main())
