// The metadata path of the 867xx NVM options: an NvmCfgParser over the META text bound to the
// NVM_CFG1 buffer and the selected port and function.
#include "common_nvm_meta_opt.h"

#include <stdio.h>
#include <string.h>

#include "FwUpgLib.h"
#include "FwUpgLx2.h"
#include "PlryDebug.h"
#include "common_nvm_cfg_access_b4.h"
#include "common_nvm_dir_b4.h"
#include "common_nvm_manager.h"
#include "common_nvm_tcl.h"
#include "common_nvm_upgrade_b4.h"
#include "nvm_cfg_parser.h"

namespace {

// Reads and writes numbered NVM options in an NVM_CFG1 buffer, through a parser that is given the
// META text. Each access function collects both images in an Images object, lets set_up bind the
// parser to them and to the current port and function, and then asks the parser for the option.
// Writes change the buffer in memory; the batch form alone goes on to store it in the NVM. Parser
// statuses are returned as they are, so 144, 145 and 146 reach the caller.
const u64 kNoValue = ~0ull;

// The images an access works on: the caller's, or loaded here and freed on every path.
struct Images {
  nvm_cfg1 *cfg = nullptr;
  u8 *meta = nullptr;
  // Each flag goes up after its own load has succeeded, so the destructor frees what was loaded
  // here and leaves a caller's buffer alone, even when the second load fails after the first.
  bool ownCfg = false, ownMeta = false;
  ~Images() {
    if (ownCfg) os_if_free(cfg);
    if (ownMeta) os_if_free(meta);
  }
  // 0, -1 (an image not there) or B4_READ_FAILED.
  int load(Tcl_Interp *interp, nvm_cfg1 *given_cfg, u8 *given_meta) {
    cfg = given_cfg;
    meta = given_meta;
    if (!cfg) {
      u8 *buf = nullptr;
      if (const int rc = nvm_load_image(interp, NVM_TYPE_NVM_CFG1, &buf, nullptr, nullptr)) {
        FwUpgLx2LogMsg(stdout, "Unable to load NVM_CFG1 IMAGE\n");
        return rc;
      }
      cfg = reinterpret_cast<nvm_cfg1 *>(buf);
      ownCfg = true;
    }
    if (!meta) {
      if (const int rc = load_meta_text(interp, &meta)) {
        FwUpgLx2LogMsg(stdout, "Unable to load META IMAGE\n");
        return rc;
      }
      ownMeta = true;
    }
    return 0;
  }
};

// Parser set-up shared by the three accesses: 0, -1 / `load_failure`, or the parser's status;
// a failed read is B4_READ_FAILED where the load failure is -1, so that no caller takes it for
// a META that does not describe the option.
u32 set_up(Tcl_Interp *interp, Images &images, NvmCfgParser &parser, nvm_cfg1 *cfg, u8 *meta, u32 option,
           u64 value, u32 load_failure) {
  const bool j7 = COMMON_NVM_IS_B4_J7() != 0;
  u32 port = 0;
  common_nvm_get_port_num(&port);
  FWUPG_LOG(PLRY_DBG_INFO, "option (%u), value (0x%llX), port (%u), J7 (%d)", option, (unsigned long long)value, port,
            j7 ? 1 : 0);
  const int loaded = images.load(interp, cfg, meta);
  if (loaded == B4_READ_FAILED && load_failure == (u32)-1) return (u32)B4_READ_FAILED;
  if (loaded != 0) return load_failure;
  // The parser is handed the buffers held by images, which therefore has to live as long as the
  // parser is used.
  return parser.initialize(images.meta, reinterpret_cast<unsigned int *>(images.cfg), COMMON_NVM_NUM_PORTS(),
                           j7 ? 0 : 1, port, get_fun_idx_b4());
}

// Statuses other than 0, 144 and 145 print nothing. Value 16 with the text On prints as 0x10 (On),
// and with an empty text as 0x10.
void print_read(u32 rc, u32 option, unsigned long long value, const char *name, const char *text) {
  if (rc == 145)
    printfWrapper("Option #%d: Not Applicable\n", (int)option);
  else if (rc == 144)
    printfWrapper("Option #%d: Invalid Option\n", (int)option);
  else if (rc == 0 && text[0] == 0)
    printfWrapper("%s: 0x%llX\n", name, value);
  else if (rc == 0)
    printfWrapper("%s: 0x%llX (%s)\n", name, value, text);
}

void print_write(u32 rc, u32 option, unsigned long long value) {
  if (rc == 146) printfWrapper("Option #%d: Invalid value 0x%llX\n", (int)option, value);
  if (rc == 145) printfWrapper("Option #%d: Not Applicable\n", (int)option);
}

// The value starts as the request's own and goes back into it on status 0 alone, so a failed read
// leaves the request as it was. Both strings start empty, which is what print_read tests to leave
// out the brackets.
u32 read_option(NvmCfgParser &parser, FWUPG_CFG_DATA *request, bool print) {
  char name[64] = "", text[64] = "";
  unsigned long long value = request->param_value;
  u32 rc = parser.getOptionValueWithDesc(request->param_index, value, name, sizeof name, text, sizeof text);
  if (rc == 0) request->param_value = value;
  if (print) print_read(rc, request->param_index, value, name, text);
  return rc;
}

}  // namespace

// Copies the image into a zeroed buffer one byte longer than the text, so the text is terminated
// even if the image holds no zero byte: length 1000 gives 996 characters in 997 bytes, and a
// length below 4 gives an empty text. On failure *text stays null.
int load_meta_text(Tcl_Interp *interp, u8 **text) {
  *text = nullptr;
  u8 *image = nullptr;
  u32 length = 0;
  if (const int rc = nvm_load_image(interp, NVM_TYPE_NVM_META, &image, nullptr, &length)) return rc;
  // The CRC word is no part of the text; the text ends at its first zero byte.
  const u32 chars = length >= 4 ? length - 4 : 0;
  u8 *out = static_cast<u8 *>(os_if_zalloc(chars + 1));
  if (!out) {
    os_if_free(image);
    return -1;
  }
  memcpy(out, image, chars);
  os_if_free(image);
  *text = out;
  return 0;
}

int access_nvmcfg_option(Tcl_Interp *interp, nvm_cfg1 *cfg, FWUPG_CFG_DATA *request, u32 update,
                         bool all_entities, bool print, u8 *meta) {
  if (!request) return -1;
  // Declared before the parser, so it is destroyed after it and the buffers stay valid until the
  // parser is gone.
  Images images;
  NvmCfgParser parser;
  u32 rc = set_up(interp, images, parser, cfg, meta, request->param_index, request->param_value, (u32)-1);
  if (rc) return (int)rc;
  if (!update) return (int)read_option(parser, request, print);
  unsigned long long value = request->param_value;
  rc = parser.setOptionValue(request->param_index, value, all_entities);
  print_write(rc, request->param_index, value);
  return (int)rc;
}

int access_nvmcfg_option_kitep(Tcl_Interp *interp, nvm_cfg1 *cfg, FWUPG_CFG_DATA *request, u32 update, bool,
                               bool print, u8 *meta) {
  if (!request) return 4;
  Images images;
  NvmCfgParser parser;
  u32 rc = set_up(interp, images, parser, cfg, meta, request->param_index, request->param_value, 4);
  if (rc) return (int)rc;
  if (!update) return (int)read_option(parser, request, print);
  // The driver applies the value: only the option's entity instance is resolved here.
  unsigned entity = 0;
  // Entity 1 puts the parser's current port into option_flag, 2 its current function, and another
  // entity 0. A non-zero status leaves option_flag untouched.
  rc = parser.getOptionEntityType(request->param_index, entity);
  if (rc == 146)
    printfWrapper("Option #%d: Invalid value 0x%llX\n", (int)request->param_index,
                  (unsigned long long)request->param_value);
  else if (rc == 145)
    printfWrapper("Option #%d: Not Applicable\n", (int)request->param_index);
  else if (rc == 144)
    printfWrapper("Option #%d: Invalid cfg option\n", (int)request->param_index);
  else if (rc == 0)
    request->option_flag = entity == 1 ? parser.mCurrPort : entity == 2 ? parser.mCurrFunc : 0;
  return (int)rc;
}

// Each record's op_code picks the direction, 0 to read and 1 to write; update_param goes into the
// log line and decides nothing.
int access_nvmcfg_option_ex(Tcl_Interp *interp, nvm_cfg1 *cfg, FWUPG_CFG_DATA_EX_T *records, u32 count,
                            u32 update_param, bool print, u8 *meta) {
  if (!records) return -1;
  Images images;
  NvmCfgParser parser;
  FWUPG_LOG(PLRY_DBG_INFO, "records (%u), update (%u)", count, update_param);
  // set_up uses the option number for its log line alone, so an empty batch can pass 0 and
  // records[0] is not touched.
  u32 rc = set_up(interp, images, parser, cfg, meta, count ? records[0].option_num : 0, 0, (u32)-1);
  if (rc) return (int)rc;
  const u32 ports = COMMON_NVM_NUM_PORTS() < 16 ? COMMON_NVM_NUM_PORTS() : 16;
  bool changed = false;
  u32 status = 0;
  for (u32 r = 0; r < count; ++r) {
    FWUPG_CFG_DATA_EX_T &rec = records[r];
    const u32 instances = rec.op_level == 2 ? 16 : rec.op_level == 1 ? ports : 1;
    // Without this skip a read record would have its values wiped to kNoValue although there is no
    // port to read.
    if (rec.op_level == 1 && ports == 0) continue;
    if (rec.op_code == 0) {
      // Slots beyond the instance count and slots whose read fails keep this mark.
      for (u64 &v : rec.param_value) v = kNoValue;
      for (u32 i = 0; i < instances; ++i) {
        char name[64] = "", text[64] = "";
        unsigned long long value = kNoValue;
        status = parser.getOptionValueWithDesc(rec.option_num, value, name, sizeof name, text, sizeof text, i);
        if (status == 0) rec.param_value[i] = value;
        if (print) print_read(status, rec.option_num, value, name, text);
      }
    } else if (rec.op_code == 1) {
      for (u32 i = 0; i < instances; ++i) {
        unsigned long long value = rec.param_value[i];
        // A slot with the mark is left out of the write, so a caller can change one port and leave
        // the others: at op_level 1 with slot 2 alone filled, the parser is called once, with 2
        // and -1.
        if (value == kNoValue) continue;
        if (rec.op_level == 0)
          status = parser.setOptionValue(rec.option_num, value, -1, -1);
        else if (rec.op_level == 1)
          status = parser.setOptionValue(rec.option_num, value, (int)i, -1);
        else if (rec.op_level == 2)
          status = parser.setOptionValue(rec.option_num, value, -1, (int)i);
        else
          continue;
        print_write(status, rec.option_num, value);
        if (status == 0) changed = true;
      }
    }
  }
  // The changed flag keeps a batch of reads from rewriting the NVM.
  if (status == 0 && changed)
    status = (u32)nvm_store_cfg_b4(interp, NVM_TYPE_NVM_CFG1, reinterpret_cast<u8 *>(images.cfg), NVM_CFG1_BYTES,
                                   false);
  return (int)status;
}

int nvm_cfg_ex_b4(NVM_INTERFACE nvm, FWUPG_CFG_DATA_EX_T *records, u32 count) {
  PlryDebug::Initialize(nullptr, "FWUPGLIB");
  if (!records || count == 0) return -1;
  u8 *cfg = nullptr, *meta = nullptr;
  if (nvm_load_image(nvm.m_tcl_interp, NVM_TYPE_NVM_CFG1, &cfg, nullptr, nullptr) != 0) return -1;
  // A failed read ends here. After another load failure meta stays null, and
  // access_nvmcfg_option_ex tries the load itself and reports it.
  if (load_meta_text(nvm.m_tcl_interp, &meta) == B4_READ_FAILED) {
    os_if_free(cfg);
    return -1;
  }
  int rc = access_nvmcfg_option_ex(nvm.m_tcl_interp, reinterpret_cast<nvm_cfg1 *>(cfg), records, count, 0, true,
                                   meta);
  os_if_free(cfg);
  os_if_free(meta);
  return rc;
}
