// Loading a storage library the way the plug-in does (dlopen), and small helpers shared by the
// iSCSI and FC library tests.
#pragma once

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zvtest {

// Owns one dlopen handle. Pointers obtained from fn must not be called after this object is
// destroyed, because the destructor closes the library.
class StorageLib {
 public:
  // RTLD_NOW resolves undefined functions at once, so a missing one shows up here and not in the
  // middle of a test.
  explicit StorageLib(const char *path) : h_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    EXPECT_NE(h_, nullptr) << dlerror();
  }
  ~StorageLib() {
    if (h_) dlclose(h_);
  }
  template <typename F>
  F *fn(const char *name) const {
    // The handle is checked first because glibc reads a null handle as RTLD_DEFAULT and would
    // search the whole process for the name.
    void *p = h_ ? dlsym(h_, name) : nullptr;
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F *>(p);
  }
  // Records no test failure, unlike fn, so it can ask for names that should be absent.
  bool has(const char *name) const { return h_ && dlsym(h_, name); }

 private:
  void *h_;
};

// Names of the defined global symbols in a shared object's dynamic symbol table.
inline std::vector<std::string> exportedSymbols(const std::string &path) {
  std::vector<std::string> out;
  int fd = open(path.c_str(), O_RDONLY);
  // An empty result also stands for a file that can't be opened or mapped, so callers must check
  // for it before looping.
  if (fd < 0) return out;
  struct stat st;
  fstat(fd, &st);
  void *m = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  if (m == MAP_FAILED) return out;
  const uint8_t *b = static_cast<const uint8_t *>(m);
  const auto *eh = reinterpret_cast<const Elf64_Ehdr *>(b);
  const auto *sh = reinterpret_cast<const Elf64_Shdr *>(b + eh->e_shoff);
  for (int i = 0; i < eh->e_shnum; ++i) {
    if (sh[i].sh_type != SHT_DYNSYM) continue;
    const auto *sym = reinterpret_cast<const Elf64_Sym *>(b + sh[i].sh_offset);
    // For a symbol table section, sh_link is the index of the string table that holds its names.
    const char *str = reinterpret_cast<const char *>(b + sh[sh[i].sh_link].sh_offset);
    size_t n = sh[i].sh_size / sizeof(Elf64_Sym);
    // Entry 0 of an ELF symbol table is a reserved null entry.
    for (size_t k = 1; k < n; ++k) {
      // Undefined entries are imports from other libraries.
      if (sym[k].st_shndx == SHN_UNDEF) continue;
      unsigned bind = ELF64_ST_BIND(sym[k].st_info);
      if (bind != STB_GLOBAL && bind != STB_WEAK) continue;
      out.push_back(str + sym[k].st_name);
    }
  }
  munmap(m, (size_t)st.st_size);
  return out;
}

// Reads a fixed-width text field that may fill all n bytes without a terminator. Trailing spaces
// are kept.
inline std::string field(const uint8_t *p, size_t n) {
  size_t len = 0;
  while (len < n && p[len]) ++len;
  return std::string(reinterpret_cast<const char *>(p), len);
}

// A missing file and an empty one both give an empty vector, which the tests use to check that
// nothing was written.
inline std::vector<uint8_t> fileBytes(const std::string &path) {
  std::vector<uint8_t> v;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return v;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) v.insert(v.end(), buf, buf + n);
  fclose(f);
  return v;
}

// Copies with memcpy because the offset may be unaligned, such as 213. It gives 0 when fewer than
// four bytes are left, so 0 alone doesn't prove that the word is there.
inline uint32_t word(const std::vector<uint8_t> &v, size_t at) {
  uint32_t w = 0;
  if (at + 4 <= v.size()) memcpy(&w, v.data() + at, 4);
  return w;
}

}  // namespace zvtest
