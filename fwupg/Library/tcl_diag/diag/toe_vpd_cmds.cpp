// The VPD commands: read, show and write one field of the newer families' VPD (the fixed area
// at 0x540 or the extended directory's VPD image), the image's table, and the 7412 family's
// VPD display.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "FwUpgLib.h"
#include "ToeContext.h"
#include "common_nvm_manager.h"
#include "dg_nvm.h"
#include "toe_nvm_options.h"
#include "toe_text.h"
#include "toe_text_files.h"
#include "toe_vpd_edit.h"
#include "toe_vpd_store.h"

namespace {

// Reads, shows and writes single VPD fields for Tcl commands. IS_VPD_IMAGE picks the path: the
// fixed area is decoded to a vpd_info_t and reached through kAreaFields, while the extended
// directory's image is loaded, put in stream order and parsed into a vpd_table_t. A write changes
// one field in that decoded form, re-encodes the whole and programs it only if something differs.
// Field names pass through checked_name first, so lookups see them upper-cased.
const u32 kVpdArea = 0x540;
const u32 kAreaBytes = 256;
const u32 kMaxValue = 250;
const u32 kMaxTags = 20;
const u32 kMaxProductName = 80;

void append(Tcl_Interp *interp, const std::string &text) { Tcl_AppendResult(interp, text.c_str(), (char *)nullptr); }

// An unset variable, "0" or text that is not a number selects the fixed area.
bool image_mode(Tcl_Interp *interp) {
  const char *t = toe_get_text(interp, "IS_VPD_IMAGE");
  return t && strtol(t, nullptr, 10) != 0;
}

bool read_area(media_vpd_t *area) {
  return common_nvm_read_nvram(kVpdArea, reinterpret_cast<u32 *>(area), kAreaBytes, true) == 0;
}

// The field of the decoded area a name selects, with its longest value; null for other names.
struct AreaField {
  const char *name;
  size_t offset;
  u32 longest;
  const char *label;
  u32 bit;  // in the area's stream (0: the encoder does not carry it)
};
// longest is one less than the field's array, so a value of full length still has its terminator.
// YB is not listed, so in area mode it is answered as an unknown field. The order is also the
// order of display.
const AreaField kAreaFields[] = {
    {"PRODUCT_NAME", offsetof(vpd_info_t, product_name), 48, "product_name", VPD_DEF_PRODUCT_NAME},
    {"PN", offsetof(vpd_info_t, part_number), 16, "part_number", VPD_DEF_PART_NUMBER},
    {"EC", offsetof(vpd_info_t, ec_number), 10, "ec_number", VPD_DEF_EC},
    {"SN", offsetof(vpd_info_t, serial_number), 16, "serial_number", VPD_DEF_SERIAL},
    {"MN", offsetof(vpd_info_t, manufacturing_id), 4, "manufacturing_id", VPD_DEF_MFG_ID},
    {"YA", offsetof(vpd_info_t, asset_tag), 16, "asset_tag", 0},
    {"V0", offsetof(vpd_info_t, v0), 16, "v0", VPD_DEF_V0},
    {"V1", offsetof(vpd_info_t, v1), 16, "v1", 0},
};

const AreaField *area_field(const std::string &name) {
  for (const AreaField &f : kAreaFields)
    if (name == f.name) return &f;
  return nullptr;
}

char *field_of(vpd_info_t *info, const AreaField &f) { return reinterpret_cast<char *>(info) + f.offset; }

// Compares as C strings, so tag_name must keep its third byte zero.
vpd_tag_info_t *find_tag(vpd_table_t *t, const std::string &name) {
  for (u32 i = 0; i < t->no_tags; ++i)
    if (name == t->vpd_tags[i].tag_name) return &t->vpd_tags[i];
  return nullptr;
}

// The data need not be terminated, so tag_len bounds it first; the text then ends at the first
// zero byte.
std::string tag_text(const vpd_tag_info_t &t) { return std::string(t.tag_data, t.tag_len).c_str(); }

// Works on a copy because the check upper-cases in place, and the Tcl object's own string must not
// change. The caller goes on with the upper-cased copy.
bool checked_name(Tcl_Obj *obj, const char *verb, std::string *name) {
  *name = Tcl_GetString(obj);
  if (verify_vpd_field_name(&(*name)[0]) == 0) return true;
  char msg[400];
  snprintf(msg, sizeof msg, "vpd %s failed! field name %s is incorrect\n", verb, name->c_str());
  print_msg(msg, 0);
  print_msg("field name should be PN/EC/MN/SN/YA/FN/CC/FC/YB/Vx or PRODUCT_NAME\n", 0);
  return false;
}

}  // namespace

namespace {

// The VPD image in the form its builder makes (revision word, then the stream; no check
// word), with its place; false after the failure's text.
bool load_image(Tcl_Interp *interp, std::vector<u8> *buf, u32 *len, u32 *row) {
  u32 off = 0;
  // Fewer than 8 bytes could not hold both the revision word and the check word.
  if (common_nvm_get_image_in_extended_dir_info("VPD", &off, len, row) != 0 || *len < 8) {
    append(interp, "Get VPD image offset and length failed!");
    return false;
  }
  try {
    buf->assign(*len, 0);
  } catch (const std::bad_alloc &) {
    append(interp, "No more host memory.");
    return false;
  }
  u32 got = 0;
  if (common_nvm_dump_nvm_into_buf(buf->data(), 1, *len, off, &got) != 0) {
    append(interp, "Dump VPD image from NVM into buffer failed!");
    return false;
  }
  u8 *b = buf->data();
  // Reverses the bytes of each word to get stream order, and leaves the last word, the check word,
  // as dumped. For a 16-byte image, words 0, 4 and 8 are swapped and 12 is not.
  for (u32 i = 0; i + 8 <= *len; i += 4) std::swap(b[i], b[i + 3]), std::swap(b[i + 1], b[i + 2]);
  return true;
}

}  // namespace

// Offsets count from the revision word, so the ID tag is at byte 4 and the name at 7. On failure
// the reason is in the interpreter's result.
int get_vpd_info_from_image(Tcl_Interp *interp, vpd_table_t *table) {
  std::vector<u8> buf;
  u32 len = 0, row = 0;
  if (!load_image(interp, &buf, &len, &row)) return 1;
  // Leaves out the check word, which is not part of the stream.
  const u32 end = len - 4;
  char msg[200];
  if (buf[4] != 0x82) {
    snprintf(msg, sizeof msg, "0x%x", buf[4]);
    append(interp, std::string("Failed to get VPD info from image: Expected ID TAG ") + "0x82" +
                       " is missing!(read " + msg + ")\n");
    return 1;
  }
  memset(table, 0, sizeof *table);
  const u32 name_len = (u32)buf[5] | (u32)buf[6] << 8;
  const u32 tag = 7 + name_len;
  if (tag + 3 > end || buf[tag] != 0x90) {
    snprintf(msg, sizeof msg, "0x%x", tag < end ? buf[tag] : 0);
    append(interp, std::string("Failed to get VPD info from image: Expected VPD-R TAG ") + "0x90" +
                       " is missing! (read " + msg + ")\n");
    return 1;
  }
  // A longer name is cut to 80 characters, but tag was computed from its full length, so the
  // fields are still found.
  const u32 kept = name_len < kMaxProductName ? name_len : kMaxProductName;
  memcpy(table->product_name, buf.data() + 7, kept);
  table->product_name_len = (u16)kept;
  const u32 r_len = (u32)buf[tag + 1] | (u32)buf[tag + 2] << 8;
  // A VPD-R length that runs past the image is cut to the image's end rather than refused.
  const u32 r_end = tag + 3 + r_len < end ? tag + 3 + r_len : end;
  table->vpd_len = (u16)r_len;
  // Stops at RV, at 20 fields or at a field that would cross r_end. What was read by then is kept
  // and counts as success.
  for (u32 pos = tag + 3; pos + 3 <= r_end && table->no_tags < kMaxTags;) {
    if (buf[pos] == 'R' && buf[pos + 1] == 'V') break;
    const u32 flen = buf[pos + 2];
    if (pos + 3 + flen > r_end) break;
    vpd_tag_info_t &t = table->vpd_tags[table->no_tags++];
    t.tag_name[0] = (char)buf[pos];
    t.tag_name[1] = (char)buf[pos + 1];
    t.tag_len = (u8)flen;
    memcpy(t.tag_data, buf.data() + pos + 3, flen);
    pos += 3 + flen;
  }
  return 0;
}

// A field that is unknown or absent still returns 0 with a message as the result, so the return
// code alone does not tell a script that it got a value.
int tcl_al_vpd_read_cmd(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  Tcl_ResetResult(interp);
  std::string name;
  if (objc != 2 || !checked_name(objv[1], "read", &name)) return 1;
  if (!image_mode(interp)) {
    media_vpd_t area;
    if (!read_area(&area)) return 1;
    vpd_info_t info;
    // Goes through the NVM manager rather than calling one of the two decoders directly.
    common_nvm_get_vpd_info(&info, &area, 1);
    const AreaField *f = area_field(name);
    if (!f) {
      append(interp, "Unknown VPD field");
      return 0;
    }
    const char *v = field_of(&info, *f);
    append(interp, v[0] ? std::string(v) : std::string("VPD field ") + f->label + " does not exist");
    return 0;
  }
  vpd_table_t table;
  if (get_vpd_info_from_image(interp, &table) != 0) return 1;
  if (name == "PRODUCT_NAME") {
    append(interp, std::string(table.product_name, table.product_name_len));
    return 0;
  }
  const vpd_tag_info_t *t = find_tag(&table, name);
  if (!t)
    append(interp, "Requested tag is not found in VPD info!\n");
  else if (name == "YB")
    Tcl_SetObjResult(interp, Tcl_NewByteArrayObj(reinterpret_cast<const unsigned char *>(t->tag_data), t->tag_len));
  else
    append(interp, tag_text(*t));
  return 0;
}

// The output goes to the console hook, not to the Tcl result. The area path skips empty fields,
// while the image path prints every field in the table.
int tcl_al_vpd_show_cmd(Tcl_Interp *interp, int objc, Tcl_Obj *const[]) {
  if (objc > 2) return 1;
  printfWrapper("VPD information: \n");
  if (image_mode(interp)) {
    vpd_table_t table;
    if (get_vpd_info_from_image(interp, &table) != 0) return 1;
    printfWrapper("PRODUCT_NAME = %s%s", std::string(table.product_name, table.product_name_len).c_str(), "\n");
    for (u32 i = 0; i < table.no_tags; ++i)
      printfWrapper("%s%s%s%s", table.vpd_tags[i].tag_name, " = ", tag_text(table.vpd_tags[i]).c_str(), "\n");
    return 0;
  }
  media_vpd_t area;
  if (!read_area(&area)) return 1;
  vpd_info_t info;
  common_nvm_get_vpd_info(&info, &area, 1);
  for (const AreaField &f : kAreaFields) {
    const char *v = field_of(&info, f);
    if (v[0]) printfWrapper("%s%s%s", f.name, " = ", (std::string(v) + "\n").c_str());
  }
  return 0;
}

// Nothing reaches NVM until the whole area or image has been rebuilt, so a refusal before that
// point leaves the stored VPD as it was.
int tcl_al_vpd_write_cmd(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  std::string name;
  if (objc != 3 || !checked_name(objv[1], "write", &name)) return 1;
  std::string value;
  if (name == "YB") {
    int n = 0;
    // Taken as bytes with a length, so zero bytes inside YB survive.
    const unsigned char *b = Tcl_GetByteArrayFromObj(objv[2], &n);
    value.assign(reinterpret_cast<const char *>(b), (size_t)n);
  } else {
    value = Tcl_GetString(objv[2]);
  }
  // The general limit for both modes; the area's fields have tighter ones, checked below.
  if (value.size() > kMaxValue) {
    char msg[100];
    snprintf(msg, sizeof msg, "field data exceeds the maximum length allowed %d \n", (int)kMaxValue);
    print_msg(msg, 0);
    return 1;
  }
  if (!image_mode(interp)) {
    media_vpd_t area;
    if (!read_area(&area)) {
      append(interp, "Failed to read from NVM offset for VPD !!");
      return 1;
    }
    vpd_info_t info;
    common_nvm_get_vpd_info(&info, &area, 1);
    const AreaField *f = area_field(name);
    if (!f) {
      append(interp, "Unknown VPD field");
      return 1;
    }
    if (value.size() > f->longest) {
      append(interp, std::string("Input is too long for VPD ") + f->name + " field !");
      return 1;
    }
    char *dst = field_of(&info, *f);
    // Clears the terminator's place too. Without this, writing "XY" over "ABCDEF" would leave
    // "XYCDEF".
    memset(dst, 0, f->longest + 1);
    memcpy(dst, value.data(), value.size());
    // The area keeps what the decoder could not read; a value it holds already writes nothing.
    const char *why = "";
    const vpd_store_t action = vpd_store_area(&info, &area, false, &why, f->bit);
    if (action == VPD_STORE_UNCHANGED) return 0;
    if (action == VPD_STORE_REFUSED) {
      append(interp, why);
      return 1;
    }
    if (vpd_program_area(reinterpret_cast<u8 *>(&area), kAreaBytes, kVpdArea) != 0) {
      append(interp, "Failed to program updated VPD info to NVM !!");
      return 1;
    }
    return 0;
  }
  vpd_table_t table;
  if (get_vpd_info_from_image(interp, &table) != 0) return 1;
  if (name == "PRODUCT_NAME") {
    // A name of 100 characters passes the 250 limit above and is stored as its first 80.
    const size_t n = value.size() < kMaxProductName ? value.size() : kMaxProductName;
    memset(table.product_name, 0, sizeof table.product_name);
    memcpy(table.product_name, value.data(), n);
    table.product_name_len = (u16)n;
  } else if (vpd_tag_info_t *t = find_tag(&table, name)) {
    // An empty YB value leaves the stored one alone; an empty value for another field sets its
    // length to 0.
    if (name != "YB" || !value.empty()) {
      memset(t->tag_data, 0, sizeof t->tag_data);
      memcpy(t->tag_data, value.data(), value.size());
      t->tag_len = (u8)value.size();
    }
  } else {
    // This text stays in the result even when the write then succeeds.
    append(interp, "VPD tag not found. Adding a new VDP tag ..");
    if (table.no_tags >= kMaxTags) return 1;
    vpd_tag_info_t &n = table.vpd_tags[table.no_tags++];
    memset(&n, 0, sizeof n);
    n.tag_name[0] = name[0];
    n.tag_name[1] = name.size() > 1 ? name[1] : 0;
    memcpy(n.tag_data, value.data(), value.size());
    n.tag_len = (u8)value.size();
  }
  // The image is loaded a second time because the parser keeps its buffer to itself, and the old
  // bytes, length and directory row are needed below.
  std::vector<u8> old;
  u32 len = 0, row = 0;
  if (!load_image(interp, &old, &len, &row)) {
    Tcl_ResetResult(interp);
    append(interp, "Failed to get VPD image information !!");
    return 1;
  }
  // The old stream without its revision and check words. Its size is kept if the fields still fit,
  // so the image does not shrink.
  u32 stream = len - 8;
  const u32 need = calc_vpd_info_total_length(&table);
  // Grows to the next multiple of 4 above need: 61 becomes 64, and 64 becomes 68.
  if (stream < need) stream = (need & ~3u) + 4;
  vpd_image_t *img = create_vpd_image(&table, stream, 1);
  if (!img) {
    append(interp, "Failed to create VPD image!\n");
    return 1;
  }
  // A field written with the value it holds leaves the image as it is: nothing to write, so
  // that a restore of unchanged fields (and a refusal after them) leaves the NVM untouched.
  if (stream + 4 == len - 4 && memcmp(img, old.data(), stream + 4) == 0) {
    free(img);
    return 0;
  }
  // The new image replaces the old one's entry and goes beside it: the old one stays whole
  // and listed until the new one is.
  int rc = 0;
  if (vpd_program_image(reinterpret_cast<u8 *>(img), stream + 4, row) != 0) {
    // Nothing lost: an old image the programming had to drop goes back before the failure
    // is told.
    u32 off = 0, l = 0, r = 0;
    // The old image goes back only if the directory no longer lists one. Its buffer is already in
    // the builder's form, and len - 4 drops the old check word.
    if (common_nvm_get_image_in_extended_dir_info("VPD", &off, &l, &r) != 0) vpd_program_image(old.data(), len - 4, row);
    append(interp, "Failed to program updated VPD image !!");
    rc = 1;
  }
  free(img);
  return rc;
}

// A failure of load_cfg is returned as it is. Only filled fields are printed, and the arguments
// are not used.
int toe_nvm_vpd_show_cmd(NVM_INTERFACE nvm, int, Tcl_Obj *const[]) {
  nvm_cfg_t cfg;
  const u32 rc = load_cfg(nvm, &cfg);
  if (rc != 0) return (int)rc;
  const vpd_info_t &v = cfg.vpd_info;
  printfWrapper("VPD information :\n");
  if (v.product_name[0]) printfWrapper("Product Name: %s\n", v.product_name);
  if (v.serial_number[0]) printfWrapper("Serial Number: %s\n", v.serial_number);
  if (v.v0[0]) printfWrapper("VPD (V0): %s\n", v.v0);
  if (v.v1[0]) printfWrapper("VPD (V1): %s\n", v.v1);
  if (v.ybLen) print_vpd_yb(&v);
  return 0;
}

// Prints hexadecimal because the bytes need not be text: 0x01 and 0xAB come out as "0x1 0xab ". An
// entry takes at most 6 bytes with its terminator, so it fits in one.
void print_vpd_yb(const vpd_info_t *vpd) {
  std::string line = "VPD (YB): ";
  char one[8];
  for (u32 i = 0; i < vpd->ybLen; ++i) {
    snprintf(one, sizeof one, "0x%x ", vpd->yb[i]);
    line += one;
  }
  printfWrapper("%s\n", line.c_str());
}
