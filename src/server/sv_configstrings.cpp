// Configstrings and userinfo.
#include <cstring>

#include "core/dvar.h"
#include "core/error.h"
#include "core/info_string.h"
#include "core/strings.h"
#include "core/threads.h"
#include "net/msg.h"
#include "net/net_const_strings.h"
#include "script/scr_string.h"
#include "server/sv_configstring_keys.h"
#include "server/sv_local.h"

namespace {

// Keeps the server's numbered configstrings as script string ids in sv.configstrings, plus each
// client's userinfo text. Every slot owns a reference to its string, and blank slots share
// sv.emptyMarker, so the table must be initialised before a set takes effect. A changed string is
// stored, then queued to loading and active clients once the game runs; SV_WriteConfigstrings
// sends the table as a whole.
void CheckIndex(int32_t index, const char* function) {
  if (index < 0 || index >= MAX_CONFIGSTRINGS) Com_RaiseError(ERR_DROP, ERR_LITERAL "%s: bad index %i\n", function, index);
}

const char* Text(uint32_t id) {
  const char* text = id ? ScrStr_ToText(id) : nullptr;
  return text ? text : "";
}

// The text as the slot keeps it: slots from 1053 on are lower-cased.
void StoredForm(int32_t index, const char* text, char* out, size_t size) {
  I_CopyTerminated(out, text, size);
  if (index >= CS_LOWERCASE_FIRST) I_ToLowerInPlace(out);
}

}  // namespace

void SV_InitConfigstrings() {
  sv.emptyMarker = ScrStr_FromText("", 0);
  for (int32_t i = 0; i < MAX_CONFIGSTRINGS; ++i) {
    // One reference per slot, on top of the marker's own, matches the releases in
    // SV_ClearConfigstrings.
    ScrStr_AddUser(sv.emptyMarker, 0);
    sv.configstrings[i] = sv.emptyMarker;
  }
}

void SV_ClearConfigstrings() {
  for (uint32_t& id : sv.configstrings) {
    if (id) ScrStr_ReleaseReference(id);
    id = 0;
  }
  if (sv.emptyMarker) ScrStr_ReleaseReference(sv.emptyMarker);
  // This wipes the whole server state, run state included, so the ids must be released first or
  // their references would be lost.
  std::memset(&sv, 0, sizeof(sv));
  SV_ClearFramesEnabled();
}

void SV_SetConfigstring(int32_t index, const char* text) {
  CheckIndex(index, "SV_SetConfigstring");
  if (!text) text = "";
  // An id of zero means the table is not set up; the set is silently ignored.
  if (!sv.configstrings[index]) return;
  if (!std::strcmp(Text(sv.configstrings[index]), text)) return;
  if (std::strlen(text) + 1 > MAX_CONFIGSTRING_TEXT + 1)
    Com_RaiseError(ERR_DROP, ERR_LITERAL "max config string length exceeded for %s", text);
  char stored[MAX_CONFIGSTRING_TEXT + 1];
  StoredForm(index, text, stored, sizeof(stored));
  // The text may point into the string released here, so only the stored copy is used from now on.
  ScrStr_ReleaseReference(sv.configstrings[index]);
  sv.configstrings[index] = ScrStr_FromText(stored, 0);
  // Before the game runs a change is only stored, except during a fast restart, when clients still
  // get updates.
  if (sv.runState != SS_GAME && !sv.fastRestart) return;
  for (int32_t i = 0; i < SV_GetClientCount(); ++i) {
    ServerClient* client = SV_GetClient(i);
    if (client->state == CS_CLIENTLOADING || client->state == CS_ACTIVE)
      SV_QueueServerCommand(client, true, "%c %i %s", 'd', index, stored);
  }
}

void SV_GetConfigstring(int32_t index, char* buffer, int32_t size) {
  CheckIndex(index, "SV_GetConfigstring");
  if (size <= 0) return;
  I_CopyTerminated(buffer, Text(sv.configstrings[index]), static_cast<size_t>(size));
}

// No reference is added for the caller, so the id is only good while the slot keeps this string.
uint32_t SV_GetConfigstringId(int32_t index) {
  CheckIndex(index, "SV_GetConfigstringId");
  return sv.configstrings[index];
}

// The run holds count keys followed by count values: with first 100 and count 10, the key in 103
// has its value in 113.
void SV_SetConfigValueForKey(int32_t first, int32_t count, const char* key, const char* value) {
  CheckIndex(first, "SV_SetConfigValueForKey");
  CheckIndex(first + 2 * count - 1, "SV_SetConfigValueForKey");
  char stored[MAX_CONFIGSTRING_TEXT + 1];
  StoredForm(first, key, stored, sizeof(stored));
  uint32_t keyId = ScrStr_FindText(stored);
  int32_t i = 0;
  for (; i < count; ++i) {
    uint32_t id = sv.configstrings[first + i];
    // Keys fill from the front, so the first blank slot proves the key is absent and becomes its
    // place.
    if (id == sv.emptyMarker) {
      SV_SetConfigstring(first + i, key);
      break;
    }
    if (keyId && id == keyId) break;
  }
  if (i == count) Com_RaiseError(ERR_DROP, ERR_LITERAL "SV_SetConfigValueForKey: overflow");
  SV_SetConfigstring(first + count + i, value);
}

void SV_WriteConfigstrings(NetMsg* msg) {
  // Both passes share this test, so the count sent matches the entries that follow.
  auto written = [](int32_t i) {
    if (NCS_IsConstStringIndex(i)) return false;
    return i == CS_SYSTEMINFO || sv.configstrings[i] != sv.emptyMarker;
  };
  int32_t count = 0;
  for (int32_t i = 0; i < MAX_CONFIGSTRINGS; ++i)
    if (written(i)) ++count;
  Msg_WriteByte(msg, 1);
  Msg_WriteShort(msg, count);
  int32_t previous = -1;
  for (int32_t i = 0; i < MAX_CONFIGSTRINGS; ++i) {
    if (!written(i)) continue;
    // An index following the last written one costs one bit; others add 12 bits. Slots 0, 1 and 5
    // send 1, 1, then 0 and the number 5.
    if (i == previous + 1) {
      Msg_WriteBits(msg, 1, 1);
    } else {
      Msg_WriteBits(msg, 0, 1);
      Msg_WriteBits(msg, i, 12);
    }
    previous = i;
    Msg_WriteBigString(msg, i == CS_SYSTEMINFO ? Dvar_InfoStringLarge(DVAR_THREAD_1000) : Text(sv.configstrings[i]));
  }
}

void SV_SetInitialConfigstrings() {
  ThreadContext* context = Sys_GetThreadContext();
  context->changedDvarFlags &= ~static_cast<uint32_t>(DVAR_THREAD_1000);
  SV_SetConfigstring(CS_SERVERINFO, Dvar_InfoString(DVAR_SERVERINFO));
  context->changedDvarFlags &= ~static_cast<uint32_t>(DVAR_SERVERINFO);
  Dvar_PublishConfigKeys(CS_DVAR_KEYS, CS_DVAR_RUN, DVAR_CODEINFO);
  // Set after the serverinfo store, so that store queues nothing to clients unless fastRestart is
  // still on, which is why that flag is cleared last.
  sv.runState = SS_GAME;
  context->changedDvarFlags &= ~static_cast<uint32_t>(DVAR_CODEINFO);
  context->dvarChangeMask = ~static_cast<uint32_t>(DVAR_THREAD_1000 | DVAR_SERVERINFO | DVAR_SAVED | DVAR_CODEINFO);
  sv.fastRestart = 0;
}

void SV_GetUserinfo(int32_t clientNum, char* buffer, int32_t size) {
  if (size <= 0) Com_RaiseError(ERR_DROP, ERR_LITERAL "SV_GetUserinfo: bufferSize == %i", size);
  if (clientNum < 0 || clientNum >= SV_GetClientCount())
    Com_RaiseError(ERR_DROP, ERR_LITERAL "SV_GetUserinfo: bad index %i\n", clientNum);
  I_CopyTerminated(buffer, SV_GetClient(clientNum)->userinfo, static_cast<size_t>(size));
}

void SV_SetUserinfo(int32_t clientNum, const char* text) {
  if (clientNum < 0 || clientNum >= SV_GetClientCount())
    Com_RaiseError(ERR_DROP, ERR_LITERAL "SV_SetUserinfo: bad index %i\n", clientNum);
  ServerClient* client = SV_GetClient(clientNum);
  I_CopyTerminated(client->userinfo, text ? text : "", sizeof(client->userinfo));
  // The name is read from the stored, possibly truncated copy, so both agree.
  I_CopyTerminated(client->name, Info_ValueForKey(client->userinfo, "name"), sizeof(client->name));
}
