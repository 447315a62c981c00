"""Harrow3 family: NVRAM images in the four forms, and the checker of a legacy NVRAM a product
wrote.

Legacy form: a 512-byte header (bootstrap with its check word at 16, 8 directory entries of 12
bytes at 20, manufacturing region A at 116 with the directory's sum byte at 117 and its check
word at 252, VPD at 256), manufacturing region B at 512 on the four-port parts, then the boot
code and the images. Words are stored most significant byte first; check words are the
standard CRC-32 stored least significant byte first; the NVRAM size is the little-endian KiB
count at 242. An entry's length word holds its length in words (bits 0-21) and its type (bits
24-31). The extended directory (type 16) holds 16 more entries and their check word.

Software self-boot: big-endian words, signature 0xA5 in the top byte of word 0, a revision
word after the base whose checksum byte makes the byte sum of base and revision word 0.
Hardware self-boot: signature 0xABCD in word 0, parity bits in words 0, 2 and 4.
"""
import struct

from .common import crc32

OUT = "platform/sim/images/nvm/"
MAGIC = bytes([0x66, 0x99, 0x55, 0xAA])
DIR, MANUF, REGION_B = 20, 116, 512
SRAM = 0x08003800

# image types
PXE, ASF_INIT, ASF_CPUA, ASF_CFG, ISCSI_CFG, ISCSI_BOOT = 0, 1, 2, 4, 5, 9
ISCSI_CFG_1, MPE_CFG, MPE_CODE, EXT_DIR, MPE_DATA, MPE_WEB_DATA = 11, 12, 13, 16, 17, 18
EXTENDED_VPD, BRSF_BLOCK, ISCSI_CFG_2, ISCSI_CFG_3, WCM = 20, 8, 130, 131, 136


def put(buf, off, v):
    buf[off:off + 4] = struct.pack(">I", v & 0xFFFFFFFF)


def get(buf, off):
    return struct.unpack_from(">I", buf, off)[0]


def seal(buf, start, length):
    buf[start + length:start + length + 4] = crc32(bytes(buf[start:start + length]))


def entry(buf, at, load, typ, start, length):
    put(buf, at, load)
    put(buf, at + 4, (typ << 24) | (length // 4))
    put(buf, at + 8, start)


def rom(code_type, revision, last, units, machine=0, struct_rev=3, version=(4, 1, 2), vendor_flags=0x0003):
    """One option ROM as the family stores it: the vendor data (flags, version bytes at +28)
    at the offset in ROM byte 8, the PCI data structure at the offset in byte 24."""
    r = bytearray(512 * max(units, 1))
    r[0:2] = b"\x55\xAA"
    r[2] = units
    struct.pack_into("<H", r, 8, 0x40)
    struct.pack_into("<H", r, 10, machine)
    struct.pack_into("<H", r, 24, 0x80)
    struct.pack_into("<H", r, 0x40, vendor_flags)
    r[0x40 + 28:0x40 + 31] = bytes([version[2], version[1], version[0]])  # build, minor, major
    r[0x80:0x84] = b"PCIR"
    struct.pack_into("<HH", r, 0x84, 0x7A10, 0x1680)
    r[0x80 + 12] = struct_rev
    struct.pack_into("<HH", r, 0x80 + 16, units, revision)
    r[0x80 + 20] = code_type
    r[0x80 + 21] = 0x80 if last else 0x00
    return r


def boot_code(text, header=True, length=512):
    b = bytearray(length)
    if header:
        put(b, 0, 0x0C000003)
        put(b, 4, 0)
        put(b, 8, SRAM + 0x30)
        t = text.encode()
        b[0x30:0x30 + len(t)] = t
    return bytes(b)


def asf_code(text, load=0x08000000, length=256, form=0x0E000003):
    """ASF firmware: a version header whose third word points at the text (6841 class: an
    address of the image's load; other parts: the low 16 bits as the offset)."""
    b = bytearray(length)
    put(b, 0, form)
    put(b, 4, 0)
    put(b, 8, load + 0x40)
    t = text.encode()
    b[0x40:0x40 + len(t)] = t
    return bytes(b)


def asf_cfg(length=436):
    b = bytearray(length)
    b[0] = 4
    b[4:8] = b"\x00\x00\x00\x10"
    return bytes(b)


def iscsi_cfg(major, minor, length=1024):
    b = bytearray(length)
    b[2], b[3] = minor, major
    return bytes(b)


def iscsi_boot(text, kind=0x86DD, length=512):
    b = bytearray(length)
    struct.pack_into("<H", b, 4, 0x42)  # the text at 0x40 + 2
    struct.pack_into("<H", b, 12, kind)
    t = text.encode()
    b[0x42:0x42 + len(t)] = t
    return bytes(b)


def mpe_code(text, kind, length=256):
    b = bytearray(length)
    put(b, 0, 0x1A43424F)
    put(b, 4, kind << 8)
    t = text.encode().ljust(16, b"\0")[:16]
    b[8:24] = b"".join(t[i:i + 4][::-1] for i in range(0, 16, 4))
    return bytes(b)


def wcm_image():
    b = bytearray(64)
    b[16:19] = bytes([2, 1, 7])
    return bytes(b)


def vpd():
    ident = b"Zavren Harrow3 Gigabit Ethernet"
    ro = b"PN\x08ZV5780A1SN\x08SIM00001RV\x01\x00"
    img = b"\x82" + struct.pack("<H", len(ident)) + ident + b"\x90" + struct.pack("<H", len(ro)) + ro + b"\x78"
    return img.ljust(128, b"\0") + bytes(128)


def feature(wba=True, wol=False, asf=False, proto=0, speed=0, timeout=5, banner=True, vlan=False):
    w = (2 if wba else 0) | (1 if wol else 0) | (speed << 2) | (0x80 if asf else 0) | (timeout << 16)
    w |= (0x1000 if banner else 0) | proto | (1 << 29 if vlan else 0)
    return w


def region(mac, bootcode=(2, 6), feature_a=0, feature_b=0, mac_b=None, vlan=(0, 0), kib=0, shared=0):
    r = bytearray(140)
    r[0] = 1
    struct.pack_into(">H", r, 2, 140)
    r[8 + 2:8 + 8] = mac
    r[16:32] = b"ZV5780A1".ljust(16, b" ")
    r[34], r[35] = bootcode
    struct.pack_into(">HH", r, 40, vlan[0], vlan[1])
    struct.pack_into(">HHHH", r, 44, 0x1680, 0x7A10, 0x1007, 0x7A10)
    put(r, 80, feature_a)
    if mac_b:
        r[88 + 2:88 + 8] = mac_b
    put(r, 96, feature_b)
    put(r, 104, shared)
    struct.pack_into("<H", r, 126, kib)
    return r


def legacy(kib, boot_at, boot, images, region_a, region_b=None, ext=None, sram=SRAM):
    """A legacy NVRAM: `images` is a list of (slot, type, start, bytes, load); `ext` the
    extended directory: (slot, start, [(type, start, bytes)])."""
    nv = bytearray(b"\xFF" * (kib * 1024))
    h = bytearray(512)
    h[0:4] = MAGIC
    put(h, 4, sram)
    put(h, 8, len(boot) // 4)
    put(h, 12, boot_at if isinstance(boot_at, int) else boot_at[1])
    seal(h, 0, 16)
    linear_boot = boot_at if isinstance(boot_at, int) else boot_at[0]
    for slot, typ, start, data, load in images:
        entry(h, DIR + 12 * slot, load, typ, start, len(data))
        nv[start:start + len(data)] = data
    if ext:
        slot, start, entries = ext
        table = bytearray(192)
        for k, (typ, at, data) in enumerate(entries):
            entry(table, 12 * k, 0, typ, at, len(data))
            nv[at:at + len(data)] = data
        table += crc32(bytes(table))
        entry(h, DIR + 12 * slot, 0, EXT_DIR, start, 196)
        nv[start:start + 196] = table
    region_a[1] = (-sum(h[DIR:DIR + 96])) & 0xFF
    seal(region_a, 0, 136)
    h[MANUF:MANUF + 140] = region_a
    h[256:512] = vpd()
    nv[0:512] = h
    nv[linear_boot:linear_boot + len(boot)] = boot
    if region_b is not None:
        seal(region_b, 0, 136)
        nv[REGION_B:REGION_B + 140] = region_b
    return bytes(nv)


def boot_agent_chain():
    """A PCI 3.0 boot agent, an EFI x64 driver marked last, and a third ROM after it."""
    return bytes(rom(0, 0x2104, False, 2, version=(4, 1, 2)) + rom(3, 0x3105, True, 1, machine=0x8664)
                 + rom(1, 0x1203, True, 1))


def hr3_5780():
    """The built-in 5780 board (Senna, one port, 64 KiB): boot code 2.06 with a version header,
    boot agent with an EFI driver, ASF images, iSCSI blocks and extended VPD; one free entry."""
    a = region(bytes.fromhex("027A11090000"), feature_a=feature(asf=True), kib=64)
    images = [
        (0, PXE, 0x0400, boot_agent_chain(), 0),
        (1, ASF_INIT, 0x1000, asf_code("ASF 6.02"), 0x08000000),
        (2, ASF_CPUA, 0x1100, asf_code("ASF 6.02"), 0x08000000),
        (3, ASF_CFG, 0x1200, asf_cfg(), 0),
        (4, ISCSI_CFG, 0x1400, iscsi_cfg(1, 5), 0),
        (5, ISCSI_BOOT, 0x1800, iscsi_boot("iSCSI 2.1.3"), 0),
        (6, EXTENDED_VPD, 0x1A00, b"\x82\x04\x00XVPD".ljust(256, b"\0"), 0),
    ]
    return legacy(64, 0x200, boot_code("5780-v2.06"), images, a)


def hr3_vindel():
    """A four-port Vindel board (128 KiB) with region B, MPE images and an extended directory
    holding the iSCSI blocks of ports 2 and 3 and the configuration utility."""
    feat = feature(asf=True, vlan=True)
    a = region(bytes.fromhex("027A110A0000"), feature_a=feat, feature_b=feat, mac_b=bytes.fromhex("027A110A0001"),
               vlan=(10, 11), kib=128)
    b = region(bytes.fromhex("027A110A0002"), feature_a=feat, feature_b=feat, mac_b=bytes.fromhex("027A110A0003"),
               vlan=(12, 13))
    b[0] = 2
    images = [
        (0, PXE, 0x0500, bytes(rom(0, 0x2104, False, 1) + rom(3, 0x2004, False, 1, machine=0x014C)
                               + rom(1, 0x1101, True, 1)), 0),
        (1, MPE_CODE, 0x0C00, mpe_code("MPE 1.2.3", 2), 0),
        (2, MPE_CFG, 0x0D00, bytes(range(256)), 0),
        (3, MPE_DATA, 0x0E00, bytes(512), 0),
        (4, MPE_WEB_DATA, 0x1000, bytes(1024), 0),
        (5, ISCSI_CFG, 0x1400, iscsi_cfg(1, 2), 0),
        (6, ISCSI_CFG_1, 0x1800, iscsi_cfg(1, 3), 0),
    ]
    ext = (7, 0x1C00, [(ISCSI_CFG_2, 0x1D00, iscsi_cfg(2, 4)), (ISCSI_CFG_3, 0x2100, iscsi_cfg(2, 5)),
                       (WCM, 0x2500, wcm_image())])
    return legacy(128, 0x290, boot_code("6853-v3.01"), images, a, region_b=b, ext=ext)


def hr3_frag():
    """16 KiB with the free space in four pieces and a reserved block at 12 KiB: a write of
    the sum fits only after the images are moved down."""
    a = region(bytes.fromhex("027A110B0000"), kib=16)
    images = [
        (0, ASF_CFG, 2048, asf_cfg(1024), 0),
        (1, ISCSI_CFG, 4096, iscsi_cfg(1, 1), 0),
        (2, MPE_DATA, 6144, bytes(2048), 0),
        (3, BRSF_BLOCK, 12288, bytes(1024), 0),
    ]
    return legacy(16, 512, boot_code("6841-v2.06"), images, a)


def hr3_buffered():
    """264-byte buffered flash: the boot code at linear 528 is stored page-addressed (0x400)."""
    a = region(bytes.fromhex("027A110C0000"), kib=64)
    images = [(0, ISCSI_CFG, 0x1000, iscsi_cfg(1, 9), 0)]
    return legacy(64, (528, 0x400), boot_code("6881-v2.10"), images, a)


def hr3_old():
    """Boot code without a version header at revision 2.5, and a boot-agent chain whose
    second ROM has length 0 and no last-image mark."""
    a = region(bytes.fromhex("027A110D0000"), bootcode=(2, 5), kib=64)
    chain = bytes(rom(0, 0x2003, False, 1, version=(3, 0, 7)) + rom(3, 0x2104, False, 0, machine=0x8664))
    images = [(0, PXE, 0x0400, chain, 0)]
    return legacy(64, 0x200, boot_code("", header=False), images, a)


def sb_words(words):
    return b"".join(struct.pack(">I", w) for w in words)


def sb6():
    """Software self-boot revision 6, format 1: base, revision word 2.05 build 27 with its
    checksum, and one patch block."""
    mac_h, mac_l = 0x027A, 0x110E0000
    base = [0xA5 << 24 | 1 << 21 | 6 << 16 | mac_h, mac_l, 0x10077A10, 0x16800011,
            0x00000000 | 1 << 17 | 5 << 21, 0, 0, 0, 0x11, 0, 0, 0, 0, 0, 0x110E0001, 0x110E0002, 0x110E0003, 0, 0]
    rev = 1 << 22 | 1 << 20 | 27 << 11 | 2 << 8 | 5
    s = sum(sb_words(base)) + sum(struct.pack(">I", rev))
    rev |= (-s & 0xFF) << 24
    patch = [0x00002010, 1, 2, 3, 4, 5]
    img = sb_words(base + [rev] + patch)
    return img + b"\xFF" * (64 * 1024 - len(img))


def sb0():
    """Software self-boot revision 0, format 0: the base only."""
    img = sb_words([0xA5 << 24 | 0 << 16 | 0x027A, 0x110F0000, 0x10077A10, 0x16800011])
    return img + b"\xFF" * (64 * 1024 - len(img))


def parity(v, n):
    r = 0
    for i in range(n):
        if bin((v >> (8 * i)) & 0xFF).count("1") % 2 == 0:
            r |= 1 << i
    return r


def hwsb():
    """Hardware self-boot with boot revision 3 and patch revision 7, every parity right."""
    w = [0xABCD, 3 << 27 | 7 << 22 | 1, 0x00001234, 1 << 17 | 2 << 21 | 1 << 19, 0x027A, 0x11100000,
         0x16807A10, 0x10077A10]
    w[0] |= (parity(w[1], 4) | parity(w[0] & 0xFFFF, 2) << 4 | parity((w[0] >> 16) & 0xFF, 1) << 6) << 25
    w[2] |= (parity(w[3], 4) | parity(w[2], 3) << 4) << 25
    w[4] |= (parity(w[7], 4) | parity(w[6], 4) << 4 | parity(w[5], 4) << 8 | parity(w[4] & 0xFFFF, 2) << 12) << 16
    img = sb_words(w)
    return img + b"\xFF" * (64 * 1024 - len(img))


def otp():
    """One-time-programmable memory only: the self-boot II markers of the Pasko part (byte 23)
    and of the Cedra parts (byte 35)."""
    b = bytearray(b"\x00" * (64 * 1024))
    b[20:24] = bytes([0x12, 0x34, 0x56, 0xA3])
    b[32:36] = bytes([0x12, 0x34, 0x56, 0x5A])
    return bytes(b)


RECIPES = [
    (OUT + "hr3-5780.nvm.gz", hr3_5780),
    (OUT + "hr3-vindel.nvm.gz", hr3_vindel),
    (OUT + "hr3-frag.nvm.gz", hr3_frag),
    (OUT + "hr3-buffered.nvm.gz", hr3_buffered),
    (OUT + "hr3-old.nvm.gz", hr3_old),
    (OUT + "hr3-sb6.nvm.gz", sb6),
    (OUT + "hr3-sb0.nvm.gz", sb0),
    (OUT + "hr3-hwsb.nvm.gz", hwsb),
    (OUT + "hr3-otp.nvm.gz", otp),
]


def verify(nv, region_b=False, buffered=False):
    """Problems of a legacy Harrow3 NVRAM (empty when it is sound)."""
    bad = []

    def crc_ok(start, length, what):
        if crc32(bytes(nv[start:start + length])) != bytes(nv[start + length:start + length + 4]):
            bad.append(f"{what} check word wrong (bytes {start}-{start + length - 1})")

    if len(nv) < 652 or bytes(nv[0:4]) != MAGIC:
        return ["no NVRAM magic"]
    crc_ok(0, 16, "bootstrap")
    crc_ok(MANUF, 136, "manufacturing region A")
    if sum(nv[DIR:DIR + 96]) + nv[MANUF + 1] & 0xFF:
        bad.append("the directory and its sum byte do not add up to 0")
    if region_b:
        crc_ok(REGION_B, 136, "manufacturing region B")
    size = struct.unpack_from("<H", nv, 242)[0] * 1024
    if size == 0 or size > len(nv):
        bad.append(f"NVRAM size {size} does not fit the image of {len(nv)} bytes")
        size = len(nv)
    start = 652 if region_b else 512
    boot = get(nv, 12)
    if buffered:
        boot = (boot >> 9) * 264 + (boot & 0x1FF)
    regions = [("boot code", boot, get(nv, 8) * 4)]
    limit = size

    def add(what, e):
        length = get(nv, e + 4)
        n = (length * 4) & 0xFFFFFC
        if not n:
            return None
        t, at = length >> 24, get(nv, e + 8)
        if t == BRSF_BLOCK:
            return at
        regions.append((f"{what} (type {t})", at, n))
        return None

    for slot in range(8):
        e = DIR + 12 * slot
        lw = get(nv, e + 4)
        if lw & 0x3FFFFF and lw >> 24 == EXT_DIR:
            at = get(nv, e + 8)
            if at + 196 > size:
                bad.append("extended directory beyond the NVRAM end")
                continue
            crc_ok(at, 192, "extended directory")
            for k in range(16):
                r = add(f"extended entry {k}", at + 12 * k)
                if r is not None:
                    limit = min(limit, r)
        r = add(f"entry {slot}", e)
        if r is not None:
            limit = min(limit, r)
    regions.sort(key=lambda x: x[1])
    for k, (what, at, n) in enumerate(regions):
        if at < start or at + n > limit:
            bad.append(f"{what} at {at:#x}+{n} lies outside the image area")
        if k and regions[k - 1][1] + regions[k - 1][2] > at:
            bad.append(f"{what} at {at:#x} overlaps {regions[k - 1][0]}")
    return bad


def selftest():
    """1 when a damaged image passes the checker."""
    nv = bytearray(hr3_vindel())
    if verify(nv, region_b=True):
        return 1
    nv[MANUF + 1] ^= 1
    return 0 if verify(nv, region_b=True) else 1
