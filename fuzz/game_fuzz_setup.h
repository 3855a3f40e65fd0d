#pragma once
// The game as the game's fuzz harnesses run it: its settings, the entity pool and the script
// strings, and four clients in the server's slots (two of one team, one of the other, a
// spectator), admitted and begun as the server drives them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/threads.h"
#include "game/players/p_client.h"
#include "game/players/p_client_life.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_dvars.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_services.h"
#include "game/world/g_settings.h"
#include "script/scr_string.h"
#include "server/sv_client.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "ui/match_rules.h"

namespace GameFuzz {

constexpr int32_t kClients = 4;

// The game's settings and shared data, over a command system and dvar registry already up.
inline void StartGame() {
  G_RegisterServerDvars();
  G_RegisterDvars();
  BG_RegisterDvars();
  BG_RegisterTeamDvars();
  G_InitScriptConstants();
  // The player animation data, empty: entity states pack no animations.
  static AnimScriptData* animData = new AnimScriptData();
  std::memset(static_cast<void*>(animData), 0, sizeof(AnimScriptData));
  static BgContext* context = new BgContext();
  std::memset(static_cast<void*>(context), 0, sizeof(BgContext));
  context->animScriptData = animData;
  context->serverThread = true;
  BG_SetContext(context);
  SV_SetServerIdByte(0x10);
  const float centre[3] = {0.0f, 0.0f, 0.0f};
  SV_SetWorldCentre(centre);
}

inline void Setup() {
  Sys_InitMainThread();
  MatchRules_UseEmptyRecipesForTest(true);
  // Dvar texts live among the script strings: the table comes first.
  ScrStr_InitTable();
  Cmd_Init();
  Dvar_Init();
  Dvar_AllowCreation();
  StartGame();
}

inline void ResetGame() {
  // The pool's reset below clears the entities without giving back their script-string
  // references (a map start clears the whole table instead); a long run would overflow them.
  for (gentity& ent : g_entities)
    if (ent.isLive) G_FreeEntityScriptData(&ent);
  std::memset(&svs, 0, sizeof(svs));
  svs.clientCount = SV_MAX_CLIENTS;
  level = {};
  level.maxClients = GAME_CLIENT_COUNT;
  level.clients = g_clients;
  level.time = 10000;
  G_ResetEntityPool(0);
  std::memset(static_cast<void*>(g_clients), 0, sizeof(g_clients));
  const char* const names[kClients] = {"Ann", "Bob", "Cy", "Dee"};
  const int32_t teams[kClients] = {TEAM_AXIS, TEAM_AXIS, TEAM_ALLIES, TEAM_SPECTATOR};
  for (int32_t n = 0; n < kClients; ++n) {
    ServerClient& c = svs.clients[n];
    c.state = CS_CONNECTED;
    const std::string userinfo = std::string("\\name\\") + names[n];
    std::memcpy(c.userinfo, userinfo.c_str(), userinfo.size() + 1);
    c.channel.remoteAddress.kind = NA_IP;
    SV_SetFirstAdmission(n);
    if (ClientConnect(n, 0)) abort();
    SV_SetFirstAdmission(-1);
    G_ClientBegin(n);
    c.state = CS_ACTIVE;
    g_clients[n].session.netInfo.team = teams[n];
    g_clients[n].session.sessionState = n == 3 ? SESS_SPECTATOR : SESS_PLAYING;
    c.serverCmdAcked = c.serverCmdSeq;
  }
  level.maxClients = kClients;
}

}  // namespace GameFuzz
