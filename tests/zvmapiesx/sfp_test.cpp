// Module memory: the field lookups and renderings, and the decoder's identity, calibrated
// diagnostics and QSFP lane monitors, on synthetic pages.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "zv_sfp.h"

namespace {

// A 512-byte image: A0h (or the QSFP lower page and page 00h) then A2h.
struct Image {
  // Byte n of page A2h sits at index 256 + n, which is why the diagnostic cases write offsets as
  // 256 + n.
  U8 b[512];
  Image() { memset(b, 0, sizeof b); }
  // The high byte goes first, whatever the host's byte order: 33000 is 0x80E8 and is stored as 80
  // E8.
  void put16(int off, unsigned v) {
    b[off] = static_cast<U8>(v >> 8);
    b[off + 1] = static_cast<U8>(v);
  }
  void put32(int off, U32 v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<U8>(v >> (24 - 8 * i));
  }
  // Pads with blanks to n and writes no terminator, so text longer than n is cut and an empty
  // string gives n blanks.
  void text(int off, const char *s, int n) {
    memset(b + off, ' ', n);
    memcpy(b + off, s, strnlen(s, n));
  }
  // Clearing the whole record first leaves no stray stack bytes in members other than the two
  // pages.
  ZV_DMIDATA pages() const {
    ZV_DMIDATA d;
    memset(&d, 0, sizeof d);
    memcpy(d.dataA0, b, 256);
    memcpy(d.dataA2, b + 256, 256);
    return d;
  }
};

struct Decoded {
  JSONSFPInfo info;
  JSONSFPDiagData diag;
  QSFPDiagData lanes;
};

// The outputs start zeroed, so a field the decoder leaves alone reads as an empty string or 0. The
// cases that expect "" or 0 depend on that.
Decoded decode(const Image &img) {
  Decoded d;
  memset(&d, 0, sizeof d);
  EXPECT_EQ(GetSFPDataJSON(img.pages(), &d.info, &d.diag, &d.lanes), 1u);
  return d;
}

// Copies the bit pattern instead of converting the value, so 1.0f gives 0x3F800000, ready for
// put32.
U32 floatBits(float f) {
  U32 u;
  memcpy(&u, &f, 4);
  return u;
}

TEST(SfpLookups, FieldsByNameAndOffset) {
  Image img;
  img.b[0] = 0x03;
  // The name matches without regard to case. Byte 0 selects the table: 0x03 gives offset 92 here,
  // and 0x11 below gives 220 for the same name.
  const FieldTable *row = GetFieldEntry(img.b, 512, "diag monitoring type:");
  EXPECT_EQ(row->Offset, 92u);
  EXPECT_EQ(GetFieldEntry(img.b, 512, "Temperature")->Offset, ZV_SFP_END_OFFSET) << "a prefix names no field";
  EXPECT_EQ(GetFieldEntry(img.b, 512, "Address A0")->Offset, ZV_SFP_END_OFFSET) << "headings never match";

  char out[256] = "keep";
  img.b[256] = 0x55;
  // The two bytes 55 00 come out as hex digits in memory order.
  EXPECT_STREQ(GetFieldData(img.b, 512, nullptr, ZV_FT_VALUE2, 256, out), "5500");
  img.put32(328, 0x3F800000);
  EXPECT_STREQ(GetFieldData(img.b, 512, nullptr, ZV_FT_VALUE4, 328, out), "3f800000");
  EXPECT_EQ(int_bits_to_float(static_cast<int>(hexToDec(reinterpret_cast<U8 *>(out)))), 1.0f);
  // The marker text shows that a lookup which renders nothing leaves the caller's buffer as it
  // was.
  strcpy(out, "keep");
  EXPECT_STREQ(GetFieldData(img.b, 512, nullptr, ZV_FT_VALUE2, 5, out), "keep") << "inside the compliance field";
  EXPECT_STREQ(GetFieldData(img.b, 512, nullptr, ZV_FT_RAW, 256, out), "keep") << "a type without rendering";
  img.text(20, "", 16);
  EXPECT_STREQ(GetFieldData(img.b, 512, nullptr, ZV_FT_ASCII, 20, out), "0") << "no letter or digit";
  img.b[0] = 0x11;
  EXPECT_EQ(GetFieldEntry(img.b, 512, "Diag Monitoring Type:")->Offset, 220u) << "the QSFP table";
  img.b[0] = 0x03;
  // Bytes 55 00 at offset 256 read as 0x5500. An unknown name gives 0, so the caller cannot tell
  // it from a stored 0.
  EXPECT_EQ(getDataValue(img.b, 512, "Temp High Alarm"), 0x5500);
  EXPECT_EQ(getDataValue(img.b, 512, "No Such Field"), 0);
}

TEST(SfpLookups, CodeTablesAndTexts) {
  Image img;
  // Three bits are set. With a last argument of 0 only the last match is kept, with 1 all three
  // are joined. The second call starts the text afresh although the buffer still holds the first
  // result.
  img.b[3] = 0x70;
  const FieldTable *speed = GetFieldEntry(img.b, 512, "Ethernet Speed");
  char out[256] = "";
  EXPECT_STREQ(GetBitDataCodeTable(speed, img.b, EthernetTypeTbl, out, 0), "10G Base-LRM ");
  EXPECT_STREQ(GetBitDataCodeTable(speed, img.b, EthernetTypeTbl, out, 1), "10G Base-SR 10G Base-LR 10G Base-LRM ");
  img.b[3] = 0;
  strcpy(out, "x");
  EXPECT_STREQ(GetBitDataCodeTable(speed, img.b, EthernetTypeTbl, out, 0), "") << "a zero byte";
  // This table is looked up by the whole byte value, not bit by bit.
  img.b[36] = 2;
  EXPECT_STREQ(GetByteDataCodeTable(GetFieldEntry(img.b, 512, "Ext Ethernet Speed"), img.b, EthernetExtTypeTbl, out, 0),
               "100GBASE-SR4 or 25GBASE-SR ");
  EXPECT_EQ(GetBitDataCodeTable(nullptr, img.b, EthernetTypeTbl, out, 0), nullptr);

  // The given character is removed inside the text too, not only at its ends.
  char t1[] = "a,b,,";
  EXPECT_STREQ(TrimBuf(t1, ','), "ab");
  // Blanks are skipped, any other character that is not a hex digit makes the result 0, and beyond
  // eight digits only the low 32 bits remain.
  const struct {
    const char *text;
    unsigned value;
  } hex[] = {{"1a 2B", 0x1A2B}, {"12G4", 0}, {"", 0}, {"ffffffff1", 0xFFFFFFF1}};
  for (const auto &h : hex) EXPECT_EQ(hexToDec(reinterpret_cast<const U8 *>(h.text)), h.value) << h.text;
  EXPECT_EQ(int_bits_to_float(0x7F800000), 3.4028235e38f) << "infinity is read as the largest finite value";
  EXPECT_EQ(int_bits_to_float(static_cast<int>(0xFF800000u)), -3.4028235e38f);
  // Bit pattern 1 is the smallest subnormal float, so the conversion must not add the implicit
  // leading one when the exponent is 0.
  EXPECT_EQ(int_bits_to_float(1), 1.4e-45f);
  EXPECT_EQ(int_bits_to_float(static_cast<int>(floatBits(-2.5f))), -2.5f);
}

// An SFP module with diagnostics; thresholds and calibration set per case.
Image sfpModule() {
  Image img;
  img.b[0] = 0x03;
  img.b[2] = 0x07;
  img.b[3] = 0x30;
  img.text(20, "ZAVREN \"SIM\"", 16);
  img.text(40, "PART", 16);
  img.text(56, "A", 4);
  img.text(68, "SN1", 16);
  img.text(84, "26010100", 8);
  // With 0x68 the decoder fills the diagnostics; the case that stores 0x20 here gets empty
  // strings.
  img.b[92] = 0x68;
  return img;
}

TEST(SfpDecode, IdentityAndCalibratedDiagnostics) {
  Image img = sfpModule();
  // Temperatures are signed 16-bit counts of 1/256 degree: 0xFF00 is -256, so -1 C, and 0x5580 is
  // 21888, so 85.5 C.
  img.put16(256 + 96, 0xFF00);  // -1 C
  img.put16(256 + 2, 0xD800);   // low alarm -40 C
  img.put16(256 + 0, 0x5580);   // high alarm 85.5 C
  img.put16(256 + 86, 0x0100);  // temperature offset, ignored while the slope is 0
  // With the slope and offset below, 33000 * 1.5 - 10 = 49490 counts of 100 microvolts, which is
  // 4.949 V.
  img.put16(256 + 98, 33000);
  img.put16(256 + 88, 0x0180);  // voltage slope 1.5
  img.put16(256 + 90, 0xFFF6);  // voltage offset -10
  // 5000 counts of 0.1 microwatt make 0.5 mW. The receive coefficients are still all 0 here, and
  // the raw count is used.
  img.put16(256 + 104, 5000);
  Decoded d = decode(img);
  // The quotes and the padding blanks are kept, so the text fills all sixteen characters.
  EXPECT_STREQ(d.info.vendor, "ZAVREN \"SIM\"    ");
  EXPECT_STREQ(d.info.revisionnumber, "A   ");
  EXPECT_STREQ(d.info.transceivertype, "10G Base-LR ");
  EXPECT_STREQ(d.diag.Temp.value, "-1.000000 C");
  EXPECT_STREQ(d.diag.Temp.LowAlarm, "-40.000000 C");
  EXPECT_STREQ(d.diag.Temp.HighAlarm, "85.500000 C");
  EXPECT_STREQ(d.diag.Voltage.value, "4.949000 V");
  EXPECT_STREQ(d.diag.RxPow.value, "0.500000 mW");
  EXPECT_STREQ(d.diag.TxBias.value, "0.000000 mA");
  EXPECT_STREQ(d.diag.Temp.Status, "") << "never filled";
  EXPECT_EQ(d.lanes.Lane0RxPower, 0u);

  // A factor of 1 gives the same 5000 counts as no calibration; the constant term below makes them
  // 5000.5, hence 0.500050 mW.
  img.put32(256 + 68, floatBits(1.0f));  // Rx_PWR(1)
  EXPECT_STREQ(decode(img).diag.RxPow.value, "0.500000 mW");
  img.put32(256 + 72, floatBits(0.5f));  // Rx_PWR(0) adds 0.5 counts
  EXPECT_STREQ(decode(img).diag.RxPow.value, "0.500050 mW");
}

TEST(SfpDecode, WithoutDiagnosticsOrTypeBits) {
  Image img = sfpModule();
  img.b[92] = 0x20;
  // With no bit set in byte 3 the transceiver type falls back to the code in byte 36.
  img.b[3] = 0;
  img.b[36] = 0x0B;
  img.text(20, "", 16);
  Decoded d = decode(img);
  EXPECT_STREQ(d.diag.Temp.value, "");
  EXPECT_STREQ(d.diag.RxPow.LowWarning, "");
  EXPECT_STREQ(d.info.transceivertype, "100GBASE-CR4 or 25GBASE-CR CA-L ") << "the extended code";
  EXPECT_STREQ(d.info.vendor, "0") << "sixteen blanks";
}

TEST(SfpDecode, QsfpLaneMonitors) {
  Image img;
  img.b[0] = 0x11;
  // Receive power takes two bytes for each lane from 34 on, so lane 3 is at 34 + 2 * 3 = 40. The
  // decoder puts the value in the upper half of a 32-bit word.
  img.b[34] = 0x12, img.b[35] = 0x34;
  // Lane 0 bias (0x0080) and the transmit power below (0x1F40) share one word, bias in the upper
  // half: 0x00801F40.
  img.b[42] = 0x00, img.b[43] = 0x80;
  img.b[50] = 0x1F, img.b[51] = 0x40;
  img.b[40] = 0xAB, img.b[41] = 0xCD;  // lane 3 receive power
  img.b[220] = 0x0C;
  img.text(148, "QVENDOR", 16);
  img.text(184, "B1", 2);
  Decoded d = decode(img);
  EXPECT_EQ(d.lanes.Lane0RxPower, 0x12340000u);
  EXPECT_EQ(d.lanes.Lane3RxPower, 0xABCD0000u);
  EXPECT_EQ(d.lanes.Lane0TxBiasTxPower, 0x00801F40u);
  EXPECT_STREQ(d.info.vendor, "QVENDOR         ");
  EXPECT_STREQ(d.info.revisionnumber, "B1");
  EXPECT_STREQ(d.info.transceivertype, "");
  EXPECT_STREQ(d.diag.Temp.value, "");
  // Clearing bit 3 drops the receive power only; bias and transmit power are still reported.
  img.b[220] = 0x04;
  d = decode(img);
  EXPECT_EQ(d.lanes.Lane0RxPower, 0u) << "receive power not reported as average";
  EXPECT_EQ(d.lanes.Lane0TxBiasTxPower, 0x00801F40u);
}

}  // namespace
