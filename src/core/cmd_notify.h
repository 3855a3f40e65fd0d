#pragma once
// Player command notifications: game scripts ask to be told when a player issues one of the
// game's key commands (clients send the client command n with the command's index in the fixed
// list below, bots report it by name). The table is saved with the game state for migration.
#include <cstdint>

#include "script/scr_string.h"
#include "ui/client/key_bindings.h"

struct MemFile;

// The key commands are the bindable commands of the key bindings; the index travels in the
// client command n. Index 0 ("") is none.
constexpr int32_t KEY_COMMAND_COUNT = KEY_BINDABLE_COMMAND_COUNT;
// Index 1..44 of the name (case ignored), 0 when it is not a key command.
int32_t Cmd_GetKeyCommandIndex(const char* name);

constexpr int32_t CMD_MAX_NOTIFICATIONS = 640;

struct CmdNotification {
  int32_t entityNumber;  // -1: every entity
  uint16_t keyCommand;   // 1..44
  ScrStringId name;      // holds one reference
};

void Cmd_RegisterNotification(int32_t entityNumber, const char* keyCommand, const char* notifyName);
// The client command n: argument 1 of the innermost server level is the key-command index.
void Cmd_NotifyClientCommand(int32_t clientNumber);
// The same with the key-command index already read from the client's own command.
void Cmd_NotifyClientCommandIndex(int32_t clientNumber, int32_t keyCommand);
void Cmd_NotifyBotCommand(int32_t entityNumber, const char* keyCommand);
void Cmd_ClearNotifications();
int32_t Cmd_GetNotificationCount();
const CmdNotification* Cmd_GetNotification(int32_t index);

// Saved form: int32 count, then per entry int32 entity number, uint16 key-command index and the
// notify name in the archive's string coding.
struct CmdNotifyArchive {
  void (*write)(void* context, int32_t size, const void* bytes);
  void (*read)(void* context, int32_t size, void* bytes);
  void (*writeString)(void* context, const char* text);
  const char* (*readString)(void* context);
  void* context;
};
void Cmd_SaveNotificationsTo(const CmdNotifyArchive* archive);
// A count outside 0..640 or a missing name is a corrupted archive (drop error).
void Cmd_LoadNotificationsFrom(const CmdNotifyArchive* archive);
void Cmd_SaveNotifications(MemFile* file);
void Cmd_LoadNotifications(MemFile* file);

// Where notifies and builtin aborts go; tests put their own in place (null restores the game's).
struct CmdNotifyTargets {
  void (*notifyEntity)(int32_t entityNumber, ScrStringId name);
  void (*abortBuiltin)();
};
void Cmd_SetNotifyTargetsForTest(const CmdNotifyTargets* targets);
