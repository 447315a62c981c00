// The UEFI decompressor over any bytes: both forms into buffers of exactly the size the
// stream claims, and the allocating extract. Claims past 128 KiB are passed over: the output
// of a stream that runs dry is zeros to its claimed end, which would set the fuzzer's pace.
#include <stdlib.h>

#include <vector>

#include "fuzz_driver.h"
#include "zv_uefi.h"

namespace {

const U32 kCap = 1u << 17;

int OneInput(const uint8_t *data, size_t size) {
  const U32 n = static_cast<U32>(size);
  for (int tiano = 0; tiano < 2; ++tiano) {
    U32 dst = 0, scratch = 0;
    if ((tiano ? TianoGetInfo : EfiGetInfo)(data, n, &dst, &scratch) != ZV_EFI_SUCCESS || dst > kCap) continue;
    std::vector<U8> out(dst ? dst : 1), work(scratch);
    (tiano ? TianoDecompress : EfiDecompress)(data, n, out.data(), dst, work.data(), scratch);
    void *got = nullptr;
    U32 got_size = 0;
    if (Extract(data, n, &got, &got_size, tiano ? 2 : 1) == ZV_EFI_SUCCESS) free(got);
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) { return zvfuzz::drive(argc, argv, OneInput); }
