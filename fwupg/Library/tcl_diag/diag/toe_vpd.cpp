// VPD records and codec: the fixed VPD area's decoder and encoder (the NVRAM tool's and the
// commands'), their defaults, and the VPD images built from a table of fields. Messages go to
// the console hook (the debug log), never to standard output, where they would break the XML.
#include "toe_vpd.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "toe_text.h"

namespace {

// Translates VPD byte streams to C records and back, in two layouts. For the fixed area, decode
// fills a vpd_info_t and encode lays one out again; the public functions are thin wrappers that
// choose the Tool or Command variant, which changes defaults, messages and the handling of YB. For
// the extended directory, build_image turns a vpd_table_t into a heap image, and its caller must
// first pick a stream size of at least calc_vpd_info_total_length. Both layouts close VPD-R with
// an RV field whose first byte makes the stream sum to zero.
const char kMakerVendorId[] = "7a11";

enum class Variant { Tool, Command };

void set_text(char *field, size_t size, const char *text) { snprintf(field, size, "%s", text); }

// Touches only the fields named in mask, so a caller can repair part of a record. V0 and V1
// default to empty, and YB has no default.
void defaults(vpd_info_t *r, u32 mask, Variant v) {
  if (!r) return;
  if (mask & VPD_DEF_PRODUCT_NAME)
    set_text(r->product_name, sizeof r->product_name,
             v == Variant::Tool ? "Orbanne Lorexa II Ethernet Controller" : "Orbanne OBC86531 Lorexa II 10 GigE");
  if (mask & VPD_DEF_PART_NUMBER)
    set_text(r->part_number, sizeof r->part_number, v == Variant::Tool ? "OBC97412A0" : "OBC986531A1");
  if (mask & VPD_DEF_EC) set_text(r->ec_number, sizeof r->ec_number, "220197-2");
  if (mask & VPD_DEF_SERIAL) set_text(r->serial_number, sizeof r->serial_number, "0123456789");
  if (mask & VPD_DEF_MFG_ID) set_text(r->manufacturing_id, sizeof r->manufacturing_id, kMakerVendorId);
  if (mask & VPD_DEF_ASSET_TAG) set_text(r->asset_tag, sizeof r->asset_tag, "XYZ01234567");
  if (mask & VPD_DEF_V0) r->v0[0] = 0;
  if (mask & VPD_DEF_V1) r->v1[0] = 0;
}

struct Field {
  const char *key;
  u32 longest;
};

// The record is zeroed first, so a null area or a bad header leaves it empty. Later failures keep
// the product name but replace the fields of VPD_DEF_BAD_STREAM (0x5E: part number, EC, serial,
// manufacturing id and V0) with defaults, even those already decoded.
void decode(vpd_info_t *out, const media_vpd_t *vpd, u8 vpd_check, Variant v) {
  memset(out, 0, sizeof *out);
  if (!vpd) return;
  const u8 *b = vpd->vpd_r;
  const u32 idLen = (u32)b[1] | (u32)b[2] << 8;
  // The encoders count the name's terminator: a 48-character name is 49 bytes long.
  const bool terminated49 = idLen == 49 && b[3 + 48] == 0;
  if (b[0] != 0x82 || (idLen >= 49 && !terminated49)) {
    if (vpd_check)
      printfWrapper(v == Variant::Tool ? "** Error: No valid VPD header found" : "** Error: No valid VPD header found\n");
    return;
  }
  // At most 48 characters are copied, so the last byte stays zero from the memset and ends the
  // string.
  memcpy(out->product_name, b + 3, idLen < sizeof out->product_name ? idLen : sizeof out->product_name - 1);
  const u32 tag = 3 + idLen;
  const u32 rLen = (u32)b[tag + 1] | (u32)b[tag + 2] << 8;
  // Keeps VPD-R inside the first 128 bytes: with a 10-byte name the tag is at 13, so rLen may be
  // at most 112 and the region ends at 128.
  if (b[tag] != 0x90 || rLen > 125 - tag) {
    if (v == Variant::Tool) printfWrapper("rRegion vpd_check_region failed");
    return;
  }
  // Fields must stay inside VPD-R.
  const u32 regionEnd = tag + 3 + rLen;
  // The order must match dest below, and index 5 is YB, the one field with a separate length. The
  // text limits are one less than their arrays, which leaves room for the terminator.
  const Field fields[] = {{"PN", 16}, {"EC", 10}, {"SN", 16}, {"MN", 4}, {"V0", 16}, {"YB", 128}};
  char *dest[] = {out->part_number, out->ec_number, out->serial_number, out->manufacturing_id, out->v0,
                  reinterpret_cast<char *>(out->yb)};
  u32 pos = tag + 3;
  for (;;) {
    // Reached when the fields fill the region exactly up to byte 128; they are then kept without
    // an RV check.
    if (pos >= 128) return;
    if (pos + 3 > regionEnd) break;
    int which = -1;
    for (int i = 0; i < 6; ++i)
      if (b[pos] == (u8)fields[i].key[0] && b[pos + 1] == (u8)fields[i].key[1]) which = i;
    // An unknown key ends the walk as RV does; the test after the loop tells the two apart.
    if (which < 0) break;
    const u32 len = b[pos + 2];
    if (pos + 3 + len > regionEnd) {
      defaults(out, VPD_DEF_BAD_STREAM, v);
      return;
    }
    u32 take = len;
    if (len > fields[which].longest) {
      printfWrapper("** Error: The max length for field %c%c is %d,\nbut found %d instead. Truncated\n", b[pos],
                    b[pos + 1], (int)fields[which].longest, (int)len);
      take = fields[which].longest;
    }
    memcpy(dest[which], b + pos + 3, take);
    if (which == 5) out->ybLen = (u8)take;
    // Steps over the stored length, not the truncated one, or the next key would be read from
    // inside this value.
    pos += 3 + len;
  }
  if (pos + 3 > regionEnd || b[pos] != 'R' || b[pos + 1] != 'V') {
    printfWrapper("** Error: unknow field %c%c found\n", b[pos], pos + 1 < 256 ? b[pos + 1] : 0);
    defaults(out, VPD_DEF_BAD_STREAM, v);
    return;
  }
  const u8 *all = reinterpret_cast<const u8 *>(vpd);
  u8 sum = 0, sumR = 0;
  // The range takes in the RV key, its length and the checksum byte at pos + 3, but not the
  // padding after it.
  for (u32 i = 0; i <= pos + 3; ++i) {
    sum = (u8)(sum + all[i]);
    if (i >= tag) sumR = (u8)(sumR + all[i]);
  }
  // Either of two sums may be zero: one from the start of the area, or one from the VPD-R tag.
  // encode writes the first kind.
  if (sum != 0 && sumR != 0) {
    printfWrapper(v == Variant::Tool ? "** Error: Invalid checksum in RV field"
                                     : "** Error: Invalid checksum in RV field\n");
    defaults(out, VPD_DEF_BAD_STREAM, v);
  }
}

// The PN, EC, SN and MN fields are written even when empty, V0 and YB only when they hold
// something. asset_tag and v1 are not written at all. When the fields do not fit, the result is 1
// and the area is left cleared.
int encode(const vpd_info_t *r, media_vpd_t *out, Variant v) {
  memset(out, 0, sizeof *out);
  u8 *b = out->vpd_r;
  // Counts the terminator, which decode accepts: a 48-character name gives 49.
  const u32 n = (u32)strnlen(r->product_name, sizeof r->product_name - 1) + 1;
  const struct {
    const char *key;
    const char *text;
    u32 size;
  } texts[] = {{"PN", r->part_number, sizeof r->part_number},
               {"EC", r->ec_number, sizeof r->ec_number},
               {"SN", r->serial_number, sizeof r->serial_number},
               {"MN", r->manufacturing_id, sizeof r->manufacturing_id}};
  const bool withV0 = r->v0[0] != 0;
  const bool withYb = v == Variant::Tool ? r->ybLen != 0 : (r->ybLen >= 1 && r->ybLen <= 127);
  const u32 ybLen = withYb ? (r->ybLen > sizeof r->yb ? (u32)sizeof r->yb : r->ybLen) : 0;
  // The fields and the RV header with at least its checksum byte must fit VPD-R.
  u32 need = 0;
  for (const auto &t : texts) need += 3 + (u32)strnlen(t.text, t.size - 1);
  if (withV0) need += 3 + (u32)strnlen(r->v0, sizeof r->v0 - 1);
  if (withYb) need += 3 + ybLen;
  // Makes VPD-R end at byte 127, where the end tag goes: for n = 8 the region starts at 14 and is
  // 113 bytes long.
  const u32 rLen = 121 - n;
  if (need + 4 > rLen) return 1;
  b[0] = 0x82;
  b[1] = (u8)n;
  b[2] = 0;
  memcpy(b + 3, r->product_name, n - 1);
  u32 pos = 3 + n;
  b[pos] = 0x90;
  b[pos + 1] = (u8)rLen;
  b[pos + 2] = 0;
  pos += 3;
  const u32 rStart = pos;
  auto put = [&](const char *key, const u8 *data, u32 len) {
    b[pos] = (u8)key[0];
    b[pos + 1] = (u8)key[1];
    b[pos + 2] = (u8)len;
    memcpy(b + pos + 3, data, len);
    pos += 3 + len;
  };
  for (const auto &t : texts)
    put(t.key, reinterpret_cast<const u8 *>(t.text), (u32)strnlen(t.text, t.size - 1));
  if (withV0) put("V0", reinterpret_cast<const u8 *>(r->v0), (u32)strnlen(r->v0, sizeof r->v0 - 1));
  if (withYb) put("YB", r->yb, ybLen);
  b[pos] = 'R';
  b[pos + 1] = 'V';
  // RV takes up all that remains of the region. With rLen 113 and 40 bytes of fields its length is
  // 70: the checksum, then 69 zeros.
  b[pos + 2] = (u8)(rLen - (pos - rStart) - 3);
  u8 sum = 0;
  for (u32 i = 0; i < pos + 3; ++i) sum = (u8)(sum + b[i]);
  // The negated sum brings the total to zero modulo 256: a sum of 0x34 gives 0xCC.
  b[pos + 3] = (u8)(0x100 - sum);
  b[127] = 0x78;
  return 0;
}

vpd_image_t *build_image(const vpd_table_t *t, u32 size, u32 rev, bool b4) {
  if (!t) return nullptr;
  // Field lengths are checked before anything is summed or copied. The bound of 20 keeps the loop
  // inside the array until the next test refuses a larger count.
  for (u32 i = 0; i < t->no_tags && i < 20; ++i)
    if (t->vpd_tags[i].tag_len > sizeof t->vpd_tags[i].tag_data) return nullptr;
  if (t->no_tags > 20 || t->product_name_len > 80) return nullptr;
  if (size < calc_vpd_info_total_length(t) || size < (u32)t->product_name_len + 7) {
    if (b4) printfWrapper("ERROR: vpd_table_size is too small !\n");
    return nullptr;
  }
  // The 7 bytes outside the name and VPD-R are two 3-byte headers and the end tag.
  const u32 rLen = size - t->product_name_len - 7;
  u32 fields = 0;
  for (u32 i = 0; i < t->no_tags; ++i) fields += 3 + t->vpd_tags[i].tag_len;
  // RV must absorb all the slack, and its length is a single byte. So a stream much larger than
  // its fields is refused just as one too small is.
  if (rLen < fields + 3 || rLen - fields - 3 >= 256) {
    print_msg(b4 ? "VPD file parsing error: remaining length at RV TAG exceeds 255\nPlease reduce size in tag "
                   "[REGION=VPD-R, <size>]\n"
                 : "VPD file parsing error: remaining length at RV TAG exceeds 255\n",
              0);
    return nullptr;
  }
  const u32 r = rLen - fields - 3;
  // The 4 extra bytes hold the revision word, which stays outside the checksum; the zeroed memory
  // provides the RV padding.
  u8 *raw = static_cast<u8 *>(calloc(1, size + 4));
  if (!raw) {
    if (b4) printfWrapper("ERROR: Failed to allocate memory for the VPD image!\n");
    return nullptr;
  }
  raw[0] = (u8)rev;
  raw[1] = (u8)(rev >> 8);
  raw[2] = (u8)(rev >> 16);
  raw[3] = (u8)(rev >> 24);
  u8 *s = raw + 4;
  u32 pos = 0;
  s[pos++] = 0x82;
  s[pos++] = (u8)t->product_name_len;
  s[pos++] = (u8)(t->product_name_len >> 8);
  if (!b4 || t->product_name_len) memcpy(s + pos, t->product_name, t->product_name_len);
  pos += t->product_name_len;
  s[pos++] = 0x90;
  s[pos++] = (u8)rLen;
  s[pos++] = (u8)(rLen >> 8);
  for (u32 i = 0; i < t->no_tags; ++i) {
    const vpd_tag_info_t &f = t->vpd_tags[i];
    s[pos++] = (u8)f.tag_name[0];
    s[pos++] = (u8)f.tag_name[1];
    s[pos++] = f.tag_len;
    memcpy(s + pos, f.tag_data, f.tag_len);
    pos += f.tag_len;
  }
  s[pos++] = 'R';
  s[pos++] = 'V';
  s[pos++] = (u8)r;
  u8 sum = 0;
  for (u32 i = 0; i < pos; ++i) sum = (u8)(sum + s[i]);
  s[pos++] = (u8)(0x100 - sum);
  // The checksum was the first of RV's r bytes, so r - 1 padding bytes are skipped to reach the
  // end tag.
  pos += r - 1;
  s[pos] = 0x78;
  return reinterpret_cast<vpd_image_t *>(raw);
}

}  // namespace

void vpd_set_defaults(vpd_info_t *record, u32 mask) { defaults(record, mask, Variant::Tool); }
void dg_vpd_set_defaults(vpd_info_t *record, u32 mask) { defaults(record, mask, Variant::Command); }

void get_vpd_info(vpd_info_t *out, const media_vpd_t *vpd, u8 vpd_check) {
  if (out) decode(out, vpd, vpd_check, Variant::Tool);
}
void dg_get_vpd_info(vpd_info_t *out, media_vpd_t *vpd, u8 vpd_check) {
  if (out) decode(out, vpd, vpd_check, Variant::Command);
}

int set_vpd_info(const vpd_info_t *record, media_vpd_t *out) {
  return record && out ? encode(record, out, Variant::Tool) : 1;
}
int dg_set_vpd_info(vpd_info_t *record, media_vpd_t *out) {
  return record && out ? encode(record, out, Variant::Command) : 1;
}

// Each field costs 3 bytes besides its data, and the framing 12. A 10-byte name with one 8-byte
// field needs 10 + 12 + 11 = 33, which leaves RV a length of 2.
u32 calc_vpd_info_total_length(const vpd_table_t *table) {
  if (!table) return 0;
  u32 n = table->product_name_len + 6u;
  for (u32 i = 0; i < table->no_tags && i < 20; ++i) n += table->vpd_tags[i].tag_len + 3u;
  return n + 6;
}

vpd_image_t *create_vpd_image(const vpd_table_t *table, u32 vpd_table_size, u32 vpd_image_rev) {
  return build_image(table, vpd_table_size, vpd_image_rev, false);
}

vpd_image_t *create_vpd_image_b4(const vpd_table_t *table, u32 vpd_table_size, u32 vpd_image_rev) {
  return build_image(table, vpd_table_size, vpd_image_rev, true);
}

namespace {
// Prints every non-empty field that matches key, not just the first, and stops at the stop key or
// at a field that would cross end. Values are cut to 250 bytes.
void show_fields(const u8 *b, u32 from, u32 end, const char *key, const char *stop, bool lineEnd) {
  u32 pos = from;
  while (pos + 3 <= end) {
    if (b[pos] == (u8)stop[0] && b[pos + 1] == (u8)stop[1]) return;
    const u32 len = b[pos + 2];
    if (pos + 3 + len > end) return;
    if (b[pos] == (u8)key[0] && b[pos + 1] == (u8)key[1] && len) {
      char value[251];
      const u32 n = len < 250 ? len : 250;
      memcpy(value, b + pos + 3, n);
      value[n] = 0;
      printfWrapper(lineEnd ? "VPD (%c%c): %s\n" : "VPD (%c%c): %s", key[0], key[1], value);
    }
    pos += 3 + len;
  }
}
}  // namespace

// The length argument is not used: block must hold 642 bytes if byte 512 is the VPD-W tag 0x91,
// since the second walk runs from 515 to 642.
void dg_show_vpd_info(const u8 *block, u32, const char *keyword) {
  if (!block || !keyword || !keyword[0] || !keyword[1] || block[0] != 0x82) return;
  const u32 idLen = (u32)block[1] | (u32)block[2] << 8;
  const u32 tag = 3 + idLen;
  if (tag + 3 > 509 || block[tag] != 0x90) return;
  const u32 rLen = (u32)block[tag + 1] | (u32)block[tag + 2] << 8;
  if (tag + 3 + rLen > 509) return;
  show_fields(block, tag + 3, tag + 3 + rLen, keyword, "RV", true);
  if (block[512] == 0x91) show_fields(block, 515, 515 + 127, keyword, "RW", false);
}
