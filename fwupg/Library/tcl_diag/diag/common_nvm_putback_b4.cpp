// 867xx put-back: the images in force before a request's put-files, sent again when the
// request fails; and the room of a request's put-files, found before its first write.
#include "common_nvm_putback_b4.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <set>

#include "FwUpgErrCodes.h"
#include "PlryDebug.h"
#include "ToeContext.h"
#include "b4_layout.h"
#include "common_nvm_86531.h"
#include "common_nvm_b4.h"
#include "common_nvm_dir_b4.h"
#include "common_nvm_manager.h"
#include "common_nvm_upgrade_b4.h"

namespace {

constexpr u32 kFirstImage = 0x4000;  // past the bootstrap, the LIM area and both directories
constexpr u32 kPage = 4096;
constexpr u32 kMaxEntries = 99;
constexpr u32 kNvmFull = 27;
constexpr u32 kIfPresent = 0x80000000u;  // a follow-up write made only when the image is there
constexpr u32 kCfgBytes = (u32)sizeof(nvm_cfg1);

// Next multiple of four: 5 gives 8, and 8 stays 8.
u32 round4(u32 n) { return (n + 3) & ~3u; }

// An image in force before the request first sent its type.
struct Before {
  u32 type;
  bool existed;
  u32 start, len;
  std::vector<u8> bytes;  // len bytes, the CRC word last
  // Set when the image is sent back or was found unchanged. An image that stays false and belongs
  // to a bundle ends up in the pending list.
  bool restored = false;
};

// State of the outermost update, shared by nested ones. It is reset when an outermost update
// opens, not when it finishes, so pending() and put_back_failed() still answer afterwards.
struct Frame {
  std::vector<Before> images;
  std::vector<std::vector<u32>> bundles;
  std::string pending;
  bool put_back_failed = false;
};

// The outermost update from its construction until its finish; null means that note() reads
// nothing.
B4Update *g_top = nullptr;
Frame g_frame;

// Owns one loaded copy of the directory. Pointers from find() point into that copy and end with
// the holder.
struct DirHolder {
  nvm_dir *dir = nullptr;
  ~DirHolder() { os_if_free(dir); }
  int load() { return alloc_and_get_nvm_dir(&dir, nullptr, nullptr); }
  const nvm_code_entry *find(u32 type) const {
    u32 index = 0;
    if (!dir || find_image_by_type_in_dir(dir, type, &index) != 0) return nullptr;
    return nvm_dir_entries_c(dir) + index;
  }
};

// The pointer goes into g_frame.images, where a later push_back may move it: do not keep it across
// note().
Before *recorded(u32 type) {
  for (Before &b : g_frame.images)
    if (b.type == type) return &b;
  return nullptr;
}

std::string name_of(u32 type) {
  char name[32] = "";
  if (find_image_name_by_type(type, name) != 0) snprintf(name, sizeof name, "type %u", type);
  return name;
}

int put_bytes(const u8 *bytes, u32 length) {
  // The copy gives the write whole words with zero padding: 5 bytes go out as 8. The extra word
  // keeps the buffer non-empty even for length 0.
  std::vector<u32> words(round4(length) / 4 + 1, 0);
  memcpy(words.data(), bytes, length);
  return common_nvm_write_nvram(0, words.data(), round4(length), false);
}

// The old image as a put-file of its own: its header, then its bytes without the CRC word
// (the firmware writes that).
bool send_back(const Before &b) {
  image_header h;
  memset(&h, 0, sizeof h);
  h.magic = B4_NVM_MAGIC;
  // In a version 3 header the type field is the plain type number; b4_command_puts shifts it only
  // for versions up to 2.
  h.version = 3;
  h.type = b.type;
  h.image_info = COMMON_NVM_IS_B4_J7() ? 0x200000u : 0x400000u;
  // b.len counts the CRC word, so it must be above 4 here; put_back skips shorter images before
  // calling.
  h.byte_cnt = b.len - 4;
  FWUPG_LOG(PLRY_DBG_INFO, "Putting back %s (%u bytes)\n", name_of(b.type).c_str(), h.byte_cnt);
  // The header goes first and the bytes follow only if it was accepted.
  return put_bytes(reinterpret_cast<const u8 *>(&h), sizeof h) == 0 && put_bytes(b.bytes.data(), h.byte_cnt) == 0;
}

// Walks the images behind the bundle header, each a header followed by byte_cnt bytes, and records
// the type that the given bank uses. The offset has 64 bits, so a huge count ends the loop instead
// of wrapping back into the file.
void append_bundle(const u8 *b, u32 length, u32 bank, B4Puts *puts) {
  std::vector<std::pair<u32, u32>> images;
  for (u64 off = sizeof(bundle_header); off + sizeof(image_header) <= length;) {
    const u32 type = common_nvm_le32(b + off + offsetof(image_header, type));
    const u32 count = common_nvm_le32(b + off + offsetof(image_header, byte_cnt));
    images.push_back({get_alt_image_type(bank, type), count});
    off += sizeof(image_header) + (u64)count;
  }
  if (!images.empty()) puts->push_back(images);
}

}  // namespace

// outer_ takes g_top before the body changes it, so null marks the outermost update. Only that one
// clears the state and the pending key, which keeps an earlier request's names out of this one.
B4Update::B4Update(Tcl_Interp *interp) : interp_(interp), outer_(g_top) {
  if (!outer_) {
    g_frame = Frame();
    g_top = this;
    if (interp_) toe_set_text(interp_, B4_PENDING_KEY, "");
  }
}

// Leaving the scope without finish() counts as failure, so an early return puts the old images
// back.
B4Update::~B4Update() {
  if (!done_) finish(1);
}

bool B4Update::open() { return g_top != nullptr; }

const std::string &B4Update::pending() const { return g_frame.pending; }
bool B4Update::put_back_failed() const { return g_frame.put_back_failed; }

int B4Update::finish(int status) {
  // A second call has no effect; the destructor relies on the same flag after an explicit finish.
  if (done_) return status;
  done_ = true;
  // A nested update only hands its status on. Its images stay recorded in the shared frame, and
  // the outermost status decides about them.
  if (outer_) return status;
  if (status != 0) put_back();
  g_top = nullptr;
  if (status != 0 && !g_frame.pending.empty()) {
    FWUPG_LOG(PLRY_DBG_ERROR, "Images pending until the next reboot: %s\n", g_frame.pending.c_str());
    printfWrapper("Images pending until the next reboot: %s\n", g_frame.pending.c_str());
    if (interp_) toe_set_text(interp_, B4_PENDING_KEY, g_frame.pending.c_str());
  }
  return status;
}

// Must run before the write it covers. The first record of a type wins: if a request sends type 10
// twice, the second call leaves the record alone, so the copy kept is the one from before the
// request and not the request's own first image.
int B4Update::note(const u32 *types, u32 count, bool bundle) {
  if (!g_top || !types || count == 0) return 0;
  // A bundle counts once all its images are read: one not sent leaves nothing to withdraw.
  const auto noteBundle = [&] {
    if (bundle) g_frame.bundles.push_back(std::vector<u32>(types, types + count));
    return 0;
  };
  // Types neither recorded earlier nor repeated in this list: with 26 already recorded, {10, 10,
  // 26} leaves {10}.
  std::vector<u32> fresh;
  for (u32 i = 0; i < count; ++i)
    if (!recorded(types[i]) && std::find(fresh.begin(), fresh.end(), types[i]) == fresh.end()) fresh.push_back(types[i]);
  if (fresh.empty()) return noteBundle();
  DirHolder d;
  if (d.load() != 0) return B4_READ_FAILED;
  for (u32 type : fresh) {
    // A type without a directory entry is recorded too, with existed false; that is how put_back
    // knows the image is new.
    Before b{type, false, 0, 0, {}};
    if (const nvm_code_entry *e = d.find(type)) {
      b.existed = true;
      b.start = e->nvm_start_addr;
      b.len = e->len;
      // With 4 bytes or less there is nothing besides the CRC word. The bytes stay empty, and
      // put_back treats the image as one without an earlier copy.
      if (b.len > 4) {
        b.bytes.assign(round4(b.len), 0);
        if (common_nvm_read_nvram(b.start, reinterpret_cast<u32 *>(b.bytes.data()), round4(b.len), false) != 0) {
          FWUPG_LOG(PLRY_DBG_ERROR, "Unable to read %s before its upgrade\n", name_of(type).c_str());
          return B4_READ_FAILED;
        }
      }
    }
    g_frame.images.push_back(std::move(b));
  }
  return noteBundle();
}

// Works in three passes: find the bundles that must stay, send the other changed images back from
// newest to oldest, then list what is pending. The directory is loaded once, before the first
// write, so the comparisons see what the request left and not the put-back's own writes.
void B4Update::put_back() {
  Frame &f = g_frame;
  // A bundle with an image that had no earlier copy cannot be withdrawn whole: it stays as
  // placed, every image of it, so that no bank mixes old and new images.
  DirHolder now;
  const bool known = now.load() == 0;
  // As it was: the entry in force is the one the request found (a directory not read proves
  // nothing).
  auto untouched = [&](const Before &b) {
    // With no directory to compare, each image counts as changed: those with an earlier copy are
    // sent again, and bundles lacking one stay.
    if (!known) return false;
    const nvm_code_entry *e = now.find(b.type);
    // Comparing place and length is enough, since the firmware does not write over an image in
    // force: a new copy has another start address. An image that was absent is untouched while it
    // is still absent.
    return b.existed ? e && e->nvm_start_addr == b.start && e->len == b.len : !e;
  };
  std::set<u32> kept;
  for (const std::vector<u32> &bundle : f.bundles) {
    // whole: each image of the bundle has an old copy to send. placed: at least one entry changed.
    // Only a placed bundle that is not whole is kept; an unplaced one needs no write, and a whole
    // one goes back image by image.
    bool whole = true, placed = false;
    for (u32 t : bundle) {
      const Before *b = recorded(t);
      if (!b || !b->existed || b->len <= 4) whole = false;
      if (!b || !untouched(*b)) placed = true;
    }
    if (placed && !whole) kept.insert(bundle.begin(), bundle.end());
  }
  // The test comes before the decrement, so the unsigned index runs from size - 1 down to 0 and an
  // empty list is skipped.
  for (size_t i = f.images.size(); i-- > 0;) {
    Before &b = f.images[i];
    // restored stays false here, which later puts the whole kept bundle into the pending list.
    if (kept.count(b.type)) continue;
    if (untouched(b)) {
      b.restored = true;
      continue;
    }
    if (!b.existed || b.len <= 4) {
      // Nothing can take a new image's place away: it stays.
      FWUPG_LOG(PLRY_DBG_ERROR, "%s had no earlier copy, it stays as written\n", name_of(b.type).c_str());
      continue;
    }
    if (!send_back(b)) {
      // One request, one put-back: what it has not reached stays as the request left it.
      FWUPG_LOG(PLRY_DBG_ERROR, "Putting back %s failed, the put-back stops\n", name_of(b.type).c_str());
      f.put_back_failed = true;
      // The older images not yet reached keep restored false, so those belonging to a bundle are
      // reported as pending.
      break;
    }
    b.restored = true;
  }
  // Only images sent in a bundle are listed, each type once, even if several bundles carried it. A
  // single image that stays is logged above but not named here.
  std::vector<u32> pending;
  for (const std::vector<u32> &bundle : f.bundles)
    for (u32 t : bundle) {
      const Before *b = recorded(t);
      if ((!b || !b->restored) && std::find(pending.begin(), pending.end(), t) == pending.end()) pending.push_back(t);
    }
  for (u32 t : pending) f.pending += (f.pending.empty() ? "" : " ") + name_of(t);
}

// Plays the request through on a copy of the directory. Within one put-file the old images still
// take up room beside the new ones; the new ones replace them only when the whole put-file is
// placed.
int b4_room_check(Tcl_Interp *interp, const B4Puts &puts) {
  const u64 size = (u64)toe_get_long_or(interp, "NVM_SIZE", 0);
  if (size == 0 || puts.empty()) return 0;
  DirHolder d;
  const int rc = d.load();
  if (rc == B4_READ_FAILED) return rc;
  // Other directory errors leave nothing to measure against, so the check passes; only a failed
  // read stops the request.
  if (rc != 0 || !d.dir) return 0;
  struct Entry {
    u32 type;
    u64 start, len;
  };
  std::vector<Entry> entries;
  // The count comes from the directory itself; the limit of 198 bounds the walk if it is too
  // large.
  for (u32 i = 0; i < d.dir->num_images && i < kMaxEntries * 2; ++i) {
    const nvm_code_entry &e = nvm_dir_entries_c(d.dir)[i];
    entries.push_back({e.image_type, e.nvm_start_addr, e.len});
  }
  for (const auto &put : puts) {
    // Half-open ranges {start, end}; the first one blocks everything below 0x4000.
    std::vector<std::pair<u64, u64>> used = {{0, kFirstImage}};
    for (const Entry &e : entries) used.push_back({e.start, e.start + e.len});
    std::vector<Entry> placed;
    for (const auto &image : put) {
      const u32 type = image.first & ~kIfPresent;
      if (image.first & kIfPresent) {
        // Looks in the simulated directory, so an image placed by an earlier put-file of this
        // request counts as present.
        bool there = false;
        for (const Entry &e : entries) there = there || e.type == type;
        if (!there) continue;
      }
      // The count leaves out the CRC word, which takes 4 more bytes. The sum has 64 bits and
      // cannot wrap.
      const u64 need = (u64)image.second + 4;
      u64 at = kFirstImage;
      bool found = false;
      // First fit: on a clash the candidate jumps to the page boundary at or after the end of the
      // blocking range, and all ranges are tested again because they are not sorted. With 0x4000
      // to 0x5200 in use, the start 0x4000 moves to 0x6000. Each jump goes forward, so the loop
      // ends.
      while (at + need <= size) {
        bool clash = false;
        for (const auto &r : used)
          if (at < r.second && r.first < at + need) {
            clash = true;
            at = (r.second + kPage - 1) / kPage * kPage;
            break;
          }
        if (!clash) {
          found = true;
          break;
        }
      }
      if (!found) {
        FWUPG_LOG(PLRY_DBG_ERROR, "No room for %s (%u bytes)\n", name_of(type).c_str(), image.second);
        return (int)kNvmFull;
      }
      // Later images of the same bundle must not overlap this one.
      used.push_back({at, at + need});
      placed.push_back({type, at, need});
    }
    // From here on the old place of a replaced type is free, so the next put-file may use it.
    for (const Entry &p : placed) {
      bool replaced = false;
      for (Entry &e : entries)
        if (e.type == p.type) {
          e.start = p.start;
          e.len = p.len;
          replaced = true;
          break;
        }
      if (!replaced) entries.push_back(p);
    }
    if (entries.size() > kMaxEntries) return (int)kNvmFull;
  }
  return 0;
}

// Each write is a put-file of its own, because the next one may use the room that the one before
// gave up. Type 5 adds three (10, 26, 10), any other type just the last.
void b4_follow_ups(u32 type, B4Puts *puts) {
  if (type == 5) {
    puts->push_back({{10 | kIfPresent, kCfgBytes}});
    puts->push_back({{26 | kIfPresent, kCfgBytes}});
  }
  puts->push_back({{10 | kIfPresent, kCfgBytes}});
}

int b4_command_puts(Tcl_Interp *interp, const std::string &command, B4Puts *puts) {
  std::vector<std::string> words;
  for (size_t at = 0; at < command.size();) {
    // find() gives npos after the last space; min() turns that into the end of the text. Repeated
    // spaces yield no empty words, so words[i][0] below is valid.
    const size_t end = std::min(command.find(' ', at), command.size());
    if (end > at) words.push_back(command.substr(at, end - at));
    at = end + 1;
  }
  if (words.size() < 3 || words[0] != "upgrade") return 0;
  std::string option;
  // The last word is the file and is not searched; of several options other than -F the last one
  // counts.
  for (size_t i = 1; i + 1 < words.size(); ++i)
    if (words[i] != "-F" && words[i][0] == '-') option = words[i];
  u32 row = 0;
  const bool mfw = option == "-mfw";
  if (!mfw && find_image_in_table(option.c_str(), &row) != 0) return 0;
  u8 *buf = nullptr;
  u32 size = 0;
  const int rs = image_file_open(interp, words.back().c_str(), &buf, &size);
  // Frees the buffer on each return below, including the one for a failed open.
  std::unique_ptr<u8, void (*)(void *)> owned(buf, os_if_free);
  if (rs != 0) return rs;
  if (mfw) {
    const long bank = toe_get_long_or(interp, "ACTIVE_BUNDLE", -1);
    if (bank < 0) return 0;  // the upgrade refuses a bundle for an unknown bank
    append_bundle(buf, size, (u32)bank, puts);
    b4_follow_ups(0, puts);
    return 0;
  }
  // Without an image header the type comes from the option's table row and the whole file is the
  // image; a header with the right magic overrides both.
  u32 type = g_image_table_b4[row].image_type, count = round4(size);
  if (size >= sizeof(image_header) && common_nvm_le32(buf) == B4_NVM_MAGIC) {
    image_header h;
    memcpy(&h, buf, sizeof h);
    // Up to version 2 the type sits in the bits from 21 up: 0x01400000 gives 10.
    type = h.version <= 2 ? h.type >> 21 : h.type;
    count = round4(h.byte_cnt);
  }
  puts->push_back({{type, count}});
  b4_follow_ups(type, puts);
  return 0;
}

void b4_package_tail(Tcl_Interp *interp, const std::string &translation, B4Puts *puts) {
  puts->push_back({{10 | kIfPresent, kCfgBytes}});
  puts->push_back({{26 | kIfPresent, kCfgBytes}});
  std::vector<std::string> words;
  for (size_t at = 0; at < translation.size();) {
    const size_t end = std::min(translation.find(' ', at), translation.size());
    // Words starting with '-' are dropped, so words[2] is the third word that is not an option.
    if (end > at && translation[at] != '-') words.push_back(translation.substr(at, end - at));
    at = end + 1;
  }
  if (words.size() >= 3) {
    u32 meta = 0;
    u8 *buf = nullptr;
    u32 size = 0;
    // A file that cannot be read leaves meta at 0: the configuration writes are still counted, the
    // type 28 image is not, and no error is returned.
    if (image_file_open(interp, words[2].c_str(), &buf, &size) == 0) {
      meta = round4(size);
      if (size > sizeof(bundle_header) && common_nvm_le32(buf) == B4_BUNDLE_MAGIC) {
        // In a bundle only the image of type 28 counts, not the file size; without one, meta stays
        // 0.
        meta = 0;
        for (u64 off = sizeof(bundle_header); off + sizeof(image_header) <= size;) {
          const u32 count = common_nvm_le32(buf + off + offsetof(image_header, byte_cnt));
          if (common_nvm_le32(buf + off + offsetof(image_header, type)) == 28) {
            meta = round4(count);
            break;
          }
          off += sizeof(image_header) + (u64)count;
        }
      }
    }
    os_if_free(buf);
    puts->push_back({{10 | kIfPresent, kCfgBytes}});
    // Unlike the other writes of type 26 here, this one counts even when the image is absent, so
    // it may add a directory entry.
    puts->push_back({{26, kCfgBytes}});
    if (meta) puts->push_back({{28, meta}});
  }
  puts->push_back({{10 | kIfPresent, kCfgBytes}});
  puts->push_back({{26 | kIfPresent, kCfgBytes}});
}
