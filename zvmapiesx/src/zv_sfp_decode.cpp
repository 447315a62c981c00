// A module's identity, SFP-form diagnostics (calibrated, with their thresholds) and QSFP lane
// monitors from its memory pages, for the inventory report.
#include <stdio.h>
#include <string.h>

#include "zv_sfp.h"
#include "zvmapi_log.h"

namespace {

// Turns the two 256-byte memory pages of a pluggable module into texts and numbers for a report.
// GetSFPDataJSON joins the pages into one image, and the identifier in byte 0 decides the layout.
// For SFP forms, buildTable collects counts and calibration constants by field name, calibrated
// converts them and diagTexts prints them. For QSFP forms, GetQSFPDiagMonitoringData copies lane
// monitor bytes, which are then packed per lane. Output a module has no data for can keep what the
// caller put there.
enum Quantity { kTemp, kVolt, kBias, kTxPow, kRxPow, kQuantities };

// Per quantity: the reading and the threshold fields in the order reading, high alarm, high
// warning, low warning, low alarm; the unit of one count in the output unit; its text.
struct QuantityFields {
  const char *msb, *lsb;
  const char *thresholds[4];
  float unit;
  const char *unitText;
  const char *slope, *offset;
};

// Rows follow the order of Quantity, which indexes them. The names are lookup keys into
// FieldIndxTable, and a misspelt one reads as 0. Receive power has no slope or offset because a
// polynomial calibrates it.
const QuantityFields kFields[kQuantities] = {
    {"Temperature MSB", "Temperature LSB",
     {"Temp High Alarm", "Temp High Warning", "Temp Low Warning", "Temp Low Alarm"}, 1.0f / 256, "C", "T(Slope)",
     "T(Offset)"},
    {"Vcc MSB", "Vcc LSB",
     {"Voltage High Alarm", "Voltage High Warning", "Voltage Low Warning", "Voltage Low Alarm"}, 0.0001f, "V",
     "V(Slope)", "V(Offset)"},
    {"TX Bias MSB", "TX Bias LSB", {"Bias High Alarm", "Bias High Warning", "Bias Low Warning", "Bias Low Alarm"},
     0.002f, "mA", "Tx_I(Slope)", "Tx_I(Offset)"},
    {"TX Power MSB", "TX Power LSB",
     {"TX Signal Power High Alarm", "TX Signal Power High Warning", "TX Signal Power Low Warning",
      "TX Signal Power Low Alarm"},
     0.0001f, "mW", "Tx_PWR(Slope)", "Tx_PWR(Offset)"},
    {"RX Power MSB", "RX Power LSB",
     {"RX Signal Power High Alarm", "RX Signal Power High Warning", "RX Signal Power Low Warning",
      "RX Signal Power Low Alarm"},
     0.0001f, "mW", nullptr, nullptr},
};

// The index is the power of the count that the coefficient multiplies; the module stores
// coefficient 4 first.
const char *const kRxPwr[5] = {"Rx_PWR(0)", "Rx_PWR(1)", "Rx_PWR(2)", "Rx_PWR(3)", "Rx_PWR(4)"};

// The working values of one decode: counts, slopes, offsets and receive-power coefficients.
struct DiagTable {
  int counts[kQuantities][5];
  float valueArray[kQuantities][5];
  float slopeArray[kQuantities];
  float offsetArray[kQuantities];
  float rxPowerArray[5];
};

// The cast to short makes the top bit a sign: 0xFF00 gives -256 when signed and 65280 when not.
int count16(U8 *image, const char *name, bool isSigned) {
  int v = getDataValue(image, ZV_SFP_IMAGE_SIZE, name) & 0xFFFF;
  return isSigned ? static_cast<short>(v) : v;
}

void buildTable(U8 *image, DiagTable *t) {
  for (int q = 0; q < kQuantities; ++q) {
    const QuantityFields &f = kFields[q];
    const bool isSigned = q == kTemp;
    int reading = (getDataValue(image, ZV_SFP_IMAGE_SIZE, f.msb) & 0xFF) << 8 |
                  (getDataValue(image, ZV_SFP_IMAGE_SIZE, f.lsb) & 0xFF);
    // Temperature is the one signed reading: bytes 0x19 and 0x80 give 6528, and 6528 / 256 is 25.5
    // C.
    t->counts[q][0] = isSigned ? static_cast<short>(reading) : reading;
    for (int i = 0; i < 4; ++i) t->counts[q][i + 1] = count16(image, f.thresholds[i], isSigned);
    for (int i = 0; i < 5; ++i) t->valueArray[q][i] = static_cast<float>(t->counts[q][i]) * f.unit;
    if (f.slope) {
      // The slope is unsigned with 8 fraction bits, so 0x0100 means 1.0; the offset is a signed
      // number of counts.
      t->slopeArray[q] = static_cast<float>(count16(image, f.slope, false)) / 256.0f;
      t->offsetArray[q] = static_cast<float>(count16(image, f.offset, true));
    }
  }
  for (int i = 0; i < 5; ++i) t->rxPowerArray[i] = int_bits_to_float(getDataValue(image, ZV_SFP_IMAGE_SIZE, kRxPwr[i]));
}

// Converts thresholds as well as the reading. A zero slope returns the plain value. Bias count
// 5000 is 10 mA; slope 1.5 and offset -10 counts make it 15 - 0.02 = 14.98 mA.
float calibrated(const DiagTable &t, int q, int i) {
  const float v = t.valueArray[q][i];
  if (q != kRxPow) return t.slopeArray[q] != 0.0f ? t.slopeArray[q] * v + t.offsetArray[q] * kFields[q].unit : v;
  const float *r = t.rxPowerArray;
  if (r[0] == 0.0f && r[1] == 0.0f && r[2] == 0.0f && r[3] == 0.0f && r[4] == 0.0f) return v;
  // The polynomial takes raw counts, not milliwatts, and its result is in counts of 0.0001 mW.
  const float n = static_cast<float>(t.counts[q][i]);
  return (r[4] * n * n * n * n + r[3] * n * n * n + r[2] * n * n + r[1] * n + r[0]) * 0.0001f;
}

void diagTexts(const DiagTable &t, JSONSFPDiagData *d) {
  JSONSFPDiagInfo *out[kQuantities] = {&d->Temp, &d->Voltage, &d->TxBias, &d->TxPow, &d->RxPow};
  for (int q = 0; q < kQuantities; ++q) {
    // This order must match the columns of DiagTable. The size of value bounds each text, so the
    // five members need equal room.
    char *texts[5] = {out[q]->value, out[q]->HighAlarm, out[q]->HighWarning, out[q]->LowWarning, out[q]->LowAlarm};
    for (int i = 0; i < 5; ++i)
      snprintf(texts[i], sizeof out[q]->value, "%f %s", static_cast<double>(calibrated(t, q, i)), kFields[q].unitText);
  }
}

bool isQsfp(U8 id) { return id == 0x0C || id == 0x0D || id == 0x11 || id == 0x12; }

}  // namespace

extern "C" {

// Rows are matched by description text, so rewording them in DiagMonitorQsfpTbl would leave the
// lanes at zero. No SFP flag table holds either text, so rx and tx then keep the caller's zeros.
// Buf needs at least 58 bytes.
void GetQSFPDiagMonitoringData(U8 *Buf, U16 BufSize, U16 *rx, U16 *tx) {
  const FieldTable *row = isQsfp(Buf[0]) ? FieldIndxTableQSFP : FieldIndxTable;
  for (; row->Offset != ZV_SFP_END_OFFSET; ++row) {
    if (row->FieldType != ZV_FT_FLAGS || !row->Table || row->Offset >= BufSize) continue;
    const U8 byte = Buf[row->Offset];
    for (const SfpTable *c = row->Table; c->Value != 0xFFFF; ++c) {
      if (!(c->Value & byte)) continue;
      if (strcmp(c->Description, "Received Power Measurement") == 0)
        for (int i = 0; i < 8; ++i) rx[i] = Buf[34 + i];
      if (strcmp(c->Description, "Transmitter Power Measurement") == 0)
        for (int i = 0; i < 16; ++i) tx[i] = Buf[42 + i];
    }
  }
}

U32 GetSFPDataJSON(ZV_DMIDATA info, JSONSFPInfo *SFPInfo, JSONSFPDiagData *Diag, QSFPDiagData *QDiag) {
  U8 image[ZV_SFP_IMAGE_SIZE];
  memcpy(image, info.dataA0, 256);
  memcpy(image + 256, info.dataA2, 256);
  U16 rx[8] = {0}, tx[16] = {0};
  const bool qsfp = isQsfp(image[0]);
  DiagTable t;
  memset(&t, 0, sizeof t);
  if (!qsfp) buildTable(image, &t);

  const S16 *at;
  // In the order of identity. GetFieldData wants an exact match, so each number must be the offset
  // of a table row.
  static const S16 kSfpAt[5] = {20, 40, 56, 68, 84}, kQsfpAt[5] = {148, 168, 184, 196, 212};
  at = qsfp ? kQsfpAt : kSfpAt;
  char *identity[5] = {SFPInfo->vendor, SFPInfo->partnumber, SFPInfo->revisionnumber, SFPInfo->serialnumber,
                       SFPInfo->manufacturedate};
  for (int i = 0; i < 5; ++i) GetFieldData(image, ZV_SFP_IMAGE_SIZE, nullptr, ZV_FT_ASCII, at[i], identity[i]);
  if (!qsfp) {
    const FieldTable *speed = GetFieldEntry(image, ZV_SFP_IMAGE_SIZE, "Ethernet Speed");
    GetBitDataCodeTable(speed, image, EthernetTypeTbl, SFPInfo->transceivertype, 0);
    // An Ethernet Speed byte of 0 gives an empty text, and the extended code is tried instead.
    if (SFPInfo->transceivertype[0] == '\0') {
      const FieldTable *ext = GetFieldEntry(image, ZV_SFP_IMAGE_SIZE, "Ext Ethernet Speed");
      GetByteDataCodeTable(ext, image, EthernetExtTypeTbl, SFPInfo->transceivertype, 0);
    }
    const FieldTable *diag = GetFieldEntry(image, ZV_SFP_IMAGE_SIZE, "Diag Monitoring Type:");
    // Without bit 0x40, digital diagnostics, Diag is not written. A failed lookup also stops here,
    // since the end row has no Table.
    if (diag->Table && diag->Offset < ZV_SFP_IMAGE_SIZE && (image[diag->Offset] & 0x40)) diagTexts(t, Diag);
  }

  GetQSFPDiagMonitoringData(image, ZV_SFP_IMAGE_SIZE, rx, tx);
  U32 *rxOut[4] = {&QDiag->Lane0RxPower, &QDiag->Lane1RxPower, &QDiag->Lane2RxPower, &QDiag->Lane3RxPower};
  U32 *txOut[4] = {&QDiag->Lane0TxBiasTxPower, &QDiag->Lane1TxBiasTxPower, &QDiag->Lane2TxBiasTxPower,
                   &QDiag->Lane3TxBiasTxPower};
  U32 rxCount[4], bias[4], power[4];
  for (int n = 0; n < 4; ++n) {
    // Values come high byte first; tx holds four bias values, then four powers. Bias 0x1388 and
    // power 0x2710 pack to 0x13882710.
    rxCount[n] = static_cast<U32>(rx[2 * n] << 8 | rx[2 * n + 1]);
    bias[n] = static_cast<U32>(tx[2 * n] << 8 | tx[2 * n + 1]);
    power[n] = static_cast<U32>(tx[8 + 2 * n] << 8 | tx[8 + 2 * n + 1]);
    *rxOut[n] = rxCount[n] << 16;
    *txOut[n] = bias[n] << 16 | power[n];
  }
  LogMsg(ZVMAPI_LOG_INFO, "Rx Power(2Bytes) \t:-> 0x%X 0x%X 0x%X 0x%X\n", rxCount[0], rxCount[1], rxCount[2],
         rxCount[3]);
  LogMsg(ZVMAPI_LOG_INFO, "RxPowerRsvd (4Bytes) \t:-> 0x%X 0x%X 0x%X 0x%X\n", *rxOut[0], *rxOut[1], *rxOut[2],
         *rxOut[3]);
  LogMsg(ZVMAPI_LOG_INFO, "Tx Bias  (2Bytes)\t:-> 0x%X 0x%X 0x%X 0x%X\n", bias[0], bias[1], bias[2], bias[3]);
  LogMsg(ZVMAPI_LOG_INFO, "Tx Power (2Bytes) \t:-> 0x%X 0x%X 0x%X 0x%X\n", power[0], power[1], power[2], power[3]);
  LogMsg(ZVMAPI_LOG_INFO, "TxBiasTxPower Final \t:-> 0x%X 0x%X 0x%X 0x%X\n", *txOut[0], *txOut[1], *txOut[2],
         *txOut[3]);
  return 1;
}

}  // extern "C"
