"""86531/864xx family: NVRAM images with the boot-time shared memory of their boards, and the
checker of an NVRAM a product wrote.

NVRAM words are stored most significant byte first; every check word is the standard CRC-32
of the bytes before it, stored least significant byte first. Option ROMs and the texts of
the boot images are kept with every 32-bit word byte-reversed, as the firmware stores them.

The shared-memory blob is the simulated board's own format (see the board's wire header):
"ZV86SHM1", the shared-memory base of path 0 and 1, the second region's base of path 0 and 1,
the number of regions, then {address, length} per region and the regions' words (host order,
little-endian), each word read as the register at its address.
"""
import struct

from .common import crc32, date_word

# ---------------------------------------------------------------- layout

MAGIC = bytes([0x66, 0x99, 0x55, 0xAA])
DIR, DIR_CRC = 20, 252
MANUF, MANUF_LEN = 256, 848
FEATURE, FEATURE_LEN = 1104, 240
VPD = 1344
PATH1 = 2024
PATH1_MANUF, PATH1_FEATURE = 2024, 2872
HEAD_END_B1, HEAD_END = 2024, 3112
EXT_DIR_LEN = 776
EXT_DIR_ATTR = 0xE100030C

PORT_HW = 44      # port_hw_config[0] inside manuf_info (400 bytes each)
PORT_FEAT = 4     # port_feature_config[0] inside feature_info (116 bytes each)

# code_attribute parts
TYPE_MASK, LEN_MASK, AGENT_MASK = 0xF0800003, 0x007FFFFC, 0x0F000000

# shared-memory addresses of the simulated boards
SHMEM = (0x3A0000, 0x3A1000)
SHMEM2 = (0x3A2000, 0x3A2400)
MF_CFG = 0x3A3000
SHMEM_LEN, SHMEM2_LEN, MF_CFG_LEN = 1712, 556, 548

# image types: agent and name (the family's image table, as far as recipes use it)
AGENT = {
    0x00000000: 0x02000000, 0x10000000: 0x01000000, 0x20000000: 0x02000000,
    0x30000000: 0x01000000, 0x40000000: 0x02000000, 0x50000000: 0x01000000,
    0x60000000: 0x02000000, 0x70000000: 0x03000000, 0x80000000: 0x04000000,
    0xB0000000: 0x01000000, 0xC0000000: 0x01000000, 0xD0000000: 0x01000000,
    0x10000001: 0x01000000, 0x20000001: 0x01000000, 0x30000001: 0x01000000,
    0x40000001: 0x01000000, 0x50000001: 0x01000000, 0x60000001: 0x01000000,
    0x70000001: 0x01000000, 0x80000001: 0x01000000, 0x90000001: 0x01000000,
    0xA0000001: 0x01000000, 0xD0000001: 0x01000000, 0xD0000003: 0x01000000,
    0x80800001: 0x01000000, 0x20000003: 0x02000000, 0x30000003: 0x02000000,
    0x90800003: 0x01000000, 0xE0000003: 0x01000000,
}

# blocks with a check word: type -> bytes before the check word
SEALED = {0x50000001: 508, 0xD0000001: 1124, 0xD0000003: 10240, 0x80800001: 4296}
# blocks whose builders place the check word in their last word themselves
SELF_SEALED = set(SEALED) | {0x10000001, 0x30000001, 0x60000001, 0x70000001,  # FCoE boot blocks
                             0xC0000000, 0x50000000, 0x80000001, 0x90000001}  # iSCSI boot blocks

# PCI ids of the boards (vendor, device, subsystem vendor, subsystem device)
CHIP_VENDOR, MAKER, KESSA, TAVORN, MORRIN, SUNDRAL = 0x7A10, 0x7A11, 0x7A20, 0x7A22, 0x7A24, 0x7A26


def be(v):
    return struct.pack(">I", v & 0xFFFFFFFF)


def put(buf, off, v):
    buf[off:off + 4] = be(v)


def get(buf, off):
    return struct.unpack_from(">I", buf, off)[0]


def seal(buf, start, length):
    """Check word of buf[start:start+length] at start+length."""
    buf[start + length:start + length + 4] = crc32(bytes(buf[start:start + length]))


def sealed(data):
    return bytes(data) + crc32(bytes(data))


def word_reversed(data):
    data = bytes(data) + b"\0" * (-len(data) % 4)
    return b"".join(data[i:i + 4][::-1] for i in range(0, len(data), 4))


def mac(text):
    return bytes.fromhex(text.replace(":", ""))


def mac_pair(m):
    """(upper, lower): the first two bytes in the low half of upper, the last four in lower."""
    return (m[0] << 8) | m[1], struct.unpack(">I", m[2:6])[0]


def name_pair(n):
    return struct.unpack(">II", n)


def mac_add(m, n):
    v = (int.from_bytes(m, "big") + n) & 0xFFFFFFFFFFFF
    return v.to_bytes(6, "big")


# ---------------------------------------------------------------- images

def text_image(length, txt, at=16):
    """An image whose version text lies at `at`, as stored."""
    b = bytearray(length)
    t = txt.encode()
    b[at:at + len(t)] = t
    return bytes(b)


def l2_image(w0, opt, length=1024):
    b = bytearray(length)
    put(b, 0, w0)
    put(b, 4, 1 if opt else 0)
    return bytes(b)


def version_block(major, minor, length=1024):
    """A configuration block whose last word is its check word."""
    b = bytearray(length - 4)
    put(b, 0, (major << 24) | (minor << 16))
    return sealed(b)


def pointer_text_image(txt, flags=None, length=512):
    """A boot image whose W(4) points at its text (unaligned on purpose); stored reversed."""
    rom = bytearray(length)
    at = 0x22
    struct.pack_into("<I", rom, 4, at)
    if flags is not None:
        struct.pack_into("<H", rom, 12, flags)
    t = txt.encode()
    rom[at:at + len(t)] = t
    return word_reversed(rom)


def pci_rom(code_type, revision, last, units, machine=None, clp=0, vendor_flags=None):
    """One PCI option ROM in ROM byte order."""
    rom = bytearray(512 * units)
    rom[0:2] = b"\x55\xAA"
    rom[2] = units
    pcir = 0x1C
    if code_type == 3:
        struct.pack_into("<HI", rom, 0x04, units, 0x0EF1)
        struct.pack_into("<H", rom, 0x08, 11)
        struct.pack_into("<H", rom, 0x0A, machine)
        pcir = 0x20
    if vendor_flags is not None:
        struct.pack_into("<H", rom, 0x08, 0x40)
        struct.pack_into("<H", rom, 0x40, vendor_flags)
    struct.pack_into("<H", rom, 0x18, pcir)
    rom[pcir:pcir + 4] = b"PCIR"
    struct.pack_into("<HH", rom, pcir + 4, 0x7A10, 0x168E)
    struct.pack_into("<H", rom, pcir + 0x0A, 0x1C)
    rom[pcir + 0x0C] = 3  # structure revision
    rom[pcir + 0x0D:pcir + 0x10] = bytes([0x00, 0x00, 0x02])
    struct.pack_into("<HH", rom, pcir + 0x10, units, revision)
    rom[pcir + 0x14] = code_type
    rom[pcir + 0x15] = 0x80 if last else 0x00
    struct.pack_into("<H", rom, pcir + 0x1A, clp)
    return rom


def wba_image():
    """A PCI 3.0 boot agent without CLP, then an EFI x64 ROM marked last."""
    legacy = pci_rom(0, 0x7F02, False, 2, vendor_flags=0x0003)
    efi = pci_rom(3, 0x2104, True, 2, machine=0x8664)
    return word_reversed(legacy + efi)


def swim_image(name, version, bc_rev=None, length=1024):
    """A SWIM image: its version text at 16, the boot code it runs with at 32 (the running
    group's images carry the chip's bc_rev there)."""
    b = bytearray(text_image(length, f"{name} {version}"))
    if bc_rev is not None:
        put(b, 32, bc_rev)
    return bytes(b)


# SWIM rows of the two groups: (name, type of group A, type of group B)
SWIMS = [("SWIM1", 0xE0000001, 0x10800003), ("SWIM2", 0xF0000001, 0x20800003), ("SWIM3", 0x10000003, 0x30800003)]


def swim_groups(bc_rev, old="7.14.1"):
    """Group A runs the chip's boot code (its texts read bc_rev's version); group B holds an
    older one the chip does not run."""
    major, minor, build, drop = bc_rev >> 24, (bc_rev >> 16) & 0xFF, (bc_rev >> 8) & 0xFF, bc_rev & 0xFF
    running = f"{major}.{minor}.{build * 100 + drop if drop else build}"
    return ([(a, None, swim_image(n, running, bc_rev)) for n, a, _ in SWIMS] +
            [(b, None, swim_image(n + "B", old)) for n, _, b in SWIMS])


def cfg_shared(length=96):
    b = bytearray(length)
    put(b, 60, (1 << 24) | (2 << 18) | (3 << 12) | (4 << 6) | 5)  # mfgKit_version
    put(b, 64, (7 << 12) | (30 << 6) | 15)                        # mfgKit_date
    put(b, 72, 0x07100300)                                          # wbi_version 7.16.3
    put(b, 76, date_word(2024, 1, 15))                              # wbi_date
    return bytes(b)


def wcm_image():
    b = bytearray(64)
    put(b, 16, 0x00030201)
    return bytes(b)


def vpd_image(pn, sn, v0=None):
    """A PCI VPD image (identifier string, read-only area with PN, SN, V0 and RV, end tag)."""
    ident = b"Zavren Brava 10GbE"
    fields = b"PN" + bytes([len(pn)]) + pn.encode() + b"SN" + bytes([len(sn)]) + sn.encode()
    if v0:
        fields += b"V0" + bytes([len(v0)]) + v0.encode()
    ro = fields + b"RV\x01\x00"
    img = bytearray(b"\x82" + struct.pack("<H", len(ident)) + ident + b"\x90" + struct.pack("<H", len(ro)) + ro + b"\x78")
    img[-2] = -sum(img[:-2]) & 0xFF  # RV: the bytes up to and with it sum to 0
    return bytes(img)


def ext_vpd_image(pn, sn, v0=None, version=3):
    body = vpd_image(pn, sn, v0)
    body += b"\0" * (-len(body) % 4)
    return be(version) + word_reversed(body)


# ---------------------------------------------------------------- configuration blocks

def func_addresses(base, i):
    """Network, iSCSI and FCoE MACs of partition function i and the FCoE names."""
    net = mac_add(base, i)
    iscsi = mac_add(base, 0x100 + i)
    fcoe = mac_add(base, 0x200 + i)
    return net, iscsi, fcoe, b"\x10\x00" + fcoe, b"\x20\x00" + fcoe


def partition_block(base, funcs, flow=(0, 0, 0, 0), gbl=0x101):
    """funcs: 8 tuples (flags, min_bw, max_bw, pf_allocation); flow: [path][port] codes."""
    b = bytearray(508)
    put(b, 0, gbl)
    for k, code in enumerate(flow):
        put(b, 4 + 12 * k, code)
    for i, (flags, mn, mx, alloc) in enumerate(funcs):
        o = 52 + 48 * i
        put(b, o, flags | (mn << 8) | (mx << 16))
        net, iscsi, fcoe, wwnn, wwpn = func_addresses(base, i)
        words = mac_pair(net) + mac_pair(iscsi) + mac_pair(fcoe) + name_pair(wwnn) + name_pair(wwpn)
        for k, w in enumerate(words):
            put(b, o + 4 + 4 * k, w)
        put(b, o + 44, alloc)
    return sealed(b)


def niv_block(base, ports):
    b = bytearray(1124)
    put(b, 0, 1)
    for k in range(4):
        put(b, 12 + 4 * k, 0x203)
    for i in range(8):
        o = 36 + 136 * i
        put(b, o, (25 << 16) | 25)
        put(b, o + 4, 0x10107 if i < ports else 0x10103)
        net, iscsi, fcoe, wwnn, wwpn = func_addresses(base, i)
        words = mac_pair(net) + mac_pair(iscsi) + mac_pair(fcoe) + name_pair(wwnn) + name_pair(wwpn)
        for k, w in enumerate(words):
            put(b, o + 8 + 4 * k, w)
        name = f"vn-profile-{i}".encode().ljust(80, b"\0")
        b[o + 48:o + 128] = word_reversed(name)
    return sealed(b)


def niv_profiles():
    b = bytearray(10240)
    for port in range(2):
        for n in range(4):
            name = f"port{port}-profile-{n}".encode().ljust(80, b"\0")
            o = 5120 * port + 80 * n
            b[o:o + 80] = word_reversed(name)
    return sealed(b)


def vlan_table(modes, funcs, version=1, length=None):
    """modes: VLAN mode of ports 0-3; funcs: 8 tuples (pvid, pcp, trunk VLAN ids)."""
    b = bytearray(4296)
    put(b, 0, version)
    for port, byte in enumerate((7, 5, 6, 4)):
        b[byte] = modes[port]
    for i, (pvid, pcp, trunk) in enumerate(funcs):
        o = 8 + 532 * i
        put(b, o, pvid | (pcp << 16))
        words = [0] * 128
        for vid in trunk:
            words[vid // 32] |= 1 << (vid % 32)
        for k, w in enumerate(words):
            put(b, o + 4 + 4 * k, w)
    data = sealed(b)
    return data if length is None else data[:length]


def boot_block(major, minor):
    return version_block(major, minor, 1024)


def fcoe_boot_block(k):
    """FCoE boot block k (1024 bytes, version 1.3): boot on, target 0 connected, and every
    byte and flag bit that the boot commands do not own filled, so a rewrite must keep them.
    Laid out in host order, stored word-reversed with the CRC of the stored bytes 0-1019
    in host order at 1020."""
    b = bytearray(1024)
    struct.pack_into("<I", b, 0, (1 << 24) | (3 << 16))
    struct.pack_into("<I", b, 4, 0x00A10045)  # boot enabled (bit 2); bits 0, 6, 16, 21, 23 not ours
    b[8:12] = bytes((5, 3, 4, 0xA5))
    for i in range(12, 768):
        b[i] = (i * 7 + k) & 0xFF
    for n in range(8):
        t = 768 + 16 * n
        struct.pack_into("<H", b, t, 0x0100 | (1 if n == 0 else 0))
        b[t + 2:t + 10] = bytes((0x50, 0x06, 0x01, 0x60, 0x04, 0x20, k, n))
        struct.pack_into("<H", b, t + 10, n)
        b[t + 12:t + 16] = bytes((0xEE, n, k, 0x11))
    for i in range(896, 1020):
        b[i] = (i * 13 + k) & 0xFF
    stored = word_reversed(b[:1020])
    return stored + crc32(stored)


# ---------------------------------------------------------------- the NVRAM builder

class Board:
    """The readable description of one board's NVRAM and boot-time shared memory."""

    def __init__(self, chip, size, ports, base_mac, chip_num, ids=None):
        self.chip = chip  # b1, b1h, b2, b3
        self.size = size
        self.ports = ports
        self.base_mac = mac(base_mac)
        self.chip_num = chip_num
        self.ids = ids or (CHIP_VENDOR, 0x168E, CHIP_VENDOR, 0x1002)
        self.shared_hw_config = 0
        self.power_dissipated = 0x100
        self.shared_feature = 0x100           # NVRAM, both paths
        self.port_feat = {}                   # (path, p) -> dict of words
        self.default_cfg = 0x02000000
        self.ext_phy = 0
        self.vf_count = 0
        self.vpd = vpd_image("ZV-86578-SIM", "SIM0000001")
        self.boot_code = (3112, text_image(888, "v7.15.2"))
        self.primary = []   # (type, addr or None, data)
        self.extended = None  # None: no extended directory; else list of (type, addr or None, data)
        self.ext_dir_addr = None
        # shared memory (running state)
        self.running_feature = 0x100
        self.bc_rev = 0x070F0200
        self.mf = []         # 8 tuples (config, e1hov_tag, pf_allocation) or empty
        self.shmem2_size = SHMEM2_LEN
        self.mf_cfg_addr = MF_CFG
        self.profiles_enabled = (0, 0)
        self.ext_dev_info = 0
        self.validity = 0

    @property
    def b1x(self):
        return self.chip in ("b1", "b1h")

    def path_port_of(self, port):
        """(path, index inside the path) of a physical port."""
        if self.b1x:
            return 0, port
        if self.ports == 4:
            return port & 1, port >> 1
        return port, 0

    def port_mac(self, port):
        return mac_add(self.base_mac, port)

    # -- the fixed regions
    def manuf(self, path):
        b = bytearray(MANUF_LEN)
        put(b, 0, MANUF_LEN)
        put(b, 20, self.shared_hw_config)
        put(b, 28, self.power_dissipated)
        for port in range(self.ports):
            pa, p = self.path_port_of(port)
            if pa != path:
                continue
            self.port_hw(b, PORT_HW + 400 * p, port)
        seal(b, 0, MANUF_LEN - 4)
        return b

    def port_hw(self, b, o, port):
        vid, did, svid, ssid = self.ids
        put(b, o, vid << 16 | did)
        put(b, o + 4, ssid << 16 | svid)
        m = self.port_mac(port)
        iscsi = mac_add(m, 0x100)
        fcoe = mac_add(m, 0x200)
        backup = mac_add(m, 0x800)
        for off, pair in ((16, mac_pair(m)), (24, mac_pair(iscsi)), (124, mac_pair(fcoe)),
                          (132, name_pair(b"\x20\x00" + fcoe)), (140, name_pair(b"\x10\x00" + fcoe)),
                          (392, mac_pair(backup))):
            put(b, o + off, pair[0])
            put(b, o + off + 4, pair[1])
        put(b, o + 340, self.vf_count)
        put(b, o + 348, self.default_cfg)
        put(b, o + 360, 0)
        put(b, o + 384, self.ext_phy)

    def feature(self, path):
        b = bytearray(FEATURE_LEN)
        put(b, 0, self.shared_feature)
        for p in range(2):
            words = self.port_feat.get((path, p), {})
            o = PORT_FEAT + 116 * p
            for off, name in ((0, "config"), (8, "wba_config"), (16, "wba_vlan_cfg"), (32, "link_config")):
                put(b, o + off, words.get(name, 0))
        seal(b, 0, FEATURE_LEN - 4)
        return b

    # -- the whole NVRAM
    def nvram(self):
        nv = bytearray(b"\xff" * self.size)
        nv[0:MANUF] = bytes(MANUF)
        nv[0:4] = MAGIC
        code_addr, code = self.boot_code
        code = sealed(code)
        put(nv, 4, 0x10000)
        put(nv, 8, len(code) // 4)
        put(nv, 12, code_addr)
        seal(nv, 0, 16)
        nv[code_addr:code_addr + len(code)] = code
        nv[MANUF:MANUF + MANUF_LEN] = self.manuf(0)
        nv[FEATURE:FEATURE + FEATURE_LEN] = self.feature(0)
        nv[VPD:VPD + 256] = word_reversed(self.vpd.ljust(128, b"\0") + bytes(128))
        nv[1600:PATH1] = bytes(PATH1 - 1600)
        if not self.b1x:
            nv[PATH1_MANUF:PATH1_MANUF + MANUF_LEN] = self.manuf(1)
            nv[PATH1_FEATURE:PATH1_FEATURE + FEATURE_LEN] = self.feature(1)
        used = [(code_addr, len(code))]
        cursor = [12288]

        def place(addr, data):
            if addr is None:
                addr = cursor[0]
                cursor[0] = (addr + len(data) + 0xFFF) & ~0xFFF
            end = addr + len(data)
            for a, n in used:
                assert end <= a or addr >= a + n, f"image at {addr:#x} overlaps {a:#x}"
            assert end <= self.size
            used.append((addr, len(data)))
            nv[addr:end] = data
            return addr

        def attr(t, data):
            return (AGENT.get(t, 0x01000000) & AGENT_MASK) | t | ((len(data) + 3) & LEN_MASK)

        def stored(t, data):
            """An image as programmed: its words, then its check word."""
            return data if t in SELF_SEALED else sealed(data + b"\0" * (-len(data) % 4))

        assert len(self.primary) <= (15 if self.extended is not None else 16)
        for slot, (t, addr, data) in enumerate(self.primary):
            data = stored(t, data)
            addr = place(addr, data)
            o = DIR + 12 * slot
            put(nv, o, 0)
            put(nv, o + 4, attr(t, data))
            put(nv, o + 8, addr)
        for slot in range(len(self.primary), 16):
            nv[DIR + 12 * slot:DIR + 12 * slot + 12] = bytes(12)
        if self.extended is not None:
            ext = bytearray(EXT_DIR_LEN)
            total = 0
            for k, (t, addr, data) in enumerate(self.extended):
                data = stored(t, data)
                addr = place(addr, data)
                o = 8 + 12 * k
                put(ext, o, 0)
                put(ext, o + 4, attr(t, data))
                put(ext, o + 8, addr)
                total += (len(data) + 3) & ~3
            put(ext, 0, len(self.extended))
            put(ext, 4, total)
            ext_addr = place(self.ext_dir_addr, sealed(ext))
            o = DIR + 12 * 15
            put(nv, o, 0)
            put(nv, o + 4, EXT_DIR_ATTR)
            put(nv, o + 8, ext_addr)
        seal(nv, DIR, DIR_CRC - DIR)
        return bytes(nv)

    # -- the boot-time shared memory
    def shmem_blob(self):
        regions = []
        paths = 1 if self.b1x else 2
        for path in range(paths):
            s = bytearray(SHMEM_LEN)
            struct.pack_into("<I", s, 0, self.validity)
            struct.pack_into("<I", s, 4, self.validity)
            struct.pack_into("<I", s, 8, self.bc_rev)
            manuf = self.manuf(path)
            for p in range(2):
                s[52 + 400 * p:52 + 400 * (p + 1)] = le_words(manuf[PORT_HW + 400 * p:PORT_HW + 400 * (p + 1)])
            struct.pack_into("<I", s, 852, self.running_feature)
            regions.append((SHMEM[path], s))
            if self.chip == "b1h" and self.mf:
                regions.append((SHMEM[0] + SHMEM_LEN + 308, self.mf_cfg()))
            if self.b1x:
                continue
            s2 = bytearray(SHMEM2_LEN)
            struct.pack_into("<I", s2, 0, self.shmem2_size)
            struct.pack_into("<I", s2, 16, self.mf_cfg_addr if self.mf else 0)
            struct.pack_into("<II", s2, 180, *self.profiles_enabled)
            struct.pack_into("<I", s2, 192, self.ext_dev_info)
            regions.append((SHMEM2[path], s2))
        if self.mf and not self.b1x:
            regions.append((MF_CFG if self.mf_cfg_addr else SHMEM[0] + SHMEM_LEN + 132, self.mf_cfg()))
        if self.ext_dev_info:
            info = bytearray(32)
            struct.pack_into("<I", info, 16, 1 << 9)
            regions.append((self.ext_dev_info, info))
        out = bytearray(b"ZV86SHM1")
        out += struct.pack("<5I", SHMEM[0], SHMEM[1] if paths > 1 else SHMEM[0],
                           SHMEM2[0] if paths > 1 else 0, SHMEM2[1] if paths > 1 else 0, len(regions))
        for addr, data in regions:
            out += struct.pack("<II", addr, len(data))
        for _, data in regions:
            out += data
        return bytes(out)

    def mf_cfg(self):
        m = bytearray(MF_CFG_LEN)
        for n, (config, tag, alloc) in enumerate(self.mf):
            net, iscsi, fcoe, wwnn, wwpn = func_addresses(self.base_mac, n)
            up, lo = mac_pair(net)
            struct.pack_into("<6I", m, 36 + 24 * n, config, up, lo, tag, 0, alloc)
            words = (0,) + mac_pair(iscsi) + mac_pair(fcoe) + name_pair(wwpn) + name_pair(wwnn) + (0,)
            struct.pack_into("<10I", m, 228 + 40 * n, *words)
        return m


def le_words(data):
    """Big-endian NVRAM words as the registers answer them (host order)."""
    return b"".join(struct.pack("<I", get(data, i)) for i in range(0, len(data), 4))


# ---------------------------------------------------------------- the boards

ENABLED_ETH = 0x3


def version_images(b, npar=True):
    """The firmware images every built-in board carries, with their version texts."""
    b.primary = [
        (0x00000000, 8192, text_image(808, "v7.15.2")),
        (0x10000000, None, wba_image()),
        (0x20000000, None, text_image(256, "v1.2.3")),
        (0x60000000, None, text_image(256, "v1.2.4")),
        (0x70000000, None, l2_image(0x00050102, True)),
        (0x80000000, None, l2_image(0x00050102, False)),
        (0x40000000, None, text_image(256, "v2.0.1")),
        (0xD0000000, None, pointer_text_image("v7.15.1", flags=0x86DD)),
        (0xC0000000, None, boot_block(1, 2)),
        (0x50000000, None, boot_block(1, 2)),
        (0xB0000000, None, pointer_text_image("v7.15.3")),
    ]
    b.extended = [
        (0x20000001, None, pointer_text_image("v7.15.4")),
        (0x40000001, None, pointer_text_image("v7.15.5")),
        (0x10000001, None, fcoe_boot_block(0)),
        (0x30000001, None, fcoe_boot_block(1)),
        (0x80000001, None, boot_block(1, 2)),
        (0x90000001, None, boot_block(1, 2)),
        (0x60000001, None, fcoe_boot_block(2)),
        (0x70000001, None, fcoe_boot_block(3)),
        (0x90800003, None, wcm_image()),
        (0xE0000003, None, cfg_shared()),
    ]


def wba_words(prot=0, enable=True):
    """Port feature words of a PXE boot agent (protocol code 0), banner on, 5 s."""
    return {
        "config": (1 << 25 if enable else 0),
        "wba_config": prot | (2 << 3) | (1 << 10) | (1 << 11) | (5 << 20) | (1 << 24),
        "wba_vlan_cfg": 0,
        "link_config": 0x00030000,
    }


def b3_2p_npar10():
    """BX2: 864xx B3 two-port, NPAR 1.0 switch-independent, iSCSI on 2, FCoE on 3, SR-IOV"""
    b = Board("b3", 512 << 10, 2, "027A11040000", 0x168E)
    b.vpd = vpd_image("ZV-86578-SIM", "SIM0000001", "FFV07.15.02")
    version_images(b)
    b.shared_feature = 0x2300          # NPAR 1.0, FLR enabled
    b.shared_hw_config = 1 << 30       # SR-IOV enabled
    b.vf_count = 16
    for path in range(2):
        w = wba_words()
        w["config"] |= 1 << 8 if path == 0 else 0  # DCB on port 0
        b.port_feat[(path, 0)] = w
    funcs = []
    for i in range(8):
        flags = ENABLED_ETH | (0x4 if i == 2 else 0) | (0x8 if i == 3 else 0)
        funcs.append((flags, 25, 100, 0 if i in (2, 3) else 16))
    b.extended += [
        (0x50000001, None, partition_block(b.base_mac, funcs, flow=(3, 3, 3, 3))),
        (0xD0000001, None, niv_block(b.base_mac, 2)),
        (0xD0000003, None, niv_profiles()),
        (0xA0000001, None, ext_vpd_image("ZV-86578-SIM", "SIM0000001", "FFV07.15.02")),
    ] + swim_groups(b.bc_rev)
    b.running_feature = 0x300
    b.mf = [(0, 0, 16) for _ in range(8)]
    b.profiles_enabled = (0x5, 0x1)
    return b


def b3_2p_kfp():
    """BT4: 864xx B3 two-port Tavorn board in KFP mode"""
    b = Board("b3", 512 << 10, 2, "027A11050000", 0x168E, (CHIP_VENDOR, 0x168E, TAVORN, 0x1003))
    version_images(b)
    b.shared_feature = 0x600
    for path in range(2):
        b.port_feat[(path, 0)] = wba_words()
    funcs = [(ENABLED_ETH, 50, 100, 16) if i < 4 else (0, 0, 100, 0) for i in range(8)]
    b.extended += [(0x50000001, None, partition_block(b.base_mac, funcs, flow=(3, 3, 3, 3)))]
    b.running_feature = 0x600
    b.mf = [(0 if n < 4 else 1, 0, 16 if n < 4 else 0) for n in range(8)]
    return b


def b3_4p_1g():
    """BM1: 864xx B3 four-port 1 Gb/s copper board, single function"""
    b = Board("b3", 512 << 10, 4, "027A11060000", 0x168D, (CHIP_VENDOR, 0x168D, MORRIN, 0x1004))
    version_images(b)
    b.default_cfg = 0
    for path in range(2):
        for p in range(2):
            b.port_feat[(path, p)] = wba_words()
    b.extended += [(0x50000001, None, sealed(bytes(508)))]
    return b


def b3_2p_vlan():
    """BN4: 864xx two-port native board, single function, with a VLAN table whose ports are
    in Normal mode (the functions' ids and pools stay stored)"""
    b = Board("b3", 512 << 10, 2, "027A11070000", 0x16A1, (CHIP_VENDOR, 0x16A1, SUNDRAL, 0x1005))
    version_images(b)
    for path in range(2):
        b.port_feat[(path, 0)] = wba_words()
    funcs = [(100 + i, i % 8, (100 + i, 200, 4094)) for i in range(8)]
    b.extended += [(0x50000001, None, sealed(bytes(508))),
                   (0x80800001, None, vlan_table((0, 0, 0, 0), funcs))]
    return b


def b3_2p_npar15_px():
    """BK2: 864xx two-port native Kessa board, NPAR 1.5 in a Panorix OEM mode"""
    b = Board("b3", 512 << 10, 2, "027A11080000", 0x16A4, (MAKER, 0x16A4, KESSA, 0x22ED))
    version_images(b)
    b.primary = b.primary[1:]  # the second bootcode is the management firmware (MFW2)
    b.shared_feature = 0x700
    b.power_dissipated = 0
    for path in range(2):
        b.port_feat[(path, 0)] = wba_words()
    funcs = [(ENABLED_ETH, 50, 100, 16) if i < 4 else (0, 0, 100, 0) for i in range(8)]
    b.extended += [
        (0x50000001, None, partition_block(b.base_mac, funcs, flow=(3, 3, 3, 3))),
        (0x30000003, None, text_image(256, "MFW2 7.15.0")),
    ]
    b.running_feature = 0x500
    b.mf = [(0 if n < 4 else 1, 0, 16 if n < 4 else 0) for n in range(8)]
    return b


def b1_2p():
    """Scenario: first-generation two-port board (no path-1 copy), single function"""
    b = Board("b1", 256 << 10, 2, "027A11700000", 0x164E)
    b.boot_code = (2024, text_image(1000, "v6.2.1"))
    b.primary = [(0x00000000, None, text_image(512, "v6.2.1")), (0x70000000, None, l2_image(0x00020001, False))]
    for p in range(2):
        b.port_feat[(0, p)] = wba_words()
    return b


def b2_2p_noext():
    """Scenario: B2 two-port board without an extended directory; VPD image in the primary one"""
    b = Board("b2", 256 << 10, 2, "027A11710000", 0x1651)
    b.primary = [
        (0x00000000, None, text_image(512, "v7.2.0")),
        (0x70000000, None, l2_image(0x00030001, False)),
        (0xA0000001, None, ext_vpd_image("ZV-86521-SIM", "SIM0000002", version=2)),
    ]
    for path in range(2):
        b.port_feat[(path, 0)] = wba_words()
    b.shmem2_size = 8  # no multi-function address: the default place holds mf_cfg
    b.mf_cfg_addr = 0
    b.mf = [(0, 0, 0) for _ in range(8)]
    b.running_feature = 0x300
    return b


def b3_2p_vlan_variant(**table):
    """BN4's board with another VLAN table in place of its own."""
    b = b3_2p_vlan()
    funcs = [(1, 0, ()) for _ in range(8)]
    b.extended[-1] = (0x80800001, None, vlan_table((0, 0, 0, 0), funcs, **table))
    return b


def b3_2p_npar10_nosriov():
    """Scenario: BX2's board partitioned without SR-IOV, which its firmware hides"""
    b = b3_2p_npar10()
    b.shared_hw_config = 0
    b.ext_dev_info = 0x3A3400
    return b


def b3_2p_vlan_npar():
    """Scenario: BN4's board partitioned into eight Ethernet functions, with a VLAN table whose
    port 0 is in QinQ (distinct ids) and port 1 in Filtering (a pool per function)"""
    b = b3_2p_vlan()
    b.shared_feature = 0x2300
    funcs = [(ENABLED_ETH, 25, 100, 0) for _ in range(8)]
    b.extended[-2] = (0x50000001, None, partition_block(b.base_mac, funcs))
    table = [(100 + i, i % 8, ()) if i % 2 == 0 else (0, 0, (300 + i,)) for i in range(8)]
    b.extended[-1] = (0x80800001, None, vlan_table((2, 1, 0, 0), table))
    b.running_feature = 0x300
    b.mf = [(0, 0, 0) for _ in range(8)]
    return b


def b3_4p_1g_npar():
    """Scenario: BM1's four-port 1 Gb/s board partitioned, with SR-IOV"""
    b = b3_4p_1g()
    b.shared_feature = 0x2300
    b.shared_hw_config = 1 << 30
    b.vf_count = 8
    funcs = [(ENABLED_ETH, 25, 100, 8) for _ in range(8)]
    b.extended[-1] = (0x50000001, None, partition_block(b.base_mac, funcs))
    b.running_feature = 0x300
    b.mf = [(0, 0, 8) for _ in range(8)]
    return b


def b3_2p_vlan_v2():
    """Scenario: a VLAN table of another version"""
    return b3_2p_vlan_variant(version=2)


def b3_2p_vlan_short():
    """Scenario: a VLAN region shorter than the table"""
    return b3_2p_vlan_variant(length=4096)


def b3_2p_kessa_sf():
    """Scenario: BK2's Kessa board in single-function mode, outside the Panorix modes"""
    b = b3_2p_npar15_px()
    b.shared_feature = 0x100
    b.running_feature = 0x100
    b.mf = []
    b.extended[0] = (0x50000001, None, sealed(bytes(508)))
    return b


def b3_2p_no_fcoe():
    """Scenario: BN4's board whose FCoE offload is prevented (shared feature bit 12)"""
    b = b3_2p_vlan()
    b.shared_feature |= 1 << 12
    return b


BOARDS = [
    ("b3-2p-npar10", b3_2p_npar10),
    ("b3-2p-kfp", b3_2p_kfp),
    ("b3-4p-1g", b3_4p_1g),
    ("b3-2p-vlan", b3_2p_vlan),
    ("b3-2p-npar15-px", b3_2p_npar15_px),
    ("b1-2p", b1_2p),
    ("b2-2p-noext", b2_2p_noext),
    ("b3-2p-vlan-v2", b3_2p_vlan_v2),
    ("b3-2p-vlan-short", b3_2p_vlan_short),
    ("b3-2p-kessa-sf", b3_2p_kessa_sf),
    ("b3-2p-no-fcoe", b3_2p_no_fcoe),
    ("b3-2p-npar10-nosriov", b3_2p_npar10_nosriov),
    ("b3-2p-vlan-npar", b3_2p_vlan_npar),
    ("b3-4p-1g-npar", b3_4p_1g_npar),
]


def _recipes():
    out = []
    for name, make in BOARDS:
        def nvm(make=make):
            return make().nvram()

        def shm(make=make):
            return make().shmem_blob()

        nvm.__doc__ = make.__doc__
        shm.__doc__ = "boot-time shared memory of " + name
        out.append((f"platform/sim/images/nvm/{name}.nvm.gz", nvm))
        out.append((f"platform/sim/images/nvm/{name}.shmem.gz", shm))
    return out


RECIPES = _recipes()


# ---------------------------------------------------------------- verify

def verify(nv, b1=False):
    """Problems of an 86531/864xx NVRAM image (empty when it is sound and bootable): the fixed
    blocks' check words, a bootstrap that starts an intact image, every image inside the image
    area, word aligned, apart from the others and with its own check word."""
    bad = []

    def crc_ok(start, length, what):
        if crc32(bytes(nv[start:start + length])) != bytes(nv[start + length:start + length + 4]):
            bad.append(f"{what} check word wrong (bytes {start}-{start + length - 1})")
            return False
        return True

    if len(nv) < HEAD_END:
        return ["no NVRAM magic"]
    if nv[0:4] == MAGIC:
        crc_ok(0, 16, "bootstrap")
    elif nv[0:4] == b"\0\0\0\0" and crc32(bytes(nv[0:16])) == bytes(nv[16:20]):
        # A bootstrap rewritten with magic 0: the chip has nothing to start.
        bad.append("bootstrap cleared")
    else:
        return ["no NVRAM magic"]
    crc_ok(DIR, DIR_CRC - DIR, "directory")
    crc_ok(MANUF, MANUF_LEN - 4, "manufacturing information")
    crc_ok(FEATURE, FEATURE_LEN - 4, "feature information")
    if not b1:
        crc_ok(PATH1_MANUF, MANUF_LEN - 4, "path-1 manufacturing information")
        crc_ok(PATH1_FEATURE, FEATURE_LEN - 4, "path-1 feature information")
    start = HEAD_END_B1 if b1 else HEAD_END
    regions = []
    listed = {}  # type -> (address, length) of the directories' images
    code_len = get(nv, 8) * 4
    boot = None
    if nv[0:4] == MAGIC:
        if code_len < 8:
            bad.append(f"bootstrap starts {code_len} bytes of boot code")
        else:
            boot = ("boot code", get(nv, 12), code_len, None)
    for slot in range(16):
        o = DIR + 12 * slot
        a = get(nv, o + 4)
        n = a & LEN_MASK
        if n == 0:
            continue
        t = a & TYPE_MASK
        addr = get(nv, o + 8)
        if slot == 15 and t == 0xE0000000:
            if a != EXT_DIR_ATTR:
                bad.append(f"entry 15 attribute {a:#010x}, not {EXT_DIR_ATTR:#010x}")
            regions.append(("extended directory", addr, EXT_DIR_LEN + 4, None))
            if addr + EXT_DIR_LEN + 4 > len(nv):
                bad.append("extended directory beyond the NVRAM end")
                continue
            if not crc_ok(addr, EXT_DIR_LEN, "extended directory"):
                continue
            count = get(nv, addr)
            if count > 64:
                bad.append(f"extended directory holds {count} images (at most 64)")
                count = 64
            total = 0
            for k in range(count):
                e = addr + 8 + 12 * k
                ea = get(nv, e + 4)
                en = ea & LEN_MASK
                if en == 0:
                    continue
                total += en
                regions.append((f"extended entry {k} ({ea & TYPE_MASK:#010x})", get(nv, e + 8), en, ea & TYPE_MASK))
                listed.setdefault(ea & TYPE_MASK, (get(nv, e + 8), en))
            if total != get(nv, addr + 4):
                bad.append(f"extended directory byte count {get(nv, addr + 4)}, images hold {total}")
        else:
            regions.append((f"entry {slot} ({t:#010x})", addr, n, t))
            listed.setdefault(t, (addr, n))
    # On boards with management firmware the bootstrap starts MFW1 itself.
    if boot and not any(t == 0x20000003 and a == boot[1] and n == boot[2] for _, a, n, t in regions):
        regions.append(boot)
    regions.sort(key=lambda r: r[1])
    for k, (what, addr, n, t) in enumerate(regions):
        if addr % 4:
            bad.append(f"{what} at {addr:#x} is not word aligned")
        if addr < start or addr + n > len(nv):
            bad.append(f"{what} at {addr:#x}+{n} lies outside the image area")
            continue
        if k and regions[k - 1][1] + regions[k - 1][2] > addr:
            bad.append(f"{what} at {addr:#x} overlaps {regions[k - 1][0]}")
        if t is not None or what == "boot code":
            crc_ok(addr, n - 4, what)
    if boot:
        bad += whole_set(nv, boot[1], boot[2], listed)
    return bad


BC2, MFW1, MFW2 = 0x00000000, 0x20000003, 0x30000003
SWIM1_ROWS = ((0xE0000001, "SWIM1"), (0x10800003, "SWIM1B"))


def version_of(nv, addr, name):
    """The version after the image's name in its text at 16 ("MFW1 7.17.0" -> "7.17.0")."""
    text = bytes(nv[addr + 16:addr + 32]).split(b"\0")[0].decode("latin-1")
    return text[len(name) + 1:] if text.startswith(name + " ") else None


def whole_set(nv, boot_addr, boot_len, listed):
    """What the bootstrap starts comes with the rest of its set: BC1 with BC2 (on a board whose
    second stage is its management firmware, MFW2), MFW1 with an MFW2 and a SWIM group of its
    own version. The bootstrap starts MFW1 when it starts the bytes an MFW1 entry lists (a
    moved copy included)."""
    code = bytes(nv[boot_addr:boot_addr + boot_len])
    mfw1 = listed.get(MFW1)
    if not mfw1 or mfw1[1] != boot_len or bytes(nv[mfw1[0]:mfw1[0] + mfw1[1]]) != code:
        if BC2 in listed or (MFW2 in listed and MFW1 not in listed):
            return []
        return ["whole set: the bootstrap starts BC1 and no BC2 is listed"]
    bad = []
    version = version_of(nv, mfw1[0], "MFW1")
    if MFW2 not in listed:
        bad.append("whole set: the bootstrap starts MFW1 and no MFW2 is listed")
    elif version is not None and version_of(nv, listed[MFW2][0], "MFW2") != version:
        bad.append(f"whole set: MFW1 {version} with MFW2 {version_of(nv, listed[MFW2][0], 'MFW2')}")
    groups = [version_of(nv, listed[t][0], name) for t, name in SWIM1_ROWS if t in listed]
    if not groups:
        bad.append("whole set: the bootstrap starts MFW1 and no SWIM group is listed")
    elif version is not None and version not in groups:
        bad.append(f"whole set: MFW1 {version} and no SWIM group of its version (SWIM1 {', '.join(map(str, groups))})")
    return bad


def selftest():
    """0 when the checker passes a built-in image and finds a damaged one."""
    nv = bytearray(b3_2p_npar10().nvram())
    if verify(nv):
        print("fixgen: 86531: a built-in image does not pass verify: " + "; ".join(verify(nv)))
        return 1
    ext = get(nv, DIR + 12 * 15 + 8)
    swim = get(nv, ext + 8 + 12 * [get(nv, ext + 8 + 12 * k + 4) & TYPE_MASK
                                   for k in range(get(nv, ext))].index(0xE0000001) + 8)
    # check words of the fixed blocks, a byte of the boot code and of an image without a
    # sealed type
    for off in (252, 1340, 3108, get(nv, 12) + 40, swim + 40):
        damaged = bytearray(nv)
        damaged[off] ^= 1
        if not verify(damaged):
            print(f"fixgen: 86531: a byte damaged at {off} passes verify")
            return 1
    cleared = bytearray(nv)
    cleared[0:20] = bytes(16) + crc32(bytes(16))
    if verify(cleared) != ["bootstrap cleared"]:
        print("fixgen: 86531: a cleared bootstrap is not named: " + "; ".join(verify(cleared)))
        return 1
    return selftest_whole_set()


def selftest_whole_set():
    """0 when the whole-set check names each broken set and passes a whole one."""
    def board(without_bc2=False, mfw=None, mfw2=None, swim=None):
        b = b3_2p_npar10()
        if without_bc2:
            b.primary = [e for e in b.primary if e[0] != BC2]
        if mfw:
            b.boot_code = (3112, text_image(512, "MFW1 " + mfw))
            b.extended.append((MFW1, None, text_image(512, "MFW1 " + mfw)))
        if mfw2:
            b.extended.append((MFW2, None, text_image(256, "MFW2 " + mfw2)))
        if swim:
            b.extended = [e for e in b.extended if e[0] != 0x10800003] + [(0x10800003, None, swim_image("SWIM1B", swim))]
        return b.nvram()

    cases = [
        (board(), None),
        (board(without_bc2=True), "the bootstrap starts BC1 and no BC2 is listed"),
        (board(without_bc2=True, mfw="7.17.0", mfw2="7.17.0", swim="7.17.0"), None),
        (board(without_bc2=True, mfw="7.17.0", swim="7.17.0"), "no MFW2 is listed"),
        (board(without_bc2=True, mfw="7.17.0", mfw2="7.16.0", swim="7.17.0"), "MFW1 7.17.0 with MFW2 7.16.0"),
        (board(without_bc2=True, mfw="7.17.0", mfw2="7.17.0"), "no SWIM group of its version"),
    ]
    for nv, names in cases:
        got = "; ".join(verify(nv))
        if (names is None and got) or (names is not None and names not in got):
            print(f"fixgen: 86531: whole set: wanted {names or 'no problem'}, got {got or 'none'}")
            return 1
    return 0
