// The legacy configuration editor (interactive or over its arguments, with defaults, a
// replayable dump, save and cancel) and the bridge's short option operations: one option
// by flag, one group shown, magic-packet wake-up, and the presence tests.
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FwUpgLib.h"
#include "ToeContext.h"
#include "fwupg_files.h"
#include "toe_nvm.h"
#include "toe_nvm_options.h"
#include "zvos.h"

namespace {

// One chip's own defaults, kept as text because defaults() passes them through update_cfg_value
// like typed values. chip_id is compared with the register word after kChipMask is applied, so a
// row with bits outside that mask would never match.
struct DefaultId {
  u32 chip_id;
  const char *device_id;
  const char *power_consumed;
  const char *power_dissipated;
};

// Register 0x808: chip number in bits 31-16, variant in bits 3-0.
const DefaultId default_id_table[8] = {
    {0x74120000u, "164a", "4:0:0:24", "4:0:0:24"},     {0x74120001u, "16aa", "17:0:0:17", "17:0:0:17"},
    {0x74160000u, "164c", "4:0:0:29", "4:0:0:29"},     {0x74160001u, "16ac", "25:0:0:25", "25:0:0:25"},
    {0x74190003u, "1639", "25:0:0:25", "25:0:0:25"},   {0x74190000u, "163a", "25:0:0:25", "25:0:0:25"},
    {0x74190008u, "163b", "25:0:0:25", "25:0:0:25"},   {0x74190009u, "163c", "25:0:0:25", "25:0:0:25"},
};
const u32 kChipRegister = 0x808;
// Drops the bits between the chip number and the variant: a register value of 0x74191003 becomes
// 0x74190003, which is a key in the table.
const u32 kChipMask = 0xFFFF000Fu;

const char kPause[] = "Press any key to continue...";
const char kNoChipId[] = "Error, chip ID not read: defaults not applied.";
// Takes the place of the option table's text for option 13 on two-port boards; list_options prints
// it directly followed by kLed2PortLine.
const char kLed2PortText[] =
    "[P] Led Mode { MacMode(0), PhyMode1(1), PhyMode2(2),\n        ..., PhyMode11(14) } (Refer to 7419 manual \n";
const char kLed2PortLine[] = "        for value)                                      : ";

// Options whose change makes save_now ask for a power cycle instead of resetting the adapter. The
// numbers are indexes into the option table, so they must move with it: 16 is in the set, 17 is
// not.
bool needs_power_cycle(u32 i) { return (i >= 2 && i <= 7) || i == 16 || (i >= 51 && i <= 56) || (i >= 67 && i <= 74); }
// Options held in the VPD block. Changing one widens the block mask that save_now gives to
// store_cfg; without that the edit would stay in memory.
bool changes_vpd(u32 i) { return (i >= 8 && i <= 12) || i == 58; }

// Evaluates "_reset" through the interface's command callback and does nothing when the callback
// is not set. The callback's result is not looked at, so callers get no sign of a failed reset.
void reset_adapter(const NVM_INTERFACE &nvm) {
  if (nvm.m_tm_exec_cmd) nvm.m_tm_exec_cmd(nvm.m_tcl_interp, reinterpret_cast<u8 *>(const_cast<char *>("_reset")), 0);
}

// A variable that cannot be read counts as different, so callers need no separate null test.
bool text_is(Tcl_Interp *interp, const char *key, const char *want) {
  const char *t = toe_get_text(interp, key);
  return t && strcmp(t, want) == 0;
}

// False when the callback is missing or BOARD cannot be read; the caller must then not rely on
// *board.
bool board_of(const NVM_INTERFACE &nvm, u32 *board) {
  return nvm.m_env_get_int && nvm.m_env_get_int(nvm.m_tcl_interp, const_cast<char *>("BOARD"), board) == TCL_OK;
}

bool family_board(u32 b) { return b == 7412 || b == 7416 || b == 7419 || b == 7423 || b == 86390; }

// The wake rule: whether wake-up may be enabled on this board.
bool wake_allowed(const NVM_INTERFACE &nvm, const nvm_cfg_t &cfg, u32 board) {
  // Boards outside the family are not restricted, and neither PHY_TYPE nor VAUX_PRESET is looked
  // at for them.
  if (!family_board(board)) return true;
  const bool serdes = text_is(nvm.m_tcl_interp, "PHY_TYPE", "SERDES");
  const long vaux = toe_get_long_or(nvm.m_tcl_interp, "VAUX_PRESET", 0);
  // Both halves must hold. A 7416 with a SERDES PHY and design_type 0 is refused whatever
  // VAUX_PRESET says, and an unreadable VAUX_PRESET counts as 0, which refuses too.
  return (!serdes || cfg.design_type == 1) && vaux != 0;
}

// Applies the wake rule to a wake-up change; false when enabling was refused.
bool apply_wake(const NVM_INTERFACE &nvm, nvm_cfg_t *cfg, u32 board, u8 enable) {
  // Turning wake-up off skips the rule, so it can be disabled on a board where enabling is
  // refused.
  if (enable && !wake_allowed(nvm, *cfg, board)) {
    printfWrapper("The WOL can't be enabled for this device\n");
    return false;
  }
  cfg->wol_enable = enable;
  return true;
}

// ---- the editor ----

// Text in the dump's double quotes stays literal when the file is evaluated.
std::string quoted_value(const char *v) {
  // A null value gives an empty string. As an example, a$b becomes a\$b, so Tcl sees a plain
  // dollar sign and not a variable.
  std::string out;
  for (const char *p = v; p && *p; ++p) {
    if (*p == '"' || *p == '\\' || *p == '$' || *p == '[' || *p == ']') out += '\\';
    out += *p;
  }
  return out;
}

// Holds a working copy of the configuration and the state of one editing run. Choices change cfg
// in memory; save_now() is the one place that stores it. The caller must fill cfg with load_cfg
// before the first choice, and reads the public flags and queries afterwards.
class Editor {
 public:
  Editor(const NVM_INTERFACE &nvm, bool interactive) : nvm_(nvm), interactive_(interactive) {}

  nvm_cfg_t cfg{};
  // dirty is set by an accepted assignment and makes argument mode save at its end. vpd_dirty adds
  // the VPD block to the save, pci_data_changed selects the power-cycle notice over a reset, and
  // saved words the closing message.
  bool dirty = false, vpd_dirty = false, pci_data_changed = false, saved = false;
  // Answers to choices with nothing after the equals sign, in the order asked. The command returns
  // them as a Tcl list in argument mode.
  std::vector<std::string> queries;

  // kGoOn asks for the next choice, kEnd stops normally, and kFail stops with a Tcl error.
  enum Outcome { kGoOn, kEnd, kFail };

  // One choice; next_arg gives argument mode's following word (the dump file name).
  Outcome choice(const std::string &raw, const char *(*next_arg)(void *), void *arg_ctx) {
    size_t s = 0;
    while (s < raw.size() && raw[s] == ' ') ++s;
    const std::string t = raw.substr(s);
    if (t.empty()) return kGoOn;
    const size_t eq = t.find('=');
    // The words are matched the other way round: the typed text is looked for inside "default", so
    // "def" is enough. The minimum of two characters leaves single letters to the tests below,
    // where "a" means cancel.
    if (t.size() >= 2 && strstr("default", t.c_str())) {
      if (defaults()) return kGoOn;
      say(interactive_ ? std::string(kNoChipId) + "\n" : std::string(kNoChipId));
      return interactive_ ? kGoOn : kFail;
    }
    // Searched for inside the typed text, since an interactive line carries the file name after
    // the word. This has to come before the test for '=', because a file name may contain one.
    if (t.find("dump") != std::string::npos) return dump(t, next_arg, arg_ctx);
    // Abbreviations work here too. Cancel is tried before save, so a lone "a" or "e", found in
    // both words, cancels and nothing is written.
    if (strstr("cancel", t.c_str())) return kEnd;
    if (strstr("save", t.c_str())) {
      save_now();
      // A successful save also ends the run; there is no further choice after it.
      return saved_fail_ ? kFail : kEnd;
    }
    // Text that is neither a command nor an assignment is passed over without an error.
    if (eq == std::string::npos) return kGoOn;
    // strtoul stops at the first character that is not a digit, so "17=1" gives option 17 and the
    // value "1".
    const u32 opt = (u32)strtoul(t.c_str(), nullptr, 10);
    size_t v = eq + 1;
    while (v < t.size() && isspace((unsigned char)t[v])) ++v;
    std::string value = t.substr(v);
    // An empty value is a question, not an assignment: the present value is queued and cfg is
    // untouched. Thus "17=" asks for option 17.
    if (value.empty()) {
      const char *q = extract_cfg_value(nvm_, &cfg, opt, 1);
      if (q) queries.push_back(q);
      return kGoOn;
    }
    return assign(opt, value);
  }

  // Pending changes saved; the outcome of the save is in saved / saved_fail_.
  void save_now() {
    saved = false;
    saved_fail_ = false;
    // Bit 0x8 is in the mask only when vpd_dirty is set, so an ordinary save does not ask
    // store_cfg to write the VPD.
    if (store_cfg(nvm_, &cfg, vpd_dirty ? 0xF : 0x7) != 0) {
      // Nothing was changed (store_cfg puts back what it wrote): a failure, not the end of a run.
      printfWrapper("Error, new config updates not saved.\n");
      toe_error(nvm_, 18);
      // The text is printed for the person at the console and also set as the Tcl result for a
      // calling script.
      Tcl_SetObjResult(nvm_.m_tcl_interp, Tcl_NewStringObj("Error, new config updates not saved.", -1));
      saved_fail_ = true;
      return;
    }
    saved = true;
    dirty = false;
    // These options take effect after a power cycle, so the adapter is not reset and the device
    // information is not collected again.
    if (pci_data_changed) {
      printfWrapper("Warning: Please power-cycle (NOT just reboot) the system\n");
      printfWrapper("         for the data change to take effect.\n");
      return;
    }
    // The reset comes before the information is collected, so that what is displayed below was
    // gathered after it.
    reset_adapter(nvm_);
    u32 dev = 0;
    // The configuration is already stored at this point. saved stays true while saved_fail_ makes
    // the command return an error, so an error here does not mean that the old settings are still
    // in place.
    if (!toe_dev(nvm_, &dev)) {
      toe_error(nvm_, 7);
      Tcl_SetObjResult(nvm_.m_tcl_interp, Tcl_NewStringObj("Can't find device index to update info.", -1));
      saved_fail_ = true;
      return;
    }
    if (nvm_.m_collect_dev_info) nvm_.m_collect_dev_info(dev, 1);
    if (nvm_.m_disp_dev_title) nvm_.m_disp_dev_title();
    if (nvm_.m_disp_dev_info) nvm_.m_disp_dev_info((int)dev);
  }

  bool save_failed() const { return saved_fail_; }

  // Prints the options that apply to this board with their present values, a page at a time.
  // Option 0 is not listed, nor are options with an empty text.
  void list_options() {
    const bool two = toe_two_port_board(toe_board(nvm_.m_tcl_interp));
    const char *rev = toe_get_text(nvm_.m_tcl_interp, "CHIP_REV");
    const bool b0b1 = rev && (strcmp(rev, "B0") == 0 || strcmp(rev, "B1") == 0);
    u32 dev = 0;
    toe_dev(nvm_, &dev);
    int lines = 0;
    for (u32 i = 1; i < NVM_CFG_OPTIONS; ++i) {
      const char *text = toe_cfg::msg[i];
      // The third argument is 1 here and for the commented part of a dump, but 0 for the dump's
      // replayable part, so the two sets of options may differ.
      if (!text[0] || !applicable_cfg_value(nvm_, i, 1, nullptr)) continue;
      const char *v = extract_cfg_value(nvm_, &cfg, i, 0);
      const std::string value = v ? v : "";
      // Option 13 also shows the raw led_mode number in brackets after its text form.
      if (i == 13 && two)
        printfWrapper("%2d: %s%s%s(%d)\n", (int)i, kLed2PortText, kLed2PortLine, value.c_str(), cfg.led_mode);
      else if (i == 13)
        printfWrapper("%2d: %s%s(%d)\n", (int)i, text, value.c_str(), cfg.led_mode);
      else if (i == 57 && !b0b1 && dev != 0)
        printfWrapper("%2d: %s%s\n", (int)i, text, "N/A (7416 B0/B1 only)");
      else
        printfWrapper("%2d: %s%s\n", (int)i, text, value.c_str());
      // An option text with a line break takes two lines on the screen. The count goes past 18 at
      // 19 or 20, as a step adds one or two lines.
      lines += strchr(text, '\n') ? 2 : 1;
      if (lines > 18) {
        // 'q' leaves the list alone, not the editor; the prompt for a choice comes next.
        if (disp_pause(nvm_.m_tcl_interp, "Press 'q' for choices, or any key to continue... (paused)") == 'q') break;
        lines = 0;
      }
    }
  }

 private:
  // A copy, so the editor does not depend on the caller's structure staying alive.
  const NVM_INTERFACE nvm_;
  const bool interactive_;
  bool saved_fail_ = false;
  // Receives the reason from update_cfg_value, which assign() hands on to refuse().
  char err_msg_[80] = {0};

  // Interactive text is printed and held on screen until a key is pressed. In argument mode the
  // text replaces the Tcl result, which is why callers leave out the line break there.
  void say(const std::string &text) {
    if (interactive_) {
      printfWrapper("%s", text.c_str());
      disp_pause(nvm_.m_tcl_interp, kPause);
    } else {
      Tcl_SetObjResult(nvm_.m_tcl_interp, Tcl_NewStringObj(text.c_str(), -1));
    }
  }

  // False, with nothing changed, when the chip ID cannot be read: the generic device IDs and
  // power figures would be saved in place of the chip's own.
  bool defaults() {
    u32 id = 0;
    // A missing register callback and a failing one are treated differently. Without the callback
    // the generic defaults are applied and the chip's row is skipped; with a failing read nothing
    // is changed.
    const bool have_id = nvm_.m_td_read_reg32 != nullptr;
    if (have_id && nvm_.m_td_read_reg32(0, kChipRegister, &id) != 0) return false;
    u8 mask = 0;
    char err[80];
    // Taken before the loop, which runs through the VPD options as well and would otherwise lose
    // the board's identity.
    const vpd_info_t loaded = cfg.vpd_info;
    const u32 loaded_asked = cfg.vpd_asked;
    // Goes through the same conversion as typed values. Results and messages are not looked at, so
    // an option that does not accept its default does not stop the rest.
    for (u32 i = 0; i < NVM_CFG_OPTIONS; ++i) update_cfg_value(nvm_, &cfg, i, toe_cfg::default_values[i], err, &mask);
    if (have_id) {
      u32 word = id & kChipMask;
      // A 7419 with variant 0 is looked up as variant 3 when its PHY is copper: the row changes
      // from device ID 163a to 1639.
      if (word == 0x74190000u && text_is(nvm_.m_tcl_interp, "PHY_TYPE", "COPPER")) word = 0x74190003u;
      // The chip's row is applied after the generic defaults so that it overrides them. A chip
      // without a row keeps the generic values.
      for (const DefaultId &row : default_id_table) {
        if (row.chip_id != word) continue;
        // Each value goes to two options: the device ID to 5 and 7, the consumed power to 3 and
        // 52, the dissipated power to 2 and 51.
        update_cfg_value(nvm_, &cfg, 5, row.device_id, err, &mask);
        update_cfg_value(nvm_, &cfg, 7, row.device_id, err, &mask);
        update_cfg_value(nvm_, &cfg, 3, row.power_consumed, err, &mask);
        update_cfg_value(nvm_, &cfg, 52, row.power_consumed, err, &mask);
        update_cfg_value(nvm_, &cfg, 2, row.power_dissipated, err, &mask);
        update_cfg_value(nvm_, &cfg, 51, row.power_dissipated, err, &mask);
        break;
      }
    }
    // The board keeps its identity (name, part, EC and serial number, maker) as it is or as asked
    // before: only its V0 goes. An area with no VPD at all gets the placeholders (store_cfg).
    const u32 asked = loaded_asked;
    cfg.vpd_info = loaded;
    vpd_set_defaults(&cfg.vpd_info, VPD_DEF_V0);
    // Starts from the marks held before the loop, so that applying defaults does not make identity
    // fields look as if the user had asked for them.
    cfg.vpd_asked = asked & ~VPD_DEF_V0;
    cfg.vpd_defaulted = VPD_FIELDS_IDENTITY | VPD_DEF_V0;
    // Needed for a following save to include the VPD block, since the loop above does not go
    // through assign().
    vpd_dirty = true;
    return true;
  }

  // Writes two parts: comment lines with each option's text and value, then one "nvm cfg" command
  // that sets the values again. The output reflects the working copy, including edits not yet
  // saved.
  Outcome dump(const std::string &t, const char *(*next_arg)(void *), void *arg_ctx) {
    std::string name;
    if (interactive_) {
      const size_t b = t.find(' ');
      // The name runs from the first non-blank after the command word to the next white space:
      // "dump my.cfg extra" writes to my.cfg.
      if (b != std::string::npos) {
        size_t s = b + 1;
        while (s < t.size() && t[s] == ' ') ++s;
        name = t.substr(s);
        const size_t end = name.find_first_of(" \t\r\n");
        if (end != std::string::npos) name.resize(end);
      }
    } else if (const char *n = next_arg(arg_ctx)) {
      name = n;
    }
    if (name.empty()) {
      if (interactive_) {
        say("Error, config dump file name missing.\n");
        return kGoOn;
      }
      say("Error, config dump file name missing.");
      return kFail;
    }
    // Longer names are cut to their first 79 characters, and the cut name is the one opened and
    // reported.
    if (name.size() > 79) name.resize(79);
    // The dump may be replayed as a script: owner-only, no link followed.
    const int fd = fwupg_open_own_output(name.c_str(), true);
    if (fd < 0) {
      say(interactive_ ? "Failed to open file.\n" : "Failed to open file.");
      return interactive_ ? kGoOn : kFail;
    }
    std::string out;
    for (u32 i = 1; i < NVM_CFG_OPTIONS; ++i) {
      if (!applicable_cfg_value(nvm_, i, 1, nullptr)) continue;
      std::string text = toe_cfg::msg[i];
      // A line break inside an option text would end the Tcl comment, so each following line gets
      // its own "# ". The search resumes at p + 3, past the break and the two inserted characters.
      for (size_t p = text.find('\n'); p != std::string::npos; p = text.find('\n', p + 3)) text.insert(p + 1, "# ");
      const char *v = extract_cfg_value(nvm_, &cfg, i, 0);
      char num[16];
      snprintf(num, sizeof num, "# %2d: ", (int)i);
      out += num + text + (v ? v : "") + "\n";
    }
    // Every line of the command ends in a backslash to continue it; the empty line added after the
    // loop finishes it.
    out += "nvm cfg \\\n";
    for (u32 i = 1; i < NVM_CFG_OPTIONS; ++i) {
      if (!applicable_cfg_value(nvm_, i, 0, nullptr)) continue;
      const char *v = extract_cfg_value(nvm_, &cfg, i, 1);
      // Option 17 with value 1 becomes "17=1" in quotes. A null value leaves nothing after the
      // equals sign, which the editor reads as a question and not as a change.
      out += "        \"" + std::to_string(i) + "=" + quoted_value(v) + "\" \\\n";
    }
    out += "\n";
    // A short write is a failure as well, since a cut dump would replay only some of the options.
    const bool ok = fwupg_write_fd(fd, out.data(), out.size()) == out.size();
    zvos_close(fd);
    if (!ok) {
      say(interactive_ ? "Failed to open file.\n" : "Failed to open file.");
      return interactive_ ? kGoOn : kFail;
    }
    printfWrapper("cfg info dumped to file %s.\n", name.c_str());
    if (interactive_) disp_pause(nvm_.m_tcl_interp, kPause);
    return kGoOn;
  }

  // A bracketed value is a script; it runs where it cannot reach files, commands or the adapter,
  // and within bounds of commands and time: a loop without end would hold the request. One
  // command alone (a power of a power, a repeat of a billion) can take minutes or gigabytes,
  // so the script runs in a child process of its own, bounded as a whole: its processor time,
  // its memory and the time it is waited for; past any of them, or with a result longer than
  // any option's value, the choice is refused and nothing is written.
  enum class Eval { kOk, kError, kPastLimit };
  static constexpr int kScriptCommands = 100000;
  // One second inside the interpreter, against two seconds of processor time and three of waiting
  // outside. Tcl's own limit thus comes first when it can act; the outer ones catch a single long
  // command during which it is not checked.
  static constexpr long kScriptMicros = 1000000;
  static constexpr int kScriptWaitMillis = 3000;
  static constexpr long kScriptMemoryKiB = 256 * 1024;  // above what the process had
  static constexpr size_t kScriptResultMax = 4096;

  // In the child: ends it when its memory passes the bound (checked every 2 ms).
  static void *watch_memory(void *base) {
    // Linux reports ru_maxrss in KiB, the unit of the bound. It is a peak figure, so memory that
    // was used and then freed still counts.
    const long limit = *static_cast<long *>(base) + kScriptMemoryKiB;
    for (;;) {
      struct rusage ru;
      // _exit from this thread ends the whole child, even while the main thread is busy inside one
      // Tcl command.
      if (getrusage(RUSAGE_SELF, &ru) == 0 && ru.ru_maxrss > limit) _exit(3);
      const struct timespec step = {0, 2000000};
      nanosleep(&step, nullptr);
    }
    return nullptr;
  }

  // The child's side: evaluates in a safe interpreter and writes the status, whether a limit
  // was met, and the result (cut one past the bound) to `out`; never returns.
  [[noreturn]] static void evaluate_in_child(const std::string &script, int out) {
    ::close(1);
    ::close(2);  // an allocation refused makes Tcl print and abort: the parent answers
    // No core file is left behind. After two seconds of processor time the kernel sends SIGXCPU,
    // and after three SIGKILL.
    struct rlimit none = {0, 0}, cpu = {2, 3};
    setrlimit(RLIMIT_CORE, &none);
    setrlimit(RLIMIT_CPU, &cpu);
    struct rusage ru;
    static long base = 0;
    // Measured in the child before the script starts, so the parent's own size is not charged to
    // the script. If it cannot be read, the base is 0 and the bound covers the whole process.
    base = getrusage(RUSAGE_SELF, &ru) == 0 ? ru.ru_maxrss : 0;
    pthread_t watcher;
    // Without the watcher the memory would have no bound, so the script is not run. The parent
    // sees a nonzero exit status and refuses the choice.
    if (pthread_create(&watcher, nullptr, watch_memory, &base) != 0) _exit(4);
    // A new interpreter shares no variables or commands with the tool's own, and Tcl_MakeSafe
    // removes those that reach files and processes.
    Tcl_Interp *safe = Tcl_CreateInterp();
    Tcl_MakeSafe(safe);
    Tcl_Time until;
    Tcl_GetTime(&until);
    until.usec += kScriptMicros;
    // Carries whole seconds out of the microseconds: 700000 + 1000000 gives one more second and
    // 700000 left.
    until.sec += until.usec / 1000000;
    until.usec %= 1000000;
    Tcl_LimitSetCommands(safe, kScriptCommands);
    Tcl_LimitSetTime(safe, &until);
    // Setting a limit's value does not switch it on; this call does.
    Tcl_LimitTypeSet(safe, TCL_LIMIT_COMMANDS | TCL_LIMIT_TIME);
    const int rc = Tcl_Eval(safe, script.c_str());
    int len = 0;
    const char *result = Tcl_GetStringFromObj(Tcl_GetObjResult(safe), &len);
    std::string msg;
    msg += rc == TCL_OK ? '0' : '1';
    msg += Tcl_LimitExceeded(safe) ? '1' : '0';
    // One character past the bound lets the parent tell a result of exactly 4096 characters from a
    // longer one that was cut.
    msg.append(result, std::min<size_t>((size_t)len, kScriptResultMax + 1));
    const bool ok = fwupg_write_fd(out, msg.data(), msg.size()) == msg.size();
    // _exit skips the exit handlers and does not flush stdio buffers copied from the parent, whose
    // pending output would otherwise appear twice.
    _exit(ok ? 0 : 5);
  }

  // Requires a value that begins with '[' and contains ']', as assign() has checked; otherwise the
  // position used below would be invalid. "[expr 6*7]" is run as "expr 6*7 " and the value becomes
  // "42".
  Eval evaluate(std::string *value) {
    std::string script = value->substr(1);
    const size_t close = script.rfind(']');
    script[close] = ' ';
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      *value = std::string("the script cannot be run: ") + strerror(errno);
      return Eval::kPastLimit;
    }
    const pid_t child = fork();
    if (child == 0) {
      ::close(fds[0]);
      evaluate_in_child(script, fds[1]);
    }
    ::close(fds[1]);
    if (child < 0) {
      ::close(fds[0]);
      *value = std::string("the script cannot be run: ") + strerror(errno);
      return Eval::kPastLimit;
    }
    std::string msg;
    bool late = false;
    struct timespec start;
    // The monotonic clock keeps the wait correct when the system time is changed.
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
      struct timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      // A negative nanosecond difference is made good by the seconds: from 10.9 s to 12.1 s gives
      // 2000 - 800 = 1200 ms.
      const long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
      if (spent >= kScriptWaitMillis) {
        late = true;
        break;
      }
      struct pollfd pfd = {fds[0], POLLIN, 0};
      // The time left is worked out anew on each pass, so interrupted calls do not lengthen the
      // total wait.
      const int n = poll(&pfd, 1, (int)(kScriptWaitMillis - spent));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) continue;
      char buf[4096];
      const ssize_t got = read(fds[0], buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      // Zero means end of file: the child has exited or closed its end. This works because the
      // parent closed its own copy of the write end after the fork.
      if (got <= 0) break;
      // Past the bound the bytes are still read but dropped, so the child cannot block on a full
      // pipe.
      if (msg.size() < kScriptResultMax + 2) msg.append(buf, (size_t)got);
    }
    ::close(fds[0]);
    if (late) kill(child, SIGKILL);
    int status = 0;
    // The child is waited for on both paths, killed or not, so no zombie process remains.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Accepts an answer that came in time from a child that exited with 0 and sent at least its
    // two flag characters. A death by signal and the exit codes 3, 4 and 5 are all refused.
    const bool whole = !late && WIFEXITED(status) && WEXITSTATUS(status) == 0 && msg.size() >= 2;
    if (!whole) {
      *value = "the script passed its limits of time or memory";
      return Eval::kPastLimit;
    }
    const std::string result = msg.substr(2);
    if (result.size() > kScriptResultMax) {
      *value = "the script's result is longer than " + std::to_string(kScriptResultMax) + " characters";
      return Eval::kPastLimit;
    }
    // The first character is the script's status and the second tells whether a limit was met;
    // "0042" is a success with the value 42.
    const bool past = msg[1] == '1';
    if (msg[0] != '0') {
      Tcl_SetObjResult(nvm_.m_tcl_interp, Tcl_NewStringObj(result.c_str(), -1));
      if (past) *value = result;
      return past ? Eval::kPastLimit : Eval::kError;
    }
    *value = result;
    return Eval::kOk;
  }

  // A choice refused with the reason: in argument mode the command ends without saving.
  Outcome refuse(u32 opt, const std::string &value, const char *why) {
    char text[400];
    // Long values and reasons are cut to the buffer, 399 characters at most.
    snprintf(text, sizeof text, "Invalid value (%d=%s): %s", (int)opt, value.c_str(), why);
    if (interactive_) {
      say(std::string(text) + kPause);
      return kGoOn;
    }
    Tcl_SetObjResult(nvm_.m_tcl_interp, Tcl_NewStringObj(text, -1));
    return kFail;
  }

  // The value must not be empty, which choice() ensures by treating an empty one as a question.
  Outcome assign(u32 opt, std::string value) {
    if (value[0] == '[' && value.find(']') != std::string::npos) {
      // Kept because evaluate() overwrites the value with its reason; the refusal then shows the
      // script as it was given.
      const std::string given = value;
      const Eval e = evaluate(&value);
      if (e == Eval::kPastLimit) return refuse(opt, given, value.c_str());
      if (e == Eval::kError) return kGoOn;
    } else if (value[0] == '{' && value.find('}') != std::string::npos) {
      // Takes the text between the outer braces, without evaluating it: "{a b}" becomes "a b".
      value = value.substr(1, value.rfind('}') - 1);
    }
    u8 mask = 0;
    err_msg_[0] = 0;
    // The flags below are set after the update has succeeded, so a refused value does not cause a
    // save.
    if (update_cfg_value(nvm_, &cfg, opt, value.c_str(), err_msg_, &mask) != 0) return refuse(opt, value, err_msg_);
    dirty = true;
    if (needs_power_cycle(opt)) pci_data_changed = true;
    if (changes_vpd(opt)) vpd_dirty = true;
    return kGoOn;
  }
};

// Position in the argument words. The command loop and dump() advance the same cursor, so each
// word is used once.
struct ArgCursor {
  int objc;
  Tcl_Obj *const *objv;
  int next;
};

const char *next_word(void *p) {
  ArgCursor *c = static_cast<ArgCursor *>(p);
  while (c->next < c->objc) {
    const char *w = Tcl_GetString(c->objv[c->next++]);
    // The flag has been handled by the command already and is skipped wherever it stands.
    if (strcmp(w, "-otherfn") != 0) return w;
  }
  return nullptr;
}

// Stands in for next_word in interactive mode, where dump() takes the name from the typed line.
const char *no_word(void *) { return nullptr; }

// One line of the interpreter's standard input, or false at its end or on an error.
bool read_line(Tcl_Interp *interp, std::string *line) {
  Tcl_Channel in = Tcl_GetStdChannel(TCL_STDIN);
  if (!in) return false;
  Tcl_Obj *obj = Tcl_NewObj();
  Tcl_IncrRefCount(obj);
  const int n = Tcl_GetsObj(in, obj);
  // The text is copied before the reference is dropped, as that frees the object.
  if (n >= 0) *line = Tcl_GetString(obj);
  Tcl_DecrRefCount(obj);
  (void)interp;
  return n >= 0;
}

}  // namespace

int toe_nvm_cfg_cmd(NVM_INTERFACE nvm, int objc, Tcl_Obj *const objv[]) {
  u32 dev = 0;
  if (!toe_dev(nvm, &dev)) {
    toe_error(nvm, 7);
    return TCL_ERROR;
  }
  bool other = false;
  // The whole argument list is searched before anything is loaded, as the flag decides which
  // function's configuration is read.
  for (int i = 1; i < objc; ++i) other = other || strcmp(Tcl_GetString(objv[i]), "-otherfn") == 0;
  // Set before load_cfg and kept until the run is over, so loading and saving work on the same
  // function. It is global: each return after this point must put it back to 0, or later commands
  // would work on the other function.
  if (other) g_other_function = 1;
  // With no word besides -otherfn there is nothing to apply, so the editor asks for choices.
  const bool interactive = objc == 1 || (objc == 2 && other);
  Editor e(nvm, interactive);
  if (load_cfg(nvm, &e.cfg) != 0) {
    g_other_function = 0;
    return TCL_ERROR;
  }
  int status = TCL_OK;
  if (interactive) {
    for (;;) {
      e.list_options();
      printfWrapper("Choice (<option>=<value>, default, save, dump <file>, cancel): ");
      // The prompt has no line break and could otherwise stay in a buffer while the tool waits for
      // input.
      if (nvm.m_toe_flush) nvm.m_toe_flush();
      std::string line;
      // End of input counts as an error, and edits made so far are not saved.
      if (!read_line(nvm.m_tcl_interp, &line)) {
        toe_error(nvm, 2);
        Tcl_SetObjResult(nvm.m_tcl_interp, Tcl_NewStringObj("Error reading input.", -1));
        status = TCL_ERROR;
        break;
      }
      const Editor::Outcome o = e.choice(line, no_word, nullptr);
      // In interactive mode the failing choice is a save; refused values and failed dumps return
      // kGoOn and the user may try again.
      if (o == Editor::kFail) status = TCL_ERROR;
      if (o != Editor::kGoOn) break;
    }
    if (status == TCL_OK) printfWrapper("Config %ssaved.\n", e.saved ? "" : "not ");
  } else {
    ArgCursor cur{objc, objv, other ? 2 : 1};
    bool ended = false;
    while (const char *w = next_word(&cur)) {
      const Editor::Outcome o = e.choice(w, next_word, &cur);
      if (o == Editor::kFail) status = TCL_ERROR;
      if (o != Editor::kGoOn) {
        ended = true;
        break;
      }
    }
    // All words are applied first and stored together in one save. A run ended by save, cancel or
    // a failure does not come through here.
    if (!ended && e.dirty) {
      e.save_now();
      if (e.save_failed()) status = TCL_ERROR;
    }
    if (status == TCL_OK && !e.queries.empty()) {
      Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
      for (const std::string &q : e.queries) Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(q.c_str(), -1));
      Tcl_SetObjResult(nvm.m_tcl_interp, list);
    }
  }
  g_other_function = 0;
  return status;
}

// ---- bridge operations ----

int set_nvm_cfg(NVM_INTERFACE nvm, u32 *request) {
  const FWUPG_CFG_DATA *rq = reinterpret_cast<const FWUPG_CFG_DATA *>(request);
  u32 board = 0;
  nvm_cfg_t cfg;
  if (!rq || !board_of(nvm, &board) || load_cfg(nvm, &cfg) != 0) return 1;
  const u32 flag = (u32)rq->option_flag;
  // Most options are one byte wide, so the higher bits of the parameter are dropped: 0x101 is
  // stored as 1.
  const u8 low = (u8)rq->param_value;
  const bool serdes = text_is(nvm.m_tcl_interp, "PHY_TYPE", "SERDES");
  bool allowed = true;
  u8 place = 0;
  switch (flag) {
    case 0x2:
      memcpy(cfg.mac, rq->mac_addr, 6);
      place = CFG_BLK_HW;
      break;
    case 0x4:
      cfg.wba_enable = low;
      place = CFG_BLK_FEAT;
      break;
    case 0x8:
    // Three flags share one setting, the management firmware enable.
    case 0x10:
    case 0x20:
      cfg.mfw_enable = low;
      place = CFG_BLK_FEAT;
      break;
    case 0x40:
      // A refused wake-up has printed its reason and returns 0, with nothing stored and no reset.
      if (!apply_wake(nvm, &cfg, board, low)) return 0;
      place = CFG_BLK_FEAT;
      break;
    case 0x100:
      allowed = (board == 7416 || board == 7419 || board == 7423 || board == 86390) && serdes && cfg.design_type == 1;
      cfg.fiber_2_5g = low;
      place = CFG_BLK_HW;
      break;
    case 0x200:
      allowed = board == 7419;
      cfg.pcie_gen2_enable = low;
      place = CFG_BLK_HW;
      break;
    case 0x1000:
      cfg.wba_boot_agent = (u16)rq->param_value;
      place = CFG_BLK_FEAT;
      break;
    case 0x2000:
      allowed = board == 7416 || board == 7419 || board == 7423;
      cfg.no_l1_entry = low;
      place = CFG_BLK_HW;
      break;
    case 0x1000000:
      allowed = board == 7419;
      // Both auxiliary power settings move together here, although show_nvm_cfg prints them
      // separately.
      cfg.vaux_overdraw = cfg.vaux_gig_link = low;
      place = CFG_BLK_HW;
      break;
    case 0x2000000:
      // Cleared first so that no part of a longer old text remains. A null string stores an empty
      // field.
      memset(cfg.vpd_info.v0, 0, sizeof cfg.vpd_info.v0);
      if (rq->pStr) strncpy(cfg.vpd_info.v0, rq->pStr, 16);
      cfg.vpd_asked |= VPD_DEF_V0;
      place = CFG_BLK_VPD;
      break;
    case 0x8000000: {
      // The string is raw data led by its length: the bytes 3, 'a', 'b', 'c' store three bytes. A
      // null pointer or a length of 0 clears the field.
      const u8 *p = reinterpret_cast<const u8 *>(rq->pStr);
      const u32 n = p ? p[0] : 0;
      // The YB field holds 128 bytes.
      if (n > sizeof cfg.vpd_info.yb) return 1;
      memset(cfg.vpd_info.yb, 0, sizeof cfg.vpd_info.yb);
      if (n) memcpy(cfg.vpd_info.yb, p + 1, n);
      cfg.vpd_info.ybLen = (u8)n;
      cfg.vpd_asked |= VPD_FIELD_YB;
      place = CFG_BLK_VPD;
      break;
    }
    default: break;
  }
  // Tested after the switch has already changed cfg. That copy is local, so returning here drops
  // the change.
  if (!allowed) {
    printfWrapper("This feature is not supported by the NIC.\n");
    return 1;
  }
  if (place && store_cfg(nvm, &cfg, place) != 0) return 1;
  reset_adapter(nvm);
  return 0;
}

// The same wake rule and block as flag 0x40 of set_nvm_cfg. Returns 0 also when the rule refused,
// so the caller learns of that from the printed line alone.
int set_wol_cfg(NVM_INTERFACE nvm, int enable) {
  u32 board = 0;
  nvm_cfg_t cfg;
  if (!board_of(nvm, &board) || load_cfg(nvm, &cfg) != 0) return 1;
  if (!apply_wake(nvm, &cfg, board, enable ? 1 : 0)) return 0;
  if (store_cfg(nvm, &cfg, CFG_BLK_FEAT) != 0) return 1;
  reset_adapter(nvm);
  return 0;
}

int show_nvm_cfg(NVM_INTERFACE nvm, u32 *request) {
  const FWUPG_CFG_DATA *rq = reinterpret_cast<const FWUPG_CFG_DATA *>(request);
  nvm_cfg_t cfg;
  const u32 rc = load_cfg(nvm, &cfg);
  if (rc != 0) return (int)rc;
  // No request at all shows the same summary as 0. These selectors are not the flags of
  // set_nvm_cfg: no_l1_entry is 8 here and 0x2000 there.
  const u64 sel = rq ? rq->param_value : 0;
  switch (sel) {
    case 0:
      if (util_hasPXE(nvm))
        printfWrapper("wba/pxe: %d\n", cfg.wba_enable);
      else
        printfWrapper("wba/pxe firmware not found in the NVRAM\n");
      // One of the three kinds of management firmware is enough, as they share the mfw_enable
      // setting.
      if (util_hasIPMI(nvm) || util_hasYMP(nvm) || util_hasNCSI(nvm))
        printfWrapper("mgmt(ncsi/ymp/ipmi): %d\n", cfg.mfw_enable);
      else
        printfWrapper("management firmware not found in the NVRAM\n");
      printfWrapper("wol: %d\n", cfg.wol_enable);
      if (cfg.vpd_info.v0[0]) printfWrapper("VPD (V0): %s\n", cfg.vpd_info.v0);
      return 0;
    case 2: printfWrapper("WBA Boot Protocol: %d\n", cfg.wba_boot_agent); return 0;
    case 8: printfWrapper("No L1 Entry: %d\n", cfg.no_l1_entry); return 0;
    case 0x1000:
      printfWrapper("Vaux Current Overdraw: %d\nAllow Gigabit Link on Vaux: %d\n", cfg.vaux_overdraw,
                    cfg.vaux_gig_link);
      return 0;
    case 0x8000:
      // An empty field prints nothing and still counts as success.
      if (cfg.vpd_info.ybLen) print_vpd_yb(&cfg.vpd_info);
      return 0;
    case 0x40000: {
      const char *keys[4] = {"VID", "DID", "SVID", "SSID"};
      long v[4] = {0, 0, 0, 0};
      // These IDs come from interpreter variables and not from the loaded configuration; one that
      // cannot be read is shown as 0.
      for (int i = 0; i < 4; ++i) v[i] = toe_get_long_or(nvm.m_tcl_interp, keys[i], 0);
      printfWrapper("%lX, %lX, %lX, %lX\n", v[0], v[1], v[2], v[3]);
      return 0;
    }
    default: printfWrapper("Invalid option specified.\n"); return 1;
  }
}

namespace {
// A null result pointer is enough here, as only the presence of the entry matters.
bool has_image(const NVM_INTERFACE &nvm, u32 type) { return nvm_find_dir_entry_internal(nvm, type, nullptr) == 0; }
}  // namespace

int util_hasPXE(NVM_INTERFACE nvm) { return has_image(nvm, img_table[IMG_WBA].type) ? 1 : 0; }
int util_hasYMP(NVM_INTERFACE nvm) { return has_image(nvm, img_table[IMG_YMP].type) ? 1 : 0; }
int util_hasNCSI(NVM_INTERFACE nvm) { return has_image(nvm, img_table[IMG_NCSI_CMN].type) ? 1 : 0; }

int util_hasIPMI(NVM_INTERFACE nvm) {
  if (!has_image(nvm, img_table[IMG_IPMI_CFG].type) || !has_image(nvm, img_table[IMG_IPMI_INIT].type)) return 0;
  u32 board = 0;
  // Two-port boards need just the configuration and init images. Other boards, and one whose
  // number cannot be read, need the service image as well.
  if (board_of(nvm, &board) && toe_two_port_board(board)) return 1;
  return has_image(nvm, img_table[IMG_IPMI_SERV].type) ? 1 : 0;
}
