// The iSCSI boot configuration block conversions between the two layouts and address
// families, and the resource editor of the iSCSI number of pending tasks.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "FwUpgLib.h"
#include "toe_iscsi_cfg.h"
#include "toe_nvm.h"

namespace {

// A text field copied into a field of another size, always terminated.
void copy_text(char *to, size_t to_size, const char *from, size_t from_size) {
  // The scan is bounded by the source field, so a text that fills its field with no terminator is
  // not read past its end.
  const size_t n = strnlen(from, from_size);
  // One byte is held back for the terminator: a 10-character text going into an 8-byte field keeps
  // 7 characters and a zero. to_size must be at least 1, or the subtraction wraps.
  const size_t k = n < to_size - 1 ? n : to_size - 1;
  memcpy(to, from, k);
  to[k] = 0;
}
// Both arguments must be real arrays, because sizeof on a pointer would give the pointer's size.
#define COPY_TEXT(to, from) copy_text((to), sizeof(to), (from), sizeof(from))

// What both directions keep: the general and secondary-device parts, the names, the CHAP data
// (longer CHAP names are cut to the smaller field), the targets' ports and LUNs.
template <class From, class To>
void copy_kept(const From &from, To *to, u16 version) {
  // Clearing first makes every field that is not copied read as zero, the addresses among them.
  // This is why copy_ipv4 and the flag changes have to come after this call.
  memset(to, 0, sizeof *to);
  to->gen.signature = ISCSI_CFG_SIGNATURE;
  to->gen.version = version;
  to->gen.ctrl_flags = from.gen.ctrl_flags;
  memcpy(to->gen.dhcp_vendor_id, from.gen.dhcp_vendor_id, sizeof to->gen.dhcp_vendor_id);
  to->gen.link_up_delay = from.gen.link_up_delay;
  to->gen.lun_busy_retry_count = from.gen.lun_busy_retry_count;
  to->secondary_device = from.secondary_device;
  COPY_TEXT(to->initiator.iscsi_name, from.initiator.iscsi_name);
  COPY_TEXT(to->initiator.chap_id, from.initiator.chap_id);
  // Passwords are copied as raw bytes with the destination's size, so the source field must be at
  // least that long.
  memcpy(to->initiator.chap_password, from.initiator.chap_password, sizeof to->initiator.chap_password);
  // A generic lambda, because the target structures have different types in the two layouts. It
  // leaves the IP address out, since whether that carries over depends on the address family.
  auto target = [](const auto &f, auto *t) {
    t->ctrl_flags = f.ctrl_flags;
    t->tcp_port = f.tcp_port;
    t->boot_lun = f.boot_lun;
    COPY_TEXT(t->chap_id, f.chap_id);
    memcpy(t->chap_password, f.chap_password, sizeof t->chap_password);
    COPY_TEXT(t->iscsi_name, f.iscsi_name);
  };
  target(from.target1, &to->target1);
  target(from.target2, &to->target2);
}

// The IPv4 addresses: the first four bytes of each address field.
template <class From, class To>
void copy_ipv4(const From &from, To *to) {
  // Bytes after the fourth in each field stay zero from copy_kept.
  memcpy(to->initiator.ip_addr, from.initiator.ip_addr, 4);
  memcpy(to->initiator.subnet_mask, from.initiator.subnet_mask, 4);
  memcpy(to->initiator.gateway, from.initiator.gateway, 4);
  memcpy(to->initiator.primary_dns, from.initiator.primary_dns, 4);
  memcpy(to->initiator.secondary_dns, from.initiator.secondary_dns, 4);
  memcpy(to->target1.ip_addr, from.target1.ip_addr, 4);
  memcpy(to->target2.ip_addr, from.target2.ip_addr, 4);
}

}  // namespace

int ib_migrate_cfgblk_v1_to_v2(const NVM_ISCSI_CFG_BLOCK *v1, NVM_ISCSI_CFG_BLOCK_V2 *v2, int ipv6) {
  copy_kept(*v1, v2, ISCSI_CFG_V2);
  if (ipv6) {
    v2->gen.ctrl_flags |= ISCSI_CFG_IPV6;
    // For IPv6 the first mask byte holds a prefix length, 64, in place of a dotted mask. The old
    // IPv4 addresses are not carried over and stay zero.
    v2->initiator.subnet_mask[0] = 64;
  } else {
    copy_ipv4(*v1, v2);
  }
  return 0;
}

int ib_migrate_cfgblk_v2_to_v1(const NVM_ISCSI_CFG_BLOCK_V2 *v2, NVM_ISCSI_CFG_BLOCK *v1) {
  copy_kept(*v2, v1, ISCSI_CFG_V1);
  // copy_kept brought the flag across with the others. The test below reads v2, so clearing it in
  // v1 does not hide the source's family.
  v1->gen.ctrl_flags &= ~ISCSI_CFG_IPV6;
  if (!(v2->gen.ctrl_flags & ISCSI_CFG_IPV6)) copy_ipv4(*v2, v1);
  return 0;
}

// Switches a second-layout block to the other family in place. Names, CHAP data, ports and LUNs
// stay; the addresses are wiped because they have no counterpart in the other family. The current
// flag is not checked, so the caller must know that a switch is needed.
int ib_migrate_v2_cfgblk(NVM_ISCSI_CFG_BLOCK_V2 *v2, int ipv6_to_ipv4) {
  if (ipv6_to_ipv4)
    v2->gen.ctrl_flags &= ~ISCSI_CFG_IPV6;
  else
    v2->gen.ctrl_flags |= ISCSI_CFG_IPV6;
  memset(v2->initiator.ip_addr, 0, sizeof v2->initiator.ip_addr);
  memset(v2->initiator.subnet_mask, 0, sizeof v2->initiator.subnet_mask);
  // Has to follow the memset of the mask, which would otherwise erase it.
  if (!ipv6_to_ipv4) v2->initiator.subnet_mask[0] = 64;
  memset(v2->initiator.gateway, 0, sizeof v2->initiator.gateway);
  memset(v2->initiator.primary_dns, 0, sizeof v2->initiator.primary_dns);
  memset(v2->initiator.secondary_dns, 0, sizeof v2->initiator.secondary_dns);
  memset(v2->target1.ip_addr, 0, sizeof v2->target1.ip_addr);
  memset(v2->target2.ip_addr, 0, sizeof v2->target2.ip_addr);
  return 0;
}

namespace {

const u32 kPendingTasksDefault = 0x20;

bool save_feature_block(const NVM_INTERFACE &nvm, u32 dev, u32 *words) {
  // The checksum covers the first 63 words (252 bytes) and sits in the last one, so it must be
  // recomputed after any edit and before the block is written.
  words[63] = toe_stored_crc(words, 252);
  return nvm.m_td_write_nv_mem_blk(dev, TOE_FEAT_INFO, 256, words, true) == 0;
}

}  // namespace

// Reads the whole 256-byte block, edits one 16-bit value in it and writes the block back. With no
// arguments it prompts in a loop; otherwise each argument is handled as if it were one typed line.
int toe_nvm_rescfg_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  u32 dev = 0;
  if (!toe_dev(nvm, &dev)) {
    toe_error(nvm, 7);
    return TCL_ERROR;
  }
  u32 words[64];
  if (nvm.m_td_read_nv_mem_blk(dev, TOE_FEAT_INFO, 256, words, true) != 0) return TCL_ERROR;
  Tcl_Interp *interp = nvm.m_tcl_interp;
  const bool second = toe_two_port_board(toe_board(interp)) && !toe_first_port(interp);
  // A reference into words, so an edit lands directly in the block that gets saved. The item is at
  // 0x23C, or at 0x2B0 for the second port of a two-port board.
  u32 &item = words[((second ? 0x288u : 0x214u) + 0x28 - TOE_FEAT_INFO) / 4];
  const bool interactive = objc == 1;
  bool saved = false, pending = false, done = false;
  std::string queries;
  int argi = 1;
  while (!done) {
    std::string t;
    if (interactive) {
      printfWrapper("%2d: %s%d\n", 1, "ISCSI number of pending tasks                       :", (int)(item & 0xFFFF));
      printfWrapper("%s%s%s%s", "Choice (<option>=<value>, ", "default, ", "save, ", "cancel): ");
      // The prompt has no newline, so it may stay in the buffer during the blocking read unless it
      // is flushed.
      if (nvm.m_toe_flush) nvm.m_toe_flush();
      Tcl_Channel in = interp ? Tcl_GetStdChannel(TCL_STDIN) : nullptr;
      Tcl_Obj *line = Tcl_NewObj();
      Tcl_IncrRefCount(line);
      const int got = in ? Tcl_GetsObj(in, line) : -1;
      if (got < 0) {
        Tcl_DecrRefCount(line);
        toe_error(nvm, 2);
        if (interp) Tcl_SetObjResult(interp, Tcl_NewStringObj("Error reading input.", -1));
        return TCL_ERROR;
      }
      t = Tcl_GetString(line);
      Tcl_DecrRefCount(line);
    } else {
      if (argi >= objc) break;
      t = Tcl_GetString(objv[argi++]);
    }
    size_t lead = t.find_first_not_of(' ');
    t = lead == std::string::npos ? std::string() : t.substr(lead);
    if (t.empty()) continue;
    const size_t eq = t.find('=');
    long number = 0;
    std::string value;
    if (eq != std::string::npos) {
      // strtol stops at the equals sign: "1=64" gives number 1 and value "64".
      number = strtol(t.c_str(), nullptr, 10);
      size_t v = eq + 1;
      while (v < t.size() && isspace((unsigned char)t[v])) ++v;
      value = t.substr(v);
    }
    if (t.find("default") != std::string::npos) {
      // "default" is looked for anywhere in the text, so "1=default" works too. It is written at
      // once, without waiting for "save", and the upper 16 bits of the word are kept.
      item = (item & 0xFFFF0000u) | kPendingTasksDefault;
      saved = save_feature_block(nvm, dev, words);
      pending = false;
    } else if (std::string("cancel").find(t) != std::string::npos) {
      // The typed text is searched for inside the word, so "c" or "can" is enough. Cancel is
      // tested before save, so a letter they share, such as "a", cancels. Values already written
      // stay written.
      pending = false;
      done = true;
    } else if (std::string("save").find(t) != std::string::npos) {
      saved = save_feature_block(nvm, dev, words);
      pending = false;
      done = true;
    } else if (eq != std::string::npos && value.empty()) {
      // An empty value, as in "1=", is a query. It reports the value in memory, including a change
      // from an earlier argument that is not yet saved.
      char one[16];
      snprintf(one, sizeof one, "%u", item & 0xFFFF);
      if (!queries.empty()) queries += ' ';
      queries += one;
    } else if (eq != std::string::npos) {
      if (number == 0 || number == 1) {
        // The low 16 bits are kept, so 65537 is stored as 1.
        item = (item & 0xFFFF0000u) | ((u32)strtoul(value.c_str(), nullptr, 10) & 0xFFFF);
        pending = true;
      } else {
        char text[160];
        snprintf(text, sizeof text, "Invalid value (%d=%s): %s", (int)number, value.c_str(), "");
        // Returning here skips the write after the loop, so assignments from earlier arguments are
        // dropped.
        if (!interactive) {
          if (interp) Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
          g_other_function = 0;
          return TCL_ERROR;
        }
        printfWrapper("%sPress any key to continue...", text);
        disp_pause(interp, "");
      }
    }
  }
  // Several assignments on the command line cost one write. In interactive mode a change needs an
  // explicit "save".
  if (pending && !interactive) saved = save_feature_block(nvm, dev, words);
  g_other_function = 0;
  if (!interactive && !queries.empty() && interp) Tcl_SetObjResult(interp, Tcl_NewStringObj(queries.c_str(), -1));
  printfWrapper("Config %ssaved.\n", saved ? "" : "not ");
  return TCL_OK;
}
