// The four CPU test images. Each runs a short self-check of the CPU's registers and scratch
// memory and writes its report to the hardware breakpoint register.
#include "cpu_images.h"

namespace zvhr3 {

namespace {

// Header: magic, 0, 0, start; text (offset, load, length); read-only data; data; six words the
// test does not load. The sections follow at byte 76.
#define ZV_CPU_HEADER(start, load)                                                                  \
  kCpuImageMagic, 0, 0, (start), 76, (load), 32, 108, (load) + 0x100, 8, 116, (load) + 0x200, 8, 0, 0, \
      0, 0, 0, 0

const U32 kBase[] = {
    ZV_CPU_HEADER(0x08000000, 0x08000000),
    // text
    0x3C1A0800, 0x375A0100, 0x8F480000, 0x8F490004, 0x01095021, 0x3C0BAA00, 0xAF8B3434, 0x1000FFFF,
    // read-only data, data
    0x5A5A5A5A, 0xA5A5A5A5, 0x00000000, 0x00000001,
};

const U32 k6841[] = {
    ZV_CPU_HEADER(0x08000400, 0x08000400),
    0x3C1A0800, 0x375A0500, 0x8F480000, 0x8F490004, 0x01095023, 0x3C0BAA00, 0xAF8B5034, 0x1000FFFF,
    0x68410000, 0x0000FFFF, 0x00000000, 0x00000002,
};

const U32 k6844[] = {
    ZV_CPU_HEADER(0x08000800, 0x08000800),
    0x3C1A0800, 0x375A0900, 0x8F480000, 0x8F490004, 0x01095025, 0x3C0BAA00, 0xAF8B5034, 0x1000FFFF,
    0x68440000, 0x0000FFFF, 0x00000000, 0x00000003,
};

const U32 kHalvik[] = {
    ZV_CPU_HEADER(0x08000C00, 0x08000C00),
    0x3C1A0800, 0x375A0D00, 0x8F480000, 0x8F490004, 0x01095027, 0x3C0BAA00, 0xAF8B5034, 0x1000FFFF,
    0x68810000, 0x0000FFFF, 0x00000000, 0x00000004,
};

#undef ZV_CPU_HEADER

}  // namespace

const CpuImage kCpuImageBase = {kBase, sizeof kBase / sizeof kBase[0]};
const CpuImage kCpuImage6841 = {k6841, sizeof k6841 / sizeof k6841[0]};
const CpuImage kCpuImage6844 = {k6844, sizeof k6844 / sizeof k6844[0]};
const CpuImage kCpuImageHalvik = {kHalvik, sizeof kHalvik / sizeof kHalvik[0]};

}  // namespace zvhr3
