"""Physical-memory images for /dev/mem: the BIOS area with an SMBIOS entry point and its
structure table (BIOS and system information, the system UUID), and the ACPI root pointer with
its RSDT and XSDT leading to an "ASF!" alert standard format table.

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


RSDP, XSDT, RSDT, FACP, ASF = 0xF0200, 0xE8000, 0xE8100, 0xEA000, 0xE9000


def acpi_table(sig, body, revision=1, creator_revision=0):
    """An ACPI table: the 36-byte header and its body, the checksum making the sum 0."""
    t = bytearray(36) + bytes(body)
    t[0:4] = sig
    t[4:8] = struct.pack("<I", len(t))
    t[8] = revision
    t[10:16] = b"ZAVREN"
    t[16:24] = b"SIMASF  "
    t[24:28] = struct.pack("<I", 1)
    t[28:32] = b"ZVSM"
    t[32:36] = struct.pack("<I", creator_revision)
    fix_sum(t, 0, len(t), 9)
    return bytes(t)


def asf_record(kind, body):
    return bytes([kind, 0]) + struct.pack("<H", 4 + len(body)) + bytes(body)


def asf_body():
    """ASF_INFO, nine alerts (one more than an adapter takes), two remote controls, RMCP, three
    fixed SMBus addresses, then a record of an unsupported type marked last."""
    info = asf_record(0, bytes([0x05, 0x0A, 0x12, 0x34, 0x00, 0x00, 0x11, 0xBE, 0, 0, 0, 0]))
    alerts = bytes([0, 9, 12]) + b"".join(bytes([0x10 + i, 0x20, 0x0F, 0x01 + i, 0x04, 0x6F, i, 0x68, 0x10, i, 0x07,
                                                 0x00]) for i in range(9))
    alrt = asf_record(1, bytes([0xFF]) + alerts)
    rctl = asf_record(2, bytes([2, 4, 0, 0]) + bytes([0, 0x88, 0x00, 0x03, 1, 0x88, 0x00, 0x02]))
    rmcp = asf_record(3, bytes([0x0F, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0xBE, 0x00, 0x01,
                                0x02, 0x03, 0x04, 0x05, 0x06]))
    addr = asf_record(4, bytes([0xA0, 3, 0x88, 0x8A, 0x8C]))
    other = asf_record(0x85, bytes([1, 2, 3, 4]))
    return info + alrt + rctl + rmcp + addr + other


def rsdp(revision, rsdt, xsdt=0, bad_extended=False):
    r = bytearray(36 if revision == 2 else 20)
    r[0:8] = b"RSD PTR "
    r[9:15] = b"ZAVREN"
    r[15] = revision
    r[16:20] = struct.pack("<I", rsdt)
    fix_sum(r, 0, 20, 8)
    if revision == 2:
        r[20:24] = struct.pack("<I", 36)
        r[24:32] = struct.pack("<Q", xsdt)
        fix_sum(r, 0, 36, 32)
        if bad_extended:
            r[32] ^= 0xFF
    return bytes(r)


def acpi_segments(revision, bad_extended=False):
    tab = table()
    asf = acpi_table(b"ASF!", asf_body(), revision=0x20)
    facp = acpi_table(b"FACP", bytes(16))
    rsdt = acpi_table(b"RSDT", struct.pack("<II", FACP, ASF))
    xsdt = acpi_table(b"XSDT", struct.pack("<QQ", FACP, ASF))
    return [(ENTRY, entry2(2, 7, tab)), (TABLE, tab), (RSDP, rsdp(revision, RSDT, XSDT, bad_extended)),
            (XSDT, xsdt), (RSDT, rsdt), (ASF, asf), (FACP, facp)]


def asf_tables():
    """SMBIOS 2.7 and ACPI 2.0: the XSDT leads to the "ASF!" table."""
    return image(acpi_segments(2))


def asf_rsdt():
    """SMBIOS 2.7 and an ACPI 1.0 root pointer: the RSDT leads to the "ASF!" table."""
    return image(acpi_segments(0))


def asf_bad_xsdt():
    """ACPI 2.0 whose extended checksum is wrong: the RSDT is taken instead."""
    return image(acpi_segments(2, bad_extended=True))


RECIPES = [
    ("platform/sim/images/mem/asf-tables.mem.gz", asf_tables),
    ("platform/sim/images/mem/asf-rsdt.mem.gz", asf_rsdt),
    ("platform/sim/images/mem/asf-bad-xsdt.mem.gz", asf_bad_xsdt),
    ("platform/sim/images/mem/smbios2-uuid.mem.gz", smbios2_uuid),
    ("platform/sim/images/mem/smbios20.mem.gz", smbios20),
    ("platform/sim/images/mem/smbios3-only.mem.gz", smbios3_only),
]
