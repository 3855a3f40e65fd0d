// The game's client commands (say, say_team, mr, lui, follow and the league camera, n) with
// arbitrary arguments, from one of four clients of a game (two teams, a spectator), as the
// server hands a command no row of its own table takes to the game. Nothing may crash; the
// chat the others are sent stays within the reliable-command ring.
//
// Input: byte 0 the sender (mod 4); the rest is the command line (a zero byte ends it).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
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
#include "game/world/g_services.h"
#include "game/world/g_settings.h"
#include "script/scr_string.h"
#include "server/sv_client.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "ui/match_rules.h"

namespace {

constexpr int32_t kClients = 4;

void Setup() {
  Sys_InitMainThread();
  MatchRules_UseEmptyRecipesForTest(true);
  // Dvar texts live among the script strings: the table comes first.
  ScrStr_InitTable();
  Cmd_Init();
  Dvar_Init();
  Dvar_AllowCreation();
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

// Four clients in the game: two of one team, one of the other, a spectator.
void ResetGame() {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Setup();
    ready = true;
  }
  if (size < 1 || size > 2000) return 0;
  ResetGame();
  std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
  line.resize(std::strlen(line.c_str()));
  Cmd_TokenizeString(line.c_str());
  G_ClientCommand(data[0] % kClients);
  Cmd_EndTokenizedString();
  for (int32_t n = 0; n < kClients; ++n) {
    const ServerClient& c = svs.clients[n];
    if (c.state < CS_FREE || c.state > CS_ACTIVE) abort();
    if (c.serverCmdSeq - c.serverCmdAcked > SV_RELIABLE_COMMANDS + 1 || c.serverCmdSeq < c.serverCmdAcked) abort();
    for (const ServerReliableCommand& r : c.serverCmds)
      if (!std::memchr(r.text, 0, sizeof(r.text))) abort();
  }
  return 0;
}
