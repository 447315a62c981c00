// 86531/864xx NVRAM programming: the image table, the room search that packs the images
// above the fixed regions downwards until a gap opens, and the programming of an image
// into the extended directory (the extended VPD).
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "nvm86531_layout.h"
#include "zv_86531.h"
#include "zv_nvm_room.h"
#include "zvmapi_access.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

using namespace zv86531;

namespace {

const ImageRow image_table[35] = {
    {"BC1", "-bc1", 0x02000000, 0xF0000000},       {"BC2", "-bc2", 0x02000000, 0x00000000},
    {"WBA", "-wba", 0x01000000, 0x10000000},       {"NCSI_CMN", "-ncsi", 0x02000000, 0x20000000},
    {"NCSI_ELIB", "", 0x02000000, 0x60000000},     {"L2T", "-l2t", 0x03000000, 0x70000000},
    {"L2C", "-l2c", 0x04000000, 0x80000000},       {"L2X", "-l2x", 0x05000000, 0x90000000},
    {"L2U", "-l2u", 0x06000000, 0xA0000000},       {"IPMI", "-ipmi", 0x02000000, 0x40000000},
    {"MODULES_PN", "-m_pn", 0x01000000, 0x30000000}, {"ISCSI_B", "-ib", 0x01000000, 0xD0000000},
    {"I_B_CFG", "", 0x01000000, 0xC0000000},       {"I_B_CFG2", "", 0x01000000, 0x50000000},
    {"I_B_CPRG", "-ibpe", 0x01000000, 0xB0000000}, {"FCOE_B", "-feb", 0x01000000, 0x20000001},
    {"FEB_CFG", "", 0x01000000, 0x10000001},       {"FEB_CFG2", "", 0x01000000, 0x30000001},
    {"FEB_CFG3", "", 0x01000000, 0x60000001},      {"FEB_CFG4", "", 0x01000000, 0x70000001},
    {"FEB_CPRG", "", 0x01000000, 0x40000001},      {"NIC_PRTION", "-nicp", 0x01000000, 0x50000001},
    {"VPD", "-vpd", 0x01000000, 0xA0000001},       {"B3_WC", "", 0x07000000, 0xB0000001},
    {"B3_PCIE", "", 0x08000000, 0xC0000001},       {"NIV", "-niv", 0x01000000, 0xD0000001},
    {"NIVPROFILES", "-nivprofiles", 0x01000000, 0xD0000003}, {"I_B_CFG3", "", 0x01000000, 0x80000001},
    {"I_B_CFG4", "", 0x01000000, 0x90000001},      {"MFW1", "-mfw1", 0x02000000, 0x20000003},
    {"MFW2", "-mfw2", 0x02000000, 0x30000003},     {"SWIM1", "-swi1", 0x02000000, 0xE0000001},
    {"SWIM2", "-swi2", 0x02000000, 0xF0000001},    {"SWIM3", "-swi3", 0x02000000, 0x10000003},
    {"SWIM4", "-swi4", 0x02000000, 0x40000003},
};

// The firmware image header (words least significant byte first) and its sections.
struct DIR_ENTRY {
  U32 offset, address, length;
};
struct FWIMG_HDR {
  U32 magic, major_ver, minor_ver, start_addr;
  DIR_ENTRY text, ronly_data, data, sbss, bss, sdata;
};
static_assert(sizeof(FWIMG_HDR) == 88 && offsetof(FWIMG_HDR, sdata) == 76, "FWIMG_HDR");
constexpr U32 kFwImgMagic = 0x45901011;

U32 Le(const U8 *b) { return (U32)b[0] | (U32)b[1] << 8 | (U32)b[2] << 16 | (U32)b[3] << 24; }

U32 StartAddressOfAgent(U32 agent) {
  switch (agent) {
    case 0x03000000: return 0x1C0000;
    case 0x04000000: return 0x240000;
    case 0x05000000: return 0x2C0000;
    case 0x06000000: return 0x340000;
    default: return 0x08000010;
  }
}

U32 PackedStart(const ADAPTER_INFO *p) { return IsB1x(p) ? kPackedStartB1 : kPackedStart; }

// What the room search sees of the NVRAM: the bootstrap and primary directory (its first 256
// bytes) and the extended directory, kept in step with every move the search makes.
struct View {
  U8 head[256];
  U8 *ext = nullptr;  // 776 bytes, the caller's
  bool hasExt = false;
  U32 extLen = 0;  // of its primary entry
  code_entry_t *Dir() { return reinterpret_cast<code_entry_t *>(head + kDirOffset); }
  const code_entry_t *Dir() const { return reinterpret_cast<const code_entry_t *>(head + kDirOffset); }
  extended_dir_image_t *Ext() const { return reinterpret_cast<extended_dir_image_t *>(ext); }
  U32 ExtAt() const { return be(Dir()[15].nvm_start_addr); }
  // A copy whose extended directory lives in `buffer`: a plan that writes nothing.
  View PlanIn(U8 *buffer) const {
    View c = *this;
    memcpy(buffer, ext, kExtDirLen);
    c.ext = buffer;
    return c;
  }
};

ZV_STATUS LoadView(ADAPTER_INFO *p, View *v) {
  ZV_STATUS st = Obc86531ReadEeprom(p, 0, v->head, sizeof v->head);
  if (st != ZVMAPI_OK) return st;
  const U32 a15 = be(v->Dir()[15].code_attribute);
  v->hasExt = (a15 & kLenMask) && (a15 & kTypeMask) == TYPE_EXT_DIR;
  if (!v->hasExt) return ZVMAPI_OK;
  U32 at = 0;
  if (Get86531CfgOffsetLen(p, TYPE_EXT_DIR, &at, &v->extLen) != ZVMAPI_OK) return ZVMAPI_ST_NOT_AVAILABLE;
  return ReadNvram(p, at, v->ext, kExtDirLen, "common_nvm_find_room");
}

ZV_STATUS WriteBootstrap(ADAPTER_INFO *p, View *v, U32 start, bool write) {
  wr_be(v->head, offsetof(bootstrap_region_t, code_start_addr), start);
  nvm_crc_store(v->head, 16);
  if (!write) return ZVMAPI_OK;
  ZV_STATUS st = WriteNvram(p, 0, v->head, sizeof(bootstrap_region_t), "common_nvm_find_room");
  if (st == ZVMAPI_OK)
    LogMsg(ZVMAPI_LOG_INFO, "common_nvm_find_room() update bootstrap: start=0x%08lX; byte_cnt=%lu; crc=0x%08lX\r\n",
           (unsigned long)start, (unsigned long)(rd_be(v->head, 8) * 4), (unsigned long)nvm_crc(v->head, 16));
  return st;
}

// The primary directory of the view with its check word, in one write.
ZV_STATUS WriteDir(ADAPTER_INFO *p, View *v, bool write, const char *who) {
  nvm_crc_store(v->head + kDirOffset, kDirCrcLen);
  return write ? WriteNvram(p, kDirOffset, v->head + kDirOffset, sizeof(dir_t), who) : ZVMAPI_OK;
}

ZV_STATUS WriteExtDir(ADAPTER_INFO *p, U32 addr, const U8 *ext, const char *who) {
  return WriteSealed(p, addr, ext, kExtDirLen, who);
}

// First phase: whether the NVRAM can hold the image at all, packed.
ZV_STATUS EnoughRoom(ADAPTER_INFO *p, const View &v, U32 type, U32 len) {
  const U32 codeLen = 4 * rd_be(v.head, 8);
  U64 need = (U64)len + 2028;
  if (type != TYPE_BC1) need += codeLen;
  U32 type0 = 0, ncsi = 0, mfw2 = 0, extfw = 0;
  const code_entry_t *dir = v.Dir();
  for (U32 i = 0; i < 16; ++i) {
    const U32 a = be(dir[i].code_attribute), t = a & kTypeMask, n = a & kLenMask;
    if (t != type)
      need += n;
    else if (n < need)
      need -= n;
    if (n && t == TYPE_BC2) type0 = n;
    if (t == TYPE_NCSI_CMN || t == TYPE_NCSI_ELIB) ncsi += n;
  }
  if (v.hasExt) {
    const extended_dir_image_t *x = v.Ext();
    need += v.extLen + be(x->total_byte_cnt);
    const U32 count = be(x->no_images) < kExtDirMax ? be(x->no_images) : kExtDirMax;
    for (U32 i = 0; i < count; ++i) {
      const U32 ea = be(x->extended_dir_images[i].code_attribute), t = ea & kTypeMask, en = ea & kLenMask;
      if (t == TYPE_MFW1) continue;
      if (t == TYPE_MFW2) mfw2 = en;
      if (t == 0xE0000001 || t == 0xF0000001 || t == 0x10000003 || t == 0x40000003) extfw += en;
      if (t == type && en < need) need -= en;
    }
  }
  if (type == TYPE_MFW1) {
    const U64 a = (U64)ncsi + type0 + codeLen, b = (U64)mfw2 + extfw;
    if (a < need) need -= a;
    if (b < need) need -= b;
  }
  LogMsg(ZVMAPI_LOG_INFO, "enough_room() required 0x%08lX, available 0x%08lX\r\n", (unsigned long)need,
         (unsigned long)p->nvram_size);
  if (p->nvram_size < need) {
    LogMsg(ZVMAPI_LOG_DEBUG, "common_nvm_find_room() enough_room() failed %lu\r\n", (unsigned long)ZVMAPI_ST_NVRAM_NO_ROOM);
    return ZVMAPI_ST_NVRAM_NO_ROOM;
  }
  return ZVMAPI_OK;
}

// One stored image the room search may move. An image of the type being placed is one of
// them: it keeps its bytes until the new one is recorded.
struct Region {
  enum Kind { BootCode, Primary, Extended } kind;
  U32 index, start, len, type;
};

ZV_STATUS Regions(const View &v, U32 type, std::vector<Region> *out) {
  out->clear();
  const U32 start = rd_be(v.head, 12), n = 4 * rd_be(v.head, 8);
  if (start == 0xFFFFFFFF && type != TYPE_BC1) {
    LogMsg(ZVMAPI_LOG_DEBUG, "common_nvm_find_room() common_nvm_xlate_flash_phy_addr() failed\r\n");
    return ZVMAPI_EEPROM_CORRUPTED;
  }
  if (start != 0xFFFFFFFF && n) out->push_back({Region::BootCode, 0, start, n, TYPE_BC1});
  const code_entry_t *dir = v.Dir();
  for (U32 i = 0; i < 16; ++i) {
    const U32 a = be(dir[i].code_attribute);
    if (a & kLenMask) out->push_back({Region::Primary, i, be(dir[i].nvm_start_addr), a & kLenMask, a & kTypeMask});
  }
  if (v.hasExt) {
    const extended_dir_image_t *x = v.Ext();
    const U32 count = be(x->no_images) < kExtDirMax ? be(x->no_images) : kExtDirMax;
    for (U32 i = 0; i < count; ++i) {
      const U32 a = be(x->extended_dir_images[i].code_attribute);
      if (a & kLenMask)
        out->push_back({Region::Extended, i, be(x->extended_dir_images[i].nvm_start_addr), a & kLenMask, a & kTypeMask});
    }
  }
  return ZVMAPI_OK;
}

// One move: the copy is whole at `to` before its record names it. Without `write` only the
// view learns of it.
ZV_STATUS MoveTo(ADAPTER_INFO *p, View *v, const Region &r, U32 to, bool write) {
  const char *who = "common_nvm_find_room";
  ZV_STATUS st = ZVMAPI_OK;
  if (write) {
    U8 *data = static_cast<U8 *>(calloc(1, r.len));
    if (!data) {
      LogMsg(ZVMAPI_LOG_DEBUG, "common_nvm_find_room() calloc() failed\r\n");
      return ZVMAPI_ST_NO_MEMORY;
    }
    st = ReadNvram(p, r.start, data, r.len, who);
    if (st == ZVMAPI_OK) {
      LogMsg(ZVMAPI_LOG_INFO, "common_nvm_find_room() writing data to 0x%08lX...\r\n", (unsigned long)to);
      st = WriteNvram(p, to, data, r.len, who);
    }
    free(data);
    if (st != ZVMAPI_OK) return st;
    LogMsg(ZVMAPI_LOG_INFO, "common_nvm_find_room() updating directory...\r\n");
  }
  switch (r.kind) {
    case Region::BootCode: return WriteBootstrap(p, v, to, write);
    case Region::Extended:
      v->Ext()->extended_dir_images[r.index].nvm_start_addr = to_be(to);
      // The bootstrap follows the management firmware it starts.
      if (r.type == TYPE_MFW1 && rd_be(v->head, 12) == r.start && (st = WriteBootstrap(p, v, to, write)) != ZVMAPI_OK)
        return st;
      return write ? WriteExtDir(p, v->ExtAt(), v->ext, who) : ZVMAPI_OK;
    default:
      v->Dir()[r.index].nvm_start_addr = to_be(to);
      return WriteDir(p, v, write, who);
  }
}

// Second phase: packs the images downwards from the start of the packed area until a gap
// of len + 4 bytes opens. A block moved into a gap smaller than itself first waits at a
// place apart from both its copies, so that every record names whole bytes at every step;
// with no such place it stays where it is.
ZV_STATUS Walk(ADAPTER_INFO *p, View *v, U32 type, U32 len, bool write, U32 *pPos) {
  const U32 from = PackedStart(p), size = p->nvram_size;
  U32 pos = from;
  std::vector<Region> regions;
  while (pos < size) {
    ZV_STATUS st = Regions(*v, type, &regions);
    if (st != ZVMAPI_OK) return st;
    U32 limit = size;
    const Region *nearest = nullptr;
    bool skipped = false;
    for (const Region &r : regions) {
      if (r.start < pos || r.start > limit) continue;
      if (r.start == pos) {
        pos += r.len;
        skipped = true;
        break;
      }
      nearest = &r;
      limit = r.start;
    }
    if (skipped) continue;
    if ((U64)limit - pos >= (U64)len + 4) {
      *pPos = pos;
      return ZVMAPI_OK;
    }
    if (!nearest) break;
    Region r = *nearest;
    if (zvnvm::NeedsWaitingPlace(r.start, r.len, pos)) {
      zvnvm::Ranges used{{pos, (U64)r.start + r.len}};
      for (const Region &o : regions) used.push_back({o.start, (U64)o.start + o.len});
      U32 via = 0;
      if (!zvnvm::LowestFreePlace(used, from, r.len, size, &via)) {
        pos = r.start + r.len;
        continue;
      }
      if ((st = MoveTo(p, v, r, via, write)) != ZVMAPI_OK) return st;
      r.start = via;
    }
    if ((st = MoveTo(p, v, r, pos, write)) != ZVMAPI_OK) return st;
    pos += r.len;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "common_nvm_find_room() can't find room?\r\n");
  return ZVMAPI_ST_NVRAM_NO_ROOM;
}

// Room for an image of `len` bytes. The plan (without `write`) runs both phases and writes
// nothing; the writes then take the same steps.
ZV_STATUS Place(ADAPTER_INFO *p, View *v, U32 type, U32 len, bool write, U32 *pPos) {
  ZV_STATUS st = write ? ZVMAPI_OK : EnoughRoom(p, *v, type, len);
  return st != ZVMAPI_OK ? st : Walk(p, v, type, len, write, pPos);
}

// `place` (view, write) run first as a plan on a copy of the view, then, when all of it
// fits, with its writes: without room nothing is written.
template <class F>
ZV_STATUS PlannedThenWritten(ADAPTER_INFO *p, U8 *ext, F place) {
  View v;
  v.ext = ext;
  ZV_STATUS st = LoadView(p, &v);
  if (st != ZVMAPI_OK) return st;
  U8 planned[kExtDirLen];
  View plan = v.PlanIn(planned);
  if ((st = place(&plan, false)) != ZVMAPI_OK) return st;
  return place(&v, true);
}

// Room for the extended VPD image, behind a new extended directory when there is none yet.
ZV_STATUS PlaceVpd(ADAPTER_INFO *p, View *v, U32 len, bool write, U32 *pPos) {
  const char *who = "common_nvm_prog_image_in_extended_dir";
  ZV_STATUS st;
  if (!v->hasExt) {
    U32 at = 0;
    if ((st = Place(p, v, TYPE_EXT_DIR, kExtDirLen, write, &at)) != ZVMAPI_OK) return st;
    memset(v->ext, 0, kExtDirLen);
    if (write && (st = WriteExtDir(p, at, v->ext, who)) != ZVMAPI_OK) return st;
    code_entry_t &e15 = v->Dir()[15];
    e15 = {0, to_be(kExtDirAttr), to_be(at)};
    if ((st = WriteDir(p, v, write, who)) != ZVMAPI_OK) return st;
    v->hasExt = true;
    v->extLen = kExtDirAttr & kLenMask;
  }
  return Place(p, v, TYPE_VPD, len, write, pPos);
}

// A firmware image laid out flat from its sections, as the processor sees it.
void CopySection(const DIR_ENTRY &s, const U8 *image, U32 imageLen, U8 *flat, U32 flatLen, U32 base) {
  if (s.address < base || s.offset == 0) return;
  if ((U64)s.offset + s.length > imageLen || (U64)(s.address - base) + s.length > flatLen) return;
  memcpy(flat + (s.address - base), image + s.offset, s.length);
}

ZV_STATUS Flatten(const U8 *image, U32 len, std::vector<U8> *flat, U32 *start) {
  FWIMG_HDR h;
  U32 *w = reinterpret_cast<U32 *>(&h);
  for (U32 i = 0; i < sizeof h / 4; ++i) w[i] = Le(image + 4 * i);
  const DIR_ENTRY *s[6] = {&h.text, &h.ronly_data, &h.data, &h.sbss, &h.bss, &h.sdata};
  const DIR_ENTRY *top = s[0];
  for (const DIR_ENTRY *e : s)
    if (e->address > top->address) top = e;
  const U32 base = h.text.address;
  const U64 end = (U64)top->address + top->length;
  if (end < base || end - base > 0x800000) return ZVMAPI_INVALID_PARAMETER;
  try {
    flat->assign((size_t)(end - base) + 4, 0);
  } catch (...) {
    LogMsg(ZVMAPI_LOG_DEBUG, "common_nvm_perform_image_manipulation() calloc() failed\r\n");
    return ZVMAPI_ST_NO_MEMORY;
  }
  const U32 flatLen = (U32)(end - base);
  for (int i = 0; i < 5; ++i) CopySection(*s[i], image, len, flat->data(), flatLen, base);
  if (h.major_ver != 0) CopySection(h.sdata, image, len, flat->data(), flatLen, base);
  flat->resize(flatLen);
  *start = base;
  return ZVMAPI_OK;
}

ZV_STATUS UpdateExtDir(ADAPTER_INFO *p, U8 *ext, int found, U32 oldLen, U32 rounded, U32 agent, U32 start, U32 pos) {
  const char *who = "common_nvm_nvm_update_extended_dir_image";
  extended_dir_image_t *x = reinterpret_cast<extended_dir_image_t *>(ext);
  U32 n = be(x->no_images);
  int index = found;
  if (found < 0) {
    x->no_images = to_be(++n);
    index = (int)n - 1;
  }
  x->total_byte_cnt = to_be(be(x->total_byte_cnt) + rounded - (found >= 0 ? oldLen : 0));
  code_entry_t &e = x->extended_dir_images[index];
  e.sram_start_addr = to_be(start);
  e.code_attribute = to_be((agent & kAgentMask) | TYPE_VPD | (rounded & kLenMask));
  e.nvm_start_addr = to_be((pos + 3) & ~3u);
  U8 e15[sizeof(code_entry_t)];
  ZV_STATUS st = ReadNvram(p, kDirOffset + sizeof(code_entry_t) * 15, e15, sizeof e15, who);
  if (st != ZVMAPI_OK) return st;
  U32 at = rd_be(e15, 8);
  if ((rd_be(e15, 4) & kTypeMask) != TYPE_EXT_DIR || !(rd_be(e15, 4) & kLenMask)) {
    U8 scratch[kExtDirLen] = {};
    if ((st = common_nvm_find_room(p, TYPE_EXT_DIR, kExtDirLen, scratch, &at)) != ZVMAPI_OK) {
      LogMsg(ZVMAPI_LOG_DEBUG, "%s() common_nvm_find_room() return %lu\r\n", who, (unsigned long)st);
      return st;
    }
  }
  if ((st = WriteExtDir(p, at, ext, who)) != ZVMAPI_OK) return st;
  // The image now lives in the extended directory: an entry of its type left in the primary
  // directory would still win every lookup, so it is emptied with the same rewrite.
  U8 d[sizeof(dir_t)];
  if ((st = ReadNvram(p, kDirOffset, d, sizeof d, who)) != ZVMAPI_OK) return st;
  for (U32 i = 0; i < 15; ++i) {
    U8 *pe = d + sizeof(code_entry_t) * i;
    if ((rd_be(pe, 4) & kLenMask) && (rd_be(pe, 4) & kTypeMask) == TYPE_VPD) {
      LogMsg(ZVMAPI_LOG_INFO, "%s() primary entry %lu of the same type emptied\r\n", who, (unsigned long)i);
      memset(pe, 0, sizeof(code_entry_t));
    }
  }
  U8 *pe = d + sizeof(code_entry_t) * 15;
  wr_be(pe, 0, 0);
  wr_be(pe, 4, kExtDirAttr);
  wr_be(pe, 8, at);
  nvm_crc_store(d, kDirCrcLen);
  return WriteNvram(p, kDirOffset, d, sizeof d, who);
}

}  // namespace

namespace zv86531 {
const ImageRow *FindImageRow(U32 type) {
  for (const ImageRow &r : image_table)
    if (r.type == type) return &r;
  return nullptr;
}
}  // namespace zv86531

extern "C" {

ZV_STATUS common_nvm_find_room(ADAPTER_INFO *p, U32 type, U32 len, U8 *pExtDir, U32 *pPos) {
  *pPos = 0xFFFFFFFF;
  return PlannedThenWritten(p, pExtDir, [&](View *v, bool write) { return Place(p, v, type, len, write, pPos); });
}

ZV_STATUS common_nvm_prog_image_in_extended_dir(ADAPTER_INFO *p, const U8 *pImage, U32 len) {
  const char *who = "common_nvm_prog_image_in_extended_dir";
  const U32 type = TYPE_VPD;
  char oldVer[ZV_FW_VER_TEXT_LEN] = "N/A", newVer[ZV_FW_VER_TEXT_LEN] = "N/A";
  ZV_STATUS st = Identify86531Port(p);
  if (st != ZVMAPI_OK) return st;
  const ImageRow *row = FindImageRow(type);
  if (!row) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() unsupported image type 0x%08lX\r\n", who, (unsigned long)type);
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  LogMsg(ZVMAPI_LOG_INFO, "Programming image with type 0x%08lX, size 0x%08lX\r\n", (unsigned long)type, (unsigned long)len);
  U8 ext[kExtDirLen] = {};
  U32 extAt = 0, extLen = 0;
  // Without one, the extended directory is made with the room for the image, once every
  // check has passed.
  st = Get86531CfgOffsetLen(p, TYPE_EXT_DIR, &extAt, &extLen);
  if (st == ZVMAPI_OK) {
    if ((st = ReadNvram(p, extAt, ext, kExtDirLen, who)) != ZVMAPI_OK) return st;
    const U32 n = rd_be(ext);
    if (n > kExtDirMax) {
      LogMsg(ZVMAPI_LOG_DEBUG, "%s() Number of images in extended dir is invalid %lu !!\r\n", who, (unsigned long)n);
      return ZVMAPI_NOT_SUPPORTED_NIC;
    }
  } else if (st != ZVMAPI_ST_NOT_AVAILABLE) {
    return st;
  }
  const extended_dir_image_t *x = reinterpret_cast<const extended_dir_image_t *>(ext);
  int found = -1;
  U32 oldLen = 0, oldAt = 0;
  for (U32 i = 0; i < be(x->no_images); ++i) {
    const U32 a = be(x->extended_dir_images[i].code_attribute);
    if ((a & kTypeMask) == type && (a & kLenMask)) {
      found = (int)i, oldLen = a & kLenMask, oldAt = be(x->extended_dir_images[i].nvm_start_addr);
      break;
    }
  }
  std::vector<U8> flat;
  U32 start = StartAddressOfAgent(row->agent);
  if (len >= sizeof(FWIMG_HDR) && Le(pImage) == kFwImgMagic) {
    if ((st = Flatten(pImage, len, &flat, &start)) != ZVMAPI_OK) return st;
  } else {
    flat.assign(pImage, pImage + len);
  }
  flat.resize((flat.size() + 3) & ~(size_t)3, 0);
  // Stored with its check word, as every image: one that already carries it (the region as
  // read back) is not sealed twice.
  if (flat.size() >= 8 && nvm_crc_ok(flat.data(), (U32)flat.size() - 4)) flat.resize(flat.size() - 4);
  const U32 rounded = (U32)flat.size();
  if ((st = common_nvm_fw_ver_string(p, 0, type, newVer, nullptr, flat.data(), rounded)) != ZVMAPI_OK) return st;
  if (found >= 0) {
    if ((st = common_nvm_fw_ver_string(p, oldAt, type, oldVer, nullptr, nullptr, 0)) != ZVMAPI_OK) return st;
    LogMsg(ZVMAPI_LOG_INFO, "%s() Programming %s image: ver is %s\r\n", who, row->name, newVer);
  } else {
    LogMsg(ZVMAPI_LOG_INFO, "%s() Upgrading %s image: first time image, ver is %s\r\n", who, row->name, newVer);
  }
  // The new image goes beside the old one, which stays whole until the extended directory
  // names the new one.
  U32 pos = 0;
  st = PlannedThenWritten(p, ext, [&](View *v, bool write) { return PlaceVpd(p, v, rounded, write, &pos); });
  if (st != ZVMAPI_OK) return st;
  if ((st = WriteSealed(p, pos, flat.data(), rounded, who)) != ZVMAPI_OK) return st;
  st = UpdateExtDir(p, ext, found, oldLen, rounded + 4, row->agent, start, pos);
  if (st != ZVMAPI_OK)
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() common_nvm_nvm_update_extended_dir_image() return %lu\r\n", who, (unsigned long)st);
  return st;
}

}  // extern "C"
