"""Inputs of the 7412 family's legacy upgrade command (tests/fixtures/fwupg/l7412-*.bin.gz) and
the scenario NVRAMs it runs on.

Image files hold little-endian 32-bit words (the programmer stores each word big-endian); a
bundle is a run of entries, each a header (magic 0x669955aa, version 1: type and byte count;
version 2: type, board and media word, byte count) followed by its image.
"""
import struct

from . import b7412
from .b7412 import get, put, sealed, word_reversed

OUT = "tests/fixtures/fwupg/"
NVM_OUT = "platform/sim/images/nvm/"
VID = 0x7A10
MAGIC = 0x669955AA

# header tags (the four file bytes read little-endian)
T_BC1, T_ISCSI_B, T_ISCSI_B6, T_ISB_CFG, T_ISB_CFG_V2 = 0x31636200, 0x62690000, 0x36626900, 0x63626900, 0x36636269
T_IPMI_INIT, T_IPMI_SERV, T_FCOE_B, T_FEB_CFG, T_WBA = 0x69706900, 0x73706900, 0x62656600, 0x63626566, 0x61627700


def rom(code_type, rev, last, units=1, device=0x164A, struct_rev=0, machine=None, clp=0, vendor_flags=None,
        attached=None):
    """One PCI expansion ROM in ROM byte order; a legacy ROM's bytes sum to 0."""
    r = bytearray(512 * units)
    r[0:2] = b"\x55\xAA"
    r[2] = units
    pcir = 0x1C
    if code_type == 3:
        struct.pack_into("<H", r, 0x0A, machine)
        pcir = 0x20
    if vendor_flags is not None:
        struct.pack_into("<H", r, 0x08, 0x40)
        struct.pack_into("<H", r, 0x40, vendor_flags)
        if attached is not None:
            struct.pack_into("<H", r, 0x40 + 0x22, 0x30)
            struct.pack_into("<H", r, 0x40 + 0x30, attached)
    struct.pack_into("<H", r, 0x18, pcir)
    r[pcir:pcir + 4] = b"PCIR"
    struct.pack_into("<HH", r, pcir + 4, VID, device)
    r[pcir + 0x0C] = struct_rev
    struct.pack_into("<HH", r, pcir + 0x10, units, rev)
    r[pcir + 0x14] = code_type
    r[pcir + 0x15] = 0x80 if last else 0
    if struct_rev == 3:
        struct.pack_into("<H", r, pcir + 0x1A, clp)
    if code_type == 0:
        r[7] = 0
        r[7] = -sum(r) & 0xFF
    return bytes(r)


def wba_1639():
    """A 3072-byte legacy boot agent of device 0x1639, version 3.1.6"""
    return rom(0, 0x3106, True, units=6, device=0x1639)


def wba_all_slots():
    """A boot-agent chain with one ROM of every slot kind"""
    return (rom(0, 0x2101, False, vendor_flags=0x0001) + rom(0, 0x2102, False, struct_rev=3, clp=1)
            + rom(0, 0x2103, False, struct_rev=3) + rom(1, 0x2104, False)
            + rom(3, 0x2105, False, machine=0x014C) + rom(3, 0x2106, False, machine=0x0200)
            + rom(3, 0x2107, False, machine=0x0EBC) + rom(3, 0x2108, True, machine=0x8664))


def wba_foreign():
    """A boot agent of another device (0x1234)"""
    return rom(0, 0x3106, True, device=0x1234)


def wba_with_wcm():
    """A legacy boot agent with one attached configuration utility"""
    return rom(0, 0x2101, True, units=2, vendor_flags=0x0100, attached=1)


def wba_truncated():
    """A ROM header whose PCI data lies past the end of the file"""
    return rom(0, 0x3106, True)[:0x20]


def entry(tag, image, version=2, info=0):
    image = bytes(image)
    if version == 1:
        return struct.pack("<IIII", MAGIC, 1, tag, len(image)) + image
    return struct.pack("<IIIII", MAGIC, version, tag, info, len(image)) + image


def boot_image(text, new_format=True, length=256):
    """A boot image whose second word locates its version text (file order)."""
    b = bytearray(length)
    struct.pack_into("<I", b, 4, 0x22)
    if new_format:
        struct.pack_into("<H", b, 12, 0x0800)
    t = text.encode()
    b[0x22:0x22 + len(t)] = t
    return bytes(b)


def ib_bundle():
    """iSCSI boot images of the new format (the IPv6 variant first) and a second-layout block"""
    block = b7412.iscsi_cfg_v2(0)[:0x7FC]
    return (entry(T_ISCSI_B6, boot_image("v7.1.0 ipv6")) + entry(T_ISCSI_B, boot_image("v7.1.0"))
            + entry(T_ISB_CFG_V2, block))


def feb_bundle():
    """An FCoE boot image and a configuration block"""
    cfg = bytearray(252)
    struct.pack_into("<I", cfg, 0, 0x02000000)
    return entry(T_FCOE_B, boot_image("v1.2.0", new_format=False)) + entry(T_FEB_CFG, bytes(cfg))


def bootcode(text, version_word, length=512):
    """A sectioned bootcode-style image (file order): its text section from 0x4c, so the version
    field at 0x5c lands at 0x10 of the stored image."""
    b = bytearray(length)
    struct.pack_into("<IIII", b, 0, 0x45901011, 0, 0, 0x08000000)
    struct.pack_into("<III", b, 16, 0x4C, 0x08000000, length - 0x4C)
    t = text.encode()
    field = t.ljust(12, b"\0")[:12]
    for k in range(3):
        struct.pack_into("<I", b, 0x5C + 4 * k, struct.unpack(">I", field[4 * k:4 * k + 4])[0])
    struct.pack_into("<I", b, 0x68, version_word)
    return bytes(b)


def ipmi_bundle():
    """IPMI server firmware for any board"""
    return entry(T_IPMI_SERV, bootcode("ipmi-s", 0x03020000))


def ipmi_old_bundle():
    """IPMI init firmware of version word 0x0101ffff"""
    return entry(T_IPMI_INIT, bootcode("ipmi-i", 0x0101FFFF))


def bc1_v1():
    """A version-1 bundle of one boot code 1 image (2048 bytes)"""
    return entry(T_BC1, bootcode("bc1", 0x05030000, length=2048), version=1)


def plain_ib():
    """A headerless file"""
    return bytes(range(256)) * 4


def v3_entry():
    """A bundle entry of header version 3"""
    return entry(T_ISCSI_B, boot_image("v7.1.0"), version=3)


def overrun():
    """A bundle entry whose byte count runs past the end of the file"""
    return entry(T_ISCSI_B, boot_image("v7.1.0"))[:-16]


def ymp_image():
    """A sectioned management-port firmware image whose version text holds YMP"""
    return bootcode("YMP v2.0", 0x02000000, length=1024)


# ---- inputs that once drove the engine out of its buffers (-ipmi bundles) ----

def ipmi_unaligned():
    """Two IPMI server entries, the first of one byte: the second image starts and ends off a
    word boundary, at the end of the file (678 bytes)"""
    return entry(T_IPMI_SERV, b"\0") + entry(T_IPMI_SERV, bytes(637))


def sectioned(sections):
    """A sectioned image of 528 bytes: the header, then zeros; sections as (offset, address, length)"""
    h = struct.pack("<IIII", 0x45901011, 0, 0, 0x08000000)
    for sec in sections + [(0, 0, 0)] * (6 - len(sections)):
        h += struct.pack("<III", *sec)
    return h + bytes(528 - len(h))


def flat_4g_outside():
    """An IPMI server image whose data section lies past the file at load address 0xffffff00: its
    flat form would take 4 GiB (548 bytes)"""
    return entry(T_IPMI_SERV, sectioned([(0x58, 0, 0x10), (0, 0, 0), (0x1000, 0xFFFFFF00, 0xFC)]))


def flat_4g_inside():
    """An IPMI server image whose sections lie in the file but whose bss ends at 0xfffffffc"""
    return entry(T_IPMI_SERV, sectioned([(0x58, 0, 0x10), (0, 0, 0), (0, 0, 0), (0, 0, 0), (0, 0xFFFFFF00, 0xFC)]))


def section_at_end(extra=0):
    """An IPMI server image whose data section (address 0x100, 16 bytes) ends at the image's last
    byte (528 bytes), or `extra` bytes past it"""
    return entry(T_IPMI_SERV, sectioned([(0x58, 0, 0x10), (0, 0, 0), (0x200, 0x100, 0x10 + extra)]))


def ipmi_empty():
    """An IPMI server entry of no bytes"""
    return entry(T_IPMI_SERV, b"")


# ---- scenario NVRAMs ----

def image_nvram(regions, bc=None, buffered=False, iscsi_v2=False):
    """An L19 NVRAM whose image space holds the given (kind, address, length) regions."""
    board = b7412.Board([bytes([0x02, 0x7A, 0x11, 0x03, 0x00, p]) for p in (0, 1)],
                        [bytes([0x02, 0x7A, 0x11, 0x03, 0x10, p]) for p in (0, 1)],
                        [bytes([0x02, 0x7A, 0x11, 0x03, 0x20, p]) for p in (0, 1)])
    nv = bytearray(board.nvram())
    for slot in range(16):
        e = b7412.DIR + 12 * slot
        nv[e:e + 12] = bytes(12)
    nv[b7412.HEAD_END:] = b"\xFF" * (len(nv) - b7412.HEAD_END)
    for slot, (kind, at, data) in enumerate(regions):
        data = sealed(data)
        nv[at:at + len(data)] = data
        e = b7412.DIR + 12 * slot
        put(nv, e, 0x08000000)
        put(nv, e + 4, kind | len(data))
        put(nv, e + 8, at)
    if bc:
        at, data = bc
        data = sealed(data)
        nv[at:at + len(data)] = data
        put(nv, 8, len(data) // 4)
        put(nv, 12, at + (at // 264) * 248 if buffered else at)
    else:
        put(nv, 8, 0)
        put(nv, 12, 0)
    nv[16:20] = b7412.crc32(bytes(nv[0:16]))
    nv[b7412.DIR_CRC:b7412.DIR_CRC + 4] = b7412.crc32(bytes(nv[b7412.DIR:b7412.DIR_CRC]))
    return bytes(nv)


def text_block(n, txt):
    return b7412.text_image(n, txt)


def l19_buffered():
    """L19 on buffered flash: boot code page-encoded at 0x3000, room at 0x1000"""
    return image_nvram([(b7412.WBA, 0x600, text_block(0x9FC, "wba")),
                        (b7412.L2RX, 0x3800, text_block(0x1FC, "l2rx v2.8.1"))],
                       bc=(0x3000, text_block(0x3FC, "bc1 v5.2.3")), buffered=True)


def l19_v2cfg():
    """L19 whose iSCSI boot block of port 0 has the second layout (IPv4)"""
    return image_nvram([(b7412.ISCSI_BOOT, 0x1000, word_reversed(boot_image("v2.14.0", new_format=False))),
                        (b7412.ISCSI_CFG0, 0x2000, word_reversed(b7412.iscsi_cfg_v2(0)))],
                       bc=(0x600, text_block(0x3FC, "bc1 v5.2.3")))


def l19_full():
    """L19 with all 16 directory entries in use"""
    kinds = [b7412.BC2, b7412.WBA, b7412.L2RX, b7412.YMP, b7412.NCSI, b7412.NCSI_LIB, b7412.IPMI_INIT,
             b7412.IPMI_SERV, b7412.ISCSI_CPRG, b7412.ISCSI_CFG0, b7412.ISCSI_BOOT, b7412.ISCSI_CFG1, b7412.WCM,
             b7412.FEB_CFG, b7412.FEB_CFG2, 0xA0000000]
    return image_nvram([(k, 0x1000 + 0x200 * i, text_block(0x1FC, f"img{i}")) for i, k in enumerate(kinds)],
                       bc=(0x600, text_block(0x3FC, "bc1 v5.2.3")))


def l19_frag():
    """L19 whose image space is fragmented: 0x600 (0x1000 bytes) and 0x2000 (0x800 bytes), the
    boot code at 0x6000"""
    return image_nvram([(b7412.L2RX, 0x600, text_block(0xFFC, "l2rx v2.8.1")),
                        (b7412.YMP, 0x2000, text_block(0x7FC, "ymp v1.4.0"))],
                       bc=(0x6000, text_block(0x3FC, "bc1 v5.2.3")))


# ---- raw NVM images for the programming command ----

def other_7419():
    """Another 7419's whole-NVM dump: its own MACs, SMBus byte (0x6a, enabled), boot blocks and VPD"""
    board = b7412.Board([bytes([0x02, 0x7A, 0x11, 0x09, 0x00, p]) for p in (0, 1)],
                        [bytes([0x02, 0x7A, 0x11, 0x09, 0x10, p]) for p in (0, 1)],
                        [bytes([0x02, 0x7A, 0x11, 0x09, 0x20, p]) for p in (0, 1)])
    images = []
    for kind, data in board.images:
        if kind in (b7412.ISCSI_CFG0, b7412.ISCSI_CFG1):
            port = 0 if kind == b7412.ISCSI_CFG0 else 1
            data = word_reversed(b7412.iscsi_cfg_v1(port).replace(b"l19chap", b"othchap"))
        elif kind in (b7412.FEB_CFG, b7412.FEB_CFG2):
            data = b7412.fcoe_cfg_block(2, 1)
        images.append((kind, data))
    board.images = images
    board.vpd = b7412.vpd("ZV-7419-OTH", "OTH0000001", "7a11")
    nv = bytearray(board.nvram())
    for base in b7412.PORT_FEAT:
        nv[b7412.FEATURE + base + 0x33] = 0x6B
    b7412.seal(nv, b7412.FEATURE, 252)
    return bytes(nv)


def other_7419_paged():
    """The same dump with the bootstrap's code address page-encoded (a buffered flash's form)"""
    nv = bytearray(other_7419())
    at = b7412.get(nv, 12)
    put(nv, 12, at + (at // 264) * 248)
    b7412.seal(nv, 0, 16)
    return bytes(nv)


def other_7419_atmel():
    """The same dump with the 8 filler bytes a buffered flash's reader adds after each 256 bytes"""
    nv = other_7419()
    filler = bytes([0x19, 0x74, 0x19, 0x74]) * 2
    return b"".join(nv[i:i + 256] + filler for i in range(0, len(nv), 256))


ID_FIELDS = ("vid", "did", "svid", "ssid")


def other_7419_id(field, ports=(0, 1)):
    """The dump of other_7419 whose identity words (the board's at 0x104 and those of `ports`)
    name a board one above in `field` alone: words vendor << 16 | device and subsystem << 16 |
    subsystem vendor."""
    nv = bytearray(other_7419())
    firsts = [b7412.MANUF + b7412.PORT_HW[p] + 32 for p in ports]
    for first in ([MANUF_ID] if len(ports) == 2 else []) + firsts:
        ids, sub = get(nv, first), get(nv, first + 4)
        ids += {"vid": 1 << 16, "did": 1}.get(field, 0)
        sub += {"ssid": 1 << 16, "svid": 1}.get(field, 0)
        put(nv, first, ids)
        put(nv, first + 4, sub)
    b7412.seal(nv, b7412.MANUF, 252)
    return bytes(nv)


MANUF_ID = b7412.MANUF + 4


def described(make, doc):
    make.__doc__ = doc
    return make


RECIPES = [(OUT + "l7412-" + name + ".bin.gz", make) for name, make in (
    ("wba-1639", wba_1639), ("wba-all", wba_all_slots), ("wba-foreign", wba_foreign),
    ("wba-wcm", wba_with_wcm), ("wba-truncated", wba_truncated), ("ib-bundle", ib_bundle),
    ("feb-bundle", feb_bundle), ("ipmi-bundle", ipmi_bundle), ("ipmi-old", ipmi_old_bundle),
    ("bc1-v1", bc1_v1), ("plain", plain_ib), ("v3-entry", v3_entry), ("overrun", overrun),
    ("ymp", ymp_image), ("other", other_7419), ("other-paged", other_7419_paged),
    ("other-atmel", other_7419_atmel))] + [
    (OUT + "l7412-other-" + f + ".bin.gz", described(lambda f=f: other_7419_id(f),
                                                     f"other_7419 for a board one above in {f}: refused with -idmatch"))
    for f in ID_FIELDS] + [
    (OUT + "l7412-other-port1.bin.gz", described(lambda: other_7419_id("ssid", ports=(1,)),
                                                 "other_7419 whose port 1 words alone name another subsystem: "
                                                 "taken with -idmatch on port 0, refused on port 1"))] + [
    (NVM_OUT + "l19-buffered.nvm.gz", l19_buffered), (NVM_OUT + "l19-v2cfg.nvm.gz", l19_v2cfg),
    (NVM_OUT + "l19-full.nvm.gz", l19_full), (NVM_OUT + "l19-frag.nvm.gz", l19_frag)] + [
    (OUT + "legacy/" + name + ".bin.gz", make) for name, make in (
        ("ipmi-unaligned", ipmi_unaligned), ("flat-4g-outside", flat_4g_outside),
        ("flat-4g-inside", flat_4g_inside), ("ipmi-empty", ipmi_empty), ("section-at-end", section_at_end),
        ("section-past-end", described(lambda: section_at_end(1), "the same, the data section one byte past "
                                                                  "the image: 26")))]


def selftest():
    """0 when the scenario NVRAMs pass verify."""
    for name, make, buffered in (("l19-buffered", l19_buffered, True), ("l19-v2cfg", l19_v2cfg, False),
                                 ("l19-full", l19_full, False), ("l19-frag", l19_frag, False)):
        bad = b7412.verify(make(), buffered=buffered)
        if bad:
            print(f"fixgen: {name}: " + "; ".join(bad))
            return 1
    return 0
