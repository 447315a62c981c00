// The firmware inventory of the selected function, or of a multi-boot image file, as an XML
// file.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "FwUpgErrCodes.h"
#include "MonolithicImage.h"
#include "UpgLx2Wrapper.h"
#include "Vrn2Helper.h"
#include "fwupg_files.h"
#include "zv_config_fronts.h"
#include "zv_control.h"
#include "zv_nvram_fronts.h"
#include "zvos.h"

namespace {

// These are the two nic_type values the export can read. A selected function with any other value
// gets an Error element instead of components.
const U32 kNicType86531 = 5, kNicType867xx = 6;
const U32 kCannotOpen = 159;

// Copying stops at the first NUL or after max bytes, so a fixed-width field that fills its whole
// array needs no terminator. The double quote is replaced because results also go into
// double-quoted attributes. The text pointer must not be null.
std::string escaped(const char *text, size_t max) {
  std::string out;
  for (size_t i = 0; i < max && text[i]; ++i) {
    switch (text[i]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += text[i]; break;
    }
  }
  return out;
}

// N is deduced from the array itself, so the bound always matches the field's declared size. A
// plain pointer does not compile here.
template <size_t N>
std::string field(const U8 (&f)[N]) {
  return escaped(reinterpret_cast<const char *>(f), N);
}

// The version goes in as it stands, so callers pass text that is already escaped (field) or holds
// digits and dots only (wbiText).
void component(std::string &xml, const char *name, const std::string &version) {
  xml += "    <Component Name=\"" + std::string(name) + "\" Version=\"" + version + "\"/>\n";
}

// The EFI driver's version in a boot-agent text ("... ;EFI x64 2.0.0.1").
std::string efiOf(const std::string &wba) {
  size_t at = wba.find("EFI ");
  if (at == std::string::npos) return "";
  size_t v = wba.find(' ', at + 4);
  return v == std::string::npos ? "" : wba.substr(v + 1);
}

std::string wbiText(U32 v) {
  char t[32];
  // One byte per part from the top, with the lowest byte dropped: 0x070A0300 gives "7.10.3".
  snprintf(t, sizeof t, "%u.%u.%u", (v >> 24) & 255, (v >> 16) & 255, (v >> 8) & 255);
  return t;
}

void components86531(std::string &xml, const ZV_FW_INFO_86531 &i) {
  component(xml, "Boot Agent", field(i.wba_ver));
  component(xml, "EFI", field(i.efi_x64));
  component(xml, "iSCSI Boot", field(i.iscsib));
  component(xml, "FCoE Boot", field(i.fcoe_boot));
  component(xml, "Pre-boot Configuration", field(i.wcm));
  component(xml, "Multi-boot Image", wbiText(i.wbi_version));
  component(xml, "Management Firmware", field(i.bc2_ver));
  component(xml, "L2 Firmware", field(i.l2t_ver));
}

void components867xx(std::string &xml, const ZV_FW_INFO_867XX_EX &i) {
  component(xml, "Multi-boot Image", field(i.wbi_ver));
  component(xml, "Management Firmware", field(i.mfw_ver));
  component(xml, "Boot Agent", field(i.wba_ver));
  // This family's EFI version is cut out of the boot agent's text, while the 86531 structure has a
  // field of its own for it.
  component(xml, "EFI", efiOf(field(i.wba_ver)));
  component(xml, "PHY", field(i.ext_phy_fw_ver));
  component(xml, "Pre-boot Configuration", field(i.wcm_ver));
  component(xml, "Hardware Initialisation", field(i.init_hw));
  component(xml, "PLDM", field(i.pldm_version));
}

const char *deviceType() {
  const ZV_ADAPTER_INFO_EX &a = g_AdapterInfoEx;
  if (a.adap_info.nic_type == kNicType86531) return "B3";
  if (a.adap_info.nic_type != kNicType867xx) return "Unknown device";
  // Bit 0x40 is tested before 0x20, so a function with both set is reported as KiteP.
  if (a.flags & 0x40) return "KiteP";
  if (a.flags & 0x20) return "Wren";
  return "Kite";
}

// Writes the document to a new file of that name (a regular file of the name goes first).
U32 writeDocument(Vrn2Helper &helper, const char *file, const std::string &xml) {
  // A null name and a failed removal end the same way, before anything is created.
  if (!file || fwupg_remove_regular(file) != 0) {
    helper.Output(1, "Failed to create file %s\r\n", file ? file : "");
    return kCannotOpen;
  }
  int fd = fwupg_create_output(file);
  if (fd < 0) {
    helper.Output(1, "Failed to create file %s\r\n", file);
    return kCannotOpen;
  }
  // A count short of the document's size gives the same code as a failed creation, but prints no
  // message.
  const size_t n = fwupg_write_fd(fd, xml.data(), xml.size());
  zvos_close(fd);
  return n == xml.size() ? 0 : kCannotOpen;
}

std::string head(const char *title) {
  // The limit of 256 counts title bytes before escaping, so the written title can be longer.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FirmwareInventory>\n  <Title>" + escaped(title, 256) +
         "</Title>\n";
}

}  // namespace

// The document is built in memory and the file is touched only at the end. A failed firmware read
// therefore still produces a file, with an Error element in it, and the return value reflects only
// the writing.
U32 Vrn2Helper::ExportToXml(const char *title, const char *file) {
  const ZV_ADAPTER_INFO_EX &a = g_AdapterInfoEx;
  char ids[32], service[64] = {0};
  // The masks keep each identifier to four hex digits, so the text is 19 characters long.
  snprintf(ids, sizeof ids, "%04X_%04X_%04X_%04X", a.vendor_id & 0xFFFF, a.device_id & 0xFFFF,
           a.subsystem_vendor_id & 0xFFFF, a.subsystem_id & 0xFFFF);
  ZVmapiGetServiceName(a.adap_info.handle, service, sizeof service - 1);
  std::string xml = head(title);
  xml += "  <Model PciIds=\"" + std::string(ids) + "\" Domain=\"" + std::to_string(a.domain_no) + "\" Bus=\"" +
         std::to_string(a.bus_no) + "\">\n";
  xml += "    <DeviceName>" + escaped(service, sizeof service) + "</DeviceName>\n";
  xml += "    <DeviceType>" + std::string(deviceType()) + "</DeviceType>\n";
  bool read = false;
  if (a.adap_info.nic_type == kNicType86531) {
    ZV_FW_INFO_86531 info;
    memset(&info, 0, sizeof info);
    // The version is set after the memset, which would otherwise clear it, and before the library
    // call that receives the structure.
    info.version = 11;
    // The comparison binds before the assignment, so read holds success as a bool and not the
    // library status.
    if ((read = ZVmapiGet86531FwInfo(a.adap_info.handle, &info) == 0)) components86531(xml, info);
  } else if (a.adap_info.nic_type == kNicType867xx) {
    ZV_FW_INFO_867XX_EX info;
    memset(&info, 0, sizeof info);
    info.version = 3;
    if ((read = ZVmapiGet867XXFwInfoEx(a.adap_info.handle, &info) == 0)) components867xx(xml, info);
  }
  // This covers both a failed library read and a family that neither branch handles.
  if (!read) xml += "    <Error>Unable to read firmware version from NVM</Error>\n";
  xml += "  </Model>\n</FirmwareInventory>\n";
  return writeDocument(*this, file, xml);
}

U32 Vrn2Helper::ExportToXml(const char *title, const char *file, const char *image) {
  struct stat st;
  // Existence is checked before the image is parsed, and a missing file is also passed to the
  // internal error handler.
  if (!image || zvos_stat(image, &st) != 0) {
    internal_error_handler(FWUPG_ERR_NO_FILE);
    return FWUPG_ERR_NO_FILE;
  }
  FWUpgLib_Internal::MonolithicImage wbi(image);
  char date[16] = {0};
  wbi.getFormatedDate(date, sizeof date);
  // Only the last path component is published: "/tmp/a.bin" becomes "a.bin".
  const char *base = strrchr(image, '/');
  std::string xml = head(title);
  xml += "  <Model Image=\"" + escaped(base ? base + 1 : image, 512) + "\" BuildDate=\"" + date + "\">\n";
  // The image's own version picks the layout, not the selected adapter: 0x80000 and above is read
  // as 867xx, anything lower as 86531.
  if (wbi.getVersion() > 0x7FFFF) {
    ZV_FW_INFO_867XX_EX info;
    memset(&info, 0, sizeof info);
    wbi.get867XXFwInfo(&info, kNicType867xx);
    components867xx(xml, info);
  } else {
    ZV_FW_INFO_86531 info;
    memset(&info, 0, sizeof info);
    wbi.get86531FwInfo(&info, kNicType86531);
    components86531(xml, info);
  }
  xml += "  </Model>\n</FirmwareInventory>\n";
  return writeDocument(*this, file, xml);
}
