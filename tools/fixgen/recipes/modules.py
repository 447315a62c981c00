"""Transceiver modules: SFP/SFP28 and QSFP28 pages."""
import struct

from .common import checksum, text

# Vendor texts of simulated modules; the OUI has the locally administered bit set, so it is
# nobody's assigned number.
VENDOR = b"ZAVREN SIM"
OUI = bytes([0x7A, 0x11, 0x00])


# A healthy module's thresholds (the A2h page's 20 words in its alarm/warning order):
# 75/-5 C alarms, 70/0 C warnings; 3.6/3.0 V and 3.5/3.1 V; 20/1 mA and 18/2 mA of bias;
# 1.0/0.1 mW and 0.8/0.2 mW transmitted; 1.0/0.01 mW and 0.8/0.02 mW received.
THRESHOLDS = (0x4B00, 0xFB00, 0x4600, 0x0000, 36000, 30000, 35000, 31000, 10000, 500,
              9000, 1000, 10000, 1000, 8000, 2000, 10000, 100, 8000, 200)


def sfp(part, speed_code, br, wavelength, ddm, ext_code=0x00):
    """SFP/SFP28 module: A0h page then A2h page (256 bytes each). A nominal rate of 255 says
    "see byte 66" (units of 250 MBd); `ext_code` is the extended compliance code (byte 36)."""
    a0 = bytearray(256)
    a0[0] = 0x03  # SFP
    a0[1] = 0x04
    a0[2] = 0x07  # LC
    a0[3] = speed_code
    a0[11] = 0x06  # 64B/66B
    a0[12] = br
    a0[36] = ext_code
    if br == 255:
        a0[66] = 103  # 25.78125 GBd
    text(a0, 20, 16, VENDOR)
    a0[37:40] = OUI
    text(a0, 40, 16, part)
    text(a0, 56, 4, "A")
    a0[60:62] = struct.pack(">H", wavelength)
    a0[63] = checksum(a0, 0, 63)
    text(a0, 68, 16, "SIM" + part[-6:])
    text(a0, 84, 8, "26010100")
    a0[92] = 0x68 if ddm else 0x00  # diagnostics, internally calibrated, average power
    a0[94] = 0x08 if ddm else 0x00
    a0[95] = checksum(a0, 64, 95)
    a2 = bytearray(256)
    if ddm:
        struct.pack_into(">20H", a2, 0, *THRESHOLDS)
        a2[95] = checksum(a2, 0, 95)
        a2[96:98] = struct.pack(">h", 40 * 256)  # 40 C
        a2[98:100] = struct.pack(">H", 33000)  # 3.3 V
        a2[100:102] = struct.pack(">H", 3000)  # 6 mA
        a2[102:104] = struct.pack(">H", 5000)  # 0.5 mW
        a2[104:106] = struct.pack(">H", 4000)  # 0.4 mW
    return bytes(a0 + a2)


def qsfp(part):
    """QSFP28 module: lower page then upper page 00h (256 bytes)."""
    p = bytearray(256)
    p[0] = 0x11
    p[22:24] = struct.pack(">h", 38 * 256)
    p[26:28] = struct.pack(">H", 33000)
    p[128] = 0x11
    p[130] = 0x0C  # MPO
    text(p, 148, 16, VENDOR)
    p[165:168] = OUI
    text(p, 168, 16, part)
    text(p, 184, 2, "A0")
    p[191] = checksum(p, 128, 191)
    text(p, 196, 16, "SIM" + part[-6:])
    text(p, 212, 8, "26010100")
    p[223] = checksum(p, 192, 223)
    return bytes(p)


def sfp_10g_sr_ddm():
    """SFP+ 10GBASE-SR with diagnostics"""
    return sfp("ZS-SFP10G-SR", 0x10, 103, 850, True)


def sfp_10g_sr():
    """SFP+ 10GBASE-SR without diagnostics"""
    return sfp("ZS-SFP10G-SR-N", 0x10, 103, 850, False)


def sfp28_25g_sr_ddm():
    """SFP28 25GBASE-SR with diagnostics"""
    return sfp("ZS-SFP28-25G-SR", 0x00, 255, 850, True, ext_code=0x02)  # 25GBASE-SR


def qsfp28_100g_sr4():
    """QSFP28 100GBASE-SR4"""
    return qsfp("ZS-QSFP28-SR4")


RECIPES = [
    ("platform/sim/images/modules/sfp-10g-sr-ddm.bin.gz", sfp_10g_sr_ddm),
    ("platform/sim/images/modules/sfp-10g-sr.bin.gz", sfp_10g_sr),
    ("platform/sim/images/modules/sfp28-25g-sr-ddm.bin.gz", sfp28_25g_sr_ddm),
    ("platform/sim/images/modules/qsfp28-100g-sr4.bin.gz", qsfp28_100g_sr4),
]


def sfp_edge(vendor, part, diag, thresholds=None, calibration=None, vendor_specific=b""):
    """An SFP module at an edge of the decoder: its vendor text, diagnostics byte (A0h 92),
    A2h thresholds (20 words, alarm/warning order of the page) and calibration bytes."""
    b = bytearray(sfp(part, 0x00, 0x67, 850, True))
    b[20:36] = vendor[:16].ljust(16, b" ")
    b[92] = diag
    b[96:96 + len(vendor_specific)] = vendor_specific
    b[63] = checksum(b, 0, 63)
    b[95] = checksum(b, 64, 95)
    a2 = 256
    if thresholds is not None:
        struct.pack_into(">20H", b, a2, *thresholds)
    for off, data in (calibration or {}).items():
        b[a2 + off:a2 + off + len(data)] = data
    b[a2 + 95] = checksum(b, a2, a2 + 95)
    return bytes(b)


def sfp_ext_cal():
    """externally calibrated: temperature slope 1.5, bias offset -200 counts, Rx_PWR(1) 1.0"""
    return sfp_edge(VENDOR, "ZS-SFP10G-EXT", 0x58, THRESHOLDS,
                    {84: bytes([0x01, 0x80]), 76: bytes([0x01, 0x00]), 78: struct.pack(">h", -200),
                     80: bytes([0x01, 0x00]), 88: bytes([0x01, 0x00]), 68: struct.pack(">f", 1.0)})


def sfp_zero_thresholds():
    """diagnostics with every threshold 0"""
    return sfp_edge(VENDOR, "ZS-SFP10G-ZT", 0x68, (0,) * 20)


def sfp_brand():
    """the maker's brand word at the start of the vendor-specific area, a vendor with "%" """
    return sfp_edge(b"ZAVREN 100%s%n", "ZS-SFP10G-BR", 0x68, THRESHOLDS, vendor_specific=b"ZAVREN")


def sfp_blank_vendor():
    """a vendor name of blanks only, no diagnostics"""
    return sfp_edge(b"", "ZS-SFP10G-BL", 0x00)


def sfp_markup_vendor():
    """a vendor holding markup characters and bytes above 0x7E"""
    return sfp_edge(b"<&Zav\xc3\xa9\x7f\"'>", "ZS-<SFP>&", 0x68, THRESHOLDS)


RECIPES += [
    ("platform/sim/images/modules/sfp-ext-cal.bin.gz", sfp_ext_cal),
    ("platform/sim/images/modules/sfp-zero-thr.bin.gz", sfp_zero_thresholds),
    ("platform/sim/images/modules/sfp-brand.bin.gz", sfp_brand),
    ("platform/sim/images/modules/sfp-blank-vendor.bin.gz", sfp_blank_vendor),
    ("platform/sim/images/modules/sfp-markup-vendor.bin.gz", sfp_markup_vendor),
]
