// The fixed VPD area's writes that keep what the decoders drop. The decoders take a name of at
// most 48 characters and the keywords PN, EC, SN, MN, V0 and YB only; anything else empties the
// record or resets it to the placeholder defaults, and encoding that record would put them on
// the board. So a store writes the area only when a field changes, and edits a stream the
// decoder did not take whole in place.
#include "toe_vpd_edit.h"

#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

const u32 kStreamEnd = 128;  // the fixed area's stream lives in its VPD-R half
const char kNotAVpd[] = "The VPD area holds data that is not a well-formed VPD: left as it is.\n";
const char kNoRoom[] = "VPD fields do not fit the VPD area.\n";

typedef std::pair<std::string, std::string> Field;  // keyword, data

// A well-formed stream: identifier string, VPD-R fields up to a valid RV, which ends VPD-R.
struct Stream {
  std::string name;
  std::vector<Field> fields;
  u32 end = 0;  // just past VPD-R
};

const u8 *bytes(const media_vpd_t *a) { return reinterpret_cast<const u8 *>(a); }

bool parse(const media_vpd_t *area, Stream *s) {
  const u8 *b = bytes(area);
  if (b[0] != 0x82) return false;
  const u32 tag = 3 + ((u32)b[1] | (u32)b[2] << 8);
  if (tag + 3 > kStreamEnd || b[tag] != 0x90) return false;
  const u32 end = tag + 3 + ((u32)b[tag + 1] | (u32)b[tag + 2] << 8);
  if (end > kStreamEnd) return false;
  s->name.assign(reinterpret_cast<const char *>(b) + 3, tag - 3);
  s->fields.clear();
  s->end = end;
  for (u32 pos = tag + 3; pos + 3 <= end;) {
    const u32 len = b[pos + 2];
    if (pos + 3 + len > end || b[pos] < 0x21 || b[pos] > 0x7E || b[pos + 1] < 0x21 || b[pos + 1] > 0x7E) return false;
    if (b[pos] == 'R' && b[pos + 1] == 'V') {
      if (len < 1 || pos + 3 + len != end) return false;
      // The sum through the checksum byte, over the whole stream or over VPD-R alone.
      u8 all = 0, r = 0;
      for (u32 i = 0; i <= pos + 3; ++i) {
        all = (u8)(all + b[i]);
        if (i >= tag) r = (u8)(r + b[i]);
      }
      return all == 0 || r == 0;
    }
    s->fields.emplace_back(std::string(reinterpret_cast<const char *>(b) + pos, 2),
                           std::string(reinterpret_cast<const char *>(b) + pos + 3, len));
    pos += 3 + len;
  }
  return false;
}

bool blank(const media_vpd_t *area) {
  const u8 *b = bytes(area);
  for (size_t i = 0; i < sizeof *area; ++i)
    if (b[i] != 0x00 && b[i] != 0xFF) return false;
  return true;
}

// Bytes after VPD-R beyond its end tag: a VPD-W part or anything else the encoder drops.
bool tail_holds_data(const media_vpd_t *area, u32 end) {
  const u8 *b = bytes(area);
  for (u32 i = end + (b[end] == 0x78 ? 1 : 0); i < sizeof *area; ++i)
    if (b[i] != 0x00 && b[i] != 0xFF) return true;
  return false;
}

void decode(vpd_info_t *out, const media_vpd_t *area, bool tool) {
  media_vpd_t copy = *area;
  if (tool)
    get_vpd_info(out, &copy, 0);
  else
    dg_get_vpd_info(out, &copy, 0);
}

int encode(const vpd_info_t *record, media_vpd_t *out, bool tool) {
  vpd_info_t copy = *record;
  return tool ? set_vpd_info(&copy, out) : dg_set_vpd_info(&copy, out);
}

// What a stream holds: its name without trailing zeros and its non-empty fields, in any order.
std::vector<Field> content(const Stream &s) {
  std::string name = s.name;
  while (!name.empty() && name.back() == 0) name.pop_back();
  std::vector<Field> c{{"", name}};
  for (const Field &f : s.fields)
    if (!f.second.empty()) c.push_back(f);
  std::sort(c.begin(), c.end());
  return c;
}

// The decoder took everything the area holds: encoding its record loses nothing.
bool taken_whole(const media_vpd_t *area, const vpd_info_t &decoded, bool tool) {
  Stream s, again;
  media_vpd_t e;
  if (!parse(area, &s) || tail_holds_data(area, s.end)) return false;
  if (encode(&decoded, &e, tool) != 0 || !parse(&e, &again)) return false;
  return content(s) == content(again);
}

std::string text(const char *field, size_t size) { return std::string(field, strnlen(field, size)); }

std::string field_of(const Stream &s, const char *key) {
  for (const Field &f : s.fields)
    if (f.first == key) return f.second;
  return "";
}

// The record's text fields with their keywords ("" for the identifier string) and mask bits.
struct TextField {
  u32 bit;
  const char *key;
  size_t at, size;
};
const TextField kTexts[] = {
    {VPD_DEF_PRODUCT_NAME, "", offsetof(vpd_info_t, product_name), sizeof(vpd_info_t::product_name)},
    {VPD_DEF_PART_NUMBER, "PN", offsetof(vpd_info_t, part_number), sizeof(vpd_info_t::part_number)},
    {VPD_DEF_EC, "EC", offsetof(vpd_info_t, ec_number), sizeof(vpd_info_t::ec_number)},
    {VPD_DEF_SERIAL, "SN", offsetof(vpd_info_t, serial_number), sizeof(vpd_info_t::serial_number)},
    {VPD_DEF_MFG_ID, "MN", offsetof(vpd_info_t, manufacturing_id), sizeof(vpd_info_t::manufacturing_id)},
    {VPD_DEF_V0, "V0", offsetof(vpd_info_t, v0), sizeof(vpd_info_t::v0)}};

const char *field_in(const vpd_info_t &r, const TextField &f) { return reinterpret_cast<const char *>(&r) + f.at; }

std::string yb_of(const vpd_info_t &r) {
  const u32 n = r.ybLen < sizeof r.yb ? r.ybLen : (u32)sizeof r.yb;
  return std::string(reinterpret_cast<const char *>(r.yb), n);
}

// The fields of mask in `to` take the values of `from`.
void copy_fields(vpd_info_t *to, const vpd_info_t &from, u32 mask) {
  for (const TextField &f : kTexts)
    if (mask & f.bit) memcpy(reinterpret_cast<char *>(to) + f.at, field_in(from, f), f.size);
  if (mask & VPD_FIELD_YB) {
    memcpy(to->yb, from.yb, sizeof to->yb);
    to->ybLen = from.ybLen;
  }
}

// The area's own value of a field, as the decoder would read it from a stream it takes.
std::string own_text(const Stream &s, const char *key) {
  if (!key[0]) return std::string(s.name.c_str());
  for (const Field &f : s.fields)
    if (f.first == key) return std::string(f.second.c_str());
  return "";
}

// The fields whose values the record changes, keyword "" for the identifier string. An asked
// field is compared with the area's own (own null: the area holds no VPD, so it changes), any
// other with the decoded area.
std::vector<Field> changes(const vpd_info_t &r, const vpd_info_t &now, const Stream *own, u32 asked) {
  std::vector<Field> out;
  for (const TextField &f : kTexts) {
    const std::string mine = text(field_in(r, f), f.size);
    const bool differs = (asked & f.bit) ? !own || mine != own_text(*own, f.key) : mine != text(field_in(now, f), f.size);
    if (differs) out.emplace_back(f.key, mine);
  }
  const std::string yb = yb_of(r);
  const bool differs = (asked & VPD_FIELD_YB) ? !own || yb != field_of(*own, "YB") : yb != yb_of(now);
  if (differs) out.emplace_back("YB", yb);
  return out;
}

// The stream with the changes in: every other field, its order, and the bytes after VPD-R
// stay. VPD-R keeps its end, or grows to the end tag's place when only the end tag follows.
bool edit(media_vpd_t *area, Stream s, const std::vector<Field> &set) {
  for (const Field &c : set) {
    if (c.first.empty()) {
      s.name = c.second + std::string(1, '\0');  // the encoders count the terminator
      continue;
    }
    auto it = std::find_if(s.fields.begin(), s.fields.end(), [&](const Field &f) { return f.first == c.first; });
    const bool drop = c.second.empty() && (c.first == "V0" || c.first == "YB");  // as the encoders omit them
    if (it != s.fields.end() && drop)
      s.fields.erase(it);
    else if (it != s.fields.end())
      it->second = c.second;
    else if (!c.second.empty())
      s.fields.push_back(c);
  }
  u32 need = 3 + (u32)s.name.size() + 3;
  for (const Field &f : s.fields) {
    if (f.second.size() > 255) return false;
    need += 3 + (u32)f.second.size();
  }
  need += 3 + 1;  // RV with its checksum byte
  const u8 *old = bytes(area);
  u32 end = s.end;
  if (need > end) {
    bool movable = s.end < kStreamEnd && old[s.end] == 0x78;
    for (u32 i = s.end + 1; movable && i < kStreamEnd; ++i) movable = old[i] == 0x00 || old[i] == 0xFF;
    if (!movable || need > kStreamEnd - 1) return false;
    end = kStreamEnd - 1;
  }
  const u32 tag = 3 + (u32)s.name.size();
  const u32 rLen = end - tag - 3;
  media_vpd_t out = *area;
  u8 *b = reinterpret_cast<u8 *>(&out);
  memset(b, 0, end);
  if (end != s.end) {
    memset(b + s.end, 0, kStreamEnd - s.end);
    b[end] = 0x78;
  }
  b[0] = 0x82;
  b[1] = (u8)s.name.size();
  b[2] = (u8)(s.name.size() >> 8);
  memcpy(b + 3, s.name.data(), s.name.size());
  b[tag] = 0x90;
  b[tag + 1] = (u8)rLen;
  b[tag + 2] = (u8)(rLen >> 8);
  u32 pos = tag + 3;
  for (const Field &f : s.fields) {
    memcpy(b + pos, f.first.data(), 2);
    b[pos + 2] = (u8)f.second.size();
    memcpy(b + pos + 3, f.second.data(), f.second.size());
    pos += 3 + (u32)f.second.size();
  }
  b[pos] = 'R';
  b[pos + 1] = 'V';
  b[pos + 2] = (u8)(end - pos - 3);
  u8 sum = 0;
  for (u32 i = 0; i < pos + 3; ++i) sum = (u8)(sum + b[i]);
  b[pos + 3] = (u8)(0x100 - sum);
  *area = out;
  return true;
}

}  // namespace

vpd_store_t vpd_store_area(const vpd_info_t *record, media_vpd_t *area, bool tool, const char **why, u32 asked,
                           u32 defaulted) {
  if (why) *why = "";
  vpd_info_t now;
  decode(&now, area, tool);
  const bool empty = blank(area);
  Stream s;
  const bool stream = !empty && parse(area, &s);
  vpd_info_t want = *record;
  const u32 reset = defaulted & ~asked;
  if (empty) {
    // An empty area has no identity to keep.
    if (tool)
      vpd_set_defaults(&want, reset);
    else
      dg_vpd_set_defaults(&want, reset);
    asked |= reset;
  } else if (stream) {
    copy_fields(&want, now, reset & VPD_FIELDS_IDENTITY);
    const u32 cleared = reset & VPD_DEF_V0;
    if (cleared) want.v0[0] = 0;
    asked |= cleared;
  } else {
    copy_fields(&want, now, reset);
  }
  const std::vector<Field> set = changes(want, now, empty || stream ? &s : nullptr, asked);
  if (set.empty()) return VPD_STORE_UNCHANGED;
  auto refuse = [&](const char *text) {
    if (why) *why = text;
    return VPD_STORE_REFUSED;
  };
  if (empty || taken_whole(area, now, tool)) {
    media_vpd_t out;
    if (encode(&want, &out, tool) != 0) return refuse(kNoRoom);
    *area = out;
    return VPD_STORE_WRITE;
  }
  if (!stream) return refuse(kNotAVpd);
  return edit(area, s, set) ? VPD_STORE_WRITE : refuse(kNoRoom);
}

bool vpd_store_part_number(const vpd_info_t *record, const media_vpd_t *area, bool tool, char out[16]) {
  vpd_info_t now;
  decode(&now, area, tool);
  memset(out, 0, 16);
  if (blank(area) || taken_whole(area, now, tool) || strncmp(record->part_number, now.part_number, 17) != 0) {
    memcpy(out, record->part_number, 16);
    return true;
  }
  Stream s;
  if (!parse(area, &s)) return false;
  const std::string pn = field_of(s, "PN");
  memcpy(out, pn.data(), pn.size() < 16 ? pn.size() : 16);
  return true;
}

bool vpd_keep_board_fields(media_vpd_t *image, const media_vpd_t *board, bool serial, bool ec, bool tool) {
  // The board's values: the decoder's when it took the area, else the stream's own; an area
  // that is no VPD gives none (its decoded values would be the placeholders).
  vpd_info_t mine;
  decode(&mine, board, tool);
  Stream bs;
  const bool whole = taken_whole(board, mine, tool);
  const bool stream = !whole && parse(board, &bs);
  std::vector<Field> set;
  auto take = [&](bool wanted, const char *key, const char *decoded, size_t size) {
    if (!wanted) return;
    const std::string v = whole ? text(decoded, size) : stream ? field_of(bs, key) : std::string();
    if (!v.empty()) set.emplace_back(key, v);
  };
  take(serial, "SN", mine.serial_number, sizeof mine.serial_number);
  take(ec, "EC", mine.ec_number, sizeof mine.ec_number);
  if (set.empty()) return true;
  vpd_info_t theirs;
  decode(&theirs, image, tool);
  bool fits = true;
  for (const Field &f : set)
    fits = fits && f.second.size() < (f.first == "SN" ? sizeof theirs.serial_number : sizeof theirs.ec_number);
  if (blank(image) || (fits && taken_whole(image, theirs, tool))) {
    for (const Field &f : set) {
      char *dst = f.first == "SN" ? theirs.serial_number : theirs.ec_number;
      const size_t size = f.first == "SN" ? sizeof theirs.serial_number : sizeof theirs.ec_number;
      memset(dst, 0, size);
      memcpy(dst, f.second.data(), std::min(f.second.size(), size - 1));
    }
    media_vpd_t out;
    if (encode(&theirs, &out, tool) != 0) return false;
    *image = out;
    return true;
  }
  Stream is;
  if (!parse(image, &is)) return true;
  media_vpd_t out = *image;
  if (!edit(&out, is, set)) return false;
  *image = out;
  return true;
}
