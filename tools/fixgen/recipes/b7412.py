"""7412 family: the NVRAM of the built-in 7419 board, and the checker of a 7412 NVRAM a product
wrote.

The first 1536 bytes are the image head: bootstrap (check word at 16), a directory of 16
entries of 12 bytes at 20 (check word at 252), the manufacturing block at 256 (508), the
feature block at 512 (764) and the VPD at 768, then 512 bytes nobody reads. Images follow.
Words are stored most significant byte first; every check word is the standard CRC-32 of the
bytes before it, stored least significant byte first. The VPD, the boot-agent chain and the
texts of the iSCSI programs are kept with every 32-bit word byte-reversed.
"""
import struct

from .b86531 import pci_rom, pointer_text_image, text_image, word_reversed
from .common import crc32

OUT = "platform/sim/images/nvm/"
NVM_SIZE = 256 * 1024
MAGIC = bytes([0x66, 0x99, 0x55, 0xAA])
DIR, DIR_CRC = 20, 252
MANUF, FEATURE, VPD = 256, 512, 768
HEAD_END = 1536
PORT_HW = (52, 136)      # inside manuf_info
PORT_FEAT = (20, 136)    # inside feature_info
LEN_MASK, KIND_MASK = 0x00FFFFFC, 0xF0000001

# image kinds
BC2, WBA, L2RX, YMP, NCSI, NCSI_LIB = 0x00000000, 0x10000000, 0x20000000, 0x30000000, 0x40000000, 0x50000000
IPMI_CFG, IPMI_INIT, IPMI_SERV = 0x70000000, 0x80000000, 0x90000000
ISCSI_CPRG, ISCSI_CFG0, ISCSI_BOOT, ISCSI_CFG1, WCM = 0xB0000000, 0xC0000000, 0xD0000000, 0xE0000000, 0x40000001
FEB_CFG, FEB_CFG2 = 0x10000001, 0x30000001

CHIP_VID, DEVICE = 0x7A10, 0x164A


def put(buf, off, v):
    buf[off:off + 4] = struct.pack(">I", v & 0xFFFFFFFF)


def get(buf, off):
    return struct.unpack_from(">I", buf, off)[0]


def seal(buf, start, length):
    buf[start + length:start + length + 4] = crc32(bytes(buf[start:start + length]))


def rom(code_type, revision, last, machine=None, vendor_flags=None):
    r = pci_rom(code_type, revision, last, 2, machine=machine, vendor_flags=vendor_flags)
    pcir = struct.unpack_from("<H", r, 0x18)[0]
    struct.pack_into("<HH", r, pcir + 4, CHIP_VID, DEVICE)
    return r


def wba_chain():
    """A PCI 3.0 boot agent without CLP, an EFI x64 ROM, then a ROM of an unknown machine type."""
    return word_reversed(rom(0, 0x2305, False, vendor_flags=0x0005) + rom(3, 0x2104, False, machine=0x8664)
                         + rom(3, 0x2104, True, machine=0x01C2))


def wcm_image():
    b = bytearray(64)
    b[17:20] = bytes([0x02, 0x01, 0x07])
    return bytes(b)


def sealed(stored):
    """A stored image with its check word: the CRC-32 of the bytes, least significant byte first."""
    stored = bytes(stored) + b"\0" * (-len(stored) % 4)
    return stored + crc32(stored)


def iscsi_cfg_v1(port):
    """The first layout (1024 bytes, IPv4) as a little-endian memory image, without its check word."""
    b = bytearray(1020)
    struct.pack_into("<HHI", b, 0, 0x6269, 0x0100, 0)
    b[8:8 + 8] = b"ZV-iBoot"
    b[41], b[42] = 5, 3
    init = 168
    b[init:init + 12] = bytes([192, 0, 2, 1 + port, 255, 255, 255, 0, 192, 0, 2, 254])
    name = f"iqn.2026-01.sim.zavren:l19-p{port}".encode()
    b[init + 12:init + 12 + len(name)] = name
    b[init + 141:init + 141 + 7] = b"l19chap"
    b[init + 174:init + 174 + 10] = b"s3cret-l19"
    b[init + 191:init + 199] = bytes([192, 0, 2, 53, 192, 0, 2, 54])
    tgt = 424
    struct.pack_into("<HH", b, tgt, 1, 3260)
    b[tgt + 4:tgt + 8] = bytes([192, 0, 2, 10])
    struct.pack_into("<H", b, tgt + 8, 0)
    t = b"iqn.2026-01.sim.zavren:target0"
    b[tgt + 60:tgt + 60 + len(t)] = t
    return bytes(b)


def iscsi_cfg_v2(port, ipv6=False):
    """The second layout (2048 bytes) as a memory image, without its check word."""
    b = bytearray(2044)
    struct.pack_into("<HHI", b, 0, 0x6269, 0x0200, 0x100 if ipv6 else 0)
    b[8:8 + 8] = b"ZV-iBoot"
    init = 168
    if not ipv6:
        b[init:init + 4] = bytes([192, 0, 2, 1 + port])
        b[init + 16:init + 20] = bytes([255, 255, 255, 0])
    else:
        b[init:init + 16] = bytes.fromhex("20010db8000000000000000000000001")
        b[init + 16] = 64
    name = f"iqn.2026-01.sim.zavren:l19-p{port}".encode()
    b[init + 80:init + 80 + len(name)] = name
    b[init + 209:init + 209 + 7] = b"l19chap"
    b[init + 338:init + 338 + 10] = b"s3cret-l19"
    return bytes(b)


def fcoe_cfg_block(major, minor):
    b = bytearray(252)
    put(b, 0, (major << 24) | (minor << 16))
    b[16:24] = b"ZV-fBoot"
    return bytes(b)


def ipmi_image(text, version_word):
    """A bootcode-style IPMI image as stored: its text at 0x10, its version word at 0x1c."""
    b = bytearray(text_image(512, text))
    put(b, 0x1C, version_word)
    return bytes(b)


def vpd(pn, sn, mn):
    """256 bytes: the read-only image (identifier, PN, SN, MN, RV with its checksum, end tag) and
    the writable one."""
    ident = b"Zavren Lorexa II 7419"
    fields = b"".join(k + bytes([len(v)]) + v.encode() for k, v in ((b"PN", pn), (b"SN", sn), (b"MN", mn)))
    ro = fields + b"RV\x01"
    head = b"\x82" + struct.pack("<H", len(ident)) + ident + b"\x90" + struct.pack("<H", len(ro) + 1) + ro
    img = head + bytes([-sum(head) & 0xFF]) + b"\x78"
    w = b"\x91" + struct.pack("<H", 8) + b"V1\x02ok" + b"RW\x00" + b"\x78"
    return img.ljust(128, b"\0") + w.ljust(128, b"\0")


def mac_words(m):
    return (m[0] << 8) | m[1], struct.unpack(">I", m[2:6])[0]


class Board:
    def __init__(self, macs, iscsi_macs, backup_macs):
        self.macs, self.iscsi_macs, self.backup_macs = macs, iscsi_macs, backup_macs
        self.bc1 = sealed(text_image(1024, "bc1 v5.2.3"))
        self.images = [
            (BC2, text_image(1024, "bc2 v5.2.3")),
            (WBA, wba_chain()),
            (L2RX, text_image(512, "l2rx v2.8.1")),
            (YMP, text_image(512, "ymp v1.4.0")),
            (NCSI, text_image(512, "ncsi v1.2.5")),
            (NCSI_LIB, text_image(512, "ncsilib v1.2.5")),
            (IPMI_INIT, ipmi_image("ipmi-i v1.2", 0x01020000)),
            (IPMI_SERV, ipmi_image("ipmi-s v3.1", 0x03010000)),
            (ISCSI_CPRG, pointer_text_image("iscsicp v2.1", length=256)),
            (ISCSI_CFG0, word_reversed(iscsi_cfg_v1(0))),
            (ISCSI_BOOT, pointer_text_image("v2.14.0", flags=0xC0B0, length=256)),
            (ISCSI_CFG1, word_reversed(iscsi_cfg_v1(1))),
            (WCM, wcm_image()),
            (FEB_CFG, fcoe_cfg_block(1, 0)),
            (FEB_CFG2, fcoe_cfg_block(1, 0)),
        ]
        self.vpd = vpd("ZV-7419-SIM", "L19SIM0001", "7a11")

    def manuf(self):
        b = bytearray(256)
        put(b, 0, 256)
        put(b, 4, (CHIP_VID << 16) | DEVICE)
        put(b, 8, (0x1001 << 16) | CHIP_VID)
        put(b, 0x28, NVM_SIZE & 0x00FFF000)
        b[12:28] = b"ZV-7419-SIM".ljust(16, b"\0")
        for port, base in enumerate(PORT_HW):
            for off, m in ((0, self.macs[port]), (40, self.iscsi_macs[port]), (48, self.backup_macs[port])):
                hi, lo = mac_words(m)
                put(b, base + off, hi)
                put(b, base + off + 4, lo)
            put(b, base + 32, (CHIP_VID << 16) | DEVICE)
            put(b, base + 36, (0x1001 << 16) | CHIP_VID)
        seal(b, 0, 252)
        return bytes(b)

    def feature(self):
        b = bytearray(256)
        put(b, 0, 1)
        for base in PORT_FEAT:
            put(b, base + 0, 1 << 25)                       # boot agent enabled
            put(b, base + 8, (2 << 16) | (1 << 7) | (1 << 6))  # PXE, banner 2 s, hot key
        seal(b, 0, 252)
        return bytes(b)

    def nvram(self):
        nv = bytearray(b"\xFF" * NVM_SIZE)
        head = bytearray(HEAD_END)
        at = HEAD_END
        nv[at:at + len(self.bc1)] = self.bc1
        head[0:4] = MAGIC
        put(head, 4, 0x08000000)
        put(head, 8, len(self.bc1) // 4)
        put(head, 12, at)
        seal(head, 0, 16)
        at += len(self.bc1)
        for slot, (kind, data) in enumerate(self.images):
            data = sealed(data)
            at = (at + 255) & ~255
            nv[at:at + len(data)] = data
            e = DIR + 12 * slot
            put(head, e, 0x08000000)
            put(head, e + 4, kind | len(data))
            put(head, e + 8, at)
            at += len(data)
        # four characters to a word, the first in its least significant byte
        head[232:252] = word_reversed(b"ZV-7419-SPARE".ljust(20, b"\0"))
        seal(head, DIR, DIR_CRC - DIR)
        head[MANUF:MANUF + 256] = self.manuf()
        head[FEATURE:FEATURE + 256] = self.feature()
        head[VPD:VPD + 256] = word_reversed(self.vpd)
        nv[0:HEAD_END] = head
        return bytes(nv)


def l19_2p():
    """7419 two-port board: every image kind of the family"""
    macs = [bytes([0x02, 0x7A, 0x11, 0x03, 0x00, p]) for p in (0, 1)]
    iscsi = [bytes([0x02, 0x7A, 0x11, 0x03, 0x10, p]) for p in (0, 1)]
    backup = [bytes([0x02, 0x7A, 0x11, 0x03, 0x20, p]) for p in (0, 1)]
    return Board(macs, iscsi, backup).nvram()


RECIPES = [(OUT + "l19-2p.nvm.gz", l19_2p)]


def vpd_problem(nv):
    """The VPD stream read back in order (every word reversed in NVM): empty when its RV checksum holds."""
    v = word_reversed(nv[VPD:VPD + 256])
    if v[0] != 0x82:
        return "VPD has no identifier tag"
    tag = 3 + struct.unpack_from("<H", v, 1)[0]
    if tag + 3 > 128 or v[tag] != 0x90:
        return "VPD has no read-only part"
    end = tag + 3 + struct.unpack_from("<H", v, tag + 1)[0]
    pos = tag + 3
    while pos + 3 <= min(end, 128):
        if v[pos:pos + 2] == b"RV":
            if sum(v[0:pos + 4]) & 0xFF and sum(v[tag:pos + 4]) & 0xFF:
                return "VPD checksum wrong"
            return ""
        pos += 3 + v[pos + 2]
    return "VPD has no RV field"


def verify(nv, buffered=False):
    """Problems of a 7412 NVRAM (empty when it is bootable): the bootstrap lists a boot code, every
    block and listed image has its check word, the VPD its checksum, and each image lies in the
    image area, clear of the others; on buffered flash the boot code's address is page-encoded."""
    bad = []

    def crc_ok(start, length, what):
        if crc32(bytes(nv[start:start + length])) != bytes(nv[start + length:start + length + 4]):
            bad.append(f"{what} check word wrong (bytes {start}-{start + length - 1})")

    if len(nv) < HEAD_END or bytes(nv[0:4]) != MAGIC:
        return ["no NVRAM magic"]
    crc_ok(0, 16, "bootstrap")
    crc_ok(DIR, DIR_CRC - DIR, "directory")
    crc_ok(MANUF, 252, "manufacturing information")
    crc_ok(FEATURE, 252, "feature information")
    problem = vpd_problem(nv)
    if problem:
        bad.append(problem)
    regions = []
    if get(nv, 8):
        at = get(nv, 12)
        if buffered:
            at = (at >> 9) * 264 + (at & 0x1FF)
        regions.append(("boot code 1", at, 4 * get(nv, 8)))
    else:
        bad.append("bootstrap lists no boot code")
    for slot in range(16):
        e = DIR + 12 * slot
        attr = get(nv, e + 4)
        n = attr & LEN_MASK
        if n:
            regions.append((f"entry {slot} ({attr & KIND_MASK:#010x})", get(nv, e + 8), n))
    regions.sort(key=lambda r: r[1])
    reach = None  # the region reaching furthest so far
    for what, addr, n in regions:
        if addr < HEAD_END or addr + n > len(nv):
            bad.append(f"{what} at {addr:#x}+{n} lies outside the image area")
            continue
        crc_ok(addr, n - 4, what)
        if reach and reach[1] + reach[2] > addr:
            bad.append(f"{what} at {addr:#x} overlaps {reach[0]}")
        if not reach or addr + n > reach[1] + reach[2]:
            reach = (what, addr, n)
    return bad


def selftest():
    """0 when the checker passes the built-in image and finds each damaged check word."""
    nv = bytearray(l19_2p())
    if verify(nv):
        print("fixgen: 7412: the built-in image does not pass verify: " + "; ".join(verify(nv)))
        return 1
    for off in (16, 252, 508, 764):
        damaged = bytearray(nv)
        damaged[off] ^= 1
        if not verify(damaged):
            print(f"fixgen: 7412: a check word damaged at {off} passes verify")
            return 1

    def no_boot_code(b):
        put(b, 8, 0)
        seal(b, 0, 16)

    def wide_first_entry(b):  # entry 0 grown over the two images after it
        put(b, DIR + 4, get(b, DIR + 4) + 0x600)
        seal(b, DIR, DIR_CRC - DIR)

    def entry_past_the_end(b):
        put(b, DIR + 8, NVM_SIZE - 8)
        seal(b, DIR, DIR_CRC - DIR)

    for name, damage in (("no boot code", no_boot_code), ("a wide image", wide_first_entry),
                         ("an image past the end", entry_past_the_end)):
        damaged = bytearray(nv)
        damage(damaged)
        if not verify(damaged):
            print(f"fixgen: 7412: {name} passes verify")
            return 1
    return 0
