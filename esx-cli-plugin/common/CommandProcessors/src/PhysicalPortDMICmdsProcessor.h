// The port module diagnostics command group (`port -s dmi`) and the decoder of a module's
// memory: the SFP (A0h, A2h) and QSFP (lower page and upper page 00h) field tables, their
// code tables, the media summary, the monitored values and the field listing.
#ifndef ZESXCLI_PHYSICALPORTDMICMDSPROCESSOR_H
#define ZESXCLI_PHYSICALPORTDMICMDSPROCESSOR_H

#include <memory>
#include <string>
#include <vector>

#include "CmdProcessor.h"
#include "XmRecords.h"

class PhysicalPortDMICmdsProcessor : public MultipleCmdsProcessor {
 public:
  // One row of a code table: a byte value or bit mask and its text; Value 0xFFFF ends it.
  struct SfpTable {
    U16 Value;
    const char* Description;
  };
  // One row of a field table. Offset 0xFFFE: a title without data; 0xFFFF: the end row.
  struct FieldTable {
    U16 Offset;
    const char* FieldName;
    const SfpTable* Table;
    U16 Size;
    U16 FieldType;
  };
  enum FieldType : U16 {
    FieldTypeBitList = 92,
    FieldTypeTitle = 93,
    FieldTypeReserved = 94,
    FieldTypeBitFlags = 95,
    FieldTypeByteCode = 96,
    FieldTypeHex4 = 97,
    FieldTypeHex2 = 98,
    FieldTypeRaw = 99,
    FieldTypeAscii = 100,
  };
  enum DiagnosticType {
    TITLE_COLUMN = 0,
    TEMPERATURE_COLUMN = 1,
    VOLTAGE_COLUMN = 2,
    BIAS_COLUMN = 3,
    TX_POWER_COLUMN = 4,
    RX_POWER_COLUMN = 5,
  };
  static const U32 kOutputSize = 16384;
  static const U16 kImageSize = 512;

  PhysicalPortDMICmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~PhysicalPortDMICmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;

  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetRaw(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetRawCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static U32 CmdGetRawCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static void DisplayDMIInfo(MultipleCmdsProcessor* parent, PHYSICAL_PORT_DMI_DATA data,
                             Serializer::eOutputFormat format);
  static void DisplayRawDMIInfo(MultipleCmdsProcessor* parent, PHYSICAL_PORT_DMI_DATA data,
                                Serializer::eOutputFormat format);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

  // The decoder. Each printer appends to the report buffer that the command creates.
  static void CalculateDMIData(const U8* image, U16 length);
  static void PrintSFPDMI(const U8* image, U16 length, bool brandCheck);
  static void PrintMediaInformation(const U8* image, U16 length, bool brandCheck);
  static void PrintSFP(const U8* image, U16 length);
  static void PrintBitTableDataCode(const FieldTable& row, const U8* image, std::string& scratch);
  static void PrintBitTableData(const FieldTable& row, const U8* image);
  static void PrintByteTableData(const FieldTable& row, const U8* image);
  static void PrintByteData(const FieldTable& row, const U8* image, U32 count);
  static void PrintRawData(const FieldTable& row, const U8* image);
  static void PrintAsciiData(const FieldTable& row, const U8* image);
  static int getDataValue(const U8* image, U16 length, const char* name);

  // The report of one image as the get command builds it, in a buffer of kOutputSize
  // bytes; false when the buffer cannot be created.
  static bool Report(const U8* image, U16 length, std::string& report);

 private:
  std::vector<std::unique_ptr<CmdProcessor> > mLeaves;
};

// The decoder's lookups, conversions and monitored values.
namespace dmi {
typedef PhysicalPortDMICmdsProcessor::FieldTable FieldTable;
typedef PhysicalPortDMICmdsProcessor::SfpTable SfpTable;

// The field table of the image's layout: the QSFP one for identifiers 0x0C, 0x0D, 0x11 and
// 0x12, the SFP one for every other.
const FieldTable* LayoutOf(const U8* image);
bool IsQsfp(const U8* image);
const FieldTable* GetFieldEntry(const U8* image, U16 length, const char* name);
std::string& GetFieldData(const U8* image, U16 length, const SfpTable* table, U16 kind, U16 offset,
                          std::string& out);
std::string& GetAsciiData(const FieldTable& row, const U8* image, std::string& out);
std::string& GetByteData(const FieldTable& row, const U8* image, U32 count, U32 index, std::string& out);
std::string& GetBitDataCodeTable(const FieldTable& row, const U8* image, const SfpTable* table, std::string& out,
                                 bool allMatches);
std::string& GetByteDataCodeTable(const FieldTable& row, const U8* image, const SfpTable* table, std::string& out,
                                  bool allMatches);
bool GetSFPTableBitValue(const U8* image, U16 length, const char* name, U32 mask);
U32 hexToDec(const char* text);
int striscmp(const char* a, const char* b);
void RTrimBuf(std::string& text, char c);
void LTrimBuf(std::string& text, char c);
void TrimBuf(std::string& text, char c);

float int_bits_to_float(U32 bits);
double buildFloat(U32 bits);
double buildSlope(U8 first, U8 second);
double VoltageCalc(const char* hex);
double TxBiasCalc(const char* hex);
double TxRxPowerCalc(const char* hex);
// The calibrated value of row 0 (reading), 2 (high alarm), 3 (high warning), 4 (low warning)
// or 5 (low alarm) of a quantity (1 to 5), from the last SFP image decoded.
float getValueAt(int row, int column);
// The status of a quantity's reading (row 1): "Normal", "Warning" or "Fault".
std::string getDMIStatusAt(int row, int column, const std::string& title);

extern const U8 ZavrenString[6];
}  // namespace dmi

#endif
