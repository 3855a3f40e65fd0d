#pragma once
// Start-up shared by the harnesses (each harness does it once, before its first input).
#include "core/cmd.h"
#include "core/dvar.h"
#include "core/threads.h"
#include "online/qvCore/qvCore.h"

namespace fuzzsupport {

// The online library with its own heap hooks; once per process.
inline void StartOnline() {
  static const bool started = (qvCore::init(true), true);
  (void)started;
}

// The main thread, the command system and a dvar registry that takes new dvars.
inline void StartDvars() {
  Sys_InitMainThread();
  Cmd_Init();
  Dvar_Init();
  Dvar_AllowCreation();
}

}  // namespace fuzzsupport
