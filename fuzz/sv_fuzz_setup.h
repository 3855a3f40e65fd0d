#pragma once
// The server as the server's fuzz harnesses run it: settings, a map's configstrings and an
// online transport that takes every packet without sending it.
#include <cstring>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/threads.h"
#include "net/net_pump.h"
#include "net/netchan.h"
#include "server/server.h"
#include "server/sv_local.h"
#include "ui/match_rules.h"

namespace SvFuzz {

inline int32_t Send(int32_t length, const uint8_t*, const NetAddress*) { return length; }
inline int32_t Receive(NetAddress*, uint8_t*, int32_t) { return -1; }
inline bool HasHandle(const NetAddress*) { return true; }
inline int32_t Connected(const NetAddress*) { return 1; }
inline const NetOnlineTransport kTransport = {Send, Receive, HasHandle, Connected};

inline void Setup() {
  Sys_InitMainThread();
  // No recipe zones are loaded: the match rules are built over an all-zero recipe.
  MatchRules_UseEmptyRecipesForTest(true);
  Cmd_Init();
  Dvar_Init();
  Dvar_DefineBool("sv_running", true, DVAR_READONLY, "");
  Dvar_DefineInt("cl_paused", 0, 0, 2, DVAR_READONLY, "");
  Dvar_DefineInt("sv_paused", 0, 0, 2, DVAR_READONLY, "");
  SV_Init();
  NET_SetOnlineTransport(&kTransport);
  std::memset(&svs, 0, sizeof(svs));
  svs.clientCount = SV_MAX_CLIENTS;
  svs.snapshotFrameCount = 8;
  svs.time = 10000;
  SV_InitConfigstrings();
  sv.runState = SS_GAME;
}

// A loopback address of the online transport.
inline NetAddress Peer(int32_t handle) {
  NetAddress a{};
  a.kind = NA_IP;
  a.ip[0] = 127;
  a.ip[3] = 1;
  a.handleIndex = handle;
  return a;
}

// A slot's channel and snapshot fields as a freshly connected client has them.
inline void OpenChannel(ServerClient* c, const NetAddress& from) {
  Netchan_Init(2, &c->channel, &from, c->fragmentBuffer, sizeof(c->fragmentBuffer), c->channelBuffer,
               sizeof(c->channelBuffer));
  c->deltaBaseMessage = -1;
  c->archivedExtraEntity = 2047;
  c->serverId = SV_GetServerIdByte();
  c->lastReceiveTime = svs.time;
}

// The slot as a freshly connected, active client.
inline ServerClient* ActivateSlot(int32_t n, const NetAddress& from) {
  ServerClient* c = SV_GetClient(n);
  std::memset(c, 0, sizeof(*c));
  OpenChannel(c, from);
  c->state = CS_ACTIVE;
  return c;
}

}  // namespace SvFuzz
