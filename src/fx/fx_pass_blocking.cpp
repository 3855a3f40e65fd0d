// The blocking tests of the effect passes: the ticket order of the system, and the other
// command kinds each pass must see drained first.
#include "core/threads.h"
#include "core/worker.h"
#include "core/worker_jobs.h"
#include "fx/fx_pass_cmds.h"
#include "fx/fx_system.h"

bool FX_PassTicketReady(FxPassCmdHeader* header) {
  if (header->ready) return true;
  // A command without a lock orders nothing.
  if (!header->lock || FX_ServedWriters(header->lock) == header->ticket) header->ready = 1;
  return header->ready != 0;
}

namespace {

FxPassCmdHeader* Header(const void* cmd) { return static_cast<FxPassCmdHeader*>(const_cast<void*>(cmd)); }

}  // namespace

bool FX_Pass0Blocked(const void* cmd) { return !FX_PassTicketReady(Header(cmd)); }

bool FX_Pass2Blocked(const void* cmd) {
  return Sys_OnBackendThread() || Worker_HasBoundEntCmds() || !FX_PassTicketReady(Header(cmd));
}

bool FX_Pass4Blocked(const void* cmd) {
  return Sys_OnBackendThread() || Worker_HasGlassCmds() || !FX_PassTicketReady(Header(cmd));
}

bool FX_Pass5Blocked(const void*) { return Sys_OnBackendThread() || Worker_HasFxPass4Cmds(); }
