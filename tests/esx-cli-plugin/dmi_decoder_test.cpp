// The module diagnostics decoder: whole reports of SFP and QSFP28 images against texts built
// from the report's line formats, the monitored-value arithmetic, and the lookups' edges.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "PhysicalPortDMICmdsProcessor.h"

namespace {

typedef PhysicalPortDMICmdsProcessor Dmi;

// A module image of 512 zero bytes. For an SFP the first 256 are address A0h and the next 256 are
// A2h, so A2h byte 96 is offset 352. The QSFP test uses the first half alone. Bytes a test does
// not set stay zero, and the expected reports rely on that.
struct Image {
  U8 b[512] = {};
  // Pads with blanks to the field's width, as module texts are stored. The text must not be longer
  // than width, since all of it is copied and would run into the next field. An empty text leaves
  // a field of blanks.
  void text(size_t at, size_t width, const std::string& s) {
    memset(b + at, ' ', width);
    memcpy(b + at, s.data(), s.size());
  }
  // Stores the high byte first, the order in which module words are read: 0x1980 becomes 0x19
  // followed by 0x80.
  void word(size_t at, U16 v) {
    b[at] = static_cast<U8>(v >> 8);
    b[at + 1] = static_cast<U8>(v);
  }
  // Decodes the whole image and returns the text. The call also matters for its side effect:
  // dmi::getValueAt and dmi::getDMIStatusAt take no image, so tests must make a report before they
  // ask for values.
  std::string report() const {
    std::string r;
    EXPECT_TRUE(Dmi::Report(b, Dmi::kImageSize, r));
    return r;
  }
};

// The line forms of the report: "%21s: " fields, "%22s" flag columns.
std::string Pad(const std::string& s, size_t width) {
  // Aligns to the right like a printf width. A text that is already as wide or wider comes back
  // whole and is never cut.
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}
std::string F(const std::string& label, const std::string& value) { return Pad(label, 21) + ": " + value + "\n"; }
// The first flag stands on the label's line, the others on lines of their own behind 22 blanks,
// which keeps the column straight. The value is printed in decimal after "0x", which is right for
// the zeros and ones passed here.
std::string Flags(const std::string& label, const std::vector<std::pair<std::string, int> >& rows) {
  std::string s = Pad(label, 22);
  for (size_t i = 0; i < rows.size(); ++i)
    s += (i ? "\n" + std::string(22, ' ') : "") + "-" + rows[i].first + ": 0x" + std::to_string(rows[i].second);
  return s + "\n";
}
// Each byte prints as two hex digits with a blank after it, the last one included. A new line
// starts after eight bytes if more follow, so 8 bytes take one line and 32 take four. The 23
// blanks are the 21 of the label plus its colon and blank.
std::string Raw(const std::string& label, const std::vector<int>& bytes) {
  std::string v;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char t[8];
    snprintf(t, sizeof t, "0x%02x ", bytes[i]);
    v += t;
    if ((i + 1) % 8 == 0 && i + 1 < bytes.size()) v += "\n" + std::string(23, ' ');
  }
  return F(label, v);
}
std::string Rule() { return std::string(80, '-'); }
// The texts are printed as given, so callers must pass the blanks that pad them. The line about
// the brand appears only when brand is set.
std::string Media(const std::string& vendor, const std::string& type, const std::string& part,
                  const std::string& speed, const std::string& rev, const std::string& serial,
                  bool brand = false) {
  return "\n" + Rule() + "\nMedia Information\n" + Rule() + "\n" + Pad("Vendor: ", 22) + vendor + "\n" +
         Pad("Type: ", 22) + type + "\n\n" + Pad("Part Number: ", 22) + part + "\n\n" + Pad("Speed: ", 22) + speed +
         "\n\n" + Pad("Revision: ", 22) + rev + "\n" + Pad("Serial Number: ", 22) + serial + "\n" +
         (brand ? Pad("Zavren SFP Installed: ", 22) + "Yes\n" : "") + "\n" + Rule() + "\n";
}

// An SFP+ 10GBASE-SR module with internally calibrated diagnostics: the transmit power at its
// low alarm, the receive power at its high warning.
Image Sfp() {
  Image m;
  U8* a = m.b;
  // The expected report names these codes: identifier 0x03 reads "SFP/SFP+/SFP28", connector 0x07
  // reads "LC", and 0x10 in byte 3 is what gives the type 10G Base-SR.
  a[0] = 0x03, a[1] = 0x04, a[2] = 0x07, a[3] = 0x10;
  // The Fibre Channel bytes are bit masks, and the report lists their names from the lowest bit
  // up. In byte 7, 0x60 sets bits 5 and 6, which gives Intermediate and then Short Distance; in
  // byte 9, 0x0C sets bits 2 and 3, which gives M5 and then M6.
  a[6] = 0x01, a[7] = 0x60, a[8] = 0x40, a[9] = 0x0C;
  a[11] = 0x06, a[12] = 0x67, a[16] = 0x08, a[17] = 0x03;
  m.text(20, 16, "ZAVREN SIM");
  a[37] = 0x7A, a[38] = 0x11;
  m.text(40, 16, "ZS-SFP10G-SR");
  m.text(56, 4, "A");
  // 850 nm is 0x0352, and the report prints the wavelength in that hex form.
  m.word(60, 850);
  // Byte 65 holds the options: 0x1A sets bits 1, 3 and 4, hence signal loss, TX_FAULT and
  // TX_DISABLE as 1 in the expected flags, with the inverted signal loss of bit 2 and RATE_SELECT
  // of bit 5 as 0.
  a[63] = 0x5A, a[65] = 0x1A;
  m.text(68, 16, "SIM10G-SR");
  m.text(84, 8, "26010100");
  // In byte 92, 0x68 sets bits 3, 5 and 6: power measurement, internal calibration and digital
  // monitoring. Without the monitoring bit the report would have no value table. Byte 127 is the
  // last of the 32 vendor bytes from 96 on, so 0xAB must come out as the last one printed.
  a[92] = 0x68, a[93] = 0xF0, a[94] = 0x01, a[95] = 0x3C, a[127] = 0xAB;
  U8* d = m.b + 256;
  // Four words per quantity, in the order high alarm, low alarm, high warning, low warning, for
  // temperature, voltage, bias, transmit and receive power. The units are 1/256 degree, 100 uV, 2
  // uA and 0.1 uW: 0x4B00 is 75.00 C, 0xFB00 is -5.00 C as a signed word, 36000 is 3.60 V and the
  // bias word 10000 is 20.00 mA.
  const U16 thresholds[] = {0x4B00, 0xFB00, 0x4600, 0x0000, 36000, 30000, 35000, 31000, 10000, 500,
                            9000,   1000,   10000,  1000,   8000,  2000,  10000, 100,   8000,  200};
  for (size_t i = 0; i < 20; ++i) m.word(256 + 2 * i, thresholds[i]);
  d[95] = 0x77;
  m.word(256 + 96, 0x1980);  // 25.5 C
  m.word(256 + 98, 33000);   // 3.3 V
  m.word(256 + 100, 3000);   // 6 mA
  m.word(256 + 102, 1000);   // 0.1 mW, its low alarm
  m.word(256 + 104, 8000);   // 0.8 mW, its high warning
  // 0x42 sets bits 1 and 6 of the status byte, which the report shows as LOS and Soft TX Disable.
  // 0x01 in byte 112 is the low alarm flag of the transmit power. The receive power's warning flag
  // is left clear on purpose.
  d[110] = 0x42, d[112] = 0x01;
  // Fills the last eight bytes of A2h with 1 to 8, so that a wrong start or order would show in
  // the vendor line.
  for (int i = 0; i < 8; ++i) d[120 + i] = static_cast<U8>(i + 1);
  return m;
}

// One row of the value table. It begins and ends with a newline, so two rows in sequence have an
// empty line between them.
std::string ValueLine(const std::string& title, const char* t, const char* v, const char* b, const char* tx,
                      const char* rx) {
  return "\n" + Pad(title, 14) + Pad(t, 10) + Pad(v, 13) + Pad(b, 12) + Pad(tx, 12) + Pad(rx, 12) + "\n";
}

TEST(DmiDecoder, SfpReport) {
  // The heading lines have column widths of their own, which differ from those of the value rows,
  // so they are spelled out here. The status row is computed from the readings: a transmit power
  // of 0.1000 equals its low alarm and reads Fault, and a receive power of 0.8000 equals its high
  // warning and reads Warning.
  const std::string table =
      "\n" + Pad("Temperature", 28) + Pad("Voltage", 10) + Pad("Tx Bias", 12) + Pad("Tx Power", 12) +
      Pad("Rx Power", 12) + "\n" + "\n" + Pad("(C)", 24) + Pad("(V)", 12) + Pad("(mA)", 12) + Pad("(mW)", 12) +
      Pad("(mW)", 12) + "\n" + "\n" + Pad(std::string(14, '-'), 28) + Pad(std::string(7, '-'), 10) +
      Pad(std::string(7, '-'), 12) + Pad(std::string(8, '-'), 12) + Pad(std::string(8, '-'), 12) + "\n" +
      ValueLine("Value ", "25.50", "3.30", "6.00", "0.1000", "0.8000") +
      ValueLine("Status ", "Normal", "Normal", "Normal", "Fault", "Warning") +
      ValueLine("High Alarm ", "75.00", "3.60", "20.00", "1.0000", "1.0000") +
      ValueLine("High Warning ", "70.00", "3.50", "18.00", "0.8000", "0.8000") +
      ValueLine("Low Warning ", "0.00", "3.10", "2.00", "0.2000", "0.0200") +
      ValueLine("Low Alarm ", "-5.00", "3.00", "1.00", "0.1000", "0.0100");
  std::vector<int> vendorSpecific(32, 0);
  vendorSpecific[31] = 0xAB;
  std::string a2;
  // This is the order of the words in the module: high alarm, low alarm, high warning, low
  // warning. The table above prints the same values from high alarm down to low alarm, so the two
  // lists cannot share an order.
  const char* names[] = {"Temp High Alarm",
                         "Temp Low Alarm",
                         "Temp High Warning",
                         "Temp Low Warning",
                         "Voltage High Alarm",
                         "Voltage Low Alarm",
                         "Voltage High Warning",
                         "Voltage Low Warning",
                         "Bias High Alarm",
                         "Bias Low Alarm",
                         "Bias High Warning",
                         "Bias Low Warning",
                         "TX Signal Power High Alarm",
                         "TX Signal Power Low Alarm",
                         "TX Signal Power High Warning",
                         "TX Signal Power Low Warning",
                         "RX Signal Power High Alarm",
                         "RX Signal Power Low Alarm",
                         "RX Signal Power High Warning",
                         "RX Signal Power Low Warning"};
  // The threshold words of Sfp() again, in hex and unscaled: 36000 is 0x8ca0 and 500 is 0x01f4.
  const char* hex[] = {"0x4b00", "0xfb00", "0x4600", "0x0000", "0x8ca0", "0x7530", "0x88b8",
                       "0x7918", "0x2710", "0x01f4", "0x2328", "0x03e8", "0x2710", "0x03e8",
                       "0x1f40", "0x07d0", "0x2710", "0x0064", "0x1f40", "0x00c8"};
  for (int i = 0; i < 20; ++i) a2 += F(names[i], hex[i]);
  // The receive power coefficients run from the fourth power down to the constant. They print
  // eight digits because they are 32-bit floats, while the slopes and offsets after them are
  // 16-bit words.
  for (int i = 4; i >= 0; --i) a2 += F("Rx_PWR(" + std::to_string(i) + ")", "0x00000000");
  for (const char* n : {"Tx_I(Slope)", "Tx_I(Offset)", "Tx_PWR(Slope)", "Tx_PWR(Offset)", "T(Slope)", "T(Offset)",
                        "V(Slope)", "V(Offset)"})
    a2 += F(n, "0x0000");
  a2 += Raw("Checksum", {0x77});
  // The readings once more, byte by byte from A2h byte 96 on: 33000 is 0x80e8, so Vcc shows 0x80
  // and then 0xe8. The reserved pairs at the end were not set and stay zero.
  const std::vector<std::pair<const char*, int> > live = {
      {"Temperature MSB", 0x19}, {"Temperature LSB", 0x80}, {"Vcc MSB", 0x80},      {"Vcc LSB", 0xe8},
      {"TX Bias MSB", 0x0b},     {"TX Bias LSB", 0xb8},     {"TX Power MSB", 0x03}, {"TX Power LSB", 0xe8},
      {"RX Power MSB", 0x1f},    {"RX Power LSB", 0x40},    {"Reserved MSB", 0},    {"Reserved LSB", 0},
      {"Reserved MSB", 0},       {"Reserved LSB", 0}};
  for (const auto& l : live) a2 += Raw(l.first, {l.second});
  a2 += Flags("Status/Control Bits:", {{"Data_Ready_Bar", 0},
                                       {"LOS", 1},
                                       {"TX Fault", 0},
                                       {"Soft RX Rate Select", 0},
                                       {"RX Rate Select State", 0},
                                       {"Soft TX Disable", 1},
                                       {"TX Disable State", 0}});
  a2 += Flags("", {{"TX Signal Power Low Alarm", 1},
                   {"TX Signal Power High Alarm", 0},
                   {"TX Bias Low Alarm", 0},
                   {"TX Bias High Alarm", 0},
                   {"Vcc Low Alarm", 0},
                   {"Vcc High Alarm", 0},
                   {"Temp Low Alarm", 0},
                   {"Temp High Alarm", 0}});
  // These flags come from the module's own bits and not from comparing values. The receive power
  // therefore reads Warning in the table while its high warning flag further down is 0.
  a2 += Flags("", {{"RX Signal Power Low Alarm", 0}, {"RX Signal Power High Alarm", 0}});
  a2 += Flags("", {{"TX Signal Power Low Warning", 0},
                   {"TX Signal Power High Warning", 0},
                   {"TX Bias Low Warning", 0},
                   {"TX Bias High Warning", 0},
                   {"Vcc Low Warning", 0},
                   {"Vcc High Warning", 0},
                   {"Temp Low Warning", 0},
                   {"Temp High Warning", 0}});
  a2 += Flags("", {{"Reserved Warning", 0},
                   {"Reserved Warning", 0},
                   {"Reserved Warning", 0},
                   {"Reserved Warning", 0},
                   {"Reserved Warning", 0},
                   {"Reserved Warning", 0},
                   {"RX Signal Power Low Warning", 0},
                   {"RX Signal Power High Warning", 0}});
  a2 += Raw("Vendor Specific", {1, 2, 3, 4, 5, 6, 7, 8});

  // The texts keep their padding: in the media part a 16-byte name fills 16 characters, and the
  // lines under Address A0 add one more blank after it. Trimming these literals would break the
  // comparison.
  const std::string expected =
      Media("ZAVREN SIM      ", "10G Base-SR ", "ZS-SFP10G-SR    ", "10 Gbits/Sec ", "A   ", "SIM10G-SR       ") +
      table + "\nOptical Transceiver Digital Diagnostic Data:\n" + "\nAddress A0\n" + F("Identifier", "SFP/SFP+/SFP28") +
      F("Ext Identifier", "GBIC/SFP defined by serial ID only") + F("Connector", "LC") +
      F("Ethernet Speed", "10 Gbits/Sec") + Raw("Compliance", {0, 0, 1}) +
      F("FC Link Length", "Intermediate Distance (I) Short Distance (S) ") +
      F("FC Transmitter Tech", "Shortwave Laser w/o OFC (SN) ") +
      F("FC Transmission Media", "Multi-mode 50m (M5) Multi-mode 62.5m (M6) ") + F("FC Speed", "") +
      F("Encoding", "64B66B") + Raw("BR, Nominal", {0x67}) + Raw("Length (9um) - km", {0}) +
      Raw("Length (9um)", {0}) + Raw("Length (50um)", {8}) + Raw("Length (62.5um)", {3}) +
      Raw("Length (Copper)", {0}) + F("Vendor name", "ZAVREN SIM       ") + F("Ext Ethernet Speed", "Unspecified") +
      Raw("Vendor OUI", {0x7a, 0x11, 0}) + F("Vendor PN", "ZS-SFP10G-SR     ") + F("Vendor rev", "A    ") +
      F("Wavelength", "0x0352") + Raw("CC_BASE", {0x5a}) +
      Flags("Options:", {{"Signal Loss, as defined in SFP MSA", 1},
                         {"Signal Loss, inverted from SFP MSA", 0},
                         {"TX_FAULT signal implemented", 1},
                         {"TX_DISABLE implemented and disables serial o/p", 1},
                         {"RATE_SELECT implemented", 0}}) +
      Raw("BR, max", {0}) + Raw("BR, min", {0}) + F("Vendor SN", "SIM10G-SR        ") +
      F("Date code", "26010100 ") +
      Flags("Diag Monitoring Type:", {{"Address change required", 0},
                                      {"Power Measurement", 1},
                                      {"Externally Calibrated", 0},
                                      {"Internally Calibrated", 1},
                                      {"Digital diag monitoring", 1},
                                      {"Legacy diagnostic", 0}}) +
      Flags("Enhanced Options:", {{"Soft RATE_SELECT ctrl and monitoring", 0},
                                  {"Soft RX_LOS monitoring", 1},
                                  {"Soft TX_FAULT monitoring", 1},
                                  {"Soft TX_DISABLE ctrl and monitoring", 1},
                                  {"Alarm/warning flags", 1}}) +
      F("SFF-8472 Compliance", "Includes functionality of Rev 9.3 SFF-8472") + Raw("CC_EXT", {0x3c}) +
      Raw("Vendor Specific", vendorSpecific) + "\nAddress A2\n" + a2;
  EXPECT_EQ(Sfp().report(), expected);
}

TEST(DmiDecoder, QsfpReport) {
  Image m;
  U8* p = m.b;
  // A QSFP image repeats its identifier at byte 128, where the upper page starts, and the
  // identification fields follow there. Byte 0 selects the layout.
  p[0] = 0x11, p[2] = 0x07;
  // The extended identifier 0x5C decodes bit by bit: bits 7 and 6 are 01, which is Power Class 2,
  // and bits 4, 3 and 2 stand for the CLEI code, CDR in Tx and CDR in Rx.
  p[128] = 0x11, p[129] = 0x5C, p[130] = 0x0C, p[131] = 0x80, p[139] = 0x05, p[140] = 0x67, p[143] = 0x46;
  m.text(148, 16, "ZAVREN SIM");
  p[165] = 0x7A, p[166] = 0x11;
  m.text(168, 16, "ZS-QSFP28-SR4");
  m.text(184, 2, "A0");
  // QSFP modules store the wavelength in steps of 0.05 nm, so 0x4268, or 17000, means 850 nm. The
  // report prints the stored word and does not convert it.
  m.word(186, 0x4268);
  // Bytes 193 to 195 fill the three option groups from their lower bits up. 0x0C sets the last two
  // of four rows, and 0x81 the first and last of eight. The third group starts at bit 1, so 0x1E
  // sets its first four rows.
  p[191] = 0x11, p[192] = 0x02, p[193] = 0x0C, p[194] = 0x81, p[195] = 0x1E;
  m.text(196, 16, "SIM28-SR4");
  m.text(212, 8, "26010100");
  p[220] = 0x0C, p[221] = 0x10, p[222] = 0x67, p[223] = 0x22;
  // The vendor bytes start at 224 in this layout. The brand word there is what makes the media
  // part say that a Zavren module is installed.
  memcpy(p + 224, "ZAVREN", 6);
  // The second half is never read for this layout.
  memset(p + 256, 0xEE, 256);
  // The same word again as the raw dump shows it: six letters followed by 26 zero bytes.
  std::vector<int> vendor(32, 0);
  const char* brand = "ZAVREN";
  for (int i = 0; i < 6; ++i) vendor[i] = brand[i];
  // The media part is followed directly by the diagnostic data: this layout has neither a value
  // table nor an Address A2 section. The speed comes without the trailing blank that the SFP text
  // has.
  const std::string expected =
      Media("ZAVREN SIM      ", "", "ZS-QSFP28-SR4   ", "100 Gbits/Sec", "A0", "SIM28-SR4       ", true) +
      "\nOptical Transceiver Digital Diagnostic Data:\n" + "\nAddress A0\n" + F("Identifier", "QSFP28") +
      F("Ext Identifier", "CLEI code, CDR in Rx, CDR in Tx, Power Class 2") + F("Connector", "MPO 1x12") +
      F("Ethernet Speed", "") + Raw("Compliance", {0, 0, 0}) + F("FC Link Length", "") +
      F("FC Transmitter Tech", "") + F("FC Transmission Media", "") + F("FC Speed", "") +
      F("Encoding", "64B66B") + Raw("BR, Nominal", {0x67}) + Raw("Length (SMF) - km", {0}) +
      Raw("Length (OM3 50um)", {0x46}) + Raw("Length (OM2 50um)", {0}) + Raw("Length (OM1 62.5um)", {0}) +
      Raw("Length (Copper)", {0}) + F("Vendor name", "ZAVREN SIM       ") + Raw("Vendor OUI", {0x7a, 0x11, 0}) +
      F("Vendor PN", "ZS-QSFP28-SR4    ") + F("Vendor rev", "A0 ") + F("Wavelength", "0x4268") +
      Raw("CC_BASE", {0x11}) + F("Ext Ethernet Speed", "100 Gbit/Sec or 25 Gbit/Sec") +
      Flags("Options 1:", {{"Rx Output Amplitude Fixed Programmable Settings", 0},
                           {"Rx Output Emphasis Fixed Programmable Settings", 0},
                           {"Tx Input Equalization Fixed Programmable Settings", 1},
                           {"Tx Input Equalization Auto Adaptive Capable", 1}}) +
      Flags("Options 2:", {{"Tx Squelch implemented", 1},
                           {"Tx Squelch Disable implemented", 0},
                           {"Rx Output Disable capable", 0},
                           {"Rx Squelch Disable implemented", 0},
                           {"Rx CDR Loss of Lock Flag implemented", 0},
                           {"Tx CDR Loss of Lock Flag implemented", 0},
                           {"Rx CDR On/Off Control implemented", 0},
                           {"Tx CDR On/Off Control implemented", 1}}) +
      Flags("Options 3:", {{"Tx Loss of Signal implemented", 1},
                           {"Tx Squelch implemented", 1},
                           {"TX_FAULT signal implemented", 1},
                           {"TX_DISABLE implemented and disables serial o/p", 1},
                           {"RATE_SELECT implemented", 0},
                           {"Memory Page 01h provided", 0},
                           {"Memory Page 02h provided", 0}}) +
      F("Vendor SN", "SIM28-SR4        ") + F("Date code", "26010100 ") +
      Flags("Diag Monitoring Type:", {{"Transmitter Power Measurement", 1}, {"Received Power Measurement", 1}}) +
      Flags("Enhanced Options:", {{"Application Select Table Declaration", 0},
                                  {"Rate Selection Declaration", 0},
                                  {"Initialization Complete Flag implemented", 1}}) +
      Raw("BR, Nominal", {0x67}) + Raw("CC_EXT", {0x22}) + Raw("Vendor Specific", vendor);
  EXPECT_EQ(m.report(), expected);
}

// The monitored values of one SFP image: readings, thresholds, calibration.
TEST(DmiDecoder, MonitoredValueArithmetic) {
  // A row and column name a cell of the report's value table. Rows are 0 value, 1 status, 2 high
  // alarm, 3 high warning, 4 low warning, 5 low alarm; columns are 1 temperature, 2 voltage, 3
  // bias, 4 transmit and 5 receive power.
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*edit)(Image&);
    int row, column;
    float value;
  };
  // The first cases leave the calibration words at zero and expect the reading with its unit
  // alone, so a zero slope must not be multiplied in. 0xFF80 is -128 as a signed word, and -128 /
  // 256 is -0.5; 3000 bias counts of 2 uA are 6 mA.
  const std::vector<Case> cases = {
      {"negative temperature", [](Image& m) { m.word(352, 0xFF80); }, 0, 1, -0.5f},
      {"temperature", [](Image& m) { m.word(352, 0x1980); }, 0, 1, 25.5f},
      {"signed threshold", [](Image& m) { m.word(258, 0xFB00); }, 5, 1, -5.0f},
      {"voltage", [](Image& m) { m.word(354, 33000); }, 0, 2, 3.3f},
      {"bias", [](Image& m) { m.word(356, 3000); }, 0, 3, 6.0f},
      {"tx power", [](Image& m) { m.word(358, 5000); }, 0, 4, 0.5f},
      {"rx power, internal", [](Image& m) { m.word(360, 10000); }, 0, 5, 1.0f},
      {"temperature slope 1.5",
       [](Image& m) {
         // 0x1000 is 16.0 degrees and the slope 0x0180 is 1 + 128/256, or 1.5, which makes 24.0.
         m.word(352, 0x1000);
         m.word(340, 0x0180);
       },
       0, 1, 24.0f},
      {"temperature offset one degree",
       [](Image& m) {
         // The slope is 1.0 here, so only the offset counts: 0x0100 is 256 counts or one degree,
         // and 16 becomes 17.
         m.word(352, 0x1000);
         m.word(340, 0x0100);
         m.word(342, 0x0100);
       },
       0, 1, 17.0f},
      {"calibrated threshold",
       [](Image& m) {
         // Thresholds go through the same calibration as readings: 0x4000 is 64 degrees, and a
         // slope of 2.0 makes it 128.
         m.word(256, 0x4000);
         m.word(340, 0x0200);
       },
       2, 1, 128.0f},
      {"bias negative offset",
       [](Image& m) {
         // The offset is signed and is added in counts before the unit is applied: 3000 - 200 is
         // 2800, and 2800 times 2 uA is 5.6 mA.
         m.word(356, 3000);
         m.word(332, 0x0100);
         m.word(334, 0xFF38);  // -200 counts
       },
       0, 3, 5.6f},
      {"rx power, linear coefficient",
       [](Image& m) {
         // Writes the upper half of a 32-bit float; the lower half stays zero. 10000 counts times
         // 1.0 are still 10000, or 1.0 mW.
         m.word(360, 10000);
         m.word(324, 0x3F80);  // Rx_PWR(1) = 1.0
       },
       0, 5, 1.0f},
      {"rx power, offset coefficient",
       [](Image& m) {
         // The constant is added in counts of 0.1 uW: 10000 + 1000 is 11000, or 1.1 mW.
         m.word(360, 10000);
         m.word(324, 0x3F80);
         m.word(328, 0x447A);  // Rx_PWR(0) = 1000.0
       },
       0, 5, 1.1f},
      {"rx power, quadratic",
       [](Image& m) {
         // The reading is squared before it is weighted: 100 times 100 is 10000 counts, again 1.0
         // mW.
         m.word(360, 100);
         m.word(320, 0x3F80);  // Rx_PWR(2) = 1.0
       },
       0, 5, 1.0f},
      {"no such row", [](Image&) {}, 1, 1, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image m;
    m.b[0] = 0x03;
    // Sets the digital monitoring bit and neither of the two calibration bits, so the expected
    // values depend on the calibration words a case writes.
    m.b[92] = 0x40;
    c.edit(m);
    // The text is not needed here; the call loads the values that getValueAt reads next.
    m.report();
    EXPECT_NEAR(dmi::getValueAt(c.row, c.column), c.value, 1e-4);
  }
}

TEST(DmiDecoder, StatusAgainstThresholds) {
  struct Case {
    const char* name;
    U16 reading, highAlarm, highWarning, lowWarning, lowAlarm;
    const char* status;
  };
  // The limits themselves count as crossed, and an alarm outranks a warning: 4000 is a Warning,
  // 5000 a Fault. With thresholds of zero a reading of 3000 lies above the high alarm of 0, so a
  // module that leaves them empty reads Fault.
  const std::vector<Case> cases = {
      {"inside", 3000, 5000, 4000, 2000, 1000, "Normal"},
      {"at the high warning", 4000, 5000, 4000, 2000, 1000, "Warning"},
      {"at the low warning", 2000, 5000, 4000, 2000, 1000, "Warning"},
      {"at the high alarm", 5000, 5000, 4000, 2000, 1000, "Fault"},
      {"at the low alarm", 1000, 5000, 4000, 2000, 1000, "Fault"},
      {"all thresholds zero", 3000, 0, 0, 0, 0, "Fault"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image m;
    m.b[0] = 0x03;
    m.b[92] = 0x40;
    m.word(356, c.reading);  // bias
    // The bias thresholds are the third group of four words, hence offset 256 + 16. The low alarm
    // comes second in the module, ahead of the high warning.
    m.word(272, c.highAlarm);
    m.word(274, c.lowAlarm);
    m.word(276, c.highWarning);
    m.word(278, c.lowWarning);
    m.report();
    EXPECT_EQ(dmi::getDMIStatusAt(1, 3, "T"), c.status);
  }
  // Cells outside the five quantities: column 0 gives back the title passed in, column 6 gives
  // Fault, and a row other than the status row gives Normal.
  EXPECT_EQ(dmi::getDMIStatusAt(1, 0, "Status "), "Status ");
  EXPECT_EQ(dmi::getDMIStatusAt(1, 6, "T"), "Fault");
  EXPECT_EQ(dmi::getDMIStatusAt(2, 3, "T"), "Normal");
}

// The media summary and table of modules at their edges.
TEST(DmiDecoder, SummaryEdges) {
  // Cuts the report before the raw data, which leaves the media part and, where the module has
  // diagnostics, the value table.
  auto summary = [](const Image& m) {
    const std::string r = m.report();
    return r.substr(0, r.find("\nOptical Transceiver"));
  };
  Image m;
  m.b[0] = 0x03;
  m.text(20, 16, "");  // only blanks
  m.b[12] = 0x67;
  // A vendor text of blanks and texts of zero bytes both show as "0", not as an empty field.
  EXPECT_EQ(summary(m), Media("0", "", "0", "10 Gbits/Sec", "0", "0"));
  m.b[12] = 0xFF;
  // A rate byte of 0xFF says that the rate is too high for it and stands in byte 66, in units of
  // 250 MBd: 0x67 is 103, so 25.75 GBd, shown as 25 Gbits/Sec.
  m.b[66] = 0x67;
  EXPECT_NE(summary(m).find("Speed: 25 Gbits/Sec\n"), std::string::npos);
  // The extended compliance code in byte 36 supplies a type and also replaces the speed taken from
  // the rate bytes.
  m.b[36] = 0x02;
  EXPECT_NE(summary(m).find("Type: 100GBASE-SR4 or 25GBASE-SR \n"), std::string::npos);
  EXPECT_NE(summary(m).find("Speed: 100 Gbit/Sec or 25 Gbit/Sec \n"), std::string::npos);
  // Without diagnostics, no table; the brand word is looked for at A0h byte 96.
  memcpy(m.b + 96, "ZAVREN", 6);
  EXPECT_EQ(summary(m).find("Temperature"), std::string::npos);
  EXPECT_NE(summary(m).find("Zavren SFP Installed: Yes\n"), std::string::npos);
  memcpy(m.b + 96, "ZAVRE?", 6);
  // The brand word has to match completely; one wrong last letter drops the line.
  EXPECT_EQ(summary(m).find("Zavren SFP Installed"), std::string::npos);
  // Vendor texts: "%" unchanged, bytes outside printable ASCII as ".".
  m.text(20, 16, "100%s <&\x7F\xC3\xA9");
  const std::string r = m.report();
  // The "%s" must come out as it is, so module text may not be used as a format string. The three
  // bytes outside printable ASCII give three dots, and the padding fills the field up to 16
  // characters.
  EXPECT_NE(r.find("Vendor: 100%s <&...     \n"), std::string::npos) << r;
  EXPECT_NE(r.find(F("Vendor name", "100%s <&...      ")), std::string::npos);
  // An unknown identifier reads as SFP with an empty identifier text; 0x12 is QSFP.
  m.b[0] = 0x1E;
  EXPECT_NE(m.report().find(F("Identifier", "")), std::string::npos);
  m.b[0] = 0x12;  // the QSFP layout reads its identifier again in the upper page
  m.b[128] = 0x12;
  // The extended identifier at byte 129 is zero here, and its two top bits 00 read as Power Class
  // 1.
  EXPECT_NE(m.report().find(F("Identifier", "CXP2") + F("Ext Identifier", "Power Class 1")), std::string::npos);
}

TEST(DmiDecoder, Lookups) {
  EXPECT_EQ(dmi::hexToDec("1f40"), 8000u);
  // One character that is not a hex digit makes the whole result 0, not the value of the digits
  // before it. Zero is thus also the answer for empty and null input.
  EXPECT_EQ(dmi::hexToDec("1g"), 0u);
  EXPECT_EQ(dmi::hexToDec(""), 0u);
  EXPECT_EQ(dmi::hexToDec(nullptr), 0u);
  // Zero is the one result that means equal, ignoring letter case. The negative values tell the
  // reason apart and not an order: -2 and -3 for an empty first or second text, -4 for different
  // lengths. Null and differing letters share -1.
  EXPECT_EQ(dmi::striscmp(nullptr, "a"), -1);
  EXPECT_EQ(dmi::striscmp("a", nullptr), -1);
  EXPECT_EQ(dmi::striscmp("", "a"), -2);
  EXPECT_EQ(dmi::striscmp("a", ""), -3);
  EXPECT_EQ(dmi::striscmp("ab", "a"), -4);
  EXPECT_EQ(dmi::striscmp("Vendor PN", "vendor pn"), 0);
  EXPECT_EQ(dmi::striscmp("Vendor PN", "Vendor SN"), -1);
  std::string t = "a,,";
  dmi::RTrimBuf(t, ',');
  EXPECT_EQ(t, "a");
  t = ",,,";
  dmi::RTrimBuf(t, ',');
  // The trim from the right stops at the first character, so a text of nothing but commas keeps
  // one.
  EXPECT_EQ(t, ",");
  t = "a, b, ";
  dmi::TrimBuf(t, ',');
  // Unlike RTrimBuf, this removes the character wherever it stands; the blanks stay.
  EXPECT_EQ(t, "a b ");
  Image m;
  m.b[0] = 0x03;
  m.b[7] = 0x0C;  // bits without a row
  EXPECT_NE(m.report().find(F("FC Link Length", "")), std::string::npos);
  EXPECT_TRUE(dmi::IsQsfp(m.b) == false);
  // A name that is not in the table yields an entry with offset 0xFFFF and not a null pointer, so
  // callers must test the offset.
  EXPECT_TRUE(dmi::GetFieldEntry(m.b, Dmi::kImageSize, "No Such Field")->Offset == 0xFFFF);
  EXPECT_FALSE(dmi::GetSFPTableBitValue(m.b, Dmi::kImageSize, "No Such Field", 0xFF));
  EXPECT_EQ(dmi::int_bits_to_float(0x3F800000u), 1.0f);
  // Infinity and NaN are replaced by the largest finite float with the sign of the input, so later
  // arithmetic starts from a finite number. 0x7F800000 is plus infinity and 0xFFC00000 is a NaN
  // with the sign bit set.
  EXPECT_EQ(dmi::int_bits_to_float(0x7F800000u), 3.4028235e38f);
  EXPECT_EQ(dmi::int_bits_to_float(0xFFC00000u), -3.4028235e38f);
  // The high byte is the whole part and the low byte counts 256ths: 1 + 128/256 is 1.5.
  EXPECT_EQ(dmi::buildSlope(1, 0x80), 1.5);
}

}  // namespace
