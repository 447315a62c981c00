// The legacy NVM tool's raw programming command (a whole or partial NVM image written while
// the board keeps its own data) and the user-block command.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "FwUpgLib.h"
#include "ToeContext.h"
#include "toe_nvm.h"
#include "toe_nvm_options.h"

namespace {

const u8 kFiller[4] = {0x19, 0x74, 0x19, 0x74};
const u32 kBlock = 256;

// The kept configuration options of one device of the adapter, as the words of its "nvm cfg".
struct SavedCfg {
  u32 dev_num;
  std::vector<std::string> words;
};

// Code 0 means the message has no numbered error, so toe_error is skipped. TCL_ERROR is the only
// result, which lets callers report and return in one statement.
int fail(const NVM_INTERFACE &nvm, u32 code, const std::string &text) {
  if (code) toe_error(nvm, code);
  toe_append(nvm, text.c_str());
  return TCL_ERROR;
}

// The image without the 8 filler bytes a buffered flash's dump carries after each block.
std::vector<u8> strip_filler(const u8 *in, u32 n) {
  // A 528-byte dump shrinks to 512: 256 bytes copied, 8 dropped, then the same again. Input
  // without filler at its block ends comes out unchanged.
  std::vector<u8> out;
  out.reserve(n);
  u32 p = 0;
  while (p < n) {
    const u32 take = n - p < kBlock ? n - p : kBlock;
    out.insert(out.end(), in + p, in + p + take);
    p += take;
    // A short block can only be the end of the input, so no filler is looked for after it.
    if (take < kBlock) break;
    // The 8 bytes are the 4-byte pattern twice. Each half is matched on its own, and the length
    // test keeps memcmp inside the input.
    for (int k = 0; k < 2; ++k) {
      if (p + 4 <= n && memcmp(in + p, kFiller, 4) == 0)
        p += 4;
      else
        break;
    }
  }
  return out;
}

// View of the image as host-order words, swapping on each access when the image is in NVM byte
// order. It refers to the caller's vector and checks no bounds, so the vector must outlive it and
// hold off + 4 bytes.
struct ImageWords {
  std::vector<u8> &buf;
  bool be;
  u32 get(u64 off) const {
    u32 w;
    memcpy(&w, buf.data() + off, 4);
    return be ? __builtin_bswap32(w) : w;
  }
  void set(u32 off, u32 v) {
    if (be) v = __builtin_bswap32(v);
    memcpy(buf.data() + off, &v, 4);
  }
  // Whether the bootcode at addr, len bytes with its check word last, lies within size and checks.
  bool code_checks(u64 addr, u64 len, u32 size) const {
    // The 64-bit sum cannot wrap for the addresses and lengths a bootstrap can hold. The limit is
    // the size being programmed, not the buffer, so zero padding never counts as code.
    if (len < 4 || addr + len > size) return false;
    std::vector<u32> words((size_t)(len / 4));
    for (size_t i = 0; i < words.size(); ++i) words[i] = get(addr + 4 * i);
    return toe_stored_crc(words.data(), (u32)len - 4) == words.back();
  }
};

// Fits the bootstrap's code address to the target flash; false when the image has no bootcode.
bool fit_bootstrap(const NVM_INTERFACE &nvm, ImageWords &img, u32 size) {
  // Word 12 of the bootstrap is the code's address and word 8 its length in words, check word
  // included.
  const u32 code = img.get(12), len_words = img.get(8);
  if (code == 0 || len_words == 0) {
    printfWrapper("boot trap indicates the file does not contain bc\n");
    return false;
  }
  const u64 len = (u64)len_words * 4;
  // Undoes the paged form, where the page number sits above bit 9 and the low 9 bits are the
  // offset in a 264-byte page. For example 0x400 is page 2, so 2 * 264 = 528.
  const u32 paged_linear = (code >> 9) * 264 + (code & 0x1FF);
  // The image does not say which address form it uses, so both are tried and the one whose CRC
  // matches tells. Linear wins if it checks; if neither does, the address stays as it is.
  const bool linear = img.code_checks(code, len, size);
  const bool paged = !linear && img.code_checks(paged_linear, len, size);
  const char *type = toe_get_text(nvm.m_tcl_interp, "NVM_TYPE");
  u32 fitted = code;
  // Each page takes 512 addresses for 264 bytes, so 248 is added per full page: linear 528 becomes
  // 528 + 2 * 248 = 1024.
  if (type && strcmp(type, "BUFFERED") == 0 && linear)
    fitted = code + (code / 264) * 248;
  else if (type && strcmp(type, "NONBUFFERED") == 0 && paged)
    fitted = paged_linear;
  // The record's CRC at byte 16 covers the first four words, so a changed address needs a new CRC.
  if (fitted != code) {
    img.set(12, fitted);
    u32 words[4];
    for (u32 k = 0; k < 4; ++k) words[k] = img.get(4 * k);
    img.set(16, toe_stored_crc(words, 16));
  }
  return true;
}

}  // namespace

// Parses the words, loads the file, strips the filler and fits the bootstrap before touching any
// device. It then reads the options to keep, calls program_nvm and replays those options through
// the "nvm cfg" command. The selected device is put back after each walk over the others, because
// program_nvm works on the selected one.
int toe_nvm_prg_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  Tcl_Interp *interp = nvm.m_tcl_interp;
  if (objc <= 1) {
    toe_error(nvm, 2);
    Tcl_WrongNumArgs(interp, 1, objv, "?options? offset <file|mem_addr> ?size?");
    return TCL_ERROR;
  }
  u32 flags = PRG_BIG_ENDIAN;
  bool raw = false, idmatch = false, nochk = false, have_offset = false;
  u32 offset = 0, size = 0;
  std::string file, skip_list;
  for (int i = 1; i < objc; ++i) {
    const std::string w = Tcl_GetString(objv[i]);
    if (!w.empty() && w[0] == '-') {
      // Host memory as a source is not offered: an address in this process is not the user's to name.
      if (w == "-l") flags &= ~PRG_BIG_ENDIAN;
      else if (w == "-force_mac") flags |= PRG_MAC;
      else if (w == "-force_smbus") flags |= PRG_SMBUS;
      else if (w == "-force_ibcfg") flags |= PRG_IBCFG;
      else if (w == "-force_febcfg") flags |= PRG_FEBCFG;
      else if (w == "-skip_ec") flags |= PRG_PRESERVE_EC;
      else if (w == "-skip_sn") flags |= PRG_PRESERVE_SN;
      else if (w == "-skip_config") flags |= PRG_SKIP_CFG;
      else if (w == "-raw") raw = true;
      else if (w == "-no_chip_chk" || w == "-noidmatch" || w == "-idmatch") {
        const bool id = w == "-idmatch";
        // Both flags are remembered so the clash is caught in either order.
        if ((id && nochk) || (!id && idmatch)) return fail(nvm, 0, "error: -no_chip_chk and -idmatch can't coexist\n");
        if (id) {
          idmatch = true;
          flags |= PRG_MATCH_CHIP_ID;
        } else {
          nochk = true;
          flags |= PRG_SKIP_CHIP_CHK;
        }
      } else if (w == "-skip_options") {
        const std::string next = i + 1 < objc ? Tcl_GetString(objv[i + 1]) : "";
        // The list must be a single word. A leading dash marks another option and a dot a file
        // name, so either means the list was left out.
        if (i + 1 >= objc || next.empty() || next[0] == '-' || next.find('.') != std::string::npos) {
          printfWrapper("option found: %s\n", next.c_str());
          return fail(nvm, 0, "No options specified for -skip_options.");
        }
        skip_list = next;
        ++i;
      } else {
        return fail(nvm, 0, "Unknown option: " + w);
      }
      continue;
    }
    // Plain words are taken by position: offset, file, then size.
    if (!have_offset) {
      int v = 0;
      if (Tcl_GetIntFromObj(nullptr, objv[i], &v) != TCL_OK)
        return fail(nvm, 2, "Offset: expect an integer, but got " + w);
      // Rounded down to a word boundary: 0x103 becomes 0x100.
      offset = (u32)v & ~3u;
      have_offset = true;
    } else if (file.empty()) {
      file = w;
    } else {
      int v = 0;
      if (Tcl_GetIntFromObj(nullptr, objv[i], &v) != TCL_OK) return fail(nvm, 2, "Size: expect an integer, but got " + w);
      size = (u32)v;
    }
  }
  // Applied after the loop, so -raw overrides the skip options wherever it stands. The chip ID
  // flags are left alone.
  if (raw) {
    flags |= PRG_MAC | PRG_SMBUS | PRG_IBCFG | PRG_FEBCFG;
    flags &= ~(PRG_SKIP_CFG | PRG_PRESERVE_EC | PRG_PRESERVE_SN);
  }
  if (!have_offset) return fail(nvm, 49, "NVRAM offset not specified.");
  if (file.empty()) return fail(nvm, 2, "Neither memory location nor file name specified.");
  // Rounds up to whole words, 5 to 8, in 64 bits so the addition cannot wrap. Zero still means no
  // size was given.
  size = (u32)(((u64)size + 3) & ~3ull);
  u32 dev = 0;
  if (!toe_dev(nvm, &dev)) {
    toe_error(nvm, 7);
    return TCL_ERROR;
  }
  u32 file_size = 0;
  unsigned char *path = reinterpret_cast<unsigned char *>(const_cast<char *>(file.c_str()));
  if (toe::get_file_size(path, &file_size) != 0) return fail(nvm, 13, "File does not exist.");
  std::vector<u8> raw_buf;
  try {
    raw_buf.resize((size_t)(((u64)file_size + 3) & ~3ull) + 4);
  } catch (const std::bad_alloc &) {
    return fail(nvm, 34, "No more host memory.");
  }
  u32 got = 0;
  if (toe::read_bin_file(nvm, path, raw_buf.data(), file_size, &got) != 0) return fail(nvm, 13, "Can't read file.");
  // Uses the count actually read, not the file's reported size.
  std::vector<u8> image = strip_filler(raw_buf.data(), got);
  const u32 kept = (u32)image.size();
  // No size, or one beyond the stripped image, means the whole image.
  size = size == 0 || size > kept ? kept : size;
  // Zero padding lets the last partial word be read as a full one.
  image.resize((size_t)(((u64)kept + 3) & ~3ull) + 4, 0);

  ImageWords img{image, (flags & PRG_BIG_ENDIAN) != 0};
  // Only a write from the start of the NVM that reaches past the 20-byte bootstrap carries a
  // record to fit.
  if (offset == 0 && size > 20 && !fit_bootstrap(nvm, img, size)) return TCL_ERROR;

  // Options of the adapter's other functions kept across the programming.
  std::vector<SavedCfg> saved;
  // These values must be read before program_nvm runs, since it may overwrite them.
  if (!skip_list.empty()) {
    std::vector<std::string> numbers;
    size_t p = 0;
    while (p < skip_list.size()) {
      const size_t e = skip_list.find_first_of(" ,\t\n", p);
      const std::string piece = skip_list.substr(p, e == std::string::npos ? std::string::npos : e - p);
      if (!piece.empty()) {
        if (piece[0] < '1' || piece[0] > '9') return fail(nvm, 0, "Invalid character in NVM config options to skip.");
        numbers.push_back(piece);
      }
      if (e == std::string::npos) break;
      p = e + 1;
    }
    printfWrapper("Skip NVM configuration options %s while programming ..\n", skip_list.c_str());
    // Copied before the loop selects other devices, as BUS is read again for each of them.
    const std::string bus = toe_get_text(interp, "BUS") ? toe_get_text(interp, "BUS") : "";
    const long total = toe_get_long_or(interp, "TOTAL_DEV", 0);
    for (long d = 1; d < total; ++d) {
      exec_dev(nvm, (u32)d);
      const char *b = toe_get_text(interp, "BUS");
      // Devices whose BUS text agrees in its first five characters count as one adapter. The
      // selected device matches itself, so its options are kept too.
      if (!b || strncmp(b, bus.c_str(), 5) != 0) continue;
      SavedCfg rec{(u32)d, {"nvm", "cfg"}};
      for (const std::string &n : numbers) {
        nvm_cfg_t cfg;
        // A failed read ends the command with the selection put back and nothing programmed.
        if (load_cfg(nvm, &cfg) != 0) {
          exec_dev(nvm, dev);
          return TCL_ERROR;
        }
        const u32 opt = (u32)strtoul(n.c_str(), nullptr, 10);
        const char *v = extract_cfg_value(nvm, &cfg, opt, 1);
        // Options without a text are left out and so are not replayed.
        if (v && *v) rec.words.push_back(std::to_string(opt) + "=" + v);
      }
      saved.push_back(rec);
    }
    exec_dev(nvm, dev);
  }

  u32 total = 0;
  // The size passed leaves out the padding; program_nvm rounds up in its own copy.
  const u32 rc = program_nvm(nvm, image.data(), size, offset, flags, &total);
  if (rc != 0) {
    toe_error(nvm, 18);
    toe_append(nvm, "Programming NVM failed.");
  }
  // Runs after a failed write as well, while the return value follows rc alone.
  if (!saved.empty()) {
    for (const SavedCfg &rec : saved) {
      exec_dev(nvm, rec.dev_num);
      Tcl_ResetResult(interp);
      // The kept values go back as words: nothing read from the NVM is evaluated as script.
      std::vector<Tcl_Obj *> objs;
      std::string shown;
      for (const std::string &w : rec.words) {
        objs.push_back(Tcl_NewStringObj(w.c_str(), -1));
        // New objects start with no references, so one is held across the evaluation and dropped
        // afterwards.
        Tcl_IncrRefCount(objs.back());
        shown += (shown.empty() ? "" : " ") + w;
      }
      Tcl_EvalObjv(interp, (int)objs.size(), objs.data(), 0);
      for (Tcl_Obj *o : objs) Tcl_DecrRefCount(o);
      printfWrapper("Restore: %d str=%s\n", (int)rec.dev_num, shown.c_str());
    }
    exec_dev(nvm, dev);
  }
  return rc == 0 ? TCL_OK : TCL_ERROR;
}

// Creates a zero-filled user block of the given size, or grows the existing one with its content
// kept. It never shrinks one.
int toe_nvm_usrblk_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  Tcl_Interp *interp = nvm.m_tcl_interp;
  u32 dev = 0;
  if (!toe_dev(nvm, &dev)) return fail(nvm, 0, "Failed to locate device.");
  // Device 0 is the virtual NVM, whose image file nothing names here.
  if (dev == 0) return fail(nvm, 13, "error: virtnvm file does not exist.");
  if (objc != 2) {
    Tcl_WrongNumArgs(interp, 1, objv, "size");
    return TCL_ERROR;
  }
  int n = 0;
  if (Tcl_GetIntFromObj(interp, objv[1], &n) != TCL_OK) return TCL_ERROR;
  if (n < 0 || (n & 3) != 0) return fail(nvm, 0, "Byte count must be a multiple of four bytes.");
  const u32 byte_cnt = (u32)n;
  // Room for the CRC word that programming appends.
  std::vector<u32> buf(byte_cnt / 4 + 1, 0);
  u32 idx = 0;
  const u32 found = nvm_find_dir_entry_internal(nvm, img_table[IMG_USR_BLK].type, &idx);
  // Tested before the "not found" case, so an unreadable directory is not taken for a missing
  // block and given a second entry.
  if (found == TOE_READ_FAILED) return fail(nvm, 4, "Error reading NVRAM.");
  if (found != 0) {
    create_user_block(nvm, reinterpret_cast<u8 *>(buf.data()), byte_cnt);
    return TCL_OK;
  }
  u32 addr = 0, count = 0, sram = 0, type = 0, agent = 0;
  if (nvm_get_dir_info_internal(nvm, idx, &addr, &count, &sram, &type, &agent) != 0) return TCL_ERROR;
  // The listed length includes the 4-byte CRC word: 260 means 256 bytes of data.
  const u32 old = count >= 4 ? count - 4 : 0;
  // An equal size is refused as well.
  if (old >= byte_cnt) return fail(nvm, 0, "A bigger user block exists.");
  // The old data fills the front and the rest stays zero: growing 256 to 512 leaves bytes 256 to
  // 511 clear.
  if (old && nvm.m_td_read_nv_mem_blk(dev, addr, old, buf.data(), true) != 0)
    return fail(nvm, 0, "Error reading NVRAM.");
  // The bigger block goes into free room while the old one stays listed; one write of its entry
  // moves it over.
  return place_user_block(nvm, idx, reinterpret_cast<u8 *>(buf.data()), byte_cnt) == 0 ? TCL_OK : TCL_ERROR;
}
