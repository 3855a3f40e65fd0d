// The console window's output side. The terminal console of the platform layer stands in
// for the window.
#include "core/print.h"
#include "platform/console.h"

void Sys_ConsoleOutput(const char* text) { Plat_ConsoleWrite(text); }
