// The approved module list and the HW_SET register set, as text files read into images and
// as images (as dumped from NVM) written back as text. The first byte picks the reading.
#include <stdlib.h>

#include <string>
#include <vector>

#include "fuzz_driver.h"
#include "toe_text_files.h"

namespace {

int OneInput(const uint8_t *data, size_t size) {
  const uint8_t pick = zvfuzz::take(data, size);
  u32 n = 0;
  switch (pick % 4) {
    case 0:
      zvfuzz::place("/tmp/fuzz.txt", data, size);
      free(tcl_al_read_fmodules("/tmp/fuzz.txt", &n));
      break;
    case 1:
      zvfuzz::place("/tmp/fuzz.txt", data, size);
      free(tcl_al_read_hw_set_text_file("/tmp/fuzz.txt", &n));
      break;
    case 2:
    case 3: {
      // An image of at least its two header words, as the dump reads them.
      std::vector<u8> image(data, data + size);
      if (image.size() < 8) image.resize(8);
      zvfuzz::unplace("/tmp/out.txt");
      if (pick % 4 == 2)
        tcl_al_write_fmodules("/tmp/out.txt", reinterpret_cast<const module_image_t *>(image.data()), (u32)size);
      else
        tcl_al_write_hw_set_text_file("/tmp/out.txt", reinterpret_cast<const hw_set_image_t *>(image.data()), (u32)size);
      break;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) { return zvfuzz::run(argc, argv, OneInput); }
