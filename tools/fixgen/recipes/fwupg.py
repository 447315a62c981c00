"""Files of the firmware upgrade command's tests (tests/fixtures/fwupg/): multi-boot images
("ZILT") for the built-in K25, BX2 and PM2 boards with region images newer than their boards'
own, a PLDM package around the K25 one, ZILT variants named by their defect, option ROMs,
boot-code, NC-SI and other headed single images, PHY files and NVRAM dumps of BX2 and L19.

A ZILT file: a 32-byte header, 32-byte region entries, the PCI-id matrix (8 bytes and 16 per
row), then the payloads; little-endian; the producer's checksum word at 8 makes the 16-bit
word sum of the whole file 0 (a last odd byte is not summed). The expected reading of each
variant is its docstring.
"""
import re
import struct

from . import b7412, b867xx, b86531
from .common import crc32, named_recipes

OUT = "tests/fixtures/fwupg/"
MAGIC = 0x669955AA

# Region tags.
WBA, MFW, L2T, WCM, IBOOT, FBOOT, PHY = 0x61627700, 0x3177666D, 0x74326C00, 0x6D637700, 0x62690000, 0x62656600, 0x79687000
INIT_HW, META, NVM_CFG, PK, PLDM, PHYNQ = 0x74697768, 0x6174656D, 0x6766636E, 0x69758580, 0x4D444C5D, 0x70897280

# The boards (vendor, device, subsystem vendor, subsystem device).
K25 = (0x7A11, 0x8070, 0x7A11, 0x1010)
PM2 = (0x7A11, 0x8170, 0x7A24, 0x1011)
BX2 = (0x7A10, 0x168E, 0x7A10, 0x1002)
BN4 = (0x7A10, 0x16A1, 0x7A26, 0x1005)
L19 = (0x7A10, 0x164A, 0x7A10, 0x1001)
KBR = (0x7A11, 0x8070, 0x7A25, 0x1013)
KIV = (0x7A11, 0x8070, 0x7A20, 0x021E)


def pad4(b):
    return bytes(b) + b"\0" * (-len(b) % 4)


def word_reversed(b):
    return b86531.word_reversed(b)


# ---------------------------------------------------------------- ZILT


def sum16(b):
    return sum(struct.unpack_from("<%dH" % (len(b) // 2), b)) & 0xFFFF


def zilt(regions, rows, version=(8, 51, 3), date=(12, 31, 2021), table_version=2, card_list=1, mutate=None,
         fix_sum=True):
    """regions: (tag, payload); rows: (vid, did, svid, sdid, mask[, mask_ex]). `mutate` edits the
    bytes before the checksum is fixed."""
    n, r = len(regions), len(rows)
    table = 32 + 32 * n + 8 + 16 * r
    entries, payloads = bytearray(), bytearray()
    at = table
    for tag, data in regions:
        entries += struct.pack("<IIIIB15x", tag, at, len(data), 0, 0)
        payloads += pad4(data)
        at += len(pad4(data))
    matrix = struct.pack("<HHI", r, 0, 0)
    for row in rows:
        vid, did, svid, sdid, mask = row[:5]
        ext = row[5] if len(row) > 5 else 0
        matrix += struct.pack("<HHHHIHH", vid, did, svid, sdid, mask, 0, ext)
    month, day, year = date
    head = struct.pack("<4sHHHHBBBBHBBH10x", b"ZILT", table_version, table, 0, n, card_list, *version, 0, month,
                       day, year)
    b = bytearray(head + entries + matrix + payloads)
    if mutate:
        mutate(b)
    if fix_sum:
        struct.pack_into("<H", b, 8, 0)
        struct.pack_into("<H", b, 8, -sum16(b) & 0xFFFF)
    return bytes(b)


def worked_example():
    """The smallest package: one boot-agent entry for one board."""
    return zilt([(WBA, b"\x55\xaa" + bytes(14))], [(0x1111, 0x8070, 0x1111, 0x0011, 1)], version=(8, 50, 12))


def all_entries(n):
    return (1 << n) - 1


# ---------------------------------------------------------------- region images


def image_header(itype, data, version=3, info=0x400000):
    """The 867xx image header: magic, version, type, image info, two zero words, byte count, 0."""
    return struct.pack("<8I", MAGIC, version, itype, info, 0, 0, len(pad4(data)), 0)


def b4_bundle(images):
    """A management-firmware bundle: {0xBDBDBDBD, version, count, size}, then headed images."""
    body = b"".join(image_header(t, d) + pad4(d) for t, d in images)
    return struct.pack("<4I", 0xBDBDBDBD, 1, len(images), len(body)) + body


def headed(tag, data, version=2, info=0):
    """A single image of the older families: {magic, header format, tag, support word, byte count}."""
    return struct.pack("<5I", MAGIC, version, tag, info, len(pad4(data))) + pad4(data)


def text_at(length, pieces):
    """length bytes with each (offset, bytes) laid in."""
    b = bytearray(length)
    for off, data in pieces:
        b[off:off + len(data)] = data
    return bytes(b)


def reversed_text(s, length=16):
    return word_reversed(s.encode().ljust(length, b"\0"))


def pcir(vendor, device, code_rev, code_type, units, last, revision=0, clp=0):
    p = bytearray(0x1C)
    p[0:4] = b"PCIR"
    struct.pack_into("<HH", p, 4, vendor, device)
    struct.pack_into("<H", p, 0x0A, len(p))
    p[0x0C] = revision
    p[0x0D:0x10] = bytes([0x00, 0x00, 0x02])
    struct.pack_into("<HH", p, 0x10, units, code_rev)
    p[0x14] = code_type
    p[0x15] = 0x80 if last else 0
    struct.pack_into("<H", p, 0x1A, clp)
    return bytes(p)


def legacy_rom(code_rev, vendor=0x7A11, device=0x1666, last=False, revision=0, clp=0, code_type=0):
    """A legacy (or FCode) option ROM of one 512-byte unit whose bytes sum to 0."""
    r = bytearray(512)
    struct.pack_into("<HB", r, 0, 0xAA55, 1)
    struct.pack_into("<H", r, 0x18, 0x40)
    r[0x40:0x40 + 0x1C] = pcir(vendor, device, code_rev, code_type, 1, last, revision, clp)
    r[7] = -sum(r) & 0xFF
    return bytes(r)


def efi_rom(major, minor, vendor=0x7A11, device=0x1666, machine=0x8664, code_rev=0x0100, last=True):
    """An uncompressed EFI ROM whose PE image carries version major.minor."""
    body = b867xx.pe_image(major, minor)
    head = 0x60
    total = (head + len(body) + 511) // 512 * 512
    r = bytearray(total)
    struct.pack_into("<HBB", r, 0, 0xAA55, total // 512, 0)
    struct.pack_into("<IHHH", r, 4, 0x0EF1, 0x0B, machine, 0)
    struct.pack_into("<HH", r, 0x16, head, 0x1C)
    r[0x1C:0x1C + 0x1C] = pcir(vendor, device, code_rev, 3, total // 512, last, 3)
    r[head:head + len(body)] = body
    return bytes(r)


def phy_file(kind, version=(2, 11, 0, 1)):
    """A PHY firmware file: the image magic, its PHY kind at byte 8, a version word."""
    b = bytearray(256)
    struct.pack_into("<II", b, 0, MAGIC, 1)
    b[8:12] = kind
    b[16:20] = bytes(version)
    return bytes(b)


PHY_867XX = b"\x23\0\0\0"


def k25_board(**changes):
    return b867xx.scenario("kite-2p-npar", **changes)


def b4_regions(board, wbi_version, lim=False):
    """The regions of a complete 867xx package, each newer than the board recipe's image; `lim`
    adds a newer LIM to the management-firmware bundle."""
    cfg = b867xx.build_cfg1(dict(board, wbi=wbi_version))
    mfw = [(b867xx.TIM1, b867xx.version16("TIM 8.51.2.0")), (b867xx.MIM1, b867xx.version16("MIM 8.51.3.0"))]
    if lim:
        mfw.append((b867xx.LIM, b867xx.version16("LIM 8.51.1.0", 16) + b"\0" * 64))
    return [
        (MFW, b4_bundle(mfw)),
        (WBA, legacy_rom(0x7211) + efi_rom(2, 2)),
        (WCM, b867xx.version16("1.2.4.0", 16)),
        (INIT_HW, b867xx.init_hw_image((2, 5, 0, 2))),
        (NVM_CFG, word_reversed(cfg.b)),
        (META, b867xx.meta_text()),
        (PLDM, b867xx.pldm_image(0x01020305)),
    ]


def k25_wbi(version=(8, 51, 3)):
    """K25: management firmware 8.51.3.0 (TIM1, MIM1, LIM), boot agent, WCM, INIT_HW, NVM_CFG with
    META, PLDM; 0"""
    regions = b4_regions(k25_board(), (8 << 16) | (51 << 8) | 3, lim=True)
    return zilt(regions, [K25 + (all_entries(len(regions)),)], version=version)


def k25_same_wbi():
    """K25's package as version 8.50.12, the board's own: 35 without -F"""
    return k25_wbi((8, 50, 12))


def k25_old_wbi():
    """K25's package as version 8.0.0, older than the board's: 35 without -F"""
    return k25_wbi((8, 0, 0))


# Options the object model and the option commands read.
BAD_META_OPTIONS = (1, 9, 20, 29, 31, 38, 145, 212, 239)


def k25_badmeta_wbi():
    """K25's package whose META places options 1, 9, 20, 29, 31, 38, 145, 212 and 239 at bit
    offset -24 (option 9 with 64 bits): 95; those options then read and write through the fixed
    index"""
    meta = b867xx.meta_text().decode()
    for oid in BAD_META_OPTIONS:
        meta = re.sub(rf"\b{oid},offset \d+", f"{oid},offset -24", meta)
    meta = re.sub(r"\b9,size \d+", "9,size 64", meta)
    regions = [(tag, meta.encode() if tag == META else data)
               for tag, data in b4_regions(k25_board(), (8 << 16) | (51 << 8) | 3, lim=True)]
    return zilt(regions, [K25 + (all_entries(len(regions)),)])


def ivrel_old_wbi():
    """KIV (Kessa Ivrel, package 8.52.0 with FCoE): an older package 8.51.3 whose NVM_CFG offers
    neither FCoE nor iSCSI (device capabilities 0x1); 142 even with -F"""
    base, changes, _ = b867xx.SCENARIOS["kite-2p-ivrel"]
    board = b867xx.scenario(base, **dict(changes, devcaps=0x1))
    regions = b4_regions(board, (8 << 16) | (51 << 8) | 3, lim=True)
    return zilt(regions, [KIV + (all_entries(len(regions)),)])


def pm2_wbi(version=(8, 51, 3)):
    """PM2 (KiteP): the same kinds of regions for the Morrin KiteP board; 0"""
    board = b867xx.BOARDS["kitep-2p-morrin"]
    regions = b4_regions(board, (8 << 16) | (51 << 8) | 3)
    return zilt(regions, [PM2 + (all_entries(len(regions)),)], version=version)


def pm2_same_wbi():
    """PM2's package as version 8.50.12, the board's own: 35 without -F"""
    return pm2_wbi((8, 50, 12))


def pm2_old_wbi():
    """PM2's package as version 8.0.0, older than the board's: 35 without -F"""
    return pm2_wbi((8, 0, 0))


def k25_update_cfg():
    """K25's NVM_CFG1 as the configuration upgrade reads it (big-endian words): version 4, port 1's
    driver link speed 5, other MACs and serial number; 0"""
    cfg = b867xx.build_cfg1(k25_board())
    cfg.set("glob", 0, "nvm_cfg_version", 4)
    cfg.set("port", 1, "link_settings", 5, 0, 4)
    cfg.set("glob", 0, "serial_number", 0x4E455745)  # "EWEN": not the board's
    for f in range(16):
        cfg.mac("func", f, "mac_address", bytes([0x02, 0xEE, 0, 0, 0, f]))
    return word_reversed(cfg.b)


def k25_update_meta():
    """The META text that describes K25's NVM_CFG1; 0"""
    return b867xx.meta_text()


def b3_mfw_package(chips=0x00400000):
    """The 864xx management firmware: MFW1, MFW2 and two SWIM images, chip mask of the 8657x chips
    (0: no mask, any 864xx chip)."""
    mfw1 = text_at(512, [(16, reversed_text("MFW1 7.16.0")), (104, reversed_text("v7.16.0"))])
    mfw2 = text_at(512, [(16, reversed_text("MFW2 7.16.0"))])
    swims = [(0x73776949, "SWIM1 7.16.0"), (0x73776950, "SWIM2 7.16.0")]
    return headed(0x3177666D, mfw1, info=chips) + headed(0x3277666D, mfw2, info=chips) + b"".join(
        headed(tag, text_at(256, [(16, reversed_text(text))]), info=chips) for tag, text in swims)


def boot_image(version):
    """An iSCSI or FCoE boot image: its version word at 8 (as the package's reader takes it)
    and its text, which the word at 4 points at (as the NVM's reader takes it)."""
    text = ("v%d.%d.%d" % version).encode()
    return text_at(256, [(4, struct.pack("<I", 0x22)), (8, bytes((0,) + version)), (0x22, text)])


def bx2_regions(chips=0x00400000):
    return [
        (MFW, b3_mfw_package(chips)),
        # The EFI driver's version word 2.1.5, in its image and its ROM header alike.
        (WBA, legacy_rom(0x7F03, vendor=0x7A10, device=0x168E) +
         efi_rom(0, 0x2105, vendor=0x7A10, device=0x168E, code_rev=0x2105)),
        # The IPv4 program leads (the checker's kind); the IPv4-and-IPv6 one is written.
        (IBOOT, headed(0x62690000, boot_image((7, 16, 1))) + headed(0x6E346269, boot_image((7, 16, 1)))),
        (FBOOT, headed(0x62656600, boot_image((7, 16, 2)))),
        # The version text at 8 for the package's reader, the version word at 16 for the NVM's.
        (WCM, headed(0x6D637700, text_at(64, [(8, b"1.2.4"), (16, struct.pack("<I", 0x00040201))]))),
        (L2T, headed(0x74326C00, bytes([5, 1, 3, 0]) + bytes(252))),
    ]


def bx2_wbi():
    """BX2: 864xx management firmware 7.16.0, boot agent, iSCSI and FCoE boot, WCM, L2T; 0"""
    regions = bx2_regions()
    return zilt(regions, [BX2 + (all_entries(len(regions)),)], version=(7, 16, 3))


def bn4_wbi():
    """BN4: the BX2 package's regions for the native 864xx board, its management firmware without a
    chip mask; 0"""
    regions = bx2_regions(chips=0)
    return zilt(regions, [BN4 + (all_entries(len(regions)),)], version=(7, 16, 3))


# ---------------------------------------------------------------- PLDM


PLDM_ID = bytes.fromhex("F018878CCB7D49439800A02F059ACA02")


def descriptor(kind, value):
    return struct.pack("<HHH", kind, 2, value)


def record(ids, types=(0x0000, 0x0100, 0x0101, 0x0102)):
    descs = b"".join(descriptor(t, v) for t, v in zip(types, ids))
    return struct.pack("<HBIBBHB", 52, 4, 0, 1, 7, 0, 1) + b"8.51.3".ljust(16, b"\0") + descs


def pldm(payload, records, version="8.51.3", date=(31, 12, 2021), revision=1, hdr_size=None, count=None):
    """A package of header format revision 1 around payload: records of 52 bytes, the
    component information (44 bytes, its last word the header's CRC-32)."""
    size = 97 + 52 * len(records) if hdr_size is None else hdr_size
    day, month, year = date
    stamp = struct.pack("<h3sBBBBBHB", 0, b"\0\0\0", 0, 0, 12, day, month, year, 0x11)
    head = PLDM_ID + struct.pack("<BH", revision, size) + stamp + struct.pack("<HBB", 8, 1, len(version))
    head += version.encode().ljust(16, b"\0")[:16] + bytes([len(records) if count is None else count])
    body = head + b"".join(records)
    comp = struct.pack("<HHHIHHII", 1, 0x000A, 1, 0, 0, 0, size, len(payload)) + bytes([1, 6]) + b"8.51.3".ljust(16, b"\0")
    body = (body + comp)[:max(size - 4, 0)]
    body = body.ljust(max(size - 4, 0), b"\0")
    body += crc32(body)
    return body[:size] + payload


def k25_pldm():
    """A PLDM package around k25.wbi for K25 and KBR; version 8.51.3, 31 December 2021"""
    return pldm(k25_wbi(), [record(KBR), record(K25)])


def pldm_versioned():
    """A package of version 8.50.12 released on 31 December 2021 (around k25.wbi)"""
    return pldm(k25_wbi(), [record(K25)], version="8.50.12")


def pldm_swapped_desc():
    """A record whose descriptor 3 is of the vendor type: it matches ids ending in SSID 0"""
    return pldm(k25_wbi(), [record(K25, types=(0x0000, 0x0100, 0x0101, 0x0000))])


def pldm_no_payload():
    """A package header with nothing behind it: not a package"""
    return pldm(b"", [record(K25)])


def pldm_hdr52():
    """pkg_hdr_size 52: not a package"""
    return pldm(k25_wbi(), [record(K25)], hdr_size=52)


def pldm_short_records():
    """Three records counted, room for one: the others match nothing"""
    return pldm(k25_wbi(), [record(KBR)], count=3)


# ---------------------------------------------------------------- ZILT variants


def small_regions():
    return [(WBA, legacy_rom(0x7211) + efi_rom(2, 2)), (MFW, b4_bundle([(b867xx.MIM1, b867xx.version16("MIM 8.51.3.0"))]))]


def small(mutate=None, rows=None, **kw):
    regions = small_regions()
    return zilt(regions, rows or [K25 + (3,)], mutate=mutate, **kw)


def poke(off, fmt, value):
    return lambda b: struct.pack_into(fmt, b, off, value)


VARIANTS = {
    "k25-badsum.wbi": ("a word sum that is not 0: 164", lambda: small(mutate=poke(100, "<H", 0x1234), fix_sum=False)),
    "k25-badsig.wbi": ("signature ZILX: 126", lambda: small(mutate=lambda b: b.__setitem__(slice(0, 4), b"ZILX"))),
    "k25-tablever0.wbi": ("table version 0: 126", lambda: small(table_version=0)),
    "k25-32bytes.wbi": ("a good header and nothing else, 32 bytes: 126",
                        lambda: zilt([], [], mutate=None)[:32]),
    "k25-odd.wbi": ("odd length, the last byte not summed: 0", lambda: small() + b"\x7f"),
    "k25-tablelen.wbi": ("tableLength 8 too long: 127", lambda: small(mutate=poke(6, "<H", 32 + 64 + 24 + 8))),
    "k25-norow.wbi": ("rows for KBR only: 16", lambda: small(rows=[KBR + (3,)])),
    "k25-other-did.wbi": ("a row for a board of K25's family with device 0x8071 only: 16",
                          lambda: small(rows=[(K25[0], 0x8071, K25[2], K25[3], 3)])),
    "k25-tworows.wbi": ("two rows for K25: the second (MFW only) wins; 0",
                        lambda: small(rows=[K25 + (1,), KBR + (3,), K25 + (2,)])),
    "k25-nocardlist.wbi": ("cardListExists 0: 127", lambda: small(card_list=0)),
    "k25-unknowntags.wbi": ("entries 0 and 2 of unknown tags (0, 0x12345678): skipped, 0",
                            lambda: zilt([(0, b"junk"), (WBA, legacy_rom(0x7211, last=True)), (0x12345678, b"x" * 8),
                                          (PHY, phy_file(PHY_867XX))], [K25 + (0xF,)])),
    "k25-trunc-table.wbi": ("numOfEntries 200, past the end of the file: 127", lambda: small(mutate=poke(10, "<H", 200))),
    "k25-trunc-matrix.wbi": ("matrix of 300 rows past the end: 127",
                             lambda: small(mutate=poke(32 + 64, "<H", 300))),
    "k25-trunc-payload.wbi": ("the MFW payload 64 KiB long, past the end: 127",
                              lambda: small(mutate=poke(32 + 32 + 8, "<I", 0x10000))),
    "k25-phy.wbi": ("MFW, PHY and NVM_CFG regions (no META): 0; translation names MFW", lambda: zilt(
        [(MFW, b4_bundle([(b867xx.MIM1, b867xx.version16("MIM 8.51.3.0"))])), (PHY, phy_file(PHY_867XX)),
         (NVM_CFG, word_reversed(b867xx.build_cfg1(k25_board()).b))], [K25 + (7,)])),
    "k25-phynq.wbi": ("PHYNQ, PHY and PHY regions: the PHY files take suffixes; 0", lambda: zilt(
        [(PHYNQ, phy_file(b"nq01")), (PHY, phy_file(PHY_867XX)), (PHY, phy_file(PHY_867XX, (2, 11, 0, 2)))],
        [K25 + (7,)])),
    "k25-badrom.wbi": ("K25's bundle, then a boot agent that is no option ROM: 78 before anything is written",
                       lambda: zilt([(MFW, b4_bundle([(b867xx.MIM1, b867xx.version16("MIM 8.51.3.0"))])),
                                     (WBA, bytes(512))], [K25 + (3,)])),
    "k25-mask0.wbi": ("a row for K25 whose mask is 0: 0, nothing applies", lambda: small(rows=[K25 + (0,)])),
    "k25-v3mask.wbi": ("table version 3, 33 entries, BitMask_Ex 1: entry 32 applies", lambda: zilt(
        [(WCM, b867xx.version16("1.2.%d.0" % k, 16)) for k in range(32)] + [(PHY, phy_file(PHY_867XX))],
        [K25 + (0, 1)], table_version=3)),
    "k25-v2mask.wbi": ("the same at table version 2: the extended mask does not count", lambda: zilt(
        [(WCM, b867xx.version16("1.2.%d.0" % k, 16)) for k in range(32)] + [(PHY, phy_file(PHY_867XX))],
        [K25 + (0, 1)], table_version=2)),
    "k25-nullids.wbi": ("only a row of four zero ids: the reader of a file alone selects it", lambda: zilt(
        small_regions(), [(0, 0, 0, 0, 3)])),
    "k25-pk.wbi": ("PK at command 2 and MFW at command 5: reshuffled into each other's place", lambda: zilt(
        [(WBA, legacy_rom(0x7211, last=True)), (WCM, b867xx.version16("1.2.4.0", 16)), (PK, bytes(64)),
         (INIT_HW, b867xx.init_hw_image((2, 5, 0, 2))), (PLDM, b867xx.pldm_image(0x01020305)),
         (MFW, b4_bundle([(b867xx.MIM1, b867xx.version16("MIM 8.51.3.0"))]))], [K25 + (0x3F,)])),
}


# ---------------------------------------------------------------- one field off
#
# Each file below is an accepted package changed in exactly one field, named after it; the
# expected reading is its docstring.

ROW_IDS = ("vid", "did", "svid", "sdid")


def sibling(ids, k):
    """The board's four ids with id k one above: a sibling board that shares the other three."""
    return tuple(v + 1 if i == k else v for i, v in enumerate(ids))


def k25_regions():
    return b4_regions(k25_board(), (8 << 16) | (51 << 8) | 3, lim=True)


def pm2_regions():
    return b4_regions(b867xx.BOARDS["kitep-2p-morrin"], (8 << 16) | (51 << 8) | 3)


ROW_BOARDS = (("k25", K25, k25_regions, {}), ("pm2", PM2, pm2_regions, {}),
              ("bx2", BX2, bx2_regions, {"version": (7, 16, 3)}))


def row_variants():
    out = {}
    for board, ids, regions, kw in ROW_BOARDS:
        for k, field in enumerate(ROW_IDS):
            def make(ids=ids, regions=regions, kw=kw, k=k):
                r = regions()
                return zilt(r, [sibling(ids, k) + (all_entries(len(r)),)], **kw)
            out[f"{board}-row-{field}.wbi"] = (f"{board}.wbi whose one row is for a board that differs in {field}: 16",
                                               make)
    return out


def pldm_record_variants():
    out = {}
    for k, field in enumerate(ROW_IDS):
        out[f"k25-record-{field}.pldm"] = (
            f"k25.pldm whose one record differs from K25 in {field} (the payload is K25's): no device match",
            lambda k=k: pldm(k25_wbi(), [record(sibling(K25, k))]))
    return out


def entry_field(i, field):
    """The file offset of the payload offset (4) or size (8) of region entry i."""
    return 32 + 32 * i + {"offset": 4, "size": 8}[field]


def bump(at, by=1):
    """Adds `by` to the little-endian word at `at`."""
    return lambda b: struct.pack_into("<I", b, at, struct.unpack_from("<I", b, at)[0] + by)


def cut(n):
    return lambda b: b.__delitem__(slice(n, None))


def both(*edits):
    def run(b):
        for e in edits:
            e(b)
    return run


# small(): header, two entries (WBA, MFW), one matrix row, then the payloads, the MFW one
# ending at the file's last byte.
SMALL_TABLE = 32 + 64 + 8 + 16


def rows_at_end(drop=0):
    """Header, one WCM entry whose payload is the header's first 16 bytes, then the matrix (K25,
    KBR) as the file's end; `drop` bytes cut from the end."""
    return zilt([(WCM, b"")], [K25 + (1,), KBR + (1,)],
                mutate=both(poke(entry_field(0, "offset"), "<I", 0), poke(entry_field(0, "size"), "<I", 16),
                            cut(32 + 32 + 8 + 32 - drop)))


def pldm_head(size, payload, records):
    """A package's first 53 bytes with pkg_hdr_size `size`, the payload right behind them."""
    b = bytearray(pldm(payload, records)[:53])
    struct.pack_into("<H", b, 17, size)
    return bytes(b) + payload


BOUNDS = {
    "k25-small.wbi": ("two regions (WBA, MFW), the MFW payload ending at the file's last byte: 0", small),
    "k25-33bytes.wbi": ("a good header and one byte more: the header holds, the table does not: 127",
                        lambda: zilt([], [])[:32] + b"\0"),
    "k25-tablever1.wbi": ("table version 1, the lowest accepted: 0", lambda: small(table_version=1)),
    "k25-tablelen-short.wbi": ("tableLength one byte short of the table: 127",
                               lambda: small(mutate=poke(6, "<H", SMALL_TABLE - 1))),
    "k25-tablelen-long.wbi": ("tableLength one byte past the table: 127",
                              lambda: small(mutate=poke(6, "<H", SMALL_TABLE + 1))),
    "k25-size-past-end.wbi": ("the MFW payload one byte longer than the file holds: 127",
                              lambda: small(mutate=bump(entry_field(1, "size")))),
    "k25-offset-past-end.wbi": ("the MFW payload one byte further on, so that it ends past the file: 127",
                                lambda: small(mutate=bump(entry_field(1, "offset")))),
    "k25-entry-cut.wbi": ("numOfEntries 3, the file ending one byte before the third entry's end: 127",
                          lambda: small(mutate=both(poke(10, "<H", 3), cut(32 + 96 - 1)))),
    "k25-rows-at-end.wbi": ("two matrix rows ending at the file's last byte (the one region's payload lies in "
                            "the header): 0", rows_at_end),
    "k25-rows-cut.wbi": ("the same file one byte shorter, cutting the second row: 127", lambda: rows_at_end(1)),
    "k25-v4mask.wbi": ("the 33 entries of k25-v3mask.wbi at table version 4: the extended mask does not count",
                       lambda: zilt([(WCM, b867xx.version16("1.2.%d.0" % k, 16)) for k in range(32)]
                                    + [(PHY, phy_file(PHY_867XX))], [K25 + (0, 1)], table_version=4)),
    "k25-entry64.wbi": ("65 entries, index 64 a PHY region, the row's masks all ones at table version 3: entries "
                        "0-47 apply (48 WCM commands), index 64 has no key",
                        lambda: zilt([(WCM, b867xx.version16("1.2.%d.0" % k, 16)) for k in range(64)]
                                     + [(PHY, phy_file(PHY_867XX))], [K25 + (0xFFFFFFFF, 0xFFFF)], table_version=3)),
    "pldm-rev0.pldm": ("a package for K25 of header format revision 0: not a package",
                       lambda: pldm(k25_wbi(), [record(K25)], revision=0)),
    "pldm-rev1.pldm": ("the same of revision 1: a package for K25", lambda: pldm(k25_wbi(), [record(K25)])),
    "pldm-rev2.pldm": ("the same of revision 2: not a package", lambda: pldm(k25_wbi(), [record(K25)], revision=2)),
    "pldm-hdr53.pldm": ("pkg_hdr_size 53, k25.wbi behind it: a package with no record area, for no device",
                        lambda: pldm_head(53, k25_wbi(), [record(K25)])),
    "pldm-count0.pldm": ("device_id_record_count 0: not a package", lambda: pldm(k25_wbi(), [record(K25)], count=0)),
    "pldm-one-byte.pldm": ("a package header and one byte of payload: a package", lambda: pldm(b"\x5a", [record(K25)])),
    "pldm-records-cut.pldm": ("k25.pldm (records KBR, K25) whose record area is one byte short of the second record: "
                              "K25 matches nothing, KBR still does",
                              lambda: pldm(k25_wbi(), [record(KBR), record(K25)], hdr_size=97 + 2 * 52 - 1)),
}


# ---------------------------------------------------------------- single images


ROMS = {
    "wba-legacy.rom": ("legacy ROM of an 8657x board", lambda: legacy_rom(0x7F03, vendor=0x7A10, device=0x168E, last=True)),
    "wba-pci30-clp.rom": ("PCI 3.0 ROM with a CLP entry", lambda: legacy_rom(0x7F03, device=0x168E, last=True, revision=3,
                                                                          clp=0x80)),
    "wba-pci30.rom": ("PCI 3.0 ROM without CLP", lambda: legacy_rom(0x7F03, device=0x168E, last=True, revision=3)),
    "wba-efi-x64.rom": ("EFI x64 ROM, PE version 2.5", lambda: efi_rom(2, 5, device=0x168E)),
    "wba-efi-other.rom": ("EFI ROM of machine type 0x01C2", lambda: efi_rom(2, 5, device=0x168E, machine=0x01C2)),
    "wba-chain.rom": ("legacy ROM then EFI x64 ROM", lambda: legacy_rom(0x7F03, device=0x168E) + efi_rom(2, 5, device=0x168E)),
    "wba-fcode-other.rom": ("FCode ROM for device 0x168E (FCode wants 0x163A or 0x164E)",
                            lambda: legacy_rom(0x7F03, device=0x168E, last=True, code_type=1)),
    "wba-foreign.rom": ("legacy ROM whose PCIR vendor is 0x1234", lambda: legacy_rom(0x7F03, vendor=0x1234, device=0x168E,
                                                                                     last=True)),
    "wba-pcir-past-end.rom": ("a ROM whose PCI data structure lies past its end",
                              lambda: legacy_rom(0x7F03, device=0x168E, last=True)[:0x48]),
}

BC1_TAG, L2RX_TAG = 0x31636200, 0x7872326C
HEADED = {
    "bc-fmt1.bc": ("boot code, header format 1, any chip", lambda: headed(BC1_TAG, bytes(512), version=1, info=0x00FF0000)),
    "bc-fmt2-7416.bc": ("boot code, format 2, support mask of the 7416 only", lambda: headed(BC1_TAG, bytes(512),
                                                                                          info=0x00020000)),
    "bc-fmt2-7419.bc": ("boot code, format 2, for the 7419 on copper", lambda: headed(BC1_TAG, bytes(512), info=0x00040100)),
    "bc-fmt2-serdes.bc": ("boot code, format 2, for the 7419 on SERDES only", lambda: headed(BC1_TAG, bytes(512),
                                                                                          info=0x00040200)),
    "bc-fmt2-nomask.bc": ("boot code, format 2, no chip mask", lambda: headed(BC1_TAG, bytes(512), info=0)),
    "bc-fmt3.bc": ("boot code of an unknown header format 3", lambda: headed(BC1_TAG, bytes(512), version=3)),
    "bc-short.bc": ("eight bytes of a boot-code header", lambda: headed(BC1_TAG, b"")[:8]),
    "mfw-b3.bin": ("864xx management firmware package (MFW1, MFW2, SWIM1, SWIM2)", b3_mfw_package),
    "mfw-b3-other-chip.bin": ("the same with the chip mask of the 8652x chips",
                              lambda: headed(0x3177666D, bytes(512), info=0x00200000)),
    "ib-b3.bin": ("864xx iSCSI boot image", lambda: headed(0x62690000, bytes(256))),
    "feb-b3.bin": ("864xx FCoE boot image", lambda: headed(0x62656600, bytes(256))),
    "wcm-b3.bin": ("864xx WCM image", lambda: headed(0x6D637700, bytes(64))),
    "l2t-b3.bin": ("L2 firmware image", lambda: headed(0x74326C00, bytes(256))),
    "ncsi-b3.ncsi": ("864xx NC-SI package: the common part and the Brava library",
                     lambda: ncsi([(NCSI_CMN, 0x40), (NCSI_ELIB, 0x40)])),
    "ib-b3-pkg.bin": ("864xx iSCSI boot package: the IPv4, IPv6 and IPv4-and-IPv6 programs (byte 12: 4, 6, 46)",
                      lambda: b"".join(headed(tag, text_at(256, [(8, bytes([0, 7, 16, 3, mark]))]))
                                       for tag, mark in ((0x62690000, 4), (0x36626900, 6), (0x6E346269, 46)))),
    "feb-b3-pkg.bin": ("864xx FCoE boot package: the program and the Brava configuration program",
                       lambda: headed(0x62656600, text_at(256, [(8, bytes([0, 7, 16, 3]))]))
                       + headed(0x65706266, text_at(256, [(8, bytes([0, 7, 16, 3]))]))),
    "headerless.bin": ("256 bytes without the image magic", lambda: bytes(range(256))),
    "init-hw-b4.bin": ("867xx INIT_HW image with its own header", lambda: image_header(25, bytes(64)) + bytes(64)),
    "b3-image-on-b4.bin": ("an image of header format 2 (an older family's) offered to an 867xx board",
                           lambda: headed(BC1_TAG, bytes(64))),
}

NCSI_CMN, NCSI_XLIB, NCSI_ELIB = 0x6D63636E, 0x786C636E, 0x656C636E


def ncsi(parts, version="NCSI 1.2.5"):
    """An NC-SI bundle: the first part's data holds the version text at file byte 124 and the
    format words at 136 and 140; each part {magic, format, tag, support word, length}."""
    out = bytearray()
    for k, (tag, mask) in enumerate(parts):
        data = bytearray(160)
        if k == 0:
            data[104:116] = word_reversed(version.encode().ljust(12, b"\0"))
            struct.pack_into("<II", data, 116, 0x01000605, 0x01000605)
        out += struct.pack("<5I", MAGIC, 1, tag, mask << 16, len(data)) + data
    return bytes(out)


NCSI = {
    "ncsi-7419.ncsi": ("common part and first library for the 7419", lambda: ncsi([(NCSI_CMN, 0x04), (NCSI_XLIB, 0x04)])),
    "ncsi-7416.ncsi": ("common part and first library for the 7416 only", lambda: ncsi([(NCSI_CMN, 0x02),
                                                                                      (NCSI_XLIB, 0x02)])),
    "ncsi-nolib.ncsi": ("a common part alone, format 1", lambda: ncsi([(NCSI_CMN, 0x04)])),
    "ncsi-broken.ncsi": ("a complete first part, then a part without the image magic",
                         lambda: ncsi([(NCSI_CMN, 0x04)]) + bytes(40)),
}

PHYS = {
    "phy-867xx.bin": ("PHY firmware of the 867xx external PHY", lambda: phy_file(PHY_867XX)),
    "phy-sfph.bin": ("PHY firmware of the sfph kind", lambda: phy_file(b"sfph")),
    "phy-headerless.bin": ("PHY firmware without the image magic", lambda: bytes(256)),
}


# ---------------------------------------------------------------- dumps


def bx2_dump(drop_wba=False):
    """BX2's NVRAM in NVRAM byte order."""
    nv = bytearray(b86531.b3_2p_npar10().nvram())
    if drop_wba:
        for slot in range(16):
            o = 20 + 12 * slot
            if b86531.get(nv, o + 4) & b86531.TYPE_MASK == 0x10000000:
                nv[o:o + 12] = bytes(12)
        b86531.seal(nv, 20, 232)
    return bytes(nv)


def atmel_pages(data, marker=0x86208620):
    """Pages of 256 bytes, each followed by two equal marker words (little-endian)."""
    out = bytearray()
    for i in range(0, len(data), 256):
        out += data[i:i + 256]
        if len(data) - i >= 256:
            out += struct.pack("<II", marker, marker)
    return bytes(out)


def l19_dump(port1=True):
    """L19's NVRAM with the identity words of both functions (vendor << 16 | device, then
    subsystem device << 16 | subsystem vendor)."""
    nv = bytearray(b7412.l19_2p())
    for first in (0x154, 0x1A8):
        ids = (L19[0] << 16 | L19[1], L19[3] << 16 | L19[2]) if port1 or first == 0x154 else (0, 0)
        b7412.put(nv, first, ids[0])
        b7412.put(nv, first + 4, ids[1])
    b7412.seal(nv, 256, 252)
    return bytes(nv)


DUMPS = {
    "bx2.dump": ("BX2's whole NVRAM: restorable on BX2", bx2_dump),
    "bx2-atmel.dump": ("the same in 264-byte serial-flash pages", lambda: atmel_pages(bx2_dump())),
    "bx2-short.dump": ("one 256-byte page short: 19", lambda: bx2_dump()[:-256]),
    "bx2-nowba.dump": ("without the boot agent BX2 holds: 81", lambda: bx2_dump(drop_wba=True)),
    "bx2-tiny.dump": ("the first 212 bytes only: 77", lambda: bx2_dump()[:212]),
    "atmel-528.dump": ("two pages with trailers: 512 bytes once stripped",
                       lambda: atmel_pages(bytes([0x66, 0x99, 0x55, 0xAA]) + bytes(508), 0x74197419)),
    "swapped-magic.dump": ("first word AA 55 99 66 (the magic in host order): 77",
                           lambda: bytes([0xAA, 0x55, 0x99, 0x66]) + bx2_dump()[4:]),
    "l19.dump": ("L19's whole NVRAM: restorable on either function", l19_dump),
    "l19-port1-empty.dump": ("L19's NVRAM without the second function's identity: 77 on port 1",
                             lambda: l19_dump(port1=False)),
}


# ---------------------------------------------------------------- recipes

PACKAGES = {
    "k25.wbi": (k25_wbi.__doc__, k25_wbi),
    "k25-same.wbi": (k25_same_wbi.__doc__, k25_same_wbi),
    "k25-old.wbi": (k25_old_wbi.__doc__, k25_old_wbi),
    "k25-badmeta.wbi": (k25_badmeta_wbi.__doc__, k25_badmeta_wbi),
    "pm2.wbi": (pm2_wbi.__doc__, pm2_wbi),
    "pm2-same.wbi": (pm2_same_wbi.__doc__, pm2_same_wbi),
    "pm2-old.wbi": (pm2_old_wbi.__doc__, pm2_old_wbi),
    "ivrel-old.wbi": (ivrel_old_wbi.__doc__, ivrel_old_wbi),
    "bx2.wbi": (bx2_wbi.__doc__, bx2_wbi),
    "bn4.wbi": (bn4_wbi.__doc__, bn4_wbi),
    "k25.pldm": (k25_pldm.__doc__, k25_pldm),
    "pldm-8.50.12.pldm": (pldm_versioned.__doc__, pldm_versioned),
    "pldm-swapped-desc.pldm": (pldm_swapped_desc.__doc__, pldm_swapped_desc),
    "pldm-no-payload.pldm": (pldm_no_payload.__doc__, pldm_no_payload),
    "pldm-hdr52.pldm": (pldm_hdr52.__doc__, pldm_hdr52),
    "pldm-short-records.pldm": (pldm_short_records.__doc__, pldm_short_records),
    "worked-example.wbi": (worked_example.__doc__, worked_example),
    "k25-cfg.bin": (k25_update_cfg.__doc__, k25_update_cfg),
    "k25-meta.txt": (k25_update_meta.__doc__, k25_update_meta),
}


RECIPES = named_recipes(OUT, PACKAGES, VARIANTS, row_variants(), pldm_record_variants(), BOUNDS, ROMS, HEADED, NCSI,
                        PHYS, DUMPS)


def selftest():
    """0 when the ZILT writer gives the known bytes of the smallest package."""
    b = worked_example()
    if len(b) != 104 or struct.unpack_from("<H", b, 8)[0] != 0x0117 or sum16(b) != 0:
        print("fixgen: fwupg: the smallest ZILT package is not the known one")
        return 1
    return 0
