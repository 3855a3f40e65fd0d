// Player methods of the 57-row table that need no other subsystem: constant answers, the
// spectating and league fields of the session, and the last-stand flags.
#include <cstring>

#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_handlers.h"
#include "game/players/p_game_client.h"
#include "game/world/g_entity.h"
#include "script/scr_builtin.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"

namespace {

GameClient* ClientOf(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent || !ent->gameClient) {
    Scr_RaiseError();
    return nullptr;
  }
  return ent->gameClient;
}

void NoArgs() {
  if (Scr_ArgCount() != 0) Scr_RaiseError();
}

}  // namespace

void GScr_PlayerReturnsZeroA(uint32_t) { Scr_ReturnInt(0); }
void GScr_PlayerReturnsZeroB(uint32_t) { Scr_ReturnInt(0); }
void GScr_PlayerReturnsZeroC(uint32_t entityRef) {
  ClientOf(entityRef);
  NoArgs();
  Scr_ReturnInt(0);
}
void GScr_PlayerReturnsZeroD(uint32_t entityRef) {
  ClientOf(entityRef);
  Scr_ReturnInt(0);
}
void GScr_PlayerReturnsZeroE(uint32_t entityRef) {
  ClientOf(entityRef);
  NoArgs();
  Scr_ReturnInt(0);
}
void GScr_PlayerNewArray(uint32_t) { Scr_ReturnNewArray(); }

void GScr_PlayerClearLastStand(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  client->frame.lastStand = 0;
  client->frame.lastStandProtectUntil = 0;
}

void GScr_PlayerSetFixedSpectatorSpot(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  float origin[3];
  float angles[3];
  Scr_ArgVector(0, origin);
  Scr_ArgVector(1, angles);
  std::memcpy(client->session.fixedSpectatorOrigin, origin, sizeof(origin));
  std::memcpy(client->session.fixedSpectatorAngles, angles, sizeof(angles));
}

void GScr_PlayerAllowSpectateTeam(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  const char* name = Scr_ArgText(0);
  uint32_t value = 0;
  if (std::strcmp(name, "axis") == 0) {
    value = 2;
  } else if (std::strcmp(name, "allies") == 0) {
    value = 4;
  } else if (std::strcmp(name, "none") == 0) {
    value = 1;
  } else if (std::strcmp(name, "freelook") == 0) {
    value = 16;
  } else {
    Scr_RaiseError();
    return;
  }
  const int32_t allowed = Scr_ArgInt(1);
  if (allowed) {
    client->session.spectateRestrictions &= ~value;
  } else {
    client->session.spectateRestrictions |= value;
  }
}

void GScr_PlayerIsLeagueSpectator(uint32_t entityRef) {
  if (GameClient* client = ClientOf(entityRef)) Scr_ReturnInt(client->session.netInfo.leagueSpectator);
}

void GScr_PlayerSetLeagueSpectator(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  client->session.netInfo.leagueSpectator = Scr_ArgInt(0);
}

void GScr_PlayerGetLeagueViewTeam(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  NoArgs();
  if (!client->session.netInfo.leagueSpectator) Scr_RaiseError();
  static const char* const kTeams[] = {"free", "axis", "allies", "spectator"};
  const int32_t team = client->session.viewTeam;
  if (team >= 0 && team < 4) Scr_ReturnText(kTeams[team]);
}
