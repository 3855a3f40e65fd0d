// Script-driven entry of bot clients.
#include "server/sv_bot_entry.h"

#include "server/sv_client.h"
#include "server/sv_local.h"
#include "server/sv_stream_sync.h"

namespace {

ServerClient* BotSlot(int32_t clientNum) {
  if (clientNum < 0 || clientNum >= svs.clientCount) return nullptr;
  ServerClient* c = &svs.clients[clientNum];
  return c->state >= CS_CONNECTED && c->botKind == CLIENT_BOT ? c : nullptr;
}

}  // namespace

bool SV_BotIsStreamSynced(int32_t clientNum) {
  const ServerClient* c = BotSlot(clientNum);
  return c && SV_StreamSync_IsClientReady(c);
}

bool SV_BotEnterGame(int32_t clientNum) {
  ServerClient* c = BotSlot(clientNum);
  if (!c || !SV_StreamSync_IsClientReady(c)) return false;
  // A bot reads no game state message; entering makes it active with its last command.
  if (c->state != CS_ACTIVE) SV_ClientEnterActive(c, &c->lastCmd);
  return true;
}
