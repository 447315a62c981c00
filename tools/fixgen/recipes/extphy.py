"""External-PHY firmware files of the 864xx download tests (tests/fixtures/extphy/): a
20-byte header (magic 0x669955AA, version 2, the 4-character PHY tag, image_info, byte_cnt;
little-endian words), then the data. One good file per tag, a 200000-byte SFX7101 image,
and files the download refuses.
"""
import struct

from .common import named_recipes

OUT = "tests/fixtures/extphy/"
MAGIC = 0x669955AA
ROM = 16384  # the 8051 PHYs' SPI ROM


def data(n, seed):
    """n data bytes of a pattern of its own per file; the first two are 0x80 0x12 (a word
    whose low byte has bit 7 set)."""
    b = bytearray((i * 7 + seed + (i >> 8)) & 0xFF for i in range(n))
    if n >= 2:
        b[0:2] = b"\x80\x12"
    return b


def sfx_data(n, version=b"3.1A"):
    """SFX7101 data with its four version characters at 334-337."""
    b = data(max(n, 338), 0x5F)
    b[334:338] = version
    return b[:n]


def phy(tag, body, magic=MAGIC, version=2, info=0x00010002):
    return struct.pack("<II4sII", magic, version, tag, info, len(body)) + bytes(body)


FILES = {
    "7316.phy": ("7316: RAM download, 2050 data bytes (the last word padded)", lambda: phy(b"7316", data(2050, 1))),
    "sfph.phy": ("SFX7101: 2001 data bytes, version 3.1A", lambda: phy(b"sfph", sfx_data(2001))),
    "7323.phy": ("731x5: 1026 data bytes", lambda: phy(b"7323", data(1026, 2))),
    "7327.phy": ("731x5: 1024 data bytes", lambda: phy(b"7327", data(1024, 3))),
    "7335.phy": ("731x5: 1024 data bytes", lambda: phy(b"7335", data(1024, 4))),
    "7342.phy": ("731x5: 1024 data bytes", lambda: phy(b"7342", data(1024, 5))),
    "7261.phy": ("8051 ROM: 16384 data bytes", lambda: phy(b"7261", data(ROM, 6))),
    "7381.phy": ("8051 ROM: 16384 data bytes", lambda: phy(b"7381", data(ROM, 7))),
    "7388.phy": ("8051 ROM: 16400 data bytes (the ROM, then 16 more)", lambda: phy(b"7388", data(ROM + 16, 8))),
    "sfph-200000.phy": ("SFX7101: 200000 data bytes, cut to the flash's 163598",
                        lambda: phy(b"sfph", sfx_data(200000))),
    "sfph-short.phy": ("SFX7101: 337 data bytes, one short of its version characters",
                       lambda: phy(b"sfph", sfx_data(337))),
    "7388-short.phy": ("8051 ROM: 16383 data bytes, one short of the ROM", lambda: phy(b"7388", data(ROM - 1, 9))),
    "bad-magic.phy": ("magic 0x669955AB", lambda: phy(b"7388", data(ROM, 8), magic=MAGIC + 1)),
    "bad-version.phy": ("version 1", lambda: phy(b"7388", data(ROM, 8), version=1)),
    "bad-tag.phy": ("tag 7399: no such PHY", lambda: phy(b"7399", data(1024, 8))),
    "header-only.phy": ("19 bytes: no whole header", lambda: phy(b"7316", b"")[:19]),
}


RECIPES = named_recipes(OUT, FILES)
