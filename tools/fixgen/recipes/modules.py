"""Transceiver modules: SFP/SFP28 and QSFP28 pages."""
import struct

from .common import checksum, text

# Vendor texts of simulated modules; the OUI has the locally administered bit set, so it is
# nobody's assigned number.
VENDOR = b"ZAVREN SIM"
OUI = bytes([0x7A, 0x11, 0x00])


def sfp(part, speed_code, br, wavelength, ddm):
    """SFP/SFP28 module: A0h page then A2h page (256 bytes each)."""
    a0 = bytearray(256)
    a0[0] = 0x03  # SFP
    a0[1] = 0x04
    a0[2] = 0x07  # LC
    a0[3] = speed_code
    a0[11] = 0x06  # 64B/66B
    a0[12] = br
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
        a2[0:2] = struct.pack(">h", 75 * 256)  # temperature high alarm
        a2[2:4] = struct.pack(">h", -5 * 256)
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
    return sfp("ZS-SFP28-25G-SR", 0x00, 255, 850, True)


def qsfp28_100g_sr4():
    """QSFP28 100GBASE-SR4"""
    return qsfp("ZS-QSFP28-SR4")


RECIPES = [
    ("platform/sim/images/modules/sfp-10g-sr-ddm.bin.gz", sfp_10g_sr_ddm),
    ("platform/sim/images/modules/sfp-10g-sr.bin.gz", sfp_10g_sr),
    ("platform/sim/images/modules/sfp28-25g-sr-ddm.bin.gz", sfp28_25g_sr_ddm),
    ("platform/sim/images/modules/qsfp28-100g-sr4.bin.gz", qsfp28_100g_sr4),
]
