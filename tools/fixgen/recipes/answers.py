"""Driver answers of a port: the DCBX state and LLDP parameters a driver reports, one fixture
per driver form. A port's `dcbx` and `lldp` keys name them.

- `vrn2x-*`, `vbre3-*`: the 1128-byte DCBX record of the 864xx drivers (private request 10 of
  vrn2x, channel command 11 of vbre3); little-endian words.
- `kpnentv-*`: the 644-byte DCBX buffer of the 867xx driver (channel commands 10 and 11).
- LLDP: the 160-byte record of private request 9 (its first word is the caller's version).
"""
import struct

OUT_DCBX = "platform/sim/images/dcbx/"
OUT_LLDP = "platform/sim/images/lldp/"


def words(buf, off, *vals):
    struct.pack_into("<%dI" % len(vals), buf, off, *vals)


def config_252(buf, at, ver, pfc_bitmap, bw, pg, apps):
    """The 252-byte administrative settings of the 864xx records."""
    words(buf, at, 0, ver, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0)
    words(buf, at + 52, *bw)
    words(buf, at + 84, *pg)
    words(buf, at + 116, *bw)
    words(buf, at + 148, *pg)
    words(buf, at + 180, pfc_bitmap)
    for i, app in enumerate(apps[:4]):
        words(buf, at + 184 + 16 * i, *app)
    words(buf, at + 248, 3)


def dcbx_864xx(ver, pfc_bitmap, bw, pg, apps, remote_bitmap, pfc_sent, pfc_received, frames):
    b = bytearray(1128)
    words(b, 0, 3, 1, 1)                  # ver_num, dcb_state, dcbx_enabled
    config_252(b, 12, ver, pfc_bitmap, bw, pg, apps)
    words(b, 340, 0x7)                    # dcb_current_state: ETS, PFC, applications
    words(b, 344, 8, 8, 8, 8, 1, 0, 1, 1)  # local and remote capabilities, remote willing
    words(b, 376, *bw)
    words(b, 408, *pg)
    words(b, 440, *bw)
    words(b, 472, *pg)
    words(b, 504, remote_bitmap)
    for i, app in enumerate(apps):
        words(b, 508 + 16 * i, *app)
    words(b, 764, 1, 1)
    words(b, 772, *bw)
    words(b, 804, *pg)
    words(b, 836, pfc_bitmap)
    for i, app in enumerate(apps):
        words(b, 840 + 16 * i, *app)
    words(b, 1096, 0, 0, frames[0], frames[1])
    words(b, 1112, *pfc_sent)
    words(b, 1120, *pfc_received)
    return bytes(b)


ISCSI_APP = (1, 4, 1, 3260)     # valid, priority, traffic type (port), app id
FCOE_APP = (1, 3, 0, 0x8906)    # Ethertype


def vrn2x_ets_pfc():
    """vrn2x: ETS 50/50 over two groups, PFC on priority 3, FCoE and iSCSI applications"""
    return dcbx_864xx(1, 0x08, (50, 50, 0, 0, 0, 0, 0, 0), (0, 0, 0, 1, 1, 0, 0, 0), [FCOE_APP, ISCSI_APP],
                      0x08, (1, 2), (0, 7), (120, 118))


def vbre3_ets():
    """vbre3: ETS 60/40, PFC on priority 4, the iSCSI application"""
    return dcbx_864xx(2, 0x10, (60, 40, 0, 0, 0, 0, 0, 0), (0, 0, 0, 0, 1, 0, 0, 0), [ISCSI_APP],
                      0x10, (0, 3), (0, 4), (40, 39))


def kpnentv_pfc34():
    """kpnentv: IEEE DCBX, PFC on priorities 3 and 4, ETS 50/50, two application entries"""
    b = bytearray(644)
    words(b, 0, 0x1)            # override_flags
    b[4] = 1                    # enabled
    for i, (ethtype, prio, proto_id, proto_type) in enumerate([(1, 3, 0x8906, 0), (0, 4, 3260, 1)]):
        e = 8 + 16 * i
        b[e] = ethtype
        words(b, e + 4, 1)      # sf_ieee
        b[e + 8] = 1
        b[e + 9] = prio
        struct.pack_into("<H", b, e + 10, proto_id)
        words(b, e + 12, proto_type)
    struct.pack_into("<H", b, 520, 2)
    b[522:529] = bytes([1, 1, 0, 1, 1, 0, 1])   # app willing/valid/error, ets willing/enabled/cbs, valid
    b[529:537] = bytes([0, 0, 0, 1, 1, 0, 0, 0])
    b[537:545] = bytes([50, 50, 0, 0, 0, 0, 0, 0])
    b[545:553] = bytes([2, 2, 0, 0, 0, 0, 0, 0])
    b[553:564] = bytes([1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 8])  # pfc willing, enabled, prio[8], max_tc
    b[564] = 8
    b[568] = 1
    words(b, 572, 2)            # ver_num
    b[576] = 0
    return bytes(b)


def lldp(chassis, port, admin=3):
    b = bytearray(160)
    words(b, 0, 2, 0, 4, 1, 5, 30, 4)   # ver_num, then the six settings
    words(b, 108, admin)
    b[112:128] = chassis.ljust(16, b"\0")
    b[128:144] = port.ljust(16, b"\0")
    words(b, 144, 0x027A1104, 0x00000000, 0x00000001, 0x00000000)
    return bytes(b)


def peer_a():
    """a neighbour switch: chassis MAC 00:11:22:33:44:55, port Eth1/7"""
    return lldp(bytes([0x04, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55]), b"\x05Eth1/7")


RECIPES = [
    (OUT_DCBX + "vrn2x-ets-pfc.bin.gz", vrn2x_ets_pfc),
    (OUT_DCBX + "vbre3-ets.bin.gz", vbre3_ets),
    (OUT_DCBX + "kpnentv-pfc34.bin.gz", kpnentv_pfc34),
    (OUT_LLDP + "peer-a.bin.gz", peer_a),
]


def vrn2x_all_on():
    """vrn2x: tagging, PFC and ETS operational (0x0E), PFC on every priority (0xFFFFFFFF), an
    FCoE entry with no priority ahead of a later one, and iSCSI on priority 4"""
    b = bytearray(dcbx_864xx(1, 0xFFFFFFFF, (40, 30, 30, 0, 0, 0, 0, 0), (0, 1, 2, 2, 2, 0, 0, 0),
                             [(1, 0, 0, 0x8906), (1, 0x20, 0, 0x8906), ISCSI_APP], 0xFFFFFFFF, (0, 0), (0, 0),
                             (10, 9)))
    words(b, 340, 0x0E)
    return bytes(b)


def vrn2x_dcb_off():
    """vrn2x: DCB disabled, nothing operational, no applications"""
    b = bytearray(dcbx_864xx(3, 0, (100, 0, 0, 0, 0, 0, 0, 0), (0,) * 8, [], 0, (0, 0), (0, 0), (0, 0)))
    words(b, 4, 0)      # dcb_state
    words(b, 340, 0)
    return bytes(b)


RECIPES += [
    (OUT_DCBX + "vrn2x-all-on.bin.gz", vrn2x_all_on),
    (OUT_DCBX + "vrn2x-dcb-off.bin.gz", vrn2x_dcb_off),
]
