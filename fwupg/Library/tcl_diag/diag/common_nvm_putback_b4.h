// One request's put-back on the 867xx NVM, and the room of its put-files. The firmware places
// every put-file itself (first fit on a page boundary, never over an image in force), so the
// only way back is to send the old image again: before a request sends an image of a type for
// the first time its bytes in force are read, and a request that fails sends each of them
// back, newest first. A bundle whose images had no earlier copy cannot be withdrawn: it stays
// whole and the request says it is pending until the next reboot.
#ifndef COMMON_NVM_PUTBACK_B4_H
#define COMMON_NVM_PUTBACK_B4_H

#include <tcl.h>

#include <string>
#include <utility>
#include <vector>

#include "NvmInterface.h"

// The ::toe key that names the images a failed request left pending (empty: none).
#define B4_PENDING_KEY "PENDING_IMAGES"

class B4Update {
 public:
  // An update opened inside another one joins it: the outermost one puts back.
  explicit B4Update(Tcl_Interp *interp);
  ~B4Update();
  B4Update(const B4Update &) = delete;
  B4Update &operator=(const B4Update &) = delete;
  // Ends the update with the request's status: 0 keeps what was written, any other puts it
  // back (outermost only). Returns the status.
  int finish(int status);
  // After a failed finish: what stays pending until the next reboot ("LIM TIM2 MIM2"), and
  // whether a put-back write failed too.
  const std::string &pending() const;
  bool put_back_failed() const;

  // Before a put-file of these image types (a bundle when `bundle`): the images in force of
  // the types not yet noted are read. 0, or B4_READ_FAILED (nothing may be sent). Nothing is
  // read while no update is open.
  static int note(const u32 *types, u32 count, bool bundle);
  static bool open();

 private:
  void put_back();
  Tcl_Interp *interp_;
  B4Update *outer_;
  bool done_ = false;
};

// The put-files of a request in the order it sends them: each a list of {image type,
// byte count} placed together (a bundle), or one image.
typedef std::vector<std::vector<std::pair<u32, u32>>> B4Puts;
// 0 when every put-file finds room in turn as the firmware places it, 27 when one does not,
// B4_READ_FAILED when the directory could not be read. Without a known NVM size: 0.
int b4_room_check(Tcl_Interp *interp, const B4Puts &puts);
// The writes that follow an image of `type` on the single-image road: the boot agent's
// size code (NVM_CFG1 and DEFAULT_CFG), then the package version clear (NVM_CFG1).
void b4_follow_ups(u32 type, B4Puts *puts);
// The put-files of one upgrade command text ("upgrade -F -mfw FILE"): appended to *puts;
// 0, or the code of a file that cannot be read.
int b4_command_puts(Tcl_Interp *interp, const std::string &command, B4Puts *puts);

// The writes of a package after its regions: the package version (NVM_CFG1, DEFAULT_CFG), the
// translation command's images (NVM_CFG1, DEFAULT_CFG, META) and the boot agent's size code.
void b4_package_tail(Tcl_Interp *interp, const std::string &translation, B4Puts *puts);

#endif
