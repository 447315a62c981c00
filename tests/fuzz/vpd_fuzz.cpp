// VPD as text (the VPD text file, the default-data text) and as binary (the fixed 256-byte
// area of the older families through both codecs, an extended block shown by keyword, the
// 867xx VPD image file, and an image as dumped written back as a text file). The first byte
// picks the reading.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "common_nvm_vpd_b4.h"
#include "fuzz_driver.h"
#include "toe_text_files.h"
#include "toe_vpd.h"

namespace {

void Area(const uint8_t *data, size_t size, bool dg) {
  media_vpd_t area;
  memset(&area, 0, sizeof area);
  memcpy(&area, data, size < sizeof area ? size : sizeof area);
  for (u8 check = 0; check < 2; ++check) {
    vpd_info_t info;
    memset(&info, 0, sizeof info);
    media_vpd_t back;
    if (dg) {
      dg_get_vpd_info(&info, &area, check);
      dg_set_vpd_info(&info, &back);
    } else {
      get_vpd_info(&info, &area, check);
      set_vpd_info(&info, &back);
    }
  }
}

void Table(const vpd_table_t &t) {
  const u32 n = calc_vpd_info_total_length(&t);
  for (auto make : {create_vpd_image, create_vpd_image_b4}) free(make(&t, n, 1));
}

int OneInput(const uint8_t *data, size_t size) {
  const uint8_t pick = zvfuzz::take(data, size);
  const std::string text = zvfuzz::text(data, size);
  switch (pick % 6) {
    case 0: {  // the VPD text file
      zvfuzz::place("/tmp/fuzz.vpd", text);
      u32 n = 0;
      free(tcl_al_read_vpd_text_file("/tmp/fuzz.vpd", &n, nullptr, nullptr, nullptr, pick & 0x10));
      free(tcl_al_read_vpd_text_file("/tmp/fuzz.vpd", &n, "SERIAL01", "027a11223344", "v0", pick & 0x10));
      break;
    }
    case 1: {
      u32 n = 0;
      free(get_default_vpd_data(text.c_str(), &n, pick & 0x10 ? "S1" : nullptr, pick & 0x20 ? "027a11" : nullptr));
      break;
    }
    case 2:
      Area(data, size, pick & 0x10);
      break;
    case 3: {
      // The block of its callers: 512 bytes of VPD-R, then VPD-W.
      std::vector<u8> block(data, data + size);
      block.resize(block.size() > 1024 ? block.size() : 1024);
      for (const char *k : {"PN", "SN", "V0", "YB", "RV", "EC", "MN"}) dg_show_vpd_info(block.data(), (u32)block.size(), k);
      break;
    }
    case 4: {  // an 867xx VPD image file
      zvfuzz::place("/tmp/fuzz.vpd", text);
      vpd_table_t *t = static_cast<vpd_table_t *>(calloc(1, sizeof(vpd_table_t)));
      u32 n = 0;
      if (get_vpd_info_from_image_b4(nullptr, t, &n, "/tmp/fuzz.vpd") == 0) Table(*t);
      free(t);
      break;
    }
    case 5: {  // an image as dumped, written back as text
      std::vector<u8> image(data, data + size);
      zvfuzz::unplace("/tmp/out.vpd");
      tcl_al_write_vpd_text_file("/tmp/out.vpd", image.data(), (u32)image.size());
      break;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) { return zvfuzz::run(argc, argv, OneInput); }
