// Field and code tables of pluggable-module memory, and the lookups over them.
#include <ctype.h>
#include <math.h>
#include <strings.h>
#include <stdio.h>
#include <string.h>

#include "zv_sfp.h"

// Describes module memory as data and reads fields through it. Two field tables map byte offsets
// to names, sizes and types, one for the SFP layout and one for QSFP, and code tables turn byte
// values into words. GetFieldEntry and GetFieldData let the identifier in byte 0 choose the field
// table, then find a row by name or by offset. getDataValue builds on the name lookup: it writes
// the bytes as hex digits and parses them back into a number. The tables are constant, and a
// marker row at the end stops each scan.
#define C(v, d) {v, d, "", ""}
// Scans of a code table stop at 0xFFFF, which no single byte can equal. A table without this row
// would be read past its end.
#define END_CODES {0xFFFF, "", "", ""}
// The parameters put the offset and name first; the two empty strings fill members that the
// lookups here do not use.
#define F(off, name, table, size, type) {off, name, "", "", table, size, type}
#define HEADING(name) {ZV_SFP_HEADING_OFFSET, name, "", "", nullptr, 0, ZV_FT_HEADING}
// The empty name keeps these rows out of lookups by name, while their offsets still document the
// gap in the layout.
#define RESERVED(off, size) {off, "", "", "", nullptr, size, ZV_FT_RESERVED}

extern "C" {

// Values are bit masks for GetBitDataCodeTable, not codes to compare. Bit 0x80 has no row, so a
// byte with that bit alone leaves the result text as it was.
const SfpTable EthernetTypeTbl[] = {C(16, "10G Base-SR"), C(32, "10G Base-LR"), C(64, "10G Base-LRM"), END_CODES};

// Values are whole-byte codes for GetByteDataCodeTable. That function answers a zero byte with an
// empty text before it searches, so the row for 0 is not used there. Commas inside a description
// are dropped from its result by TrimBuf.
const SfpTable EthernetExtTypeTbl[] = {
    C(0, "Unspecified"),
    C(1, "100G AOC (Active Optical Cable) or 25GAUI C2M AOC"),
    C(2, "100GBASE-SR4 or 25GBASE-SR"),
    C(3, "100GBASE-LR4 or 25GBASE-LR"),
    C(4, "100GBASE-ER4 or 25GBASE-ER"),
    C(5, "100GBASE-SR10"),
    C(6, "100G CWDM4"),
    C(7, "100G PSM4 Parallel SMF"),
    C(8, "100G ACC (Active Copper Cable) or 25GAUI C2M ACC"),
    C(9, "Obsolete"),
    C(10, "Reserved"),
    C(11, "100GBASE-CR4 or 25GBASE-CR CA-L"),
    C(12, "25GBASE-CR CA-S"),
    C(13, "25GBASE-CR CA-N"),
    C(14, "Reserved"),
    C(15, "Reserved"),
    C(16, "40GBASE-ER4"),
    C(17, "4 x 10GBASE-SR"),
    C(18, "40G PSM4 Parallel SMF"),
    C(19, "G959.1 profile P1I1-2D1 (10709 MBd, 2km, 1310nm SM)"),
    C(20, "G959.1 profile P1S1-2D2 (10709 MBd, 40km, 1550nm SM"),
    C(21, "G959.1 profile P1L1-2D2 (10709 MBd, 80km, 1550nm SM)"),
    C(22, "10GBASE-T with SFI electrical interface"),
    C(23, "100G CLR4"),
    C(24, "100G AOC or 25GAUI C2M AOC"),
    C(25, "100G ACC or 25GAUI C2M ACC"),
    C(26, "100GE-DWDM2"),
    C(27, "Reserved"),
    END_CODES};

// Bit masks for byte 92 of the SFP layout. GetSFPDataJSON tests bit 64 directly and prints the
// calibrated readings when it is set.
const SfpTable DiagMonitorTbl[] = {C(4, "Address change required"), C(8, "Power Measurement"),
                                   C(16, "Externally Calibrated"),   C(32, "Internally Calibrated"),
                                   C(64, "Digital diag monitoring"), C(128, "Legacy diagnostic"),
                                   END_CODES};

// GetQSFPDiagMonitoringData compares the first two descriptions letter by letter to decide which
// lane bytes to copy, so these texts are part of the logic and must change together with that
// function.
const SfpTable DiagMonitorQsfpTbl[] = {C(4, "Transmitter Power Measurement"), C(8, "Received Power Measurement"),
                                       C(16, "Supply voltage monitoring implemented"),
                                       C(32, "Temperature monitoring implemented"), END_CODES};

}  // extern "C"

namespace {

// Codes 0x0C, 0x0D, 0x11 and 0x12 are the ones that select the QSFP field table; a new code of
// that form must also be added to isQsfpImage.
const SfpTable IdentifierTbl[] = {
    C(0x00, "Unknown or unspecified"), C(0x01, "GBIC"), C(0x02, "Module soldered to motherboard"),
    C(0x03, "SFP or SFP Plus or SFP28"), C(0x04, "300 pin XBI"), C(0x05, "XENPAK"), C(0x06, "XFP"),
    C(0x07, "XFF"), C(0x08, "XFP-E"), C(0x09, "XPAK"), C(0x0A, "X2"), C(0x0B, "DWDM-SFP"), C(0x0C, "QSFP"),
    C(0x0D, "QSFP Plus"), C(0x0E, "CXP"), C(0x0F, "Shielded Mini Multilane HD 4X"),
    C(0x10, "Shielded Mini Multilane HD 8X"), C(0x11, "QSFP28"), C(0x12, "CXP2"), END_CODES};

const SfpTable ExtIdentifierTbl[] = {
    C(0, "GBIC definition not specified"),          C(1, "GBIC compliant with MOD_DEF 1"),
    C(2, "GBIC compliant with MOD_DEF 2"),          C(3, "GBIC compliant with MOD_DEF 3"),
    C(4, "Function defined by two-wire ID only"),  C(5, "GBIC compliant with MOD_DEF 5"),
    C(6, "GBIC compliant with MOD_DEF 6"),          C(7, "GBIC compliant with MOD_DEF 7"),
    END_CODES};

// Power class (bits 7-6), clock and data recovery (bits 3-2) and one of: classes 5 to 7
// (bits 1-0) or the CLEI code (bit 4): 80 combinations.
#define QX(pc, pcText, cdr, cdrText)                                                              \
  C(pc << 6 | cdr << 2, pcText ", " cdrText),                                                     \
      C(pc << 6 | cdr << 2 | 0x01, pcText ", " cdrText ", Power Class 5 (4.0 W max)"),            \
      C(pc << 6 | cdr << 2 | 0x02, pcText ", " cdrText ", Power Class 6 (4.5 W max)"),            \
      C(pc << 6 | cdr << 2 | 0x03, pcText ", " cdrText ", Power Class 7 (5.0 W max)"),            \
      C(pc << 6 | cdr << 2 | 0x10, pcText ", " cdrText ", CLEI code present"),
// Each QX ends in a comma, so the calls stand side by side without one, and a comma added between
// them would not compile. One QPC gives 4 x 5 = 20 rows. For power class bits 3, CDR bits 3 and
// class 7 the value is 192 + 12 + 3 = 207, or 0xCF.
#define QPC(pc, pcText) \
  QX(pc, pcText, 0, "no CDR") QX(pc, pcText, 1, "Rx CDR") QX(pc, pcText, 2, "Tx CDR") QX(pc, pcText, 3, "Tx and Rx CDR")

const SfpTable ExtIdentifierQsfpTbl[] = {
    QPC(0, "Power Class 1 (1.5 W max)") QPC(1, "Power Class 2 (2.0 W max)") QPC(2, "Power Class 3 (2.5 W max)")
        QPC(3, "Power Class 4 (3.5 W max)") END_CODES};
// Four power classes of 20 rows each, plus the end row. A byte with both the CLEI bit and class
// bits 1-0 set, such as 0x11, has no row.
static_assert(sizeof ExtIdentifierQsfpTbl / sizeof ExtIdentifierQsfpTbl[0] == 81, "80 rows and the end");

#undef QX
#undef QPC

const SfpTable ConnectorTbl[] = {
    C(0x00, "Unknown or unspecified"), C(0x01, "SC"), C(0x02, "Fibre Channel Style 1 copper"),
    C(0x03, "Fibre Channel Style 2 copper"), C(0x04, "BNC/TNC"), C(0x05, "Fibre Channel coax headers"),
    C(0x06, "Fiber Jack"), C(0x07, "LC"), C(0x08, "MT-RJ"), C(0x09, "MU"), C(0x0A, "SG"),
    C(0x0B, "Optical Pigtail"), C(0x0C, "MPO 1x12"), C(0x0D, "MPO 2x16"), C(0x20, "HSSDC II"),
    C(0x21, "Copper pigtail"), C(0x22, "RJ45"), C(0x23, "No separable connector"), C(0x24, "MXC 2x16"),
    END_CODES};

// Codes 4 to 6 mean different things in the two layouts: 4 is Manchester here but SONET Scrambled
// in the QSFP table, so the tables cannot be merged.
const SfpTable EncodingTbl[] = {C(0, "Unspecified"), C(1, "8B/10B"), C(2, "4B/5B"), C(3, "NRZ"),
                                C(4, "Manchester"), C(5, "SONET Scrambled"), C(6, "64B/66B"),
                                C(7, "256B/257B"), C(8, "PAM4"), END_CODES};

const SfpTable EncodingQsfpTbl[] = {C(0, "Unspecified"), C(1, "8B/10B"), C(2, "4B/5B"), C(3, "NRZ"),
                                    C(4, "SONET Scrambled"), C(5, "64B/66B"), C(6, "Manchester"),
                                    C(7, "256B/257B"), C(8, "PAM4"), END_CODES};

const SfpTable FCLinkLengthTbl[] = {C(0x80, "very long distance"), C(0x40, "short distance"),
                                    C(0x20, "intermediate distance"), C(0x10, "long distance"),
                                    C(0x08, "medium distance"), C(0x04, "Shortwave laser without OFC"),
                                    C(0x02, "Longwave laser (LC)"), C(0x01, "Electrical inter-enclosure"),
                                    END_CODES};

const SfpTable FCTransTechTbl[] = {C(0x80, "Electrical intra-enclosure"), C(0x40, "Shortwave laser with OFC"),
                                   C(0x20, "Shortwave laser without OFC"), C(0x10, "Longwave laser (LL)"),
                                   C(0x08, "Active Cable"), C(0x04, "Passive Cable"), END_CODES};

const SfpTable FCTransMediaTbl[] = {C(0x80, "Twin Axial Pair"), C(0x40, "Twisted Pair"), C(0x20, "Miniature Coax"),
                                    C(0x10, "Video Coax"), C(0x08, "Multimode 62.5um"),
                                    C(0x04, "Multimode 50um"), C(0x01, "Single Mode"), END_CODES};

// Bit masks, one per speed, so a byte may match several rows. Bit 0x02 names no speed but points
// to another byte.
const SfpTable FCSpeedTbl[] = {C(0x80, "1200 MBytes/sec"), C(0x40, "800 MBytes/sec"), C(0x20, "1600 MBytes/sec"),
                               C(0x10, "400 MBytes/sec"),  C(0x08, "3200 MBytes/sec"), C(0x04, "200 MBytes/sec"),
                               C(0x02, "see byte 62"),     C(0x01, "100 MBytes/sec"),  END_CODES};

// Covers the same byte as EthernetTypeTbl and adds bit 0x80. GetSFPDataJSON passes EthernetTypeTbl
// itself, so a change here does not alter the transceiver type it reports.
const SfpTable EthernetSpeedTbl[] = {C(0x10, "10GBASE-SR"), C(0x20, "10GBASE-LR"), C(0x40, "10GBASE-LRM"),
                                     C(0x80, "10GBASE-ER"), END_CODES};

// Keyed by the same code as EthernetExtTypeTbl, but gives the signalling rate instead of the type
// name. Codes such as 9, 10 and 19 to 21 have no row.
const SfpTable EthernetExtSpeedTbl[] = {
    C(0, "Unspecified"), C(1, "25.78125 GBd"), C(2, "25.78125 GBd"), C(3, "25.78125 GBd"),
    C(4, "25.78125 GBd"), C(5, "10.3125 GBd"), C(6, "25.78125 GBd"), C(7, "25.78125 GBd"),
    C(8, "25.78125 GBd"), C(11, "25.78125 GBd"), C(12, "25.78125 GBd"), C(13, "25.78125 GBd"),
    C(16, "10.3125 GBd"), C(17, "10.3125 GBd"), C(18, "10.3125 GBd"), C(22, "10.3125 GBd"),
    C(23, "25.78125 GBd"), C(24, "25.78125 GBd"), C(25, "25.78125 GBd"), C(26, "25.78125 GBd"), END_CODES};

const SfpTable OptionsTbl[] = {C(0x20, "RATE_SELECT implemented"), C(0x10, "TX_DISABLE implemented"),
                               C(0x08, "TX_FAULT implemented"), C(0x04, "Loss of Signal inverted"),
                               C(0x02, "Loss of Signal implemented"), END_CODES};

const SfpTable Options1Tbl[] = {C(0x08, "Tx input equalization auto adaptive capable"),
                                C(0x04, "Tx input equalization fixed programmable"),
                                C(0x02, "Rx output emphasis fixed programmable"),
                                C(0x01, "Rx output amplitude fixed programmable"), END_CODES};

const SfpTable Options2Tbl[] = {C(0x10, "Tx CDR on/off control"), C(0x08, "Rx CDR on/off control"),
                                C(0x04, "Tx CDR loss of lock flag"), C(0x02, "Rx CDR loss of lock flag"),
                                C(0x01, "Rate select implemented"), END_CODES};

const SfpTable Options3Tbl[] = {C(0x80, "Memory page 02 provided"), C(0x40, "Memory page 01h provided"),
                                C(0x20, "Rate select implemented"), C(0x10, "Tx_DISABLE implemented"),
                                C(0x08, "Tx_FAULT implemented"), C(0x04, "Tx squelch reduces Pave"),
                                C(0x02, "Tx Loss of Signal implemented"), END_CODES};

const SfpTable EnhancedOptTbl[] = {C(0x80, "Alarm/warning flags implemented"),
                                   C(0x40, "Soft TX_DISABLE control and monitoring"),
                                   C(0x20, "Soft TX_FAULT monitoring"), C(0x10, "Soft RX_LOS monitoring"),
                                   C(0x08, "Soft RATE_SELECT control and monitoring"),
                                   C(0x04, "Application Select control"), C(0x02, "Soft Rate Select control"),
                                   END_CODES};

const SfpTable EnhancedOptQsfpTbl[] = {C(0x10, "Initialization complete flag implemented"),
                                       C(0x08, "Rate selection implemented"),
                                       C(0x04, "Application select table"), END_CODES};

// The number in this name and the next five is the byte within page A2. FieldIndxTable adds 256
// for the first page, so byte 110 is the row at offset 366.
const SfpTable StatusCtrl110Tbl[] = {C(0x80, "TX_DISABLE state"), C(0x40, "Soft TX_DISABLE select"),
                                     C(0x20, "RS(1) state"), C(0x10, "Rate_Select state"),
                                     C(0x08, "Soft Rate_Select select"), C(0x04, "TX_FAULT state"),
                                     C(0x02, "RX_LOS state"), C(0x01, "Data_Ready_Bar state"), END_CODES};

const SfpTable StatusCtrl111Tbl[] = {C(0x01, "Power level operation state"), C(0x02, "Power level select"),
                                     END_CODES};

// High and low alternate from the top bit down. The warning table for byte 116 has the same bit
// order, so the same mask means the same quantity in both.
const SfpTable StatusCtrl112Tbl[] = {C(0x80, "Temp High Alarm"), C(0x40, "Temp Low Alarm"),
                                     C(0x20, "Vcc High Alarm"), C(0x10, "Vcc Low Alarm"),
                                     C(0x08, "TX Bias High Alarm"), C(0x04, "TX Bias Low Alarm"),
                                     C(0x02, "TX Power High Alarm"), C(0x01, "TX Power Low Alarm"), END_CODES};

const SfpTable StatusCtrl113Tbl[] = {C(0x80, "RX Power High Alarm"), C(0x40, "RX Power Low Alarm"), END_CODES};

const SfpTable StatusCtrl116Tbl[] = {C(0x80, "Temp High Warning"), C(0x40, "Temp Low Warning"),
                                     C(0x20, "Vcc High Warning"), C(0x10, "Vcc Low Warning"),
                                     C(0x08, "TX Bias High Warning"), C(0x04, "TX Bias Low Warning"),
                                     C(0x02, "TX Power High Warning"), C(0x01, "TX Power Low Warning"), END_CODES};

const SfpTable StatusCtrl117Tbl[] = {C(0x80, "RX Power High Warning"), C(0x40, "RX Power Low Warning"),
                                     END_CODES};

const SfpTable SFF8472Tble[] = {C(0, "Digital diagnostics not included"), C(1, "Rev 9.3"), C(2, "Rev 9.5"),
                                C(3, "Rev 10.2"), C(4, "Rev 10.4"), C(5, "Rev 11.0"), C(6, "Rev 11.3"),
                                C(7, "Rev 11.4"), C(8, "Rev 12.3"), END_CODES};

}  // namespace

extern "C" {

// Not attached to a field row: the QSFP Ethernet compliance bits.
extern const SfpTable EthernetSpeedQsfpTbl[];
// A const array at namespace scope has internal linkage in C++ unless it was declared extern
// before; the declaration above makes this one visible to other source files.
const SfpTable EthernetSpeedQsfpTbl[] = {C(0x01, "40G Active Cable (XLPPI)"), C(0x02, "40GBASE-LR4"),
                                         C(0x04, "40GBASE-SR4"), C(0x08, "40GBASE-CR4"), C(0x10, "10GBASE-SR"),
                                         C(0x20, "10GBASE-LR"), C(0x40, "10GBASE-LRM"), END_CODES};

// Offsets below 256 lie in page A0 and the rest in page A2, as GetSFPDataJSON joins them. Names
// serve as keys, so renaming a row breaks the reads that ask for it. Where a name occurs twice, as
// Vendor Specific does at 96 and 376, a lookup by name returns the first row. Size is the number
// of bytes that getDataValue and GetAsciiData take.
const FieldTable FieldIndxTable[] = {
    HEADING("Optical Transceiver Digital Diagnostic Data:"),
    HEADING("\nAddress A0"),
    F(0, "Identifier", IdentifierTbl, 1, ZV_FT_CODE),
    F(1, "Ext. Identifier", ExtIdentifierTbl, 1, ZV_FT_CODE),
    F(2, "Connector", ConnectorTbl, 1, ZV_FT_CODE),
    F(3, "Ethernet Speed", EthernetSpeedTbl, 1, ZV_FT_CODE),
    F(4, "Compliance", nullptr, 3, ZV_FT_RAW),
    F(7, "FC Link Length", FCLinkLengthTbl, 1, ZV_FT_FC_BITS),
    F(8, "FC Transmitter Tech", FCTransTechTbl, 2, ZV_FT_FC_BITS),
    F(9, "FC Transmission Media", FCTransMediaTbl, 1, ZV_FT_FC_BITS),
    F(10, "FC Speed", FCSpeedTbl, 1, ZV_FT_FC_BITS),
    F(11, "Encoding", EncodingTbl, 1, ZV_FT_CODE),
    F(12, "BR, Nominal", nullptr, 1, ZV_FT_RAW),
    RESERVED(13, 1),
    F(14, "Length (9um) - km", nullptr, 1, ZV_FT_RAW),
    F(15, "Length (9um)", nullptr, 1, ZV_FT_RAW),
    F(16, "Length (50um)", nullptr, 1, ZV_FT_RAW),
    F(17, "Length (62.5um)", nullptr, 1, ZV_FT_RAW),
    F(18, "Length (Copper)", nullptr, 1, ZV_FT_RAW),
    RESERVED(19, 1),
    F(20, "Vendor name", nullptr, 16, ZV_FT_ASCII),
    F(36, "Ext Ethernet Speed", EthernetExtSpeedTbl, 1, ZV_FT_CODE),
    F(37, "Vendor OUI", nullptr, 3, ZV_FT_RAW),
    F(40, "Vendor PN", nullptr, 16, ZV_FT_ASCII),
    F(56, "Vendor Rev", nullptr, 4, ZV_FT_ASCII),
    F(60, "Wave Length", nullptr, 2, ZV_FT_VALUE2),
    RESERVED(62, 1),
    F(63, "CC_BASE", nullptr, 1, ZV_FT_RAW),
    RESERVED(64, 1),
    F(65, "Options:", OptionsTbl, 1, ZV_FT_FLAGS),
    F(66, "BR, max", nullptr, 1, ZV_FT_RAW),
    F(67, "BR, min", nullptr, 1, ZV_FT_RAW),
    F(68, "Vendor SN", nullptr, 16, ZV_FT_ASCII),
    F(84, "Date code", nullptr, 8, ZV_FT_ASCII),
    F(92, "Diag Monitoring Type:", DiagMonitorTbl, 1, ZV_FT_FLAGS),
    F(93, "Enhanced Options:", EnhancedOptTbl, 1, ZV_FT_FLAGS),
    F(94, "SFF-8472 Compliance", SFF8472Tble, 1, ZV_FT_CODE),
    F(95, "CC_EXT", nullptr, 1, ZV_FT_RAW),
    F(96, "Vendor Specific", nullptr, 32, ZV_FT_RAW),
    HEADING("\nAddress A2"),
    F(256, "Temp High Alarm", nullptr, 2, ZV_FT_VALUE2),
    F(258, "Temp Low Alarm", nullptr, 2, ZV_FT_VALUE2),
    F(260, "Temp High Warning", nullptr, 2, ZV_FT_VALUE2),
    F(262, "Temp Low Warning", nullptr, 2, ZV_FT_VALUE2),
    F(264, "Voltage High Alarm", nullptr, 2, ZV_FT_VALUE2),
    F(266, "Voltage Low Alarm", nullptr, 2, ZV_FT_VALUE2),
    F(268, "Voltage High Warning", nullptr, 2, ZV_FT_VALUE2),
    F(270, "Voltage Low Warning", nullptr, 2, ZV_FT_VALUE2),
    F(272, "Bias High Alarm", nullptr, 2, ZV_FT_VALUE2),
    F(274, "Bias Low Alarm", nullptr, 2, ZV_FT_VALUE2),
    F(276, "Bias High Warning", nullptr, 2, ZV_FT_VALUE2),
    F(278, "Bias Low Warning", nullptr, 2, ZV_FT_VALUE2),
    F(280, "TX Signal Power High Alarm", nullptr, 2, ZV_FT_VALUE2),
    F(282, "TX Signal Power Low Alarm", nullptr, 2, ZV_FT_VALUE2),
    F(284, "TX Signal Power High Warning", nullptr, 2, ZV_FT_VALUE2),
    F(286, "TX Signal Power Low Warning", nullptr, 2, ZV_FT_VALUE2),
    F(288, "RX Signal Power High Alarm", nullptr, 2, ZV_FT_VALUE2),
    F(290, "RX Signal Power Low Alarm", nullptr, 2, ZV_FT_VALUE2),
    F(292, "RX Signal Power High Warning", nullptr, 2, ZV_FT_VALUE2),
    F(294, "RX Signal Power Low Warning", nullptr, 2, ZV_FT_VALUE2),
    RESERVED(296, 16),
    F(312, "Rx_PWR(4)", nullptr, 4, ZV_FT_VALUE4),
    F(316, "Rx_PWR(3)", nullptr, 4, ZV_FT_VALUE4),
    F(320, "Rx_PWR(2)", nullptr, 4, ZV_FT_VALUE4),
    F(324, "Rx_PWR(1)", nullptr, 4, ZV_FT_VALUE4),
    F(328, "Rx_PWR(0)", nullptr, 4, ZV_FT_VALUE4),
    F(332, "Tx_I(Slope)", nullptr, 2, ZV_FT_VALUE2),
    F(334, "Tx_I(Offset)", nullptr, 2, ZV_FT_VALUE2),
    F(336, "Tx_PWR(Slope)", nullptr, 2, ZV_FT_VALUE2),
    F(338, "Tx_PWR(Offset)", nullptr, 2, ZV_FT_VALUE2),
    F(340, "T(Slope)", nullptr, 2, ZV_FT_VALUE2),
    F(342, "T(Offset)", nullptr, 2, ZV_FT_VALUE2),
    F(344, "V(Slope)", nullptr, 2, ZV_FT_VALUE2),
    F(346, "V(Offset)", nullptr, 2, ZV_FT_VALUE2),
    RESERVED(348, 3),
    F(351, "Checksum", nullptr, 1, ZV_FT_RAW),
    F(352, "Temperature MSB", nullptr, 1, ZV_FT_RAW),
    F(353, "Temperature LSB", nullptr, 1, ZV_FT_RAW),
    F(354, "Vcc MSB", nullptr, 1, ZV_FT_RAW),
    F(355, "Vcc LSB", nullptr, 1, ZV_FT_RAW),
    F(356, "TX Bias MSB", nullptr, 1, ZV_FT_RAW),
    F(357, "TX Bias LSB", nullptr, 1, ZV_FT_RAW),
    F(358, "TX Power MSB", nullptr, 1, ZV_FT_RAW),
    F(359, "TX Power LSB", nullptr, 1, ZV_FT_RAW),
    F(360, "RX Power MSB", nullptr, 1, ZV_FT_RAW),
    F(361, "RX Power LSB", nullptr, 1, ZV_FT_RAW),
    F(362, "Reserved MSB", nullptr, 1, ZV_FT_RAW),
    F(363, "Reserved LSB", nullptr, 1, ZV_FT_RAW),
    F(364, "Reserved MSB", nullptr, 1, ZV_FT_RAW),
    F(365, "Reserved LSB", nullptr, 1, ZV_FT_RAW),
    F(366, "Status/Control Bits:", StatusCtrl110Tbl, 1, ZV_FT_FLAGS),
    F(367, "", StatusCtrl111Tbl, 1, ZV_FT_FLAGS),
    F(368, "", StatusCtrl112Tbl, 1, ZV_FT_FLAGS),
    F(369, "", StatusCtrl113Tbl, 1, ZV_FT_FLAGS),
    RESERVED(370, 1),
    RESERVED(371, 1),
    F(372, "", StatusCtrl116Tbl, 1, ZV_FT_FLAGS),
    F(373, "", StatusCtrl117Tbl, 1, ZV_FT_FLAGS),
    RESERVED(374, 1),
    RESERVED(375, 1),
    F(376, "Vendor Specific", nullptr, 8, ZV_FT_RAW),
    {ZV_SFP_END_OFFSET, "", "", "", nullptr, 99, 0},
};

// The fields with rows start at 128; the lane monitors below that are read by fixed offset in
// GetQSFPDiagMonitoringData. BR, Nominal occurs at 140 and 222, and a lookup by name finds 140.
// The serial number is at 196 here and at 68 in the SFP layout, so a fixed offset is useful only
// with the right table.
const FieldTable FieldIndxTableQSFP[] = {
    HEADING("\nOptical Transceiver Digital Diagnostic Data:"),
    HEADING("\nAddress A0"),
    F(128, "Identifier", IdentifierTbl, 1, ZV_FT_CODE),
    F(129, "Ext Identifier", ExtIdentifierQsfpTbl, 1, ZV_FT_CODE),
    F(130, "Connector", ConnectorTbl, 1, ZV_FT_CODE),
    F(131, "Ethernet Speed", nullptr, 1, ZV_FT_CODE),
    F(132, "Compliance", nullptr, 3, ZV_FT_RAW),
    F(135, "FC Link Length", FCLinkLengthTbl, 1, ZV_FT_FC_BITS),
    F(136, "FC Transmitter Tech", FCTransTechTbl, 1, ZV_FT_FC_BITS),
    F(137, "FC Transmission Media", FCTransMediaTbl, 1, ZV_FT_FC_BITS),
    F(138, "FC Speed", FCSpeedTbl, 1, ZV_FT_FC_BITS),
    F(139, "Encoding", EncodingQsfpTbl, 1, ZV_FT_CODE),
    F(140, "BR, Nominal", nullptr, 1, ZV_FT_RAW),
    RESERVED(141, 1),
    F(142, "Length (SMF) - km", nullptr, 1, ZV_FT_RAW),
    F(143, "Length (OM3 50um)", nullptr, 1, ZV_FT_RAW),
    F(144, "Length (OM2 50um)", nullptr, 1, ZV_FT_RAW),
    F(145, "Length (OM1 62.5um)", nullptr, 1, ZV_FT_RAW),
    F(146, "Length (Copper)", nullptr, 1, ZV_FT_RAW),
    RESERVED(147, 1),
    F(148, "Vendor name", nullptr, 16, ZV_FT_ASCII),
    RESERVED(164, 1),
    F(165, "Vendor OUI", nullptr, 3, ZV_FT_RAW),
    F(168, "Vendor PN", nullptr, 16, ZV_FT_ASCII),
    F(184, "Vendor rev", nullptr, 2, ZV_FT_ASCII),
    F(186, "Wavelength", nullptr, 2, ZV_FT_VALUE2),
    RESERVED(188, 2),
    RESERVED(190, 1),
    F(191, "CC_BASE", nullptr, 1, ZV_FT_RAW),
    F(192, "Ext Ethernet Speed", EthernetExtSpeedTbl, 1, ZV_FT_CODE),
    F(193, "Options 1:", Options1Tbl, 1, ZV_FT_FLAGS),
    F(194, "Options 2:", Options2Tbl, 1, ZV_FT_FLAGS),
    F(195, "Options 3:", Options3Tbl, 1, ZV_FT_FLAGS),
    F(196, "Vendor SN", nullptr, 16, ZV_FT_ASCII),
    F(212, "Date code", nullptr, 8, ZV_FT_ASCII),
    F(220, "Diag Monitoring Type:", DiagMonitorQsfpTbl, 1, ZV_FT_FLAGS),
    F(221, "Enhanced Options:", EnhancedOptQsfpTbl, 1, ZV_FT_FLAGS),
    F(222, "BR, Nominal", nullptr, 1, ZV_FT_RAW),
    F(223, "CC_EXT", nullptr, 1, ZV_FT_RAW),
    F(224, "Vendor Specific", nullptr, 32, ZV_FT_RAW),
    {ZV_SFP_END_OFFSET, "", "", "", nullptr, 0, 99},
};

}  // extern "C"

// Stops the build when a row is lost or added by accident; a deliberate change to the table must
// change this count too.
static_assert(sizeof FieldIndxTable / sizeof FieldIndxTable[0] == 102, "101 rows and the end row");
static_assert(sizeof FieldIndxTableQSFP / sizeof FieldIndxTableQSFP[0] == 41, "40 rows and the end row");

namespace {

// Must accept the same four codes as isQsfp in the decoder. If they differed, the decoder would
// ask for offsets of one layout while the lookups searched the table of the other.
bool isQsfpImage(const U8 *buf) { return buf[0] == 0x0C || buf[0] == 0x0D || buf[0] == 0x11 || buf[0] == 0x12; }

const FieldTable *tableOf(const U8 *buf) { return isQsfpImage(buf) ? FieldIndxTableQSFP : FieldIndxTable; }

// Heading and end rows carry marker values in Offset, not positions. Callers test this before they
// index the image with Offset.
bool noData(const FieldTable *row) {
  return row->Offset == ZV_SFP_HEADING_OFFSET || row->Offset == ZV_SFP_END_OFFSET;
}

// Writes two lower-case digits per byte, high half first, then the terminator, so out needs 2 * n
// + 1 bytes. Bytes 0x19 0x80 become "1980".
void hexBytes(const U8 *p, U32 n, char *out) {
  static const char kDigits[] = "0123456789abcdef";
  for (U32 i = 0; i < n; ++i) {
    out[2 * i] = kDigits[p[i] >> 4];
    out[2 * i + 1] = kDigits[p[i] & 0xF];
  }
  out[2 * n] = '\0';
}

}  // namespace

extern "C" {

// Ignores letter case and returns the first match. A row that starts at or beyond BufSize counts
// as not found, as does any name when BufSize is zero or negative or FieldString is null. Failure
// gives the end row rather than null, so callers may read its members but must check for it with
// noData or by its null Table before using Offset.
const FieldTable *GetFieldEntry(U8 *Buf, S16 BufSize, const TCHAR *FieldString) {
  const FieldTable *row = tableOf(Buf);
  for (; row->Offset != ZV_SFP_END_OFFSET; ++row)
    if (BufSize > 0 && row->Offset < static_cast<U16>(BufSize) && row->FieldName[0] != '\0' && FieldString &&
        strcasecmp(row->FieldName, FieldString) == 0)
      return row;
  return row;
}

// Finds the row by exact offset, but renders it by the type the caller passes, not by the type in
// the row. The unnamed code table parameter is ignored. RetField stays untouched when no row
// starts at iOffset, when the field would run past BufSize or when the type is not one of the
// three below, so the caller should fill it beforehand.
TCHAR *GetFieldData(U8 *Buf, U16 BufSize, const SfpTable *, U16 iFieldType, S16 iOffset, TCHAR *RetField) {
  const FieldTable *row = tableOf(Buf);
  // The sign is tested before the cast, because -1 as U16 would become 65535 and could equal a
  // marker value instead of a position.
  for (; row->Offset != ZV_SFP_END_OFFSET; ++row)
    if (iOffset >= 0 && row->Offset == static_cast<U16>(iOffset) && row->Offset < BufSize) break;
  if (row->Offset == ZV_SFP_END_OFFSET) return RetField;
  // Only what lies inside the image is rendered.
  switch (iFieldType) {
    // Numbers come out as raw hex digits in memory order, without scaling: four bytes need room
    // for nine characters, and two bytes need five.
    case ZV_FT_VALUE4:
      if (row->Offset + 4u <= BufSize) hexBytes(Buf + row->Offset, 4, RetField);
      break;
    case ZV_FT_VALUE2:
      if (row->Offset + 2u <= BufSize) hexBytes(Buf + row->Offset, 2, RetField);
      break;
    case ZV_FT_ASCII:
      // The length comes from the row, so RetField needs one byte more than its Size, for example
      // 17 for a 16-byte vendor name.
      if (row->Offset + row->Size <= BufSize) GetAsciiData(row, Buf, RetField);
      break;
    default: break;
  }
  return RetField;
}

// Copies the field and terminates it, with no check of the image size; GetFieldData makes that
// check first. Padding spaces at the end are kept. At most 255 bytes are taken.
TCHAR *GetAsciiData(const FieldTable *IndxTbl, U8 *Buf, TCHAR *FieldStr) {
  if (!IndxTbl || !FieldStr) return nullptr;
  const U16 n = IndxTbl->Size < 255 ? IndxTbl->Size : 255;
  memcpy(FieldStr, Buf + IndxTbl->Offset, n);
  FieldStr[n] = '\0';
  bool any = false;
  // Looks for a letter or digit up to the first zero byte. A field of blanks, or one that starts
  // with zero, is reported as "0" so that it does not appear empty. The cast keeps bytes above 127
  // valid for isalnum.
  for (U16 i = 0; i < n && FieldStr[i]; ++i)
    if (isalnum(static_cast<unsigned char>(FieldStr[i]))) any = true;
  if (!any) strcpy(FieldStr, "0");
  return FieldStr;
}

// Treats the byte as a set of flags. In mode 0 the last matching row wins; in other modes the
// matches are joined in table order. Byte 0x30 with EthernetTypeTbl gives "10G Base-LR " in mode 0
// and "10G Base-SR 10G Base-LR " otherwise. RetStr needs 256 bytes and must hold a terminated
// string on entry, because it is kept when no row matches.
TCHAR *GetBitDataCodeTable(const FieldTable *IndxTbl, U8 *Buf, const SfpTable *DataTable, TCHAR *RetStr,
                           S32 mode) {
  if (!IndxTbl) return nullptr;
  // noData must come first: the Offset of a heading or end row is no index into Buf. A zero byte
  // has no flags and gives an empty text.
  if (noData(IndxTbl) || Buf[IndxTbl->Offset] == 0 || !DataTable) {
    RetStr[0] = '\0';
    return RetStr;
  }
  const U8 byte = Buf[IndxTbl->Offset];
  bool first = true;
  for (const SfpTable *r = DataTable; r->Value != 0xFFFF; ++r) {
    if ((r->Value & byte) == 0) continue;
    // Old text is cleared at the first match in every mode, and again at each later match in mode
    // 0, which is what leaves a single description there.
    if (mode == 0 || first) RetStr[0] = '\0';
    // Pieces beyond the 256 bytes of the text are left out.
    size_t len = strlen(RetStr);
    snprintf(RetStr + len, 256 - len, "%s, ", r->Description);
    first = false;
  }
  TrimBuf(RetStr, ',');
  return RetStr;
}

// Treats the byte as one code and takes the row that equals it. Code 0 gives an empty text even if
// the table has a row for it. An unknown code leaves RetStr as it was apart from its commas, so it
// must hold a terminated string on entry. The last parameter is ignored.
TCHAR *GetByteDataCodeTable(const FieldTable *IndxTbl, U8 *Buf, const SfpTable *DataTable, TCHAR *RetStr, S32) {
  if (!IndxTbl) return nullptr;
  if (noData(IndxTbl) || Buf[IndxTbl->Offset] == 0 || !DataTable) {
    RetStr[0] = '\0';
    return RetStr;
  }
  const U8 byte = Buf[IndxTbl->Offset];
  for (const SfpTable *r = DataTable; r->Value != 0xFFFF; ++r)
    if (r->Value == byte) {
      // The separator is written as in the flag version, and TrimBuf then removes the comma and
      // leaves the space: code 6 gives "100G CWDM4 ".
      snprintf(RetStr, 256, "%s, ", r->Description);
      break;
    }
  TrimBuf(RetStr, ',');
  return RetStr;
}

// Removes every c from the string, not just those at its ends, and works in place. With a comma,
// "a, b, " becomes "a b ". Null is returned as it is.
char *TrimBuf(char *str, char c) {
  if (!str) return str;
  size_t n = strlen(str);
  while (n > 0 && str[n - 1] == c) str[--n] = '\0';
  size_t w = 0;
  // The write position never passes the read position, so the string can be compacted without a
  // second buffer.
  for (size_t r = 0; r < n; ++r)
    if (str[r] != c) str[w++] = str[r];
  str[w] = '\0';
  return str;
}

// Null and empty strings give 0. Whitespace is skipped, and any other character that is no hex
// digit makes the whole result 0, so a caller cannot tell bad input from a true zero.
unsigned int hexToDec(const U8 *hexStr) {
  if (!hexStr || !*hexStr) return 0;
  unsigned int value = 0, weight = 1;
  // Goes from the last digit to the first while the weight grows by 16: "1980" is 0 + 8 * 16 + 9 *
  // 256 + 1 * 4096 = 6528. After eight digits a 32-bit weight wraps to 0, so longer strings yield
  // the value of their last eight.
  for (size_t i = strlen(reinterpret_cast<const char *>(hexStr)); i-- > 0;) {
    const int ch = hexStr[i];
    unsigned int d;
    if (ch >= '0' && ch <= '9')
      d = ch - '0';
    else if (ch >= 'A' && ch <= 'F')
      d = ch - 'A' + 10;
    else if (ch >= 'a' && ch <= 'f')
      d = ch - 'a' + 10;
    else if (isspace(ch))
      continue;
    else
      return 0;
    value += d * weight;
    weight *= 16;
  }
  return value;
}

// Reads a field as a number with its first byte most significant. An unknown name or a field that
// does not fit gives 0, the same as a stored zero. Fields longer than four bytes keep just their
// last four, because of the wrap in hexToDec.
int getDataValue(U8 *buffer, U16 bufSize, const TCHAR *name) {
  const FieldTable *row = GetFieldEntry(buffer, static_cast<S16>(bufSize), name);
  // The lookup checks where the field starts; this also checks that its last byte is inside the
  // buffer.
  if (noData(row) || row->Offset + row->Size > bufSize) return 0;
  // Room for the longest field taken, 255 bytes at two digits each, and the terminator.
  char hex[2 * 255 + 1];
  const U32 n = row->Size < 255 ? row->Size : 255;
  hexBytes(buffer + row->Offset, n, hex);
  // A four-byte value with its top bit set comes back negative; int_bits_to_float turns it into
  // unsigned bits again.
  return static_cast<int>(hexToDec(reinterpret_cast<const U8 *>(hex)));
}

// Decodes the bits of an IEEE 754 single by arithmetic: one sign bit, eight exponent bits and 23
// fraction bits. The receive-power coefficients pass through here.
float int_bits_to_float(int iValue) {
  const U32 bits = static_cast<U32>(iValue);
  const float sign = (bits >> 31) ? -1.0f : 1.0f;
  const int e = static_cast<int>((bits >> 23) & 0xFF);
  const U32 m = bits & 0x7FFFFF;
  // Exponent 255 marks infinity or not-a-number; the largest finite float with the same sign is
  // returned in its place.
  if (e == 255) return sign * 3.4028235e38f;
  // Exponent 0 has no implied leading bit, so the fraction is scaled as it is. All-zero bits give
  // 0.0, which lets calibrated recognise a module without coefficients.
  if (e == 0) return sign * ldexpf(static_cast<float>(m), -149);
  // 0x800000 restores the implied leading bit, and 150 is the bias 127 plus the 23 fraction bits.
  // For 0x3F800000, e is 127 and m is 0, so the result is 8388608 * 2^-23 = 1.0.
  return sign * ldexpf(static_cast<float>(m + 0x800000u), e - 150);
}

}  // extern "C"
