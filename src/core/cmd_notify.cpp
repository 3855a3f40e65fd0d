// Player command notifications: the registration table, notifying, clearing and the archive.
#include "core/cmd_notify.h"

#include <cstdlib>

#include "core/cmd.h"
#include "core/error.h"
#include "core/strings.h"
#include "game/g_notify.h"
#include "ui/client/key_bindings.h"
#include "script/scr_builtin.h"


namespace {
// Keeps a table of entity, key command and notify name, and passes the name of every entry that
// fits an issued command to the current notify target. Client commands, direct indices and bot
// command names are each turned into a key-command index and end in the same matching loop.
// Entries fill the array from the front, so the count is both its length and the next free slot.
// Each entry holds one string reference, taken when it is registered or loaded and given back on
// clearing.
CmdNotification s_notifications[CMD_MAX_NOTIFICATIONS];
int32_t s_notificationCount;

const CmdNotifyTargets s_gameTargets = {G_NotifyEntityCommand, Scr_RaiseError};
// Never null: the setter puts the game's targets back when it is given null, so callers use it
// unchecked.
const CmdNotifyTargets* s_targets = &s_gameTargets;

void NotifyMatching(int32_t entityNumber, int32_t keyCommand) {
  // Index 0 means no key command, so unknown names stop here, as does a missing or non-numeric
  // argument, which atoi turns into 0.
  if (keyCommand <= 0) return;
  for (int32_t i = 0; i < s_notificationCount; ++i) {
    const CmdNotification& n = s_notifications[i];
    // With entries (-1, 5) and (3, 5), command 5 from entity 3 sends both names, while from entity
    // 4 it sends only the first.
    if ((n.entityNumber == -1 || n.entityNumber == entityNumber) && n.keyCommand == keyCommand)
      s_targets->notifyEntity(entityNumber, n.name);
  }
}
}  // namespace

int32_t Cmd_GetKeyCommandIndex(const char* name) { return Key_GetBindableCommandIndex(name); }

void Cmd_SetNotifyTargetsForTest(const CmdNotifyTargets* targets) { s_targets = targets ? targets : &s_gameTargets; }

void Cmd_RegisterNotification(int32_t entityNumber, const char* keyCommand, const char* notifyName) {
  int32_t index = Cmd_GetKeyCommandIndex(keyCommand);
  if (!index) return;
  ScrStringId name = ScrStr_FromText(notifyName, 0);
  for (int32_t i = 0; i < s_notificationCount; ++i) {
    const CmdNotification& n = s_notifications[i];
    // The entry already holds its own reference to this name, so the one just taken is given back;
    // otherwise repeated registration would pile up references.
    if (n.entityNumber == entityNumber && n.keyCommand == index && n.name == name) {
      ScrStr_ReleaseReference(name);
      return;
    }
  }
  // The reference is released before the abort, so it is not lost even if abortBuiltin does not
  // return.
  if (s_notificationCount == CMD_MAX_NOTIFICATIONS) {
    ScrStr_ReleaseReference(name);
    s_targets->abortBuiltin();
    return;
  }
  s_notifications[s_notificationCount++] = {entityNumber, static_cast<uint16_t>(index), name};
}

void Cmd_NotifyClientCommand(int32_t clientNumber) {
  NotifyMatching(clientNumber, std::atoi(Cmd_ServerArgv(1)));
}

void Cmd_NotifyClientCommandIndex(int32_t clientNumber, int32_t keyCommand) { NotifyMatching(clientNumber, keyCommand); }

void Cmd_NotifyBotCommand(int32_t entityNumber, const char* keyCommand) {
  NotifyMatching(entityNumber, Cmd_GetKeyCommandIndex(keyCommand));
}

void Cmd_ClearNotifications() {
  for (int32_t i = 0; i < s_notificationCount; ++i) ScrStr_ReleaseReference(s_notifications[i].name);
  s_notificationCount = 0;
}

int32_t Cmd_GetNotificationCount() { return s_notificationCount; }

// The pointer leads into the table itself, so clearing and registering or loading again can change
// what it shows.
const CmdNotification* Cmd_GetNotification(int32_t index) {
  return index >= 0 && index < s_notificationCount ? &s_notifications[index] : nullptr;
}

void Cmd_SaveNotificationsTo(const CmdNotifyArchive* archive) {
  archive->write(archive->context, 4, &s_notificationCount);
  for (int32_t i = 0; i < s_notificationCount; ++i) {
    const CmdNotification& n = s_notifications[i];
    // Field widths and order must match the loader exactly, as the archive carries no tags.
    archive->write(archive->context, 4, &n.entityNumber);
    archive->write(archive->context, 2, &n.keyCommand);
    archive->writeString(archive->context, ScrStr_ToText(n.name));
  }
}

void Cmd_LoadNotificationsFrom(const CmdNotifyArchive* archive) {
  s_notificationCount = 0;
  int32_t count = 0;
  archive->read(archive->context, 4, &count);
  // The archive comes from a server of the same build; a count it could not have written means
  // the data is damaged, and must not run past the table.
  if (count < 0 || count > CMD_MAX_NOTIFICATIONS) {
    Com_RaiseError(ERR_DROP, ERR_LITERAL "Trying to read corrupted file");
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    CmdNotification n{};
    archive->read(archive->context, 4, &n.entityNumber);
    archive->read(archive->context, 2, &n.keyCommand);
    const char* text = archive->readString(archive->context);
    if (!text) {
      Com_RaiseError(ERR_DROP, ERR_LITERAL "Trying to read corrupted file");
      return;
    }
    n.name = ScrStr_FromText(text, 0);
    // Counted as read, so that clearing after a failure further on drops this reference too.
    s_notifications[s_notificationCount++] = n;
  }
}
