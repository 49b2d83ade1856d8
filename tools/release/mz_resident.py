"""What DOS keeps of an MZ program that stays resident with its whole block."""
import struct

PREFIX_BYTES = 256


def resident_bytes(exe):
    """Prefix, load image in whole paragraphs (as DOS allocates it) and the
    extra allocation, from the header of the file's bytes."""
    _signature, last_page, pages, _relocations, header_paragraphs, min_extra = struct.unpack_from('<2s5H', exe)
    image_bytes = (pages - 1) * 512 + (last_page or 512) - header_paragraphs * 16
    return PREFIX_BYTES + (image_bytes + 15) // 16 * 16 + min_extra * 16
