// The module decoder: the field and code tables of the SFP (A0h, A2h) and QSFP (lower page,
// upper page 00h) memory layouts, their lookups, the printers of the field listing and the
// media summary, and the monitored values of an SFP module with diagnostics.
#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <new>
#include <string>

#include "OrbnDebug.h"
#include "PhysicalPortDMICmdsProcessor.h"

namespace {

// Turns the memory image of a pluggable network module into a text report. Report is the entry
// point: it sets up the output buffer, has CalculateDMIData fill the file-level arrays with
// readings, thresholds and calibration, then prints the media summary, the monitored values and
// the field listing. Byte 0 of the image picks one of two field tables, whose rows tie an offset
// to a name, a code table and a print type, and the lookups and the listing walk that table.
// Printers append to the shared buffer, and getValueAt and getDMIStatusAt read the shared arrays,
// so the calculation has to come before the printing and one report has to finish before the next
// begins.
typedef PhysicalPortDMICmdsProcessor P;
typedef P::SfpTable SfpTable;
typedef P::FieldTable FieldTable;

// A title row has no byte in the image. Its offset lies above the length of a real image, so the
// "Offset < length" tests in the lookups pass it over, while PrintSFP prints it without that test.
const U16 kTitleOffset = 0xFFFE;
// Each field table must end with this offset, because the loops over a table have no other bound.
// A failed GetFieldEntry returns this row and not null.
const U16 kEndOffset = 0xFFFF;
// The value 0xFFFF cannot equal a byte of the image, so it can end a code table without hiding a
// real code.
#define END_CODES {0xFFFF, ""}

const U16 FieldTypeBitList = P::FieldTypeBitList;
const U16 FieldTypeTitle = P::FieldTypeTitle;
const U16 FieldTypeReserved = P::FieldTypeReserved;
const U16 FieldTypeBitFlags = P::FieldTypeBitFlags;
const U16 FieldTypeByteCode = P::FieldTypeByteCode;
const U16 FieldTypeHex4 = P::FieldTypeHex4;
const U16 FieldTypeHex2 = P::FieldTypeHex2;
const U16 FieldTypeRaw = P::FieldTypeRaw;
const U16 FieldTypeAscii = P::FieldTypeAscii;

// The code tables.
const SfpTable IdentifierTbl[] = {
    {0x00, "Unknown or unspecified"},
    {0x01, "GBIC"},
    {0x02, "Module/connector soldered to motherboard"},
    {0x03, "SFP/SFP+/SFP28"},
    {0x04, "300 pin XBI"},
    {0x05, "XENPAK"},
    {0x06, "XFP"},
    {0x07, "XFF"},
    {0x08, "XFP-E"},
    {0x09, "XPAK"},
    {0x0A, "X2"},
    {0x0B, "DWDM-SFP/SFP+"},
    {0x0C, "QSFP"},
    {0x0D, "QSFP+"},
    {0x0E, "CXP"},
    {0x0F, "Shielded Mini Multilane HD 4X"},
    {0x10, "Shielded Mini Multilane HD 8X"},
    {0x11, "QSFP28"},
    {0x12, "CXP2"},
    {0x13, "CDFP"},
    {0x14, "Shielded Mini Multilane HD 4X Fanout Cable"},
    {0x15, "Shielded Mini Multilane HD 8X Fanout Cable"},
    {0x16, "CDFP"},
    {0x17, "microQSFP"},
    {0x18, "QSFP-DD Duoble Density 8X Pluggable Transceiver"},
    END_CODES};

// Listed by exact value. The QSFP byte of the same name packs several items into its bits and
// needs the generated table below instead.
const SfpTable ExtIdentifierTbl[] = {
    {0x00, "GBIC definition is not specified"},
    {0x01, "GBIC is compliant with MOD_DEF 1"},
    {0x02, "GBIC is compliant with MOD_DEF 2"},
    {0x03, "GBIC is compliant with MOD_DEF 3"},
    {0x04, "GBIC/SFP defined by serial ID only"},
    {0x05, "GBIC is compliant with MOD_DEF 5"},
    {0x06, "GBIC is compliant with MOD_DEF 6"},
    {0x07, "GBIC is compliant with MOD_DEF 7"},
    END_CODES};

const SfpTable ConnectorTbl[] = {
    {0x00, "Unknown or unspecified"},
    {0x01, "SC"},
    {0x02, "Fibre Channel Style 1 copper connector"},
    {0x03, "Fibre Channel Style 2 copper connector"},
    {0x04, "BNC/TNC"},
    {0x05, "Fibre Channel coaxial headers"},
    {0x06, "FibreJack"},
    {0x07, "LC"},
    {0x08, "MT-RJ"},
    {0x09, "MU"},
    {0x0A, "SG"},
    {0x0B, "Optical pigtail"},
    {0x0C, "MPO 1x12"},
    {0x0D, "MPO 2x16"},
    {0x20, "HSSDC II"},
    {0x21, "Copper Pigtail"},
    {0x22, "RJ45"},
    {0x23, "No separable connector"},
    {0x24, "MXC 2x16"},
    END_CODES};

// Each row is one bit of byte 3, the same bits that EthernetTypeTbl names as types. The media
// summary tests them as masks.
const SfpTable EthernetSpeedTbl[] = {
    {0x10, "10 Gbits/Sec"},
    {0x20, "10 Gbits/Sec"},
    {0x40, "10 Gbits/Sec"},
    {0x80, "10 Gbits/Sec"},
    END_CODES};

// There is no row for 0x80, so a module with only that bit set gets its speed from
// EthernetSpeedTbl but its type from the extended code in byte 36.
const SfpTable EthernetTypeTbl[] = {
    {0x10, "10G Base-SR"},
    {0x20, "10G Base-LR"},
    {0x40, "10G Base-LRM"},
    END_CODES};

const SfpTable FCLinkLengthTbl[] = {
    {0x01, "Electrical-InterEnclosure (EL)"},
    {0x02, "Longwave Laser (LS)"},
    {0x10, "Long Distance (L)"},
    {0x20, "Intermediate Distance (I)"},
    {0x40, "Short Distance (S)"},
    {0x80, "Very Long Distance (V)"},
    END_CODES};

const SfpTable FCTransTechTbl[] = {
    {0x01, " "},
    {0x02, "Copper FC-BaseT (LR1/LR2/LR3)"},
    {0x04, "Copper Passive (IR1/IR2)"},
    {0x08, "Copper Active (SR1/SR2)"},
    {0x10, "Longwave Laser (LL)"},
    {0x20, "Shortwave Laser w/ OFC (SL)"},
    {0x40, "Shortwave Laser w/o OFC (SN)"},
    {0x80, "Electrical Intra-Enclosure (EL)"},
    END_CODES};

const SfpTable FCTransMediaTbl[] = {
    {0x01, "Single Mode (SM)"},
    {0x04, "Multi-mode 50m (M5)"},
    {0x08, "Multi-mode 62.5m (M6)"},
    {0x10, "Video Coax (TV)"},
    {0x20, "Minimiature Coax (MI)"},
    {0x40, "Shielded Twisted Pair (TP)"},
    {0x80, "Twin Axial Pair (TW)"},
    END_CODES};

const SfpTable FCSpeedTbl[] = {
    {0x01, "100 MBytes/Sec"},
    {0x04, "200 MBytes/Sec"},
    {0x08, "3200 MBytes/Sec"},
    {0x10, "400 MBytes/Sec"},
    {0x20, "1600 MBytes/Sec"},
    {0x40, "800 MBytes/Sec"},
    {0x80, "1200 MBytes/Sec"},
    END_CODES};

const SfpTable EncodingTbl[] = {
    {0x00, "Unspecified"},
    {0x01, "8B10B"},
    {0x02, "4B5B"},
    {0x03, "NRZ"},
    {0x04, "Manchester"},
    {0x05, "SONET Scrambled"},
    {0x06, "64B66B"},
    {0x07, "256B257B"},
    {0x08, "PAM4"},
    END_CODES};

// The codes run parallel to EthernetExtTypeTbl, so a code added to one needs its partner in the
// other: 0x02 gives "100 Gbit/Sec or 25 Gbit/Sec" here and "100GBASE-SR4 or 25GBASE-SR" there. The
// 0x00 row is reached by the listing only, since CodeText returns nothing for a zero byte.
const SfpTable EthernetExtSpeedTbl[] = {
    {0x00, "Unspecified"},
    {0x01, "100 Gbit/Sec or 25 Gbit/Sec"},
    {0x02, "100 Gbit/Sec or 25 Gbit/Sec"},
    {0x03, "100 Gbit/Sec or 25 Gbit/Sec"},
    {0x04, "100 Gbit/Sec or 25 Gbit/Sec"},
    {0x05, "100 Gbit/Sec"},
    {0x06, "100 Gbit/Sec"},
    {0x07, "100 Gbit/Sec"},
    {0x08, "100 Gbit/Sec"},
    {0x09, "Obsolete"},
    {0x0A, "Reserved"},
    {0x0B, "100 Gbit/Sec or 25 Gbit/Sec"},
    {0x0C, "25 Gbit/Sec"},
    {0x0D, "25 Gbit/Sec"},
    {0x0E, "Reserved"},
    {0x0F, "Reserved"},
    {0x10, "40 Gbit/Sec"},
    {0x11, "10 Gbit/Sec"},
    {0x12, "40 Gbit/Sec"},
    {0x13, "G959.1"},
    {0x14, "G959.1"},
    {0x15, "G959.1"},
    {0x16, "10 Gbit/Sec"},
    {0x17, "100 Gbit/Sec"},
    {0x18, "100 Gbit/Sec"},
    {0x19, "100 Gbit/Sec"},
    {0x1A, "100 Gbit/Sec"},
    {0x1B, "Reserved"},
    END_CODES};

const SfpTable EthernetExtTypeTbl[] = {
    {0x00, "Unspecified"},
    {0x01, "100G AOC (Active Optical Cable) or 25GAUI C2M AOC"},
    {0x02, "100GBASE-SR4 or 25GBASE-SR"},
    {0x03, "100GBASE-LR4 or 25GBASE-LR"},
    {0x04, "100GBASE-ER4 or 25GBASE-ER"},
    {0x05, "100GBASE-SR10"},
    {0x06, "100G CWDM4"},
    {0x07, "100G PSM4 Parallel SMF"},
    {0x08, "100G ACC (Active Copper Cable) or 25GAUI C2M ACC"},
    {0x09, "Obsolete"},
    {0x0A, "Reserved"},
    {0x0B, "100GBASE-CR4 or 25GBASE-CR CA-L"},
    {0x0C, "25GBASE-CR CA-S"},
    {0x0D, "25GBASE-CR CA-N"},
    {0x0E, "Reserved"},
    {0x0F, "Reserved"},
    {0x10, "40GBASE-ER4"},
    {0x11, "4 x 10GBASE-SR"},
    {0x12, "40G PSM4 Parallel SMF"},
    {0x13, "G959.1 profile P1I1-2D1 (10709 MBd, 2km, 1310nm SM)"},
    {0x14, "G959.1 profile P1S1-2D2 (10709 MBd, 40km, 1550nm SM"},
    {0x15, "G959.1 profile P1L1-2D2 (10709 MBd, 80km, 1550nm SM)"},
    {0x16, "10GBASE-T with SFI electrical interface"},
    {0x17, "100G CLR4"},
    {0x18, "100G AOC or 25GAUI C2M AOC"},
    {0x19, "100G ACC or 25GAUI C2M ACC"},
    {0x1A, "100GE-DWDM2"},
    {0x1B, "Reserved"},
    END_CODES};

const SfpTable OptionsTbl[] = {
    {0x02, "Signal Loss, as defined in SFP MSA"},
    {0x04, "Signal Loss, inverted from SFP MSA"},
    {0x08, "TX_FAULT signal implemented"},
    {0x10, "TX_DISABLE implemented and disables serial o/p"},
    {0x20, "RATE_SELECT implemented"},
    END_CODES};

const SfpTable DiagMonitorTbl[] = {
    {0x04, "Address change required"},
    {0x08, "Power Measurement"},
    {0x10, "Externally Calibrated"},
    {0x20, "Internally Calibrated"},
    {0x40, "Digital diag monitoring"},
    {0x80, "Legacy diagnostic"},
    END_CODES};

const SfpTable EnhancedOptTbl[] = {
    {0x08, "Soft RATE_SELECT ctrl and monitoring"},
    {0x10, "Soft RX_LOS monitoring"},
    {0x20, "Soft TX_FAULT monitoring"},
    {0x40, "Soft TX_DISABLE ctrl and monitoring"},
    {0x80, "Alarm/warning flags"},
    END_CODES};

const SfpTable SFF8472Tble[] = {
    {0x00, "Digital diag not included or undefined"},
    {0x01, "Includes functionality of Rev 9.3 SFF-8472"},
    {0x02, "TBD"},
    {0x03, "TBD"},
    END_CODES};

// The number in the name is the byte's place within page A2h, which starts at image offset 256:
// this table serves offset 256 + 110 = 366, and the ones for 112, 113, 116 and 117 serve 368, 369,
// 372 and 373.
const SfpTable StatusCtrl110Tbl[] = {
    {0x01, "Data_Ready_Bar"},
    {0x02, "LOS"},
    {0x04, "TX Fault"},
    {0x08, "Soft RX Rate Select"},
    {0x10, "RX Rate Select State"},
    {0x40, "Soft TX Disable"},
    {0x80, "TX Disable State"},
    END_CODES};

const SfpTable StatusCtrl112Tbl[] = {
    {0x01, "TX Signal Power Low Alarm"},
    {0x02, "TX Signal Power High Alarm"},
    {0x04, "TX Bias Low Alarm"},
    {0x08, "TX Bias High Alarm"},
    {0x10, "Vcc Low Alarm"},
    {0x20, "Vcc High Alarm"},
    {0x40, "Temp Low Alarm"},
    {0x80, "Temp High Alarm"},
    END_CODES};

const SfpTable StatusCtrl113Tbl[] = {
    {0x40, "RX Signal Power Low Alarm"},
    {0x80, "RX Signal Power High Alarm"},
    END_CODES};

const SfpTable StatusCtrl116Tbl[] = {
    {0x01, "TX Signal Power Low Warning"},
    {0x02, "TX Signal Power High Warning"},
    {0x04, "TX Bias Low Warning"},
    {0x08, "TX Bias High Warning"},
    {0x10, "Vcc Low Warning"},
    {0x20, "Vcc High Warning"},
    {0x40, "Temp Low Warning"},
    {0x80, "Temp High Warning"},
    END_CODES};

const SfpTable StatusCtrl117Tbl[] = {
    {0x01, "Reserved Warning"},
    {0x02, "Reserved Warning"},
    {0x04, "Reserved Warning"},
    {0x08, "Reserved Warning"},
    {0x10, "Reserved Warning"},
    {0x20, "Reserved Warning"},
    {0x40, "RX Signal Power Low Warning"},
    {0x80, "RX Signal Power High Warning"},
    END_CODES};

// The order of rows matters. The media summary keeps only the last matching bit, so with 0x80 at
// the end a byte such as 0x84 yields "Extended" and sends the summary on to the extended code.
const SfpTable EthernetSpeedQsfpTbl[] = {
    {0x01, "40 Gbits/Sec"},
    {0x02, "40 Gbits/Sec"},
    {0x04, "40 Gbits/Sec"},
    {0x08, "40 Gbits/Sec"},
    {0x10, "10 Gbits/Sec"},
    {0x20, "10 Gbits/Sec"},
    {0x40, "10 Gbits/Sec"},
    {0x80, "Extended"},
    END_CODES};

// The QSFP codes differ from EncodingTbl: 0x04 is SONET Scrambled here and Manchester there, so
// the two tables cannot be merged.
const SfpTable EncodingQsfpTbl[] = {
    {0x00, "Unspecified"},
    {0x01, "8B10B"},
    {0x02, "4B5B"},
    {0x03, "NRZ"},
    {0x04, "SONET Scrambled"},
    {0x05, "64B66B"},
    {0x06, "Manchester"},
    {0x07, "256B257B"},
    {0x08, "PAM4"},
    END_CODES};

const SfpTable Options1Tbl[] = {
    {0x01, "Rx Output Amplitude Fixed Programmable Settings"},
    {0x02, "Rx Output Emphasis Fixed Programmable Settings"},
    {0x04, "Tx Input Equalization Fixed Programmable Settings"},
    {0x08, "Tx Input Equalization Auto Adaptive Capable"},
    END_CODES};

const SfpTable Options2Tbl[] = {
    {0x01, "Tx Squelch implemented"},
    {0x02, "Tx Squelch Disable implemented"},
    {0x04, "Rx Output Disable capable"},
    {0x08, "Rx Squelch Disable implemented"},
    {0x10, "Rx CDR Loss of Lock Flag implemented"},
    {0x20, "Tx CDR Loss of Lock Flag implemented"},
    {0x40, "Rx CDR On/Off Control implemented"},
    {0x80, "Tx CDR On/Off Control implemented"},
    END_CODES};

const SfpTable Options3Tbl[] = {
    {0x02, "Tx Loss of Signal implemented"},
    {0x04, "Tx Squelch implemented"},
    {0x08, "TX_FAULT signal implemented"},
    {0x10, "TX_DISABLE implemented and disables serial o/p"},
    {0x20, "RATE_SELECT implemented"},
    {0x40, "Memory Page 01h provided"},
    {0x80, "Memory Page 02h provided"},
    END_CODES};

const SfpTable DiagMonitorQsfpTbl[] = {
    {0x04, "Transmitter Power Measurement"},
    {0x08, "Received Power Measurement"},
    END_CODES};

const SfpTable EnhancedOptQsfpTbl[] = {
    {0x04, "Application Select Table Declaration"},
    {0x08, "Rate Selection Declaration"},
    {0x10, "Initialization Complete Flag implemented"},
    END_CODES};

// The QSFP extended identifier: every value 0x00 to 0x1F, and every value of power class 2
// to 4 (bits 7-6) without bits 1-0: the items that apply, then the power class.
struct QsfpExtIdentifiers {
  // There are 32 values up to 0x1F and 3 x 16 = 48 with a power class in bits 7-6, which makes 80
  // rows, plus one for the end marker. A change to the filter in the constructor must change both
  // array sizes.
  SfpTable rows[81];
  // Owns the characters that the rows point to. The object must therefore stay where it is for the
  // whole run: a copy's rows would still point into the strings of the original.
  std::string texts[80];
  QsfpExtIdentifiers() {
    // With bits 7-6 clear, bits 1-0 choose the class: 0 gives class 1, and 1, 2 and 3 give 5, 6
    // and 7.
    static const int kLowClasses[4] = {1, 5, 6, 7};
    int n = 0;
    for (int v = 0; v < 256; ++v) {
      // Values left out get no row, so the listing shows their label with no text. 0x41 is one,
      // because bits 1-0 are set next to a class in bits 7-6.
      if (!(v <= 0x1F || ((v & 0xC0) != 0 && (v & 0x03) == 0))) continue;
      std::string t;
      if (v & 0x10) t += "CLEI code, ";
      if (v & 0x04) t += "CDR in Rx, ";
      if (v & 0x08) t += "CDR in Tx, ";
      // Bits 7-6 win when they are set: 0x40 gives 1 + 1 = class 2 and 0xC0 gives class 4. For
      // 0x0D they are clear, so its low bits 01 give class 5 and the text becomes "CDR in Rx, CDR
      // in Tx, Power Class 5".
      const int cls = (v >> 6) != 0 ? 1 + (v >> 6) : kLowClasses[v & 3];
      t += "Power Class " + std::to_string(cls);
      // The string has to be in its final place before the next line takes its c_str(), since a
      // later assignment could move the characters.
      texts[n] = t;
      rows[n] = {static_cast<U16>(v), texts[n].c_str()};
      ++n;
    }
    rows[n] = END_CODES;
  }
} gQsfpExtIdentifiers;
// The address is fixed, but the rows are filled when the constructor runs during static
// initialisation, so a lookup has to wait until then.
const SfpTable* const ExtIdentifierQsfpTbl = gQsfpExtIdentifiers.rows;

// The field tables, in listing order.
const FieldTable FieldIndxTable[] = {
    {kTitleOffset, "\nOptical Transceiver Digital Diagnostic Data:", nullptr, 0, FieldTypeTitle},
    {kTitleOffset, "\nAddress A0", nullptr, 0, FieldTypeTitle},
    {0, "Identifier", IdentifierTbl, 1, FieldTypeByteCode},
    {1, "Ext Identifier", ExtIdentifierTbl, 1, FieldTypeByteCode},
    {2, "Connector", ConnectorTbl, 1, FieldTypeByteCode},
    {3, "Ethernet Speed", EthernetSpeedTbl, 1, FieldTypeByteCode},
    {4, "Compliance", nullptr, 3, FieldTypeRaw},
    {7, "FC Link Length", FCLinkLengthTbl, 1, FieldTypeBitList},
    {8, "FC Transmitter Tech", FCTransTechTbl, 1, FieldTypeBitList},
    {9, "FC Transmission Media", FCTransMediaTbl, 1, FieldTypeBitList},
    {10, "FC Speed", FCSpeedTbl, 1, FieldTypeBitList},
    {11, "Encoding", EncodingTbl, 1, FieldTypeByteCode},
    {12, "BR, Nominal", nullptr, 1, FieldTypeRaw},
    {13, "", nullptr, 1, FieldTypeReserved},
    {14, "Length (9um) - km", nullptr, 1, FieldTypeRaw},
    {15, "Length (9um)", nullptr, 1, FieldTypeRaw},
    {16, "Length (50um)", nullptr, 1, FieldTypeRaw},
    {17, "Length (62.5um)", nullptr, 1, FieldTypeRaw},
    {18, "Length (Copper)", nullptr, 1, FieldTypeRaw},
    {19, "", nullptr, 1, FieldTypeReserved},
    {20, "Vendor name", nullptr, 16, FieldTypeAscii},
    {36, "Ext Ethernet Speed", EthernetExtSpeedTbl, 1, FieldTypeByteCode},
    {37, "Vendor OUI", nullptr, 3, FieldTypeRaw},
    {40, "Vendor PN", nullptr, 16, FieldTypeAscii},
    {56, "Vendor rev", nullptr, 4, FieldTypeAscii},
    {60, "Wavelength", nullptr, 2, FieldTypeHex2},
    {62, "", nullptr, 1, FieldTypeReserved},
    {63, "CC_BASE", nullptr, 1, FieldTypeRaw},
    {64, "", nullptr, 1, FieldTypeReserved},
    {65, "Options:", OptionsTbl, 1, FieldTypeBitFlags},
    {66, "BR, max", nullptr, 1, FieldTypeRaw},
    {67, "BR, min", nullptr, 1, FieldTypeRaw},
    {68, "Vendor SN", nullptr, 16, FieldTypeAscii},
    {84, "Date code", nullptr, 8, FieldTypeAscii},
    {92, "Diag Monitoring Type:", DiagMonitorTbl, 1, FieldTypeBitFlags},
    {93, "Enhanced Options:", EnhancedOptTbl, 1, FieldTypeBitFlags},
    {94, "SFF-8472 Compliance", SFF8472Tble, 1, FieldTypeByteCode},
    {95, "CC_EXT", nullptr, 1, FieldTypeRaw},
    {96, "Vendor Specific", nullptr, 32, FieldTypeRaw},
    {kTitleOffset, "\nAddress A2", nullptr, 0, FieldTypeTitle},
    {256, "Temp High Alarm", nullptr, 2, FieldTypeHex2},
    {258, "Temp Low Alarm", nullptr, 2, FieldTypeHex2},
    {260, "Temp High Warning", nullptr, 2, FieldTypeHex2},
    {262, "Temp Low Warning", nullptr, 2, FieldTypeHex2},
    {264, "Voltage High Alarm", nullptr, 2, FieldTypeHex2},
    {266, "Voltage Low Alarm", nullptr, 2, FieldTypeHex2},
    {268, "Voltage High Warning", nullptr, 2, FieldTypeHex2},
    {270, "Voltage Low Warning", nullptr, 2, FieldTypeHex2},
    {272, "Bias High Alarm", nullptr, 2, FieldTypeHex2},
    {274, "Bias Low Alarm", nullptr, 2, FieldTypeHex2},
    {276, "Bias High Warning", nullptr, 2, FieldTypeHex2},
    {278, "Bias Low Warning", nullptr, 2, FieldTypeHex2},
    {280, "TX Signal Power High Alarm", nullptr, 2, FieldTypeHex2},
    {282, "TX Signal Power Low Alarm", nullptr, 2, FieldTypeHex2},
    {284, "TX Signal Power High Warning", nullptr, 2, FieldTypeHex2},
    {286, "TX Signal Power Low Warning", nullptr, 2, FieldTypeHex2},
    {288, "RX Signal Power High Alarm", nullptr, 2, FieldTypeHex2},
    {290, "RX Signal Power Low Alarm", nullptr, 2, FieldTypeHex2},
    {292, "RX Signal Power High Warning", nullptr, 2, FieldTypeHex2},
    {294, "RX Signal Power Low Warning", nullptr, 2, FieldTypeHex2},
    {296, "", nullptr, 16, FieldTypeReserved},
    {312, "Rx_PWR(4)", nullptr, 4, FieldTypeHex4},
    {316, "Rx_PWR(3)", nullptr, 4, FieldTypeHex4},
    {320, "Rx_PWR(2)", nullptr, 4, FieldTypeHex4},
    {324, "Rx_PWR(1)", nullptr, 4, FieldTypeHex4},
    {328, "Rx_PWR(0)", nullptr, 4, FieldTypeHex4},
    {332, "Tx_I(Slope)", nullptr, 2, FieldTypeHex2},
    {334, "Tx_I(Offset)", nullptr, 2, FieldTypeHex2},
    {336, "Tx_PWR(Slope)", nullptr, 2, FieldTypeHex2},
    {338, "Tx_PWR(Offset)", nullptr, 2, FieldTypeHex2},
    {340, "T(Slope)", nullptr, 2, FieldTypeHex2},
    {342, "T(Offset)", nullptr, 2, FieldTypeHex2},
    {344, "V(Slope)", nullptr, 2, FieldTypeHex2},
    {346, "V(Offset)", nullptr, 2, FieldTypeHex2},
    {348, "", nullptr, 3, FieldTypeReserved},
    {351, "Checksum", nullptr, 1, FieldTypeRaw},
    {352, "Temperature MSB", nullptr, 1, FieldTypeRaw},
    {353, "Temperature LSB", nullptr, 1, FieldTypeRaw},
    {354, "Vcc MSB", nullptr, 1, FieldTypeRaw},
    {355, "Vcc LSB", nullptr, 1, FieldTypeRaw},
    {356, "TX Bias MSB", nullptr, 1, FieldTypeRaw},
    {357, "TX Bias LSB", nullptr, 1, FieldTypeRaw},
    {358, "TX Power MSB", nullptr, 1, FieldTypeRaw},
    {359, "TX Power LSB", nullptr, 1, FieldTypeRaw},
    {360, "RX Power MSB", nullptr, 1, FieldTypeRaw},
    {361, "RX Power LSB", nullptr, 1, FieldTypeRaw},
    {362, "Reserved MSB", nullptr, 1, FieldTypeRaw},
    {363, "Reserved LSB", nullptr, 1, FieldTypeRaw},
    {364, "Reserved MSB", nullptr, 1, FieldTypeRaw},
    {365, "Reserved LSB", nullptr, 1, FieldTypeRaw},
    {366, "Status/Control Bits:", StatusCtrl110Tbl, 1, FieldTypeBitFlags},
    {367, "", nullptr, 1, FieldTypeReserved},
    {368, "", StatusCtrl112Tbl, 1, FieldTypeBitFlags},
    {369, "", StatusCtrl113Tbl, 1, FieldTypeBitFlags},
    {370, "", nullptr, 1, FieldTypeReserved},
    {371, "", nullptr, 1, FieldTypeReserved},
    {372, "", StatusCtrl116Tbl, 1, FieldTypeBitFlags},
    {373, "", StatusCtrl117Tbl, 1, FieldTypeBitFlags},
    {374, "", nullptr, 1, FieldTypeReserved},
    {375, "", nullptr, 1, FieldTypeReserved},
    {376, "Vendor Specific", nullptr, 8, FieldTypeRaw},
    {kEndOffset, "", nullptr, 0, FieldTypeRaw},
};

// The identification fields sit 128 bytes above their SFP places, a shift that
// PrintMediaInformation relies on. Names serve as lookup keys, so "Ethernet Speed" and "Ext
// Ethernet Speed" must be spelled as in the SFP table. "BR, Nominal" occurs twice, and a lookup by
// name finds only the one at 140. Byte 131 has no code table here, so the listing prints just its
// label, while the summary passes a table of its own.
const FieldTable FieldIndxTableQSFP[] = {
    {kTitleOffset, "\nOptical Transceiver Digital Diagnostic Data:", nullptr, 0, FieldTypeTitle},
    {kTitleOffset, "\nAddress A0", nullptr, 0, FieldTypeTitle},
    {128, "Identifier", IdentifierTbl, 1, FieldTypeByteCode},
    {129, "Ext Identifier", ExtIdentifierQsfpTbl, 1, FieldTypeByteCode},
    {130, "Connector", ConnectorTbl, 1, FieldTypeByteCode},
    {131, "Ethernet Speed", nullptr, 1, FieldTypeByteCode},
    {132, "Compliance", nullptr, 3, FieldTypeRaw},
    {135, "FC Link Length", FCLinkLengthTbl, 1, FieldTypeBitList},
    {136, "FC Transmitter Tech", FCTransTechTbl, 1, FieldTypeBitList},
    {137, "FC Transmission Media", FCTransMediaTbl, 1, FieldTypeBitList},
    {138, "FC Speed", FCSpeedTbl, 1, FieldTypeBitList},
    {139, "Encoding", EncodingQsfpTbl, 1, FieldTypeByteCode},
    {140, "BR, Nominal", nullptr, 1, FieldTypeRaw},
    {141, "", nullptr, 1, FieldTypeReserved},
    {142, "Length (SMF) - km", nullptr, 1, FieldTypeRaw},
    {143, "Length (OM3 50um)", nullptr, 1, FieldTypeRaw},
    {144, "Length (OM2 50um)", nullptr, 1, FieldTypeRaw},
    {145, "Length (OM1 62.5um)", nullptr, 1, FieldTypeRaw},
    {146, "Length (Copper)", nullptr, 1, FieldTypeRaw},
    {147, "", nullptr, 1, FieldTypeReserved},
    {148, "Vendor name", nullptr, 16, FieldTypeAscii},
    {164, "", nullptr, 1, FieldTypeReserved},
    {165, "Vendor OUI", nullptr, 3, FieldTypeRaw},
    {168, "Vendor PN", nullptr, 16, FieldTypeAscii},
    {184, "Vendor rev", nullptr, 2, FieldTypeAscii},
    {186, "Wavelength", nullptr, 2, FieldTypeHex2},
    {188, "", nullptr, 2, FieldTypeReserved},
    {190, "", nullptr, 1, FieldTypeReserved},
    {191, "CC_BASE", nullptr, 1, FieldTypeRaw},
    {192, "Ext Ethernet Speed", EthernetExtSpeedTbl, 1, FieldTypeByteCode},
    {193, "Options 1:", Options1Tbl, 1, FieldTypeBitFlags},
    {194, "Options 2:", Options2Tbl, 1, FieldTypeBitFlags},
    {195, "Options 3:", Options3Tbl, 1, FieldTypeBitFlags},
    {196, "Vendor SN", nullptr, 16, FieldTypeAscii},
    {212, "Date code", nullptr, 8, FieldTypeAscii},
    {220, "Diag Monitoring Type:", DiagMonitorQsfpTbl, 1, FieldTypeBitFlags},
    {221, "Enhanced Options:", EnhancedOptQsfpTbl, 1, FieldTypeBitFlags},
    {222, "BR, Nominal", nullptr, 1, FieldTypeRaw},
    {223, "CC_EXT", nullptr, 1, FieldTypeRaw},
    {224, "Vendor Specific", nullptr, 32, FieldTypeRaw},
    {kEndOffset, "", nullptr, 0, FieldTypeRaw},
};

// The report buffer of the command under way, and how much of it is written. Appends never
// pass its end: text that does not fit is cut off.
char* pDMIOutput = nullptr;
// Counts the characters before the terminating NUL and never exceeds kOutputSize - 1. Append's
// subtraction depends on that to stay at zero or above.
size_t gOutputUsed = 0;

// Without a buffer this does nothing, so printers called outside Report leave no trace.
void Append(const char* text) {
  if (pDMIOutput == nullptr) return;
  // One byte is held back for the NUL. With 3 bytes of room a text of 10 characters leaves its
  // first 3, and later appends add nothing.
  const size_t room = P::kOutputSize - 1 - gOutputUsed;
  size_t n = strlen(text);
  if (n > room) n = room;
  memcpy(pDMIOutput + gOutputUsed, text, n);
  gOutputUsed += n;
  pDMIOutput[gOutputUsed] = '\0';
}

void Append(const std::string& text) { Append(text.c_str()); }

// One piece formatted into a bounded scratch text, then appended.
void Appendf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// At most 255 characters of a piece survive the scratch text. Longer text has to be split or
// handed to Append directly.
void Appendf(const char* format, ...) {
  char scratch[256];
  va_list ap;
  va_start(ap, format);
  vsnprintf(scratch, sizeof scratch, format, ap);
  va_end(ap);
  Append(scratch);
}

bool IsEnd(const FieldTable& row) { return row.Offset == kEndOffset; }

std::string Hyphens(size_t n) { return std::string(n, '-'); }

// The monitored values of the last SFP image: per quantity the reading and the high alarm,
// high warning, low warning and low alarm thresholds, in display units and as counts.
float valueArray[5][5];
// Raw counts are kept beside the converted values because the RX power polynomial in getValueAt
// works on counts.
U32 countArray[5][5];
// A slope of 0 is taken as "no calibration" by getValueAt, which then returns the value as
// converted.
double slopeArray[4];   // temperature, voltage, bias, TX power
// Signed, and turned into display units only when applied: an offset of 256 for the temperature is
// 256 / 256 = 1 degree.
int offsetArray[4];     // in counts of the quantity's reading
// The index is the power of the count that the coefficient multiplies. If all five are 0, the
// polynomial is not used.
float rxPowerArray[5];  // Rx_PWR(0) to Rx_PWR(4)

// A count's display unit per quantity: temperature, voltage, bias, TX and RX power.
const double kUnits[5] = {1.0 / 256, 0.0001, 0.002, 0.0001, 0.0001};

}  // namespace

// Six bytes with no terminating NUL, so it must be compared by length, as memcmp with sizeof does,
// and not as a C string.
const U8 dmi::ZavrenString[6] = {'Z', 'A', 'V', 'R', 'E', 'N'};

// Byte 0 alone decides the layout, so the image needs at least one byte. An identifier that is not
// in this list, an unknown one included, is read with the SFP layout.
bool dmi::IsQsfp(const U8* image) {
  const U8 id = image[0];
  return id == 0x0C || id == 0x0D || id == 0x11 || id == 0x12;
}

const FieldTable* dmi::LayoutOf(const U8* image) { return IsQsfp(image) ? FieldIndxTableQSFP : FieldIndxTable; }

// Returns 0 for texts that are equal apart from case, and a negative code otherwise. The result
// tells equal from different but gives no order, so it cannot be used for sorting.
int dmi::striscmp(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return -1;
  // An empty text differs even from another empty text. That keeps the nameless reserved rows from
  // being found by an empty name.
  if (*a == '\0') return -2;
  if (*b == '\0') return -3;
  if (strlen(a) != strlen(b)) return -4;
  for (; *a; ++a, ++b)
    if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b))) return -1;
  return 0;
}

// Cuts trailing c but never the first character: "ab,," becomes "ab", while ",,," becomes ",". An
// empty text stays empty.
void dmi::RTrimBuf(std::string& text, char c) {
  size_t end = text.size();
  while (end > 1 && text[end - 1] == c) --end;
  // A text made only of c keeps one.
  if (end == 1 && text[0] == c && text.size() > 1) {
    text.resize(1);
    return;
  }
  text.resize(end);
}

// Removes c wherever it stands and not only at the start: "a, b, " becomes "a b ".
void dmi::LTrimBuf(std::string& text, char c) {
  std::string kept;
  for (char ch : text)
    if (ch != c) kept += ch;
  text.swap(kept);
}

// The second step removes each remaining c, the single one that RTrimBuf may keep included, so the
// result holds none. A c of NUL means that there is nothing to trim.
void dmi::TrimBuf(std::string& text, char c) {
  if (c == '\0') return;
  RTrimBuf(text, c);
  LTrimBuf(text, c);
}

// Reads from the right, so the last digit has place 0. White space is skipped without using up a
// place, and any other character that is not a hex digit makes the whole result 0, which includes
// the x of a "0x" prefix. "01 a4" gives 4 + 10 x 16 + 1 x 256 = 420. A null or empty text gives 0,
// which callers cannot tell from a real zero.
U32 dmi::hexToDec(const char* text) {
  if (text == nullptr) return 0;
  U32 value = 0;
  int place = 0;
  for (size_t i = strlen(text); i-- > 0;) {
    const char ch = text[i];
    if (isspace(static_cast<unsigned char>(ch))) continue;
    U32 digit;
    if (ch >= '0' && ch <= '9')
      digit = static_cast<U32>(ch - '0');
    else if (ch >= 'a' && ch <= 'f')
      digit = static_cast<U32>(ch - 'a' + 10);
    else if (ch >= 'A' && ch <= 'F')
      digit = static_cast<U32>(ch - 'A' + 10);
    else
      return 0;
    // Digits past the eighth do not count, but they must still be valid. Shifting a 32-bit value
    // by 32 or more is undefined, so they must not reach the shift.
    if (place < 8) value += digit << (4 * place);
    ++place;
  }
  return value;
}

// Returns the first row with this name whose offset lies inside the image. When there is none it
// returns the end row, so the caller must test IsEnd, or pass the row to something that does,
// before using its offset as an index. Only the start of the field is compared with the length.
const FieldTable* dmi::GetFieldEntry(const U8* image, U16 length, const char* name) {
  const FieldTable* row = LayoutOf(image);
  for (; !IsEnd(*row); ++row)
    if (row->Offset < length && striscmp(row->FieldName, name) == 0) return row;
  return row;
}

// Takes bytes up to the field's size or the first NUL, whichever comes first. Padding spaces after
// the text are kept. The bytes 'A', 'B', 0x07, 'C' come out as "AB.C", so a control character from
// the module cannot break the lines of the report.
std::string& dmi::GetAsciiData(const FieldTable& row, const U8* image, std::string& out) {
  std::string text;
  for (U16 i = 0; i < row.Size && image[row.Offset + i] != 0; ++i) text += static_cast<char>(image[row.Offset + i]);
  bool word = false;
  for (char ch : text)
    word = word || (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
  // A field with no letter or digit, such as 16 spaces or a leading NUL, is reported as "0" so
  // that its line is not left blank.
  if (!word) {
    out = "0";
    return out;
  }
  // The module's bytes are shown as text: anything outside printable ASCII shows as ".".
  for (char& ch : text)
    if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7E) ch = '.';
  out = text;
  return out;
}

// The leading zero matters because callers join the pieces: 0x01 and 0xA4 must give "01a4" and not
// "1a4", which hexToDec would still accept but which would put digits in the wrong place in longer
// fields.
std::string& dmi::GetByteData(const FieldTable& row, const U8* image, U32, U32 index, std::string& out) {
  char t[8];
  snprintf(t, sizeof t, "%02x", image[row.Offset + index]);
  out = t;
  return out;
}

namespace {

// The code-table text of the row's byte: each matching row's text and ", ", all of them or
// only the last, then every comma removed.
std::string& CodeText(const FieldTable& row, const U8* image, const SfpTable* table, std::string& out, bool all,
                      bool bits) {
  // The caller's old text is dropped first, so each early return below hands back an empty string,
  // which the media summary takes as "nothing stated here, try the next source".
  out.clear();
  // Title and end rows carry marker offsets that must not index the image. This is also what lets
  // a failed GetFieldEntry be passed straight in.
  if (row.Offset == kTitleOffset || row.Offset == kEndOffset || table == nullptr) return out;
  const U8 byte = image[row.Offset];
  // A zero byte gives no text even if the table has a row for 0x00. "Unspecified" therefore never
  // stops the media summary from trying another source.
  if (byte == 0) return out;
  for (const SfpTable* c = table; c->Value != 0xFFFF; ++c) {
    // As bits, any overlap with the row's value counts. As a code, the whole byte has to be equal.
    if (bits ? (byte & c->Value) == 0 : byte != c->Value) continue;
    // Clearing before each match leaves the last one standing: 0x30 against EthernetTypeTbl first
    // gives the text for 0x10 and ends with "10G Base-LR".
    if (!all) out.clear();
    out += c->Description;
    out += ", ";
  }
  // The spaces after the commas stay, so a match ends in one space, and several are joined by
  // spaces: 0x30 as a link length gives "Long Distance (L) Intermediate Distance (I) ". Commas
  // inside a description go too.
  dmi::TrimBuf(out, ',');
  return out;
}

}  // namespace

// The table is passed apart from row.Table, so one byte can be read in two ways: the media summary
// decodes the same row once as a speed and once as a type.
std::string& dmi::GetBitDataCodeTable(const FieldTable& row, const U8* image, const SfpTable* table,
                                      std::string& out, bool allMatches) {
  return CodeText(row, image, table, out, allMatches, true);
}

// The codes in a table do not repeat, so at most one row matches and allMatches makes no
// difference with the tables here.
std::string& dmi::GetByteDataCodeTable(const FieldTable& row, const U8* image, const SfpTable* table,
                                       std::string& out, bool allMatches) {
  return CodeText(row, image, table, out, allMatches, false);
}

// Finds a row by the exact offset at which it starts; an offset in the middle of a field finds
// nothing. If no row is found, or the kind is not one of those handled, out keeps what it held, so
// callers that need "empty" for "missing" must pass a fresh string.
std::string& dmi::GetFieldData(const U8* image, U16 length, const SfpTable* table, U16 kind, U16 offset,
                               std::string& out) {
  for (const FieldTable* row = LayoutOf(image); !IsEnd(*row); ++row) {
    if (row->Offset >= length || row->Offset != offset) continue;
    if (kind == FieldTypeBitList) {
      GetBitDataCodeTable(*row, image, table, out, true);
    } else if (kind == FieldTypeHex4 || kind == FieldTypeHex2) {
      // The number of bytes comes from the requested kind and not from the row's size, so the
      // caller has to ask for the kind that fits the field.
      const U32 n = kind == FieldTypeHex4 ? 4 : 2;
      out.clear();
      for (U32 i = 0; i < n; ++i) {
        std::string b;
        out += GetByteData(*row, image, n, i, b);
      }
    } else if (kind == FieldTypeAscii) {
      GetAsciiData(*row, image, out);
    }
    return out;
  }
  return out;
}

// False covers a clear bit, an unknown name, a field beyond the image and a row without a code
// table alike. The name has to include the colon where the field table has one, as in "Diag
// Monitoring Type:".
bool dmi::GetSFPTableBitValue(const U8* image, U16 length, const char* name, U32 mask) {
  const FieldTable* row = GetFieldEntry(image, length, name);
  return !IsEnd(*row) && row->Table != nullptr && row->Offset < length && (image[row->Offset] & mask) != 0;
}

// Returns the last byte of the field, which is the byte itself for the one-byte rows and the low
// byte for wider ones. A field that is missing or does not fit wholly in the image gives 0, the
// same as a byte that holds 0.
int PhysicalPortDMICmdsProcessor::getDataValue(const U8* image, U16 length, const char* name) {
  const FieldTable* row = dmi::GetFieldEntry(image, length, name);
  if (IsEnd(*row) || row->Size == 0 || row->Offset + row->Size > length) return 0;
  return image[row->Offset + row->Size - 1];
}

// Reads the pattern as an IEEE single: 0x3F800000 gives 1.0. An exponent of all ones, as in
// 0x7F800000, is replaced by the largest finite value so that the RX power sum does not start from
// an infinity or a NaN.
float dmi::int_bits_to_float(U32 bits) {
  // No infinity or NaN: the largest finite value with the pattern's sign.
  if (((bits >> 23) & 0xFF) == 0xFF) return (bits & 0x80000000u) != 0 ? -3.4028235e38f : 3.4028235e38f;
  float f;
  // Copying the bytes keeps the bit pattern without reading an integer through a float pointer,
  // which the aliasing rules forbid.
  memcpy(&f, &bits, sizeof f);
  return f;
}

double dmi::buildFloat(U32 bits) { return int_bits_to_float(bits); }

// Unsigned fixed point, whole part first and then 256ths: 0x01, 0x80 gives 1 + 128 / 256 = 1.5,
// and 0x01, 0x00 gives the neutral slope 1.
double dmi::buildSlope(U8 first, U8 second) { return first + second / 256.0; }

// In volts, from the low 16 bits of the number: "80e8" is 33000 counts, which gives 3.3.
double dmi::VoltageCalc(const char* hex) { return (hexToDec(hex) & 0xFFFF) * 0.0001; }

// In milliamperes: "0fa0" is 4000 counts, which gives 8.
double dmi::TxBiasCalc(const char* hex) { return (hexToDec(hex) & 0xFFFF) * 0.002; }

// In milliwatts: "1388" is 5000 counts, which gives 0.5.
double dmi::TxRxPowerCalc(const char* hex) { return (hexToDec(hex) & 0xFFFF) * 0.0001; }

namespace {

// A threshold or calibration word of page A2h: the two bytes at `offset`, first one high.
U32 Word(const U8* image, U16 length, U16 offset) {
  std::string hex;
  // The word travels as hex text, which puts the first byte in the high place whatever the byte
  // order of the host. An offset outside the image leaves the text empty, and the word becomes 0.
  return dmi::hexToDec(dmi::GetFieldData(image, length, nullptr, FieldTypeHex2, offset, hex).c_str()) & 0xFFFF;
}

// A count in display units: the temperature is signed, the others are not.
double Convert(int q, U32 count) {
  // The cast to 16 bits brings back the sign: 0x1980 is 6528 / 256 = 25.5 degrees, and 0xF600 is
  // -2560 / 256 = -10.
  return q == 0 ? static_cast<int16_t>(count) / 256.0 : count * kUnits[q];
}

}  // namespace

// Fills the arrays that getValueAt and getDMIStatusAt read, and has to run on the same image
// before either is called. Nothing is calibrated here; slopes, offsets and coefficients are only
// stored, and getValueAt applies them.
void PhysicalPortDMICmdsProcessor::CalculateDMIData(const U8* image, U16 length) {
  // The arrays keep the values of the module before. PrintSFPDMI leaves out the value table for
  // these modules, so the old values are not shown.
  if (dmi::IsQsfp(image)) return;
  // The outer order is the quantity index used in the shared arrays. The names must match those in
  // FieldIndxTable, since a name that is not found reads as 0.
  static const char* const kReadings[5][2] = {{"Temperature MSB", "Temperature LSB"},
                                               {"Vcc MSB", "Vcc LSB"},
                                               {"TX Bias MSB", "TX Bias LSB"},
                                               {"TX Power MSB", "TX Power LSB"},
                                               {"RX Power MSB", "RX Power LSB"}};
  for (int q = 0; q < 5; ++q) {
    const U16 base = static_cast<U16>(256 + 8 * q);  // high alarm, low alarm, high warning, low warning
    // The image stores high alarm, low alarm, high warning, low warning, but the arrays run from
    // high to low, hence the steps 0, 4, 6 and 2. For the bias, base is 256 + 16 = 272, and the
    // words come from 272, 276, 278 and 274.
    const U32 counts[5] = {static_cast<U32>(getDataValue(image, length, kReadings[q][0]) << 8 |
                                            getDataValue(image, length, kReadings[q][1])),
                           Word(image, length, base), Word(image, length, base + 4),
                           Word(image, length, base + 6), Word(image, length, base + 2)};
    for (int i = 0; i < 5; ++i) {
      countArray[q][i] = counts[i];
      valueArray[q][i] = static_cast<float>(Convert(q, counts[i]));
      OrbnDebug::Print(8, "PhysicalPortDMICmdsProcessor::CalculateDMIData: value[%d][%d] count 0x%04x = %f", q, i,
                       static_cast<unsigned>(counts[i]), valueArray[q][i]);
    }
  }
  // The image holds these in the order bias, TX power, temperature, voltage. The list is arranged
  // by quantity index instead, so that slopeArray matches valueArray.
  static const U16 kSlopes[4] = {340, 344, 332, 336};  // temperature, voltage, bias, TX power
  for (int q = 0; q < 4; ++q) {
    const U32 slope = Word(image, length, kSlopes[q]);
    slopeArray[q] = dmi::buildSlope(static_cast<U8>(slope >> 8), static_cast<U8>(slope));
    // The offset word follows its slope directly and is signed: 0xFF00 is -256 counts, which is -1
    // degree for the temperature.
    offsetArray[q] = static_cast<int16_t>(Word(image, length, kSlopes[q] + 2));
    OrbnDebug::Print(8, "PhysicalPortDMICmdsProcessor::CalculateDMIData: slope[%d] %f offset[%d] %d", q, slopeArray[q],
                     q, offsetArray[q]);
  }
  for (int k = 0; k < 5; ++k) {
    std::string hex;
    // The coefficients lie in falling order, Rx_PWR(4) first at 312. Stepping back from 328 by 4
    // stores each one under its own power: k = 4 reads 328 - 16 = 312.
    dmi::GetFieldData(image, length, nullptr, FieldTypeHex4, static_cast<U16>(328 - 4 * k), hex);
    rxPowerArray[k] = static_cast<float>(dmi::buildFloat(dmi::hexToDec(hex.c_str())));
    OrbnDebug::Print(8, "PhysicalPortDMICmdsProcessor::CalculateDMIData: Rx_PWR(%d) %s = %f", k, hex.c_str(),
                     rxPowerArray[k]);
  }
}

// Takes the row and column of the printed table and returns the calibrated value in display units.
// Row 0 is the reading and rows 2 to 5 are high alarm, high warning, low warning and low alarm.
// Columns 1 to 5 are the quantities. Anything else gives 0.
float dmi::getValueAt(int row, int column) {
  // Row 1 is the status line, which has no number, so the rows after it move down by one: row 2
  // reads index 1 and row 5 reads index 4.
  const int i = row == 0 ? 0 : row >= 2 && row <= 5 ? row - 1 : -1;
  if (i < 0 || column < 1 || column > 5) return 0;
  const int q = column - 1;
  const double v = valueArray[q][i];
  if (q < 4) {
    if (slopeArray[q] == 0) return static_cast<float>(v);
    // Readings and thresholds pass through the same formula, so the status compares like with
    // like. A temperature of 20 with slope 1 and offset 256 gives 20 + 256 / 256 = 21. Slope 1
    // with offset 0 changes nothing.
    return static_cast<float>(slopeArray[q] * v + offsetArray[q] * kUnits[q]);
  }
  bool internal = true;
  // One coefficient other than zero is enough to switch to the polynomial.
  for (float c : rxPowerArray) internal = internal && c == 0;
  if (internal) return static_cast<float>(v);
  // A double, so that the fourth power of a count, up to about 1.8e19, is held without integer
  // overflow. The sum is again in counts of 0.0001 mW: with Rx_PWR(1) = 1 and the rest 0, a count
  // of 5000 gives 0.5 mW, the same as the direct conversion.
  const double n = countArray[q][i];
  return static_cast<float>((rxPowerArray[4] * n * n * n * n + rxPowerArray[3] * n * n * n + rxPowerArray[2] * n * n +
                             rxPowerArray[1] * n + rxPowerArray[0]) *
                            0.0001);
}

// Uses the same rows and columns as getValueAt. Only row 1 with columns 1 to 5 is judged; column 0
// returns the title, columns above 5 return "Fault", and other rows return "Normal".
std::string dmi::getDMIStatusAt(int row, int column, const std::string& title) {
  if (column == 0) return title;
  if (column > 5) return "Fault";
  if (row != 1 || column < 0) return "Normal";
  const float v = getValueAt(0, column);
  // Alarms are tested before warnings, because a reading past an alarm limit is normally past the
  // warning limit too and would otherwise be reported as "Warning". A reading equal to a limit
  // counts as having reached it.
  if (v >= getValueAt(2, column) || v <= getValueAt(5, column)) return "Fault";
  if (v >= getValueAt(3, column) || v <= getValueAt(4, column)) return "Warning";
  return "Normal";
}

// Puts the names of the set bits on one line. The scratch text belongs to the caller and is
// overwritten on each use. A zero byte leaves the label alone on its line.
void PhysicalPortDMICmdsProcessor::PrintBitTableDataCode(const FieldTable& row, const U8* image, std::string& scratch) {
  Appendf("%21s: ", row.FieldName);
  if (image[row.Offset] != 0) Append(dmi::GetBitDataCodeTable(row, image, row.Table, scratch, true));
  Append("\n");
}

// Prints a line for every bit in the table with 1 or 0, so clear bits are shown too. Rows with an
// empty name, such as the ones after "Status/Control Bits:", then line up as a continuation of the
// labelled row above.
void PhysicalPortDMICmdsProcessor::PrintBitTableData(const FieldTable& row, const U8* image) {
  Appendf("%22s", row.FieldName);
  const U8 byte = image[row.Offset];
  for (const SfpTable* c = row.Table; c != nullptr && c->Value != 0xFFFF; ++c) {
    // The first entry shares the line of the label; the others start a new line, indented by the
    // label's width of 22.
    if (c != row.Table) Appendf("\n%22s", "");
    Appendf("-%s: 0x%x", c->Description, (byte & c->Value) != 0 ? 1 : 0);
  }
  Append("\n");
}

// Compares the whole byte and stops at the first match. Unlike CodeText it also finds a row for
// 0x00. A code without a row, or a field without a table, leaves only the label.
void PhysicalPortDMICmdsProcessor::PrintByteTableData(const FieldTable& row, const U8* image) {
  Appendf("%21s: ", row.FieldName);
  for (const SfpTable* c = row.Table; c != nullptr && c->Value != 0xFFFF; ++c)
    if (c->Value == image[row.Offset]) {
      Append(c->Description);
      break;
    }
  Append("\n");
}

// Joins the bytes into one number, first byte leading: 0x19 and 0x80 print as 0x1980. The count
// comes from the field type, so it must not be larger than the field.
void PhysicalPortDMICmdsProcessor::PrintByteData(const FieldTable& row, const U8* image, U32 count) {
  Appendf("%21s: 0x", row.FieldName);
  for (U32 i = 0; i < count; ++i) {
    std::string b;
    Append(dmi::GetByteData(row, image, count, i, b));
  }
  Append("\n");
}

void PhysicalPortDMICmdsProcessor::PrintRawData(const FieldTable& row, const U8* image) {
  Appendf("%21s: ", row.FieldName);
  for (U16 i = 0; i < row.Size; ++i) {
    std::string b;
    Appendf("0x%s ", dmi::GetByteData(row, image, row.Size, i, b).c_str());
    // Breaks after eight bytes and indents by 23, the 21 of the label plus ": ". The second test
    // avoids an empty last line: 32 bytes give four lines with three breaks.
    if ((i + 1) % 8 == 0 && i + 1 < row.Size) Appendf("\n%23s", "");
  }
  Append("\n");
}

void PhysicalPortDMICmdsProcessor::PrintAsciiData(const FieldTable& row, const U8* image) {
  Appendf("%21s: ", row.FieldName);
  std::string text;
  Append(dmi::GetAsciiData(row, image, text));
  Append(" \n");
}

// Walks the layout once, so the order of the field table is the order of the listing. The print
// type of each row chooses the printer.
void PhysicalPortDMICmdsProcessor::PrintSFP(const U8* image, U16 length) {
  std::string scratch;
  for (const FieldTable* row = dmi::LayoutOf(image); !IsEnd(*row); ++row) {
    // Only the first byte of a field is compared with the length, so the length has to end on a
    // field boundary. With an SFP image of 256 bytes the "Address A2" title still appears, but no
    // fields follow it.
    const bool data = row->Offset < length;
    switch (row->FieldType) {
      case FieldTypeTitle: Appendf("%s\n", row->FieldName); break;
      case FieldTypeReserved: break;
      case FieldTypeBitList: if (data) PrintBitTableDataCode(*row, image, scratch); break;
      case FieldTypeBitFlags: if (data) PrintBitTableData(*row, image); break;
      case FieldTypeByteCode: if (data) PrintByteTableData(*row, image); break;
      case FieldTypeHex4: if (data) PrintByteData(*row, image, 4); break;
      case FieldTypeHex2: if (data) PrintByteData(*row, image, 2); break;
      case FieldTypeRaw: if (data) PrintRawData(*row, image); break;
      case FieldTypeAscii: if (data) PrintAsciiData(*row, image); break;
      default: Append("Incorrect Data Type\n"); break;
    }
  }
}

// Reads some bytes directly, without comparing them with the length: 12 and 66 of an SFP image,
// 140 and 222 of a QSFP image, and with brandCheck the six bytes at 96 or 224. The caller has to
// supply an image that covers them.
void PhysicalPortDMICmdsProcessor::PrintMediaInformation(const U8* image, U16 length, bool brandCheck) {
  const bool qsfp = dmi::IsQsfp(image);
  // Vendor, part number, revision and serial number sit at the same distance from this base in
  // both layouts: the vendor name is at 20 or at 128 + 20 = 148.
  const U16 b = qsfp ? 128 : 0;
  const std::string rule = Hyphens(80);
  Append("\n" + rule + "\nMedia Information\n" + rule + "\n");
  std::string vendor, part, revision, serial, type, speed, t;
  dmi::GetFieldData(image, length, nullptr, FieldTypeAscii, b + 20, vendor);
  dmi::GetFieldData(image, length, nullptr, FieldTypeAscii, b + 40, part);
  // The extra line break leaves a blank line after the part number in the summary. Type and speed
  // carry one for the same reason.
  part += "\n";
  dmi::GetFieldData(image, length, nullptr, FieldTypeAscii, b + 56, revision);
  dmi::GetFieldData(image, length, nullptr, FieldTypeAscii, b + 68, serial);
  // Looked up by name because the extended code does not follow the 128 shift: it is at 36 in one
  // layout and at 192 in the other. If a row is not found, the end row comes back, for which the
  // decoders return an empty text.
  const FieldTable* speedRow = dmi::GetFieldEntry(image, length, "Ethernet Speed");
  const FieldTable* extRow = dmi::GetFieldEntry(image, length, "Ext Ethernet Speed");
  if (!qsfp) {
    // The sources are tried in turn: the speed bits, then the extended code, then the nominal bit
    // rate. A later one counts only if those before it gave no text.
    if (!dmi::GetBitDataCodeTable(*speedRow, image, EthernetSpeedTbl, t, false).empty()) {
      speed = t + "\n";
    } else if (!dmi::GetByteDataCodeTable(*extRow, image, EthernetExtSpeedTbl, t, false).empty()) {
      speed = t + "\n";
    } else {
      // Byte 12 counts in steps of 100 MBd, and 255 sends the reader to byte 66, which counts in
      // steps of 250. A byte 12 of 103 gives 10300 >> 10 = 10; with 255 there and 103 in byte 66,
      // 25750 >> 10 = 25.
      const U32 r = image[12] != 255 ? image[12] * 100u : image[66] * 250u;  // nominal rate in MBd
      char n[64];
      snprintf(n, sizeof n, "%u Gbits/Sec\n", r >> 10);
      speed = n;
    }
    if (!dmi::GetBitDataCodeTable(*speedRow, image, EthernetTypeTbl, t, false).empty())
      type = t + "\n";
    else
      type = dmi::GetByteDataCodeTable(*extRow, image, EthernetExtTypeTbl, t, false) + "\n";
  } else {
    // The finer byte 222 is preferred and 0 there means that it is not stated, so byte 140 is
    // used. If both are 0, the speed comes from the code tables.
    U32 r = image[222] * 250u;
    if (r == 0) r = image[140] * 100u;
    if (r != 0) {
      char n[64];
      // The division comes first, so rounding down happens per lane: 25750 gives 25 x 4 = 100, and
      // 28000 gives 27 x 4 = 108, not 109.
      snprintf(n, sizeof n, "%u Gbits/Sec\n", 4 * (r / 1024));  // four lanes
      speed = n;
    } else if (!dmi::GetBitDataCodeTable(*speedRow, image, EthernetSpeedQsfpTbl, t, false).empty() &&
               strncasecmp(t.c_str(), "Extended", 8) != 0) {
      speed = t + "\n";
    } else {
      // Reached when the speed byte names nothing and also when it says "Extended". The text ends
      // in a space, which is why the test above compares only the first 8 characters.
      speed = dmi::GetByteDataCodeTable(*extRow, image, EthernetExtSpeedTbl, t, false) + "\n";
    }
    type = "\n";
  }
  Appendf("%22s%s\n", "Vendor: ", vendor.c_str());
  Appendf("%22s%s\n", "Type: ", type.c_str());
  Appendf("%22s%s\n", "Part Number: ", part.c_str());
  Appendf("%22s%s\n", "Speed: ", speed.c_str());
  Appendf("%22s%s\n", "Revision: ", revision.c_str());
  Appendf("%22s%s\n", "Serial Number: ", serial.c_str());
  // Looks for the brand at the start of the 32 vendor-specific bytes, offset 96 or 224. The line
  // is printed only when the brand is found.
  if (brandCheck && memcmp(image + b + 96, dmi::ZavrenString, sizeof dmi::ZavrenString) == 0)
    Appendf("%22s%s\n", "Zavren SFP Installed: ", "Yes");
  Append("\n" + rule + "\n");
}

// Prints the summary for any module and the value table only for an SFP module that reports
// monitoring. The numbers come from the shared arrays, so CalculateDMIData must have run on this
// image.
void PhysicalPortDMICmdsProcessor::PrintSFPDMI(const U8* image, U16 length, bool brandCheck) {
  PrintMediaInformation(image, length, brandCheck);
  // The layout is tested as well as the bit, because the QSFP table has a field of the same name
  // whose bits mean something else.
  if (dmi::IsQsfp(image) || !dmi::GetSFPTableBitValue(image, length, "Diag Monitoring Type:", 0x40)) return;
  Appendf("\n%28s%10s%12s%12s%12s\n", "Temperature", "Voltage", "Tx Bias", "Tx Power", "Rx Power");
  Appendf("\n%24s%12s%12s%12s%12s\n", "(C)", "(V)", "(mA)", "(mW)", "(mW)");
  Appendf("\n%28s%10s%12s%12s%12s\n", Hyphens(14).c_str(), Hyphens(7).c_str(), Hyphens(7).c_str(),
          Hyphens(8).c_str(), Hyphens(8).c_str());
  // The row is the one getValueAt expects: 0 for the reading and 2 to 5 for the limits. Row 1 is
  // left to the status line, which prints text.
  auto values = [](const char* title, int row) {
    Appendf("\n%14s%10.2f%13.2f%12.2f%12.4f%12.4f\n", title, dmi::getValueAt(row, 1), dmi::getValueAt(row, 2),
            dmi::getValueAt(row, 3), dmi::getValueAt(row, 4), dmi::getValueAt(row, 5));
  };
  values("Value ", 0);
  const std::string title = "Status ";
  Appendf("\n%14s%10s%13s%12s%12s%12s\n", title.c_str(), dmi::getDMIStatusAt(1, 1, title).c_str(),
          dmi::getDMIStatusAt(1, 2, title).c_str(), dmi::getDMIStatusAt(1, 3, title).c_str(),
          dmi::getDMIStatusAt(1, 4, title).c_str(), dmi::getDMIStatusAt(1, 5, title).c_str());
  values("High Alarm ", 2);
  values("High Warning ", 3);
  values("Low Warning ", 4);
  values("Low Alarm ", 5);
}

// Builds the whole report in a temporary buffer and copies it into the string. It returns false,
// with the string unchanged, if the buffer cannot be allocated. The buffer and its fill count are
// shared by the printers, so two calls must not overlap.
bool PhysicalPortDMICmdsProcessor::Report(const U8* image, U16 length, std::string& report) {
  pDMIOutput = new (std::nothrow) char[kOutputSize]();
  if (pDMIOutput == nullptr) return false;
  // Has to be reset before the first append, since Append writes at this position.
  gOutputUsed = 0;
  CalculateDMIData(image, length);
  // Comes after the calculation, because it prints from the arrays filled there.
  PrintSFPDMI(image, length, true);
  PrintSFP(image, length);
  report.assign(pDMIOutput, gOutputUsed);
  delete[] pDMIOutput;
  // With the pointer cleared, a later Append returns at once and does not write into freed memory.
  pDMIOutput = nullptr;
  gOutputUsed = 0;
  return true;
}
