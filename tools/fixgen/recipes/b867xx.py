"""867xx boards: the NVM (bootstrap, two directory copies, images each followed by its CRC),
the management firmware's public area and the option map, for every built-in board and for
the scenario hosts of the tests.

Outputs per recipe NAME under platform/sim/images/nvm/: NAME.nvm.gz (the whole flash) and
NAME.pub.gz (the scratchpad blob the board answers register reads from); 867xx.optmap.gz says
which NVM option lives in which bits of NVM_CFG1, for every board. The META image in the NVM
describes the same options.
"""
import functools
import struct

from .common import crc32_word_reversed, date_word
from .uefi import compress

OUT = "platform/sim/images/nvm/"
NVM_SIZE = 1 << 20
DIR1, DIR2 = 0x2000, 0x3000
FIRST_IMAGE = 0x4000
PAGE = 4096
MAGIC = 0x669955AA

# Image types.
TIM1, MIM1, WBA, VPD, NVM_CFG1, DIR1_T, LIM, WCM, INIT_HW, DEFAULT_CFG = 1, 3, 5, 7, 10, 12, 17, 20, 25, 26
META, ISCSI_CFG, FCOE_CFG, PLDM = 28, 29, 31, 38

CFG1_SIZE = 4240
PORT_BASE, PORT_SIZE = 560, 600
FUNC_BASE, FUNC_SIZE = 2960, 80

GLOB = {
    "generic_cont0": 0, "manufacturing_id": 16, "serial_number": 20, "core_cfg": 44,
    "e_lane_cfg1": 48, "f_lane_cfg1": 56, "pci_id": 80, "pci_subsys_id": 84,
    "manufacture_ver": 108, "manufacture_time": 112, "generic_cont1": 120, "wbi_version": 124,
    "wbi_date": 128, "device_capabilities": 136, "efi_version": 148, "nvm_cfg_version": 156,
    "nvm_cfg_removed_option_seq": 164,
}
PORT = {
    "generic_cont0": 8, "features": 16, "speed_cap_mask": 20, "link_settings": 24,
    "phy_cfg": 28, "ext_phy": 36, "wba_cfg1": 40, "lldp_mac_address": 52,
    "transceiver_00": 64, "extended_speed": 144,
}
FUNC = {
    "mac_address": 0, "device_id": 16, "cmn_cfg": 20, "pci_cfg": 24,
    "fcoe_node_wwn_mac_addr": 28, "fcoe_port_wwn_mac_addr": 36, "preboot_generic_cfg": 44,
    "features": 48,
}
SECTIONS = {"glob": GLOB, "port": PORT, "func": FUNC}

# The NVM options the firmware serves, and where each lives: (id, entity, bytes, field, bit,
# width, name). An entity's instance k adds 600 k (port) or 80 k (function) to the offset.
OPTIONS = [
    (1, "func", 8, "mac_address", 0, 64, "MAC Address"),
    (9, "glob", 1, "generic_cont0", 4, 8, "Multi Function Mode"),
    (20, "port", 1, "generic_cont0", 8, 8, "Port Option 20"),
    (22, "port", 1, "features", 3, 1, "WoL On ACPI Pattern"),
    (23, "port", 1, "features", 1, 1, "WoL Magic Packet"),
    (26, "glob", 1, "generic_cont0", 16, 4, "DCBX Mode"),
    (27, "port", 2, "speed_cap_mask", 0, 16, "Driver Speed Capability Mask"),
    (28, "port", 2, "speed_cap_mask", 16, 16, "MFW Speed Capability Mask"),
    (29, "port", 1, "link_settings", 0, 4, "Driver Link Speed"),
    (30, "port", 1, "link_settings", 4, 3, "Driver Flow Control"),
    (31, "port", 1, "link_settings", 7, 4, "MFW Link Speed"),
    (38, "glob", 1, "core_cfg", 0, 8, "Network Port Mode"),
    (59, "port", 1, "wba_cfg1", 0, 1, "Preboot Option ROM"),
    (61, "port", 1, "wba_cfg1", 3, 4, "Preboot Delay Time"),
    (62, "port", 1, "wba_cfg1", 7, 1, "Preboot Setup Hot Key"),
    (63, "port", 1, "wba_cfg1", 8, 1, "Preboot Hide Setup Prompt"),
    (69, "func", 1, "cmn_cfg", 0, 3, "Preboot Boot Protocol"),
    (70, "glob", 1, "generic_cont0", 29, 1, "Enable SR-IOV"),
    (74, "func", 1, "pci_cfg", 0, 8, "Number Of VFs Per PF"),
    (89, "glob", 4, "manufacture_ver", 0, 32, "Manufacturing Kit Version"),
    (90, "glob", 4, "manufacture_time", 0, 32, "Manufacturing Timestamp"),
    (92, "func", 1, "cmn_cfg", 19, 4, "Personality"),
    (93, "func", 8, "fcoe_node_wwn_mac_addr", 0, 64, "FCoE Node WWN"),
    (94, "func", 8, "fcoe_port_wwn_mac_addr", 0, 64, "FCoE Port WWN"),
    (95, "func", 1, "cmn_cfg", 23, 8, "Bandwidth Weight"),
    (96, "func", 1, "pci_cfg", 18, 8, "Max Bandwidth"),
    (99, "port", 8, "lldp_mac_address", 0, 64, "LLDP MAC Address"),
    (107, "glob", 4, "wbi_version", 0, 32, "WBI Version"),
    (117, "glob", 1, "device_capabilities", 0, 8, "Device Capabilities"),
    (122, "port", 1, "generic_cont0", 20, 4, "Default Enabled Protocols"),
    (132, "func", 2, "preboot_generic_cfg", 0, 16, "Preboot VLAN Value"),
    (133, "func", 1, "preboot_generic_cfg", 16, 1, "Preboot VLAN"),
    (145, "port", 1, "link_settings", 17, 3, "Forced FEC Mode"),
    (187, "func", 1, "pci_cfg", 26, 1, "Function Hide"),
    (202, "func", 1, "features", 0, 2, "RDMA Enablement"),
    (212, "port", 1, "link_settings", 20, 3, "Autoneg FEC Mode"),
    (213, "func", 1, "preboot_generic_cfg", 17, 8, "NPAR Enabled Protocol"),
    (239, "port", 1, "link_settings", 23, 1, "KeenAN"),
    (252, "port", 2, "extended_speed", 0, 16, "Extended Speed"),
    (272, "port", 1, "transceiver_00", 16, 1, "Transceiver Option 272"),
]
# Options only the META describes (the firmware serves them by no number): (id, field, size,
# element size, name); global.
META_ONLY = [(5, "serial_number", 128, 32, "Serial Number"), (6, "nvm_cfg_version", 32, 0, "NVM CFG Version")]
# Options the firmware knows that live in its own store, not in NVM_CFG1: (id, entity, bytes).
STORED_OPTIONS = [(40, "glob", 4), (150, "port", 4)]


# ---------------------------------------------------------------- NVM_CFG1


def le32(b, off):
    return struct.unpack_from("<I", b, off)[0]


class Cfg1:
    """A 4240-byte NVM_CFG1 image edited field by field."""

    def __init__(self):
        self.b = bytearray(CFG1_SIZE)

    @staticmethod
    def offset(section, index, field):
        base = {"glob": 0, "port": PORT_BASE + PORT_SIZE * index, "func": FUNC_BASE + FUNC_SIZE * index}
        return base[section] + SECTIONS[section][field]

    def word(self, section, index, field):
        return le32(self.b, self.offset(section, index, field))

    def set(self, section, index, field, value, bit=0, width=32):
        off = self.offset(section, index, field)
        mask = ((1 << width) - 1) << bit
        w = (le32(self.b, off) & ~mask) | ((value << bit) & mask)
        struct.pack_into("<I", self.b, off, w & 0xFFFFFFFF)

    def mac(self, section, index, field, mac):
        """A MAC pair: the first two bytes in the low half of hi, the other four in lo."""
        off = self.offset(section, index, field)
        hi = (mac[0] << 8) | mac[1]
        lo = (mac[2] << 24) | (mac[3] << 16) | (mac[4] << 8) | mac[5]
        struct.pack_into("<II", self.b, off, hi, lo)

    def wwn(self, section, index, field, wwn):
        """A world-wide name: its first four bytes in hi, the last four in lo."""
        off = self.offset(section, index, field)
        struct.pack_into("<II", self.b, off, struct.unpack(">I", wwn[:4])[0], struct.unpack(">I", wwn[4:])[0])


def shmem_func(sub, f):
    """NVM function index of PCI function f (Wren interleaves the two paths)."""
    return f if sub in ("kite", "kitep") else ((f & 1) * 8) | (f >> 1)


def mac_of(board, i):
    return bytes([0x02, 0x7A, 0x11, board["bus"], 0x00, i])


def build_cfg1(board):
    c = Cfg1()
    ports = board["ports"]
    c.set("glob", 0, "generic_cont0", board["mf_mode"], 4, 8)
    c.set("glob", 0, "generic_cont0", board.get("dcb", 0), 16, 4)
    c.set("glob", 0, "generic_cont0", board.get("sriov", 0), 29, 1)
    c.set("glob", 0, "core_cfg", board["port_mode"], 0, 8)
    c.set("glob", 0, "pci_id", board["did"] << 16 | 0x7A11)
    c.set("glob", 0, "pci_subsys_id", board["sdid"] << 16 | board["svid"])
    c.set("glob", 0, "manufacture_ver", 0x00010203)
    c.set("glob", 0, "manufacture_time", 0x65A1B2C3)
    # Lane k carries port k (two bits per lane from bit 10).
    c.set("glob", 0, "generic_cont1", sum((k % ports) << (10 + 2 * k) for k in range(4)))
    c.set("glob", 0, "e_lane_cfg1", 0x3210)
    c.set("glob", 0, "f_lane_cfg1", 0x3210)
    c.set("glob", 0, "wbi_version", board.get("wbi", (8 << 16) | (50 << 8) | 12))
    c.set("glob", 0, "wbi_date", date_word(2026, 1, 1))
    c.set("glob", 0, "device_capabilities", board["devcaps"])
    c.set("glob", 0, "efi_version", board.get("efi_version", 0x20001))
    c.set("glob", 0, "nvm_cfg_version", 3)
    c.set("glob", 0, "nvm_cfg_removed_option_seq", board.get("removed_seq", 0))
    serial = ("ZV%02X%06d" % (board["bus"], 1)).encode()
    c.b[c.offset("glob", 0, "serial_number"):][:16] = serial.ljust(16, b"\0")
    # A single-function board with NIC functions has Ethernet as every port's default
    # protocol (the state its NIC functions run in) unless it says otherwise.
    nic = any(f.get("pers", 0) == 0 for f in board["funcs"].values())
    default_protocol = 1 if board["mf_mode"] == 1 and nic else 0
    for p in range(4):
        pd = dict(board.get("port", {}))
        pd.update(board.get("ports_cfg", {}).get(p, {}))
        c.set("port", p, "generic_cont0", pd.get("default_protocol", default_protocol), 20, 4)
        c.set("port", p, "features", pd.get("wol", 0), 1, 1)
        c.set("port", p, "features", pd.get("shutdown", 0), 2, 1)
        c.set("port", p, "speed_cap_mask", board["speed_caps"] | board["speed_caps"] << 16)
        ls = pd.get("drv_speed", 0) | pd.get("flow", 0x60) | pd.get("mfw_speed", 0) << 7
        ls |= pd.get("fec_force", 0) << 17 | pd.get("fec_an", 3) << 20 | pd.get("keenan", 0) << 23
        c.set("port", p, "link_settings", ls)
        c.set("port", p, "phy_cfg", pd.get("phy_cfg", 0))
        c.set("port", p, "ext_phy", pd.get("ext_phy", 0))
        wba = 1 | 5 << 3 | 1 << 8 | 2 << 21
        c.set("port", p, "wba_cfg1", pd.get("wba_cfg1", wba))
        c.mac("port", p, "lldp_mac_address", bytes([0x02, 0x7A, 0x11, board["bus"], 0x10, p]))
        c.set("port", p, "extended_speed", board.get("ext_speed", 0x16) << 16 | 0x16)
    funcs = board["funcs"]
    for i in range(16):
        f = shmem_func(board["sub"], i)
        fd = funcs.get(i, {"hidden": 1})
        c.mac("func", f, "mac_address", mac_of(board, i))
        c.set("func", f, "device_id", board["did"])
        c.set("func", f, "cmn_cfg", fd.get("boot", 0), 0, 3)
        c.set("func", f, "cmn_cfg", fd.get("pers", 0), 19, 4)
        c.set("func", f, "cmn_cfg", fd.get("min", 0), 23, 8)
        c.set("func", f, "pci_cfg", fd.get("vfs", 0), 0, 7)
        c.set("func", f, "pci_cfg", fd.get("max", 100), 18, 8)
        c.set("func", f, "pci_cfg", fd.get("hidden", 0), 26, 1)
        c.set("func", f, "features", fd.get("rdma", 0), 0, 2)
        c.set("func", f, "preboot_generic_cfg", fd.get("vlan", 0), 0, 16)
        c.set("func", f, "preboot_generic_cfg", fd.get("cap", board.get("func_cap", 0)), 17, 8)
        wwn = bytes([0x20, 0x00]) + mac_of(board, i)
        c.wwn("func", f, "fcoe_node_wwn_mac_addr", wwn)
        c.wwn("func", f, "fcoe_port_wwn_mac_addr", bytes([0x21]) + wwn[1:])
    return c


# ---------------------------------------------------------------- images


def version16(s, at=0):
    """A 16-byte version text at image offset `at`, every word stored byte-reversed."""
    raw = s.encode().ljust(16, b"\0")[:15] + b"\0"
    rev = b"".join(raw[i:i + 4][::-1] for i in range(0, 16, 4))
    return b"\0" * at + rev


def pcir(code_rev, code_type, length512, last, revision=0, clp=0):
    p = bytearray(0x1C)
    p[0:4] = b"PCIR"
    struct.pack_into("<HH", p, 4, 0x7A11, 0x8070)
    struct.pack_into("<H", p, 0x0A, len(p))
    p[0x0C] = revision
    p[0x0D:0x10] = bytes([0x00, 0x00, 0x02])
    struct.pack_into("<HH", p, 0x10, length512, code_rev)
    p[0x14] = code_type
    p[0x15] = 0x80 if last else 0
    struct.pack_into("<H", p, 0x1A, clp)
    return bytes(p)


def legacy_rom(code_rev, last=False, revision=0, clp=0):
    r = bytearray(512)
    struct.pack_into("<HB", r, 0, 0xAA55, 1)
    struct.pack_into("<H", r, 0x18, 0x40)
    r[0x40:0x40 + 0x1C] = pcir(code_rev, 0, 1, last, revision, clp)
    return bytes(r)


def pe_image(major, minor):
    pe = bytearray(1024)
    struct.pack_into("<H", pe, 0, 0x5A4D)
    struct.pack_into("<I", pe, 0x3C, 0x80)
    pe[0x80:0x84] = b"PE\0\0"
    struct.pack_into("<HH", pe, 0x84, 0x8664, 1)
    struct.pack_into("<H", pe, 0x80 + 24, 0x20B)
    struct.pack_into("<HH", pe, 0x80 + 68, major, minor)
    pe[0x200:0x210] = b"ZAVREN UEFI SIM\0"
    return bytes(pe)


def efi_rom(major, minor, code_rev=0x0100, machine=0x8664, compressed=False, last=True):
    body = pe_image(major, minor)
    if compressed:
        body = compress(body)
    head = 0x60
    total = (head + len(body) + 511) // 512 * 512
    r = bytearray(total)
    struct.pack_into("<HBB", r, 0, 0xAA55, total // 512, 0)
    struct.pack_into("<IHHH", r, 4, 0x0EF1, 0x0B, machine, 1 if compressed else 0)
    struct.pack_into("<HH", r, 0x16, head, 0x1C)
    r[0x1C:0x1C + 0x1C] = pcir(code_rev, 3, total // 512, last, 3)
    r[head:head + len(body)] = body
    return bytes(r)


def vpd_image(name, tags, rv=True):
    """VPD resources at image offset 4: identifier string, read-only keywords, end tag."""
    kw = b"".join(k.encode() + bytes([len(v)]) + v for k, v in tags)
    if rv:
        kw += b"RV" + bytes([1, 0])
    n = name.encode()
    res = bytes([0x82]) + struct.pack("<H", len(n)) + n + bytes([0x90]) + struct.pack("<H", len(kw)) + kw + b"\x78"
    return struct.pack("<I", len(res)) + res


def init_hw_image(version):
    img = bytearray(32)
    struct.pack_into("<I", img, 0, 12)
    img[16:20] = bytes(version)
    return bytes(img)


def pldm_image(version):
    img = bytearray(64)
    img[0:4] = b"PLDM"
    struct.pack_into("<I", img, 8, version)
    return bytes(img)


def iscsi_cfg(board):
    """ISCSI_CFG (24580 bytes): port 0's block in IPv4 form with one target."""
    b = bytearray(24580)
    struct.pack_into("<I", b, 0, 1)
    blk = 4
    struct.pack_into("<I", b, blk, 0x10 | 2)  # PF 2, in use
    struct.pack_into("<I", b, blk + 28, 60 << 16 | 30)
    ini = blk + 536
    for k, a in enumerate([(192, 0, 2, 30), (255, 255, 255, 0), (192, 0, 2, 1)]):
        b[ini + 4 * k:ini + 4 * k + 4] = bytes(a)
    name = b"iqn.1998-01.com.zavren:sim:%02x" % board["bus"]
    b[blk + 816:blk + 816 + len(name)] = name
    struct.pack_into("<I", b, blk + 1352, 1)  # IPv4
    t = blk + 1816
    struct.pack_into("<III", b, t, 1, 3260, 1)
    b[t + 40:t + 44] = bytes((192, 0, 2, 100))
    tn = b"iqn.2001-05.com.example:tgt0"
    b[t + 68:t + 68 + len(tn)] = tn
    for p in range(1, 4):
        struct.pack_into("<I", b, 4 + 6144 * p, p)
    return bytes(b)


def fcoe_cfg(board):
    """FCOE_CFG (8196 bytes): port 1's block with the FCoE function's names."""
    b = bytearray(8196)
    struct.pack_into("<I", b, 0, 1)
    blk = 4 + 2048
    struct.pack_into("<I", b, blk, 0x10 | 3)
    # Bits and bytes the boot commands do not own are set, so a rewrite must keep them.
    for at in range(blk + 4, blk + 36):
        b[at] = (at * 5) & 0xFF
    struct.pack_into("<I", b, blk + 36, 0x00000301)
    struct.pack_into("<I", b, blk + 40, 0x0A0B0000 | 3 << 8 | 3)
    struct.pack_into("<I", b, blk + 164, 0x5000 | 1002)
    b[blk + 168:blk + 176] = bytes([0x20, 0x00]) + mac_of(board, 3)
    b[blk + 176:blk + 184] = bytes([0x21, 0x00]) + mac_of(board, 3)
    for n in range(8):
        t = blk + 292 + 128 * n
        struct.pack_into("<I", b, t, 0x110 | (1 if n == 0 else 0))
        struct.pack_into("<I", b, t + 16, 0xCAFE0000 | n)
        b[t + 20] = 0x5A
    b[blk + 296:blk + 304] = bytes([0x50, 0x06, 0x01, 0x60, 0x3B, 0x20, 0x00, 0x01])
    for at in range(blk + 1316, blk + 2048):
        b[at] = (at * 3) & 0xFF
    return bytes(b)


def meta_text():
    """The option metadata: one `array set nvm_cfg` statement of comma keys."""
    # The statement is one logical line: each physical line ends in a continuation.
    lines = ["# NVM option metadata of the simulated 867xx boards", "array set nvm_cfg { \\"]
    for oid, ent, _, field, bit, width, name in OPTIONS:
        off = SECTIONS[ent][field] * 8 + bit
        size = "mac" if width == 64 else str(width)
        lines.append(f'  {oid},name "{name}" {oid},offset {off} {oid},size {size} {oid},entity_name {ent} \\')
    for oid, field, size, element, name in META_ONLY:
        extra = f" {oid},elementSize {element}" if element else ""
        lines.append(f'  {oid},name "{name}" {oid},offset {GLOB[field] * 8} {oid},size {size} {oid},entity_name glob'
                     f'{extra} \\')
    lines.append("}")
    return ("\n".join(lines) + "\n").encode()


def optmap_text():
    out = ["# option entity bytes field-offset bit width (or: store)"]
    for oid, ent, size, field, bit, width, _ in OPTIONS:
        out.append(f"opt {oid} {ent} {size} {SECTIONS[ent][field]} {bit} {width}")
    for oid, ent, size in STORED_OPTIONS:
        out.append(f"opt {oid} {ent} {size} store")
    return ("\n".join(out) + "\n").encode()


# ---------------------------------------------------------------- the NVM


def directory(seq, entries):
    d = bytearray(12 + 20 * len(entries))
    struct.pack_into("<iII", d, 0, seq, len(entries), 0)
    for k, e in enumerate(entries):
        struct.pack_into("<IIIII", d, 12 + 20 * k, *e)
    return bytes(d) + crc32_word_reversed(bytes(d))


def pad4(b):
    return bytes(b) + b"\0" * (-len(b) % 4)


def build_nvm(images):
    """The flash: bootstrap, images placed from 0x4000 on page boundaries (LIM at 0x40), each
    followed by its CRC; the directory entries are returned for the copies."""
    nvm = bytearray(b"\xff" * NVM_SIZE)
    boot = struct.pack("<IIIII", MAGIC, 0, 0, 0, 0)
    nvm[0:20] = boot
    nvm[20:64] = b"\0" * 44
    entries = []
    at = FIRST_IMAGE
    for itype, data in images:
        data = pad4(data)
        img = data + crc32_word_reversed(data)
        start = 0x40 if itype == LIM else at
        nvm[start:start + len(img)] = img
        entries.append((itype, start, len(img), 0, 0))
        if itype != LIM:
            at += (len(img) + PAGE - 1) // PAGE * PAGE
    return nvm, entries


def board_images(board):
    cfg = build_cfg1(board)
    default = Cfg1()
    default.b[:] = cfg.b
    wba = board.get("wba") or (legacy_rom(0x7210) + efi_rom(2, 1))
    name = board["model"]
    tags = board.get("vpd_tags") or [
        ("PN", b"ZV-%s" % board["name"].encode()),
        ("SN", b"ZVSIM%02X0001" % board["bus"]),
        ("EC", b"A0"),
        ("MN", b"7A11"),
        ("V0", b"FFV8.50.12.0"),
    ]
    images = [
        (LIM, version16("LIM 8.50.1.0", 16) + b"\0" * 64),
        (TIM1, version16("TIM 8.50.2.0")),
        (MIM1, version16("MIM 8.50.12.0")),
        (WBA, wba),
        (VPD, vpd_image(name, tags, board.get("vpd_rv", True))),
        (NVM_CFG1, bytes(cfg.b)),
        (WCM, version16("1.2.3.0", 16)),
        (INIT_HW, init_hw_image((2, 5, 0, 1))),
        (DEFAULT_CFG, bytes(default.b)),
        (META, meta_text()),
        (ISCSI_CFG, iscsi_cfg(board)),
        (FCOE_CFG, fcoe_cfg(board)),
        (PLDM, pldm_image(0x01020304)),
    ]
    return [im for im in images if im[0] not in board.get("omit", ())]


# ---------------------------------------------------------------- the public area

PUB_MAGIC = b"ZVPUB867"
SCRATCH = 0xE20000
PUB_AT = 0x0          # public area header, scratchpad offset
NVM_CFG_AT = 0x5000   # nvm_cfg wrapper; the runtime NVM_CFG1 follows its 8-byte head
SEC_DRV_MB, SEC_MFW_MB, SEC_GLOBAL, SEC_PATH, SEC_PORT, SEC_FUNC = range(6)


def public_area(board):
    """The blob {magic, 0x8C20 value, 0x8C80 value, scratchpad start, length} + bytes."""
    port_size = board.get("pub_port_size", 3208)
    sizes = [(SEC_DRV_MB, 56, 16), (SEC_MFW_MB, 52, 16), (SEC_GLOBAL, 56, 1), (SEC_PATH, 40, 2),
             (SEC_PORT, port_size, 4), (SEC_FUNC, 120, 16)]
    sp = bytearray(NVM_CFG_AT + 8)
    at = 0x40
    where = {}
    struct.pack_into("<I", sp, PUB_AT, 6)
    for sec, size, count in sizes:
        where[sec] = at
        struct.pack_into("<I", sp, PUB_AT + 4 + 4 * sec, (size // 4) << 16 | at // 4)
        at += size * count
    g = where[SEC_GLOBAL]
    struct.pack_into("<II", sp, g, 1, board["ports"])
    struct.pack_into("<I", sp, g + 28, board.get("bundle", 3))
    for p in range(4):
        e = where[SEC_PORT] + port_size * p
        struct.pack_into("<I", sp, e, 0x3)
        struct.pack_into("<I", sp, e + 12, board.get("ext_phy_fw", 0))
        if 536 + 4 <= port_size:
            struct.pack_into("<I", sp, e + 536, 3 + p)
    for i in range(16):
        e = where[SEC_FUNC] + 120 * shmem_func(board["sub"], i)
        m = mac_of(board, i)
        struct.pack_into("<II", sp, e + 48, m[0] << 8 | m[1], struct.unpack(">I", m[2:])[0])
    struct.pack_into("<II", sp, NVM_CFG_AT, 1, NVM_CFG_AT + 8)
    head = PUB_MAGIC + struct.pack("<IIII", (SCRATCH + PUB_AT) & 0xFFFFF, SCRATCH + NVM_CFG_AT, SCRATCH, len(sp))
    return head + bytes(sp)


# ---------------------------------------------------------------- boards

# Function 2 carries iSCSI, which the default capabilities give functions 4 and 5 of a
# two-port board: its capability says Ethernet and iSCSI.
KITE_NPAR_FUNCS = {
    0: {"min": 50, "rdma": 1, "vfs": 8},
    1: {"min": 50},
    2: {"min": 50, "pers": 1, "boot": 3, "cap": 0x5},
    3: {"min": 50, "pers": 2, "boot": 4},
}
SF2 = {0: {}, 1: {}}
SF4 = {0: {}, 1: {}, 2: {}, 3: {}}

BOARDS = {
    # K25: NPAR with Ethernet, iSCSI, FCoE and RoCE; flow control Rx/Tx; KeenAN on port 0.
    "kite-2p-npar": dict(name="K25", sub="kite", bus=0x3B, did=0x8070, svid=0x7A11, sdid=0x1010,
                         model="Zavren 86712 Dual Port 25GbE Kite Adapter", ports=2, port_mode=12,
                         mf_mode=3, dcb=1, sriov=1, devcaps=0xF, speed_caps=0x0A,
                         ports_cfg={0: {"keenan": 1}}, funcs=KITE_NPAR_FUNCS),
    "wren-4p-4x25": dict(name="W4", sub="wren", bus=0x3C, did=0x1666, svid=0x7A11, sdid=0xE4F8,
                         model="Zavren 86742 Quad Port 25GbE Wren Adapter", ports=4, port_mode=14,
                         mf_mode=1, devcaps=0x7, speed_caps=0x0A, funcs=SF4),
    "kitep-2p-morrin": dict(name="PM2", sub="kitep", bus=0x3D, did=0x8170, svid=0x7A24, sdid=0x1011,
                            model="Morrin 86792 Dual Port 100GbE KiteP Adapter", ports=2, port_mode=1,
                            mf_mode=3, dcb=2, sriov=1, devcaps=0xF, speed_caps=0x68, func_cap=0x7,
                            funcs={0: {"min": 50}, 1: {"min": 100}, 2: {"min": 50, "pers": 1, "boot": 3}}),
    "wren-2p-plover": dict(name="WKP", sub="wren", bus=0x3E, did=0x1656, svid=0x7A20, sdid=0x0245,
                           model="Kessa Plover 86740 Dual Port 25GbE Wren Adapter", ports=2, port_mode=12,
                           mf_mode=6, devcaps=0x7, speed_caps=0x0A,
                           funcs={0: {"min": 50}, 1: {"min": 50}, 2: {"min": 50, "pers": 1, "boot": 3},
                                  3: {"min": 50, "pers": 2, "boot": 4}}),
    "kite-4p-kfp": dict(name="KTV", sub="kite", bus=0x3F, did=0x8070, svid=0x7A11, sdid=0x1012,
                        model="Telvio 86714 Quad Port 10GbE Kite Adapter", ports=4, port_mode=4,
                        mf_mode=7, devcaps=0x1, speed_caps=0x02, funcs=SF4),
    "kite-2p-brennic": dict(name="KBR", sub="kite", bus=0x40, did=0x8070, svid=0x7A25, sdid=0x1013,
                            model="Brennic 86712 Dual Port 25GbE Kite Adapter", ports=2, port_mode=12,
                            mf_mode=1, devcaps=0x7, speed_caps=0x0A, funcs=SF2),
    "kite-2p-kopen": dict(name="KKO", sub="kite", bus=0x41, did=0x8070, svid=0x7A11, sdid=0x1014,
                          model="Kessane Open 86712 Dual Port 25GbE Kite Adapter", ports=2, port_mode=12,
                          mf_mode=1, devcaps=0x9, speed_caps=0x0A, funcs={0: {"rdma": 1}, 1: {"rdma": 1}}),
    "kite-4p-1g": dict(name="KM1", sub="kite", bus=0x42, did=0x8070, svid=0x7A24, sdid=0x1015,
                       model="Morrin 86710 Quad Port 1GbE Kite Adapter", ports=4, port_mode=4,
                       mf_mode=1, devcaps=0x1, speed_caps=0x01, ext_speed=0x2, funcs=SF4),
    "kite-2p-no1g": dict(name="KMN", sub="kite", bus=0x43, did=0x8070, svid=0x7A24, sdid=0x1016,
                         model="Morrin 86712 Dual Port 25GbE Kite Adapter", ports=2, port_mode=12,
                         mf_mode=1, devcaps=0x1, speed_caps=0x0A, funcs=SF2),
    "kite-1p-fcoe": dict(name="SFC", sub="kite", bus=0x60, did=0x8080, svid=0x7A11, sdid=0x1017,
                         model="Zavren 86712 FCoE Function", ports=1, port_mode=13,
                         mf_mode=1, devcaps=0x3, speed_caps=0x08, funcs={0: {"pers": 2, "boot": 4}}),
}


def scenario(base, **changes):
    b = dict(BOARDS[base])
    b.update(changes)
    return b


def dirs_default(entries):
    return [(DIR1, directory(1, entries))]


def bad_crc(d):
    return d[:-4] + bytes(x ^ 0xFF for x in d[-4:])


# Scenario boards (test hosts name them with `nvm = NAME`): board, directory copies.
SCENARIOS = {
    # Directory cases.
    "kite-dir-5-6": ("kite-2p-npar", {}, lambda e: [(DIR1, directory(5, e[:-1])), (DIR2, directory(6, e))]),
    "kite-dir-6-badcrc": ("kite-2p-npar", {}, lambda e: [(DIR1, directory(5, e[:-1])), (DIR2, bad_crc(directory(6, e)))]),
    "kite-dir-erased1": ("kite-2p-npar", {}, lambda e: [(DIR2, directory(7, e))]),
    "kite-dir-signed": ("kite-2p-npar", {}, lambda e: [(DIR1, directory(3, e)), (DIR2, directory(-0x80000000, e[:-1]))]),
    "kite-dir-100": ("kite-2p-npar", {}, lambda e: [(DIR1, directory(2, e)),
                                                   (DIR2, struct.pack("<iII", 9, 100, 0))]),
    "kite-dir-none": ("kite-2p-npar", {}, lambda e: [(DIR1, bad_crc(directory(1, e))),
                                                    (DIR2, struct.pack("<iII", 4, 100, 0))]),
    # Configuration cases.
    "kite-2p-cap0": ("kite-2p-npar", {"funcs": {0: {"min": 50, "rdma": 1}, 1: {"min": 50}, 2: {"min": 50},
                                                3: {"min": 50, "pers": 2, "boot": 4}}}, None),
    "kite-incompat": ("kite-2p-npar", {"removed_seq": 5}, None),
    "kite-seq4": ("kite-2p-npar", {"removed_seq": 4}, None),
    "kite-extphy": ("kite-2p-npar", {"port": {"ext_phy": 1}, "ext_phy_fw": 0x020A03}, None),
    "wren-2p-phy16": ("wren-2p-plover", {"mf_mode": 1, "port": {"phy_cfg": 16}}, None),
    "kite-4p-npar": ("kite-4p-kfp", {"mf_mode": 3, "devcaps": 0x7,
                                    "funcs": {i: {"min": 50 if i < 8 else 0} for i in range(16)}}, None),
    # W4 with RoCE among its default-mode capabilities and Ethernet the default of every port.
    "wren-4p-defcfg": ("wren-4p-4x25", {"devcaps": 0xF, "port": {"default_protocol": 1}}, None),
    # VPD without "RV" and with "YB" raw data.
    "kite-vpd-norv-yb": ("kite-2p-npar", {"vpd_rv": False,
                                         "vpd_tags": [("PN", b"ZV-K25"), ("YB", bytes([0, 1, 0x7A, 0xFF])),
                                                      ("SN", b"ZVSIM3B0001")]}, None),
    # Boot-agent chains whose UEFI version is not yet learned.
    "kite-wba-pe": ("kite-2p-npar", {"efi_version": 0}, None),
    "kite-wba-comp": ("kite-2p-npar", {"efi_version": 0, "wba": efi_rom(3, 7, compressed=True)}, None),
    "kite-wba-legacy": ("kite-2p-npar", {"wba": legacy_rom(0x0123, last=True) + legacy_rom(0x7210)}, None),
    # A public area whose port elements are 3000 bytes.
    "kite-pub-short": ("kite-2p-npar", {"pub_port_size": 3000}, None),
    # Without the images a front reports missing.
    "kite-no-storage-cfg": ("kite-2p-npar", {"omit": (ISCSI_CFG, FCOE_CFG, PLDM)}, None),
    # Partitioned W4: eight Ethernet functions with SR-IOV, within the Wren VF limit.
    "wren-4p-npar": ("wren-4p-4x25", {"mf_mode": 3, "sriov": 1,
                                     "funcs": {i: {"min": 50, "vfs": 16} for i in range(8)}}, None),
    # PM2 with Ethernet on function 9: the Morrin board in EP mode.
    "kitep-2p-morrin-ep": ("kitep-2p-morrin", {"funcs": {0: {"min": 50}, 1: {"min": 100},
                                                         2: {"min": 50, "pers": 1, "boot": 3},
                                                         9: {"min": 50}}}, None),
    # The Kessane Plover board out of its PX mode.
    "wren-2p-plover-sf": ("wren-2p-plover", {"mf_mode": 1}, None),
    # A one-port Kite board partitioned into the even functions.
    "kite-1p-npar": ("kite-2p-npar", {"name": "K1P", "bus": 0x61, "ports": 1, "port_mode": 13,
                                     "funcs": {0: {"min": 50}, 2: {"min": 25}, 4: {"min": 25}}}, None),
    # Repair cases: one configuration image whose CRC fails, META absent, a VPD of four fields.
    "kite-bad-cfg1": ("kite-2p-npar", {"bad_crc": (NVM_CFG1,)}, None),
    "kite-bad-defcfg": ("kite-2p-npar", {"bad_crc": (DEFAULT_CFG,)}, None),
    "kite-bad-vpd": ("kite-2p-npar", {"bad_crc": (VPD,)}, None),
    "kite-bad-meta": ("kite-2p-npar", {"bad_crc": (META,)}, None),
    "kite-no-meta": ("kite-2p-npar", {"omit": (META,)}, None),
    "kite-vpd-4": ("kite-2p-npar", {"vpd_tags": [("PN", b"ZV-K25"), ("EC", b"A0"), ("SN", b"ZVSIM3B0001"),
                                                 ("V4", b"027A113B0000")]}, None),
    # A Kessa Ivrel board (FCoE among its capabilities) whose package version is 8.52.0.
    "kite-2p-ivrel": ("kite-2p-npar", {"name": "KIV", "bus": 0x62, "svid": 0x7A20, "sdid": 0x021E,
                                      "model": "Kessa Ivrel 86712 Dual Port 25GbE Kite Adapter", "mf_mode": 1,
                                      "devcaps": 0x3, "wbi": (8 << 16) | (52 << 8) | 0, "funcs": SF2}, None),
    # A Wren board of a main-list row (0x1656) in port mode 3.
    "wren-4p-1656": ("wren-4p-4x25", {"did": 0x1656, "port_mode": 3}, None),
}


@functools.lru_cache(maxsize=None)
def make(name):
    if name in BOARDS:
        board, dirs = BOARDS[name], dirs_default
    else:
        base, changes, dirs = SCENARIOS[name]
        board = scenario(base, **changes)
        dirs = dirs or dirs_default
    nvm, entries = build_nvm(board_images(board))
    for itype, start, length, _, _ in entries:
        if itype in board.get("bad_crc", ()):
            nvm[start + length - 4:start + length] = bytes(x ^ 0xFF for x in nvm[start + length - 4:start + length])
    for addr, data in dirs(entries):
        nvm[addr:addr + len(data)] = data
    return bytes(nvm), public_area(board)


def _recipes():
    out = []
    for name in list(BOARDS) + list(SCENARIOS):
        for k, ext in enumerate(("nvm", "pub")):
            maker = functools.partial(lambda n, k: make(n)[k], name, k)
            maker.__doc__ = f"867xx {name}: {ext}"
            out.append((f"{OUT}{name}.{ext}.gz", maker))
    optmap = functools.partial(optmap_text)
    optmap.__doc__ = "867xx option map of every board"
    out.append((f"{OUT}867xx.optmap.gz", optmap))
    return out


RECIPES = _recipes()


# ---------------------------------------------------------------- verify


def active_dir(nvm):
    """(address, seq, entries) of the copy in force, or None: candidates by signed seq,
    higher first (DIR1 on a tie), the first with a good CRC wins."""
    cands = []
    for k, addr in enumerate((DIR1, DIR2)):
        seq, n = struct.unpack_from("<iI", nvm, addr)
        if seq & 0xFFFFFFFF in (0xFFFFFFFE, 0xFFFFFFFF) or n > 99:
            continue
        cands.append((-seq, k, addr, seq, n))
    for _, _, addr, seq, n in sorted(cands):
        body = nvm[addr:addr + 12 + 20 * n]
        if crc32_word_reversed(body) == nvm[addr + 12 + 20 * n:addr + 16 + 20 * n]:
            ents = [struct.unpack_from("<IIIII", nvm, addr + 12 + 20 * i) for i in range(n)]
            return addr, seq, ents
    return None


def verify(nvm):
    """Faults of an 867xx NVM as its management firmware would leave it."""
    faults = []
    if len(nvm) != NVM_SIZE:
        faults.append(f"size {len(nvm)}, not {NVM_SIZE}")
        return faults
    if le32(nvm, 0) != MAGIC:
        faults.append("bootstrap magic missing")
    act = active_dir(nvm)
    if act is None:
        faults.append("no directory copy in force")
        return faults
    addr, seq, ents = act
    if not 1 <= len(ents) <= 99:
        faults.append(f"directory at {addr:#x}: {len(ents)} images")
    spans = []
    for t, start, length, _, _ in ents:
        if start + length > NVM_SIZE or length < 4:
            faults.append(f"image type {t} at {start:#x} length {length} outside the NVM")
            continue
        data = nvm[start:start + length - 4]
        if crc32_word_reversed(data) != nvm[start + length - 4:start + length]:
            faults.append(f"image type {t} at {start:#x}: bad CRC")
        if t in (NVM_CFG1, DEFAULT_CFG) and length != CFG1_SIZE + 4:
            faults.append(f"image type {t}: length {length}, not {CFG1_SIZE + 4}")
        if start < FIRST_IMAGE and t != LIM:
            faults.append(f"image type {t} at {start:#x} over the NVM start")
        spans.append((start, start + length, t))
    spans.sort()
    for (s1, e1, t1), (s2, e2, t2) in zip(spans, spans[1:]):
        if s2 < e1:
            faults.append(f"images {t1} and {t2} overlap at {s2:#x}")
    types = [e[0] for e in ents]
    for t in set(types):
        if types.count(t) > 1:
            faults.append(f"image type {t} listed {types.count(t)} times")
    return faults

