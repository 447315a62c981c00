"""Physical-memory images for /dev/mem: the BIOS area with an SMBIOS entry point and its
structure table (BIOS and system information, the system UUID).

An image is a sparse list of segments: b"ZVMEM1\\0\\0", u32 size of the memory, u32 segment
count, then per segment u64 address, u32 length, u32 0 and the bytes; all little-endian.
"""
import struct

MEM_SIZE = 0x100000
ENTRY = 0xF0100  # on a 16-byte step of 0xF0000-0xFFFFF
TABLE = 0xF8000
# The host's UUID 5a5a0000-0000-0000-0000-000000000001, its first three fields
# least-significant byte first as SMBIOS 2.6 and later store them.
UUID = bytes.fromhex("00005a5a000000000000000000000001")


def image(segments):
    out = bytearray(b"ZVMEM1\0\0")
    out += struct.pack("<II", MEM_SIZE, len(segments))
    for addr, data in segments:
        out += struct.pack("<QII", addr, len(data), 0) + bytes(data)
    return bytes(out)


def structure(kind, handle, formatted, strings):
    """One SMBIOS structure: header, formatted area, strings with their double NUL."""
    body = bytes([kind, 4 + len(formatted)]) + struct.pack("<H", handle) + bytes(formatted)
    tail = b"".join(s.encode() + b"\0" for s in strings) + b"\0"
    return body + (tail if strings else b"\0\0")


def table():
    bios = struct.pack("<BBHBBQBBBBBB", 1, 2, 0xE800, 3, 0x0F, 0x08, 0x03, 0x00, 1, 0, 0xFF, 0xFF)
    system = bytes([1, 2, 3, 4]) + UUID + bytes([6, 5, 6])
    return (structure(0, 0x0000, bios, ["ZAVREN SIM", "1.0.0", "01/01/2026"])
            + structure(1, 0x0001, system, ["ZAVREN SIM", "Simulated ESX host", "1.0", "SIM-0001", "SIM", "Sim"])
            + structure(127, 0x0002, b"", []))


def fix_sum(buf, start, end, at):
    buf[at] = (-sum(buf[start:end]) + buf[at]) & 0xFF


def entry2(major, minor, tab):
    """The 31-byte SMBIOS 2.x entry point."""
    e = bytearray(0x1F)
    e[0:4] = b"_SM_"
    e[5] = 0x1F
    e[6], e[7] = major, minor
    e[8:10] = struct.pack("<H", 0x40)
    e[0x10:0x15] = b"_DMI_"
    e[0x16:0x18] = struct.pack("<H", len(tab))
    e[0x18:0x1C] = struct.pack("<I", TABLE)
    e[0x1C:0x1E] = struct.pack("<H", 3)
    e[0x1E] = (major << 4) | minor
    fix_sum(e, 0x10, 0x1F, 0x15)
    fix_sum(e, 0, 0x1F, 4)
    return bytes(e)


def entry3(tab):
    """The 24-byte SMBIOS 3.0 entry point."""
    e = bytearray(0x18)
    e[0:5] = b"_SM3_"
    e[6] = 0x18
    e[7], e[8] = 3, 0
    e[10] = 1
    e[12:16] = struct.pack("<I", len(tab))
    e[16:24] = struct.pack("<Q", TABLE)
    fix_sum(e, 0, 0x18, 5)
    return bytes(e)


def smbios2_uuid():
    """SMBIOS 2.7 with BIOS and system structures (the built-in host's)."""
    tab = table()
    return image([(ENTRY, entry2(2, 7, tab)), (TABLE, tab)])


def smbios20():
    """SMBIOS 2.0, which the scans refuse."""
    tab = table()
    return image([(ENTRY, entry2(2, 0, tab)), (TABLE, tab)])


def smbios3_only():
    """Only the SMBIOS 3.0 (64-bit) entry point."""
    tab = table()
    return image([(ENTRY, entry3(tab)), (TABLE, tab)])


RECIPES = [
    ("platform/sim/images/mem/smbios2-uuid.mem.gz", smbios2_uuid),
    ("platform/sim/images/mem/smbios20.mem.gz", smbios20),
    ("platform/sim/images/mem/smbios3-only.mem.gz", smbios3_only),
]
