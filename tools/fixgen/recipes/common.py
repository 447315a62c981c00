"""Helpers every recipe module shares: the CRC forms and field writers."""
import struct
import zlib


def crc32(data):
    """Standard CRC-32, as the older families store it (least-significant byte first)."""
    return struct.pack("<I", zlib.crc32(data) & 0xFFFFFFFF)


def crc32_word_reversed(data):
    """The 867xx form: CRC-32 of the data with every 4-byte group reversed, stored big-endian."""
    assert len(data) % 4 == 0
    swapped = b"".join(data[i:i + 4][::-1] for i in range(0, len(data), 4))
    return struct.pack(">I", zlib.crc32(swapped) & 0xFFFFFFFF)


VECTORS = [
    (lambda: crc32(b"123456789"), bytes.fromhex("2639f4cb")),
    (lambda: crc32_word_reversed(b"abcd"), bytes.fromhex("b2ef92da")),
]


def text(buf, off, length, s):
    """A blank-padded text field."""
    s = s.encode() if isinstance(s, str) else s
    buf[off:off + length] = s[:length].ljust(length, b" ")


def date_word(year, month, day):
    """A date as the multi-boot upgrade stores it: month, day, then the year's two bytes exchanged."""
    return month << 24 | day << 16 | (year & 0xFF) << 8 | year >> 8


def checksum(buf, start, end):
    return sum(buf[start:end]) & 0xFF


def named_recipes(out, *tables):
    """Recipes of the gzip files OUT + NAME.gz of tables {NAME: (doc, make)}."""
    recipes = []
    for table in tables:
        for name, (doc, make) in table.items():
            def maker(make=make):
                return make()
            maker.__doc__ = doc
            recipes.append((f"{out}{name}.gz", maker))
    return recipes
