"""A literal-only encoder of the UEFI (EFI 1.1) compression format.

Every block declares one code-length symbol (10, that is length 8, read with no bits), the
256 literals at length 8 and an empty position table, so a literal's code is its own byte.
Enough for a decompressor to expand; it never compresses.
"""
import struct

BLOCK = 0xFFFF  # symbols per block (the block size field is 16 bits)


class _Bits:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, width):
        for i in range(width - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                self.acc = 0
                self.n = 0

    def bytes(self):
        if self.n:
            self.out.append(self.acc << (8 - self.n))
            self.acc = 0
            self.n = 0
        return bytes(self.out)


def compress(data, pbit=4):
    """The stream {compressed size, original size, bits} of `data` (pbit 4 EFI, 5 Tiano)."""
    b = _Bits()
    for start in range(0, len(data), BLOCK):
        chunk = data[start:start + BLOCK]
        b.put(len(chunk), 16)
        b.put(0, 5)    # code-length table: no lengths ...
        b.put(10, 5)   # ... every lookup gives symbol 10 (length 8)
        b.put(256, 9)  # 256 literal lengths follow, each symbol 10 read with no bits
        b.put(0, pbit)  # position table: none ...
        b.put(0, pbit)  # ... and its one symbol 0
        for byte in chunk:
            b.put(byte, 8)
    body = b.bytes()
    return struct.pack("<II", len(body), len(data)) + body
