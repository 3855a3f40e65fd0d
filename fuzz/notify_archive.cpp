// Feeds arbitrary bytes as a saved notification table (the game-state archive of a migration).
#include <cstdint>
#include <cstring>
#include <string>

#include "core/cmd_notify.h"
#include "core/error.h"
#include "core/threads.h"

namespace {
struct Bytes {
  const uint8_t* data;
  size_t size;
  size_t pos;
  // Backs the pointer ReadString returns, so a string lasts only until the next ReadString call.
  std::string text;
};

void Read(void* c, int32_t size, void* out) {
  Bytes* b = static_cast<Bytes*>(c);
  // The sign is tested first: cast to size_t, -1 would become a huge value and the sum could wrap
  // below the limit.
  if (size < 0 || b->pos + static_cast<size_t>(size) > b->size) {
    Com_RaiseError(ERR_DROP, "Trying to read corrupted file");
    return;
  }
  std::memcpy(out, b->data + b->pos, static_cast<size_t>(size));
  b->pos += static_cast<size_t>(size);
}

void Write(void*, int32_t, const void*) {}
void WriteString(void*, const char*) {}

// A length byte then the characters; length 255 stands for a missing string.
const char* ReadString(void* c) {
  Bytes* b = static_cast<Bytes*>(c);
  // Starts at 0, so if Read returns without filling it, the result is an empty string.
  uint8_t length = 0;
  Read(c, 1, &length);
  if (length == 255) return nullptr;
  // With 100 bytes and pos 95, a length of 5 just fits and 6 is refused.
  if (b->pos + length > b->size) {
    Com_RaiseError(ERR_DROP, "Trying to read corrupted file");
    return nullptr;
  }
  b->text.assign(reinterpret_cast<const char*>(b->data + b->pos), length);
  b->pos += length;
  return b->text.c_str();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    Sys_InitMainThread();
    return true;
  }();
  (void)ready;
  Bytes bytes{data, size, 0, {}};
  const CmdNotifyArchive archive = {Write, Read, WriteString, ReadString, &bytes};
  // Truncated input raises an error inside the load, so it runs under recovery and the error state
  // is reset before the table is examined.
  Com_RunWithRecovery([&] { Cmd_LoadNotificationsFrom(&archive); });
  Com_ResetErrorStateForTest();
  if (Cmd_GetNotificationCount() < 0 || Cmd_GetNotificationCount() > CMD_MAX_NOTIFICATIONS) __builtin_trap();
  for (int32_t key = 0; key < KEY_COMMAND_COUNT; ++key) Cmd_NotifyBotCommand(key, g_bindableCommands[key]);
  // The table outlives this call; clearing it keeps one input's entries from reaching the next
  // run.
  Cmd_ClearNotifications();
  return 0;
}
