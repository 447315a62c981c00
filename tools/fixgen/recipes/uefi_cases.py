"""Streams for the UEFI decompressor's tests (tests/fixtures/uefi/): a known input and its
literal-only streams in both forms, spanning two blocks; a stream with a copy; and damaged
streams (a code length above 16, a code that does not add up, a copy from before the start
of the output)."""
import struct

from .uefi import _Bits, compress

OUT = "tests/fixtures/uefi/"


def sample():
    """About 70 KB of numbered lines: more symbols than one block holds."""
    lines = b"".join(b"line %05d of the decompressor sample\n" % i for i in range(1900))
    return lines[:70000]


def _pt_len(b, length):
    """One length of the code-length or position code: 3 bits, from 7 on in unary."""
    if length < 7:
        b.put(length, 3)
        return
    b.put(7, 3)
    for _ in range(length - 7):
        b.put(1, 1)
    b.put(0, 1)


def _stream(b, size):
    body = b.bytes()
    return struct.pack("<II", len(body), size) + body


def _copy_stream(symbols):
    """Literal 'A' and the copy of three (symbol 256) at length 1 each, distance 1."""
    b = _Bits()
    b.put(len(symbols), 16)
    b.put(4, 5)  # code-length code: symbols 2 (long zero run) and 3 (length 1) ...
    _pt_len(b, 0)
    _pt_len(b, 0)
    _pt_len(b, 1)
    b.put(0, 2)  # ... no zeros after the third ...
    _pt_len(b, 1)  # ... both at length 1: 2 is code 0, 3 is code 1
    b.put(257, 9)  # lengths of symbols 0..256:
    b.put(0, 1)
    b.put(65 - 20, 9)  # 65 zeros
    b.put(1, 1)  # 'A' at 1
    b.put(0, 1)
    b.put(190 - 20, 9)  # 190 zeros
    b.put(1, 1)  # 256 at 1
    b.put(0, 4)  # position code: the one symbol 0
    b.put(0, 4)
    for s in symbols:
        b.put(0 if s == 0x41 else 1, 1)
    return _stream(b, 4)


def _bad_code_length():
    b = _Bits()
    b.put(1, 16)
    b.put(1, 5)
    _pt_len(b, 17)
    b.put(0, 16)
    return _stream(b, 16)


def _bad_sum():
    b = _Bits()
    b.put(1, 16)
    b.put(1, 5)
    _pt_len(b, 1)  # one code of length 1: half a code
    b.put(0, 16)
    return _stream(b, 16)


RECIPES = [
    (OUT + "sample.bin.gz", sample),
    (OUT + "sample.efi.gz", lambda: compress(sample(), 4)),
    (OUT + "sample.tiano.gz", lambda: compress(sample(), 5)),
    (OUT + "copy.efi.gz", lambda: _copy_stream([0x41, 256])),
    (OUT + "bad-length.efi.gz", _bad_code_length),
    (OUT + "bad-sum.efi.gz", _bad_sum),
    (OUT + "bad-copy.efi.gz", lambda: _copy_stream([256])),
]
