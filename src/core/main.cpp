// The server's entry point.
#include "core/print.h"
#include "core/threads.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  Sys_InitMainThread();
  Plat_InstallQuitSignals();
  Com_PrintToChannel(CON_CHANNEL_SYSTEM, "qz_ds: start-up is not built yet\n");
  return 0;
}
