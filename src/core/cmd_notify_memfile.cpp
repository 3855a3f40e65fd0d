// Player command notifications carried in the game-state memory file.
#include "core/cmd_notify.h"
#include "core/memfile.h"

namespace {
// Connects the notification archive to a memory file: the save and load entry points pass the file
// as the context, and each callback casts it back before forwarding the call.
void Write(void* context, int32_t size, const void* bytes) {
  MemFile_WriteData(static_cast<MemFile*>(context), size, bytes);
}
void Read(void* context, int32_t size, void* bytes) { MemFile_ReadData(static_cast<MemFile*>(context), size, bytes); }
void WriteString(void* context, const char* text) { MemFile_WriteString(static_cast<MemFile*>(context), text); }
const char* ReadString(void* context) { return MemFile_ReadString(static_cast<MemFile*>(context)); }
}  // namespace

void Cmd_SaveNotifications(MemFile* file) {
  // The initialisers are positional, so both functions must keep the order of the CmdNotifyArchive
  // members.
  const CmdNotifyArchive archive = {Write, Read, WriteString, ReadString, file};
  Cmd_SaveNotificationsTo(&archive);
}

void Cmd_LoadNotifications(MemFile* file) {
  const CmdNotifyArchive archive = {Write, Read, WriteString, ReadString, file};
  Cmd_LoadNotificationsFrom(&archive);
}
