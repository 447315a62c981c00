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

void copy_general(const NVM_ISCSI_GENERAL_INFO &from, NVM_ISCSI_GENERAL_INFO *to) {
  memcpy(to->dhcp_vendor_id, from.dhcp_vendor_id, sizeof to->dhcp_vendor_id);
  to->link_up_delay = from.link_up_delay;
  to->lun_busy_retry_count = from.lun_busy_retry_count;
}

// A text field copied into a field of another size, always terminated.
void copy_text(char *to, size_t to_size, const char *from, size_t from_size) {
  const size_t n = strnlen(from, from_size);
  const size_t k = n < to_size - 1 ? n : to_size - 1;
  memcpy(to, from, k);
  to[k] = 0;
}

}  // namespace

int ib_migrate_cfgblk_v1_to_v2(const NVM_ISCSI_CFG_BLOCK *v1, NVM_ISCSI_CFG_BLOCK_V2 *v2, int ipv6) {
  memset(v2, 0, sizeof *v2);
  v2->gen.signature = ISCSI_CFG_SIGNATURE;
  v2->gen.version = ISCSI_CFG_V2;
  v2->gen.ctrl_flags = v1->gen.ctrl_flags;
  copy_general(v1->gen, &v2->gen);
  v2->secondary_device = v1->secondary_device;
  if (ipv6) {
    v2->gen.ctrl_flags |= ISCSI_CFG_IPV6;
    v2->initiator.subnet_mask[0] = 64;
  } else {
    memcpy(v2->initiator.ip_addr, v1->initiator.ip_addr, 4);
    memcpy(v2->initiator.subnet_mask, v1->initiator.subnet_mask, 4);
    memcpy(v2->initiator.gateway, v1->initiator.gateway, 4);
    memcpy(v2->initiator.primary_dns, v1->initiator.primary_dns, 4);
    memcpy(v2->initiator.secondary_dns, v1->initiator.secondary_dns, 4);
    memcpy(v2->target1.ip_addr, v1->target1.ip_addr, 4);
    memcpy(v2->target2.ip_addr, v1->target2.ip_addr, 4);
  }
  copy_text(v2->initiator.iscsi_name, sizeof v2->initiator.iscsi_name, v1->initiator.iscsi_name,
            sizeof v1->initiator.iscsi_name);
  copy_text(v2->initiator.chap_id, sizeof v2->initiator.chap_id, v1->initiator.chap_id, sizeof v1->initiator.chap_id);
  memcpy(v2->initiator.chap_password, v1->initiator.chap_password, sizeof v2->initiator.chap_password);
  const NVM_ISCSI_TARGET_INFO *from[] = {&v1->target1, &v1->target2};
  NVM_ISCSI_TARGET_INFO_V2 *to[] = {&v2->target1, &v2->target2};
  for (int k = 0; k < 2; ++k) {
    to[k]->ctrl_flags = from[k]->ctrl_flags;
    to[k]->tcp_port = from[k]->tcp_port;
    to[k]->boot_lun = from[k]->boot_lun;
    copy_text(to[k]->chap_id, sizeof to[k]->chap_id, from[k]->chap_id, sizeof from[k]->chap_id);
    memcpy(to[k]->chap_password, from[k]->chap_password, sizeof to[k]->chap_password);
    copy_text(to[k]->iscsi_name, sizeof to[k]->iscsi_name, from[k]->iscsi_name, sizeof from[k]->iscsi_name);
  }
  return 0;
}

int ib_migrate_cfgblk_v2_to_v1(const NVM_ISCSI_CFG_BLOCK_V2 *v2, NVM_ISCSI_CFG_BLOCK *v1) {
  memset(v1, 0, sizeof *v1);
  v1->gen.signature = ISCSI_CFG_SIGNATURE;
  v1->gen.version = ISCSI_CFG_V1;
  v1->gen.ctrl_flags = v2->gen.ctrl_flags & ~ISCSI_CFG_IPV6;
  copy_general(v2->gen, &v1->gen);
  v1->secondary_device = v2->secondary_device;
  if (!(v2->gen.ctrl_flags & ISCSI_CFG_IPV6)) {
    memcpy(v1->initiator.ip_addr, v2->initiator.ip_addr, 4);
    memcpy(v1->initiator.subnet_mask, v2->initiator.subnet_mask, 4);
    memcpy(v1->initiator.gateway, v2->initiator.gateway, 4);
    memcpy(v1->initiator.primary_dns, v2->initiator.primary_dns, 4);
    memcpy(v1->initiator.secondary_dns, v2->initiator.secondary_dns, 4);
    memcpy(v1->target1.ip_addr, v2->target1.ip_addr, 4);
    memcpy(v1->target2.ip_addr, v2->target2.ip_addr, 4);
  }
  copy_text(v1->initiator.iscsi_name, sizeof v1->initiator.iscsi_name, v2->initiator.iscsi_name,
            sizeof v2->initiator.iscsi_name);
  // Longer CHAP names are cut to the first layout's 32 characters.
  copy_text(v1->initiator.chap_id, sizeof v1->initiator.chap_id, v2->initiator.chap_id, sizeof v2->initiator.chap_id);
  memcpy(v1->initiator.chap_password, v2->initiator.chap_password, sizeof v1->initiator.chap_password);
  const NVM_ISCSI_TARGET_INFO_V2 *from[] = {&v2->target1, &v2->target2};
  NVM_ISCSI_TARGET_INFO *to[] = {&v1->target1, &v1->target2};
  for (int k = 0; k < 2; ++k) {
    to[k]->ctrl_flags = from[k]->ctrl_flags;
    to[k]->tcp_port = from[k]->tcp_port;
    to[k]->boot_lun = from[k]->boot_lun;
    copy_text(to[k]->chap_id, sizeof to[k]->chap_id, from[k]->chap_id, sizeof from[k]->chap_id);
    memcpy(to[k]->chap_password, from[k]->chap_password, sizeof to[k]->chap_password);
    copy_text(to[k]->iscsi_name, sizeof to[k]->iscsi_name, from[k]->iscsi_name, sizeof from[k]->iscsi_name);
  }
  return 0;
}

int ib_migrate_v2_cfgblk(NVM_ISCSI_CFG_BLOCK_V2 *v2, int ipv6_to_ipv4) {
  if (ipv6_to_ipv4)
    v2->gen.ctrl_flags &= ~ISCSI_CFG_IPV6;
  else
    v2->gen.ctrl_flags |= ISCSI_CFG_IPV6;
  memset(v2->initiator.ip_addr, 0, sizeof v2->initiator.ip_addr);
  memset(v2->initiator.subnet_mask, 0, sizeof v2->initiator.subnet_mask);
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
  words[63] = toe_stored_crc(words, 252);
  return nvm.m_td_write_nv_mem_blk(dev, TOE_FEAT_INFO, 256, words, true) == 0;
}

}  // namespace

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
      number = strtol(t.c_str(), nullptr, 10);
      size_t v = eq + 1;
      while (v < t.size() && isspace((unsigned char)t[v])) ++v;
      value = t.substr(v);
    }
    if (t.find("default") != std::string::npos) {
      item = (item & 0xFFFF0000u) | kPendingTasksDefault;
      saved = save_feature_block(nvm, dev, words);
      pending = false;
    } else if (std::string("cancel").find(t) != std::string::npos) {
      pending = false;
      done = true;
    } else if (std::string("save").find(t) != std::string::npos) {
      saved = save_feature_block(nvm, dev, words);
      pending = false;
      done = true;
    } else if (eq != std::string::npos && value.empty()) {
      char one[16];
      snprintf(one, sizeof one, "%u", item & 0xFFFF);
      if (!queries.empty()) queries += ' ';
      queries += one;
    } else if (eq != std::string::npos) {
      if (number == 0 || number == 1) {
        item = (item & 0xFFFF0000u) | ((u32)strtoul(value.c_str(), nullptr, 10) & 0xFFFF);
        pending = true;
      } else {
        char text[160];
        snprintf(text, sizeof text, "Invalid value (%d=%s): %s", (int)number, value.c_str(), "");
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
  if (pending && !interactive) saved = save_feature_block(nvm, dev, words);
  g_other_function = 0;
  if (!interactive && !queries.empty() && interp) Tcl_SetObjResult(interp, Tcl_NewStringObj(queries.c_str(), -1));
  printfWrapper("Config %ssaved.\n", saved ? "" : "not ");
  return TCL_OK;
}
