#!/usr/bin/env python3
"""Checks CLOCK.EXE's MZ header against the layout the linker gave it.

usage: check_mz_header.py CLOCK.EXE clock.elf NM [RESIDENT_LIMIT]

The header is written by expressions in the linker script, so a slip there
gives a file that DOS loads wrongly without any build error. This compares
every field DOS uses with the symbols of the same link and with the file.
"""
import struct
import subprocess
import sys

from tools.release.mz_resident import resident_bytes

PREFIX_BYTES = 256
STACK_BYTES = 4096


def symbols(elf, nm):
    table = {}
    for line in subprocess.run([nm, elf], check=True, capture_output=True, text=True).stdout.splitlines():
        parts = line.split()
        if len(parts) == 3:
            table[parts[2]] = int(parts[0], 16)
    return table


def main():
    exe_path, elf_path, nm = sys.argv[1:4]
    resident_limit = int(sys.argv[4]) if len(sys.argv) > 4 else None
    data = open(exe_path, 'rb').read()
    sym = symbols(elf_path, nm)
    (signature, last_page, pages, relocations, header_paragraphs, min_extra, max_extra,
     ss, sp, _checksum, ip, cs, relocation_table, _overlay) = struct.unpack_from('<2s13H', data)
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    check(signature == b'MZ', f'signature {signature!r}, not MZ')
    size_by_header = (pages - 1) * 512 + (last_page or 512)
    check(size_by_header == len(data), f'header gives {size_by_header} bytes ({pages} pages, {last_page} in the last), file has {len(data)}')
    header_bytes = header_paragraphs * 16
    image_bytes = len(data) - header_bytes
    check(relocations == 0, f'{relocations} relocations, none expected')
    check(relocation_table <= header_bytes, f'relocation table offset {relocation_table:#x} outside the {header_bytes}-byte header')
    check(image_bytes == sym['__image_end'], f'load image {image_bytes} bytes in the file, linker placed {sym["__image_end"]}')
    check(min_extra == max_extra, f'minimum extra allocation {min_extra} != maximum {max_extra}: DOS gives the maximum, all of it kept')
    # DOS gives the load image whole paragraphs and the extra allocation after them.
    image_paragraph_end = (image_bytes + 15) // 16 * 16
    extra_bytes = sym['__stack_end'] - image_paragraph_end
    check(min_extra * 16 == extra_bytes, f'extra allocation {min_extra * 16} bytes, variables and stack need {extra_bytes}')
    stack_bytes = sym['__stack_end'] - sym['__stack_start']
    check(stack_bytes == STACK_BYTES, f'stack {stack_bytes} bytes, not {STACK_BYTES}')
    check(sym['__stack_start'] - sym['__bss_end'] < 16, 'more than the padding to a paragraph between the variables and the stack')
    check(sym['__bss_end'] <= sym['__stack_start'], 'variables overlap the stack')
    # The start-up runs once from the stack's deepest bytes, before any stack is used.
    check(sym['__stack_start'] <= ip < sym['__image_end'] <= sym['__tick_stack_top'] - 1024,
          'the start-up is not at the bottom of the stack, below where a tick reaches')
    check(ss == 0 and sp == sym['__stack_end'], f'SS:SP {ss:04x}:{sp:04x}, stack top is 0000:{sym["__stack_end"]:04x}')
    check(sp == image_paragraph_end + min_extra * 16, 'the stack does not end the block: it is not last')
    check(cs == 0 and ip == sym['_start'], f'CS:IP {cs:04x}:{ip:04x}, entry is 0000:{sym["_start"]:04x}')
    check(sym['__stack_end'] <= 0x10000, 'the segment is larger than 64 KiB')

    resident = resident_bytes(data)
    check(resident == PREFIX_BYTES + sym['__stack_end'], f'resident {resident} bytes, the link ends the block at {PREFIX_BYTES + sym["__stack_end"]}')
    print(f'file {len(data)} bytes, load image {image_bytes}, extra {min_extra * 16} '
          f'(variables {sym["__bss_end"] - sym["__bss_start"]}, stack {stack_bytes}), resident {resident}')
    if resident_limit is not None:
        check(resident <= resident_limit, f'resident {resident} bytes, over the limit of {resident_limit} by {resident - resident_limit}')
    for failure in failures:
        print('FAIL:', failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
