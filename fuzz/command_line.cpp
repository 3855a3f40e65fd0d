// Text from outside at start-up and from the terminal: the command line split into its
// commands, the start-up variables and the game mode taken from it, console lines entered
// and handed over, console text converted for display, and address texts.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/startup.h"
#include "core/threads.h"
#include "core/win/console.h"
#include "net/net_address.h"
#include "fuzz_support.h"

namespace {
void Sink(const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    fuzzsupport::StartDvars();
    Sys_SetConsoleSinkForTest(Sink);
    return true;
  }();
  (void)ready;
  if (size > 4096) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  Com_RunWithRecovery([&] {
    std::string line = text;
    Com_SplitCommandLine(line.data());
    int32_t count = Com_GetCommandLineEntryCount();
    for (int32_t i = 0; i < count; ++i) (void)std::strlen(Com_GetCommandLineEntry(i));
    Com_SelectGameMode();
    for (const char* name : {"net_port", "net_ip", "query_port", "fs_game"}) Com_ApplyStartupVariable(name);
  });
  Com_ResetErrorStateForTest();
  Com_ResetCommandLineForTest();
  Com_RunWithRecovery([&] {
    std::string line = text;
    Com_SplitAndFilterCommandLine(line.data());
  });
  Com_ResetErrorStateForTest();
  Com_ResetCommandLineForTest();

  // The console: each line entered, then what the pump hands over.
  Sys_ResetConsoleForTest();
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    Sys_EnterConsoleLine(text.substr(start, end - start).c_str());
    start = end + 1;
  }
  if (const char* pending = Sys_TakeConsoleInput()) (void)std::strlen(pending);
  char converted[CONSOLE_INPUT_SIZE];
  Sys_ConvertConsoleText(text.c_str(), converted, sizeof(converted));

  NetHostPort address;
  if (NET_StringToIPv4Port(text.c_str(), &address)) (void)NET_HostAndPortToString(&address);
  return 0;
}
