// What a player sees and feels, set from script: damage feedback, shell shock, rumble, speed
// and throw scales, and a raw server command to one client.
#include <cstdio>

#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_handlers.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_rules.h"
#include "game/shared/bg_shock.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"

namespace {

constexpr uint32_t kRumbleLoopFlag = 0x8000;
constexpr int32_t kLowDurationBits = 0x7F;
// The player-state flag of a view taken from a tag of another entity.
constexpr uint32_t kTagViewFlag = 0x2;

GameClient* SelfClient(uint32_t self, gentity** entOut = nullptr) {
  gentity* ent = G_EntityByNumberChecked(self);
  if (!ent) return nullptr;
  if (!ent->gameClient) {
    Scr_RaiseError();
    return nullptr;
  }
  if (entOut) *entOut = ent;
  return ent->gameClient;
}

// The client's or else the agent's player state; neither is a script error.
PlayerState* SelfClientOrAgent(uint32_t self) {
  gentity* ent = G_EntityByNumberChecked(self);
  if (!ent) return nullptr;
  PlayerState* ps = G_EntityClientOrAgent(ent);
  if (!ps) Scr_RaiseError();
  return ps;
}

bool NoArguments() {
  if (Scr_ArgCount() != 0) Scr_RaiseError();
  return Scr_ArgCount() == 0;
}

uint32_t& LoopFlagWord(gentity* ent) {
  return ent->gameClient ? ent->gameClient->playerState.entityFlags : ent->entityState.stateFlags;
}

// The rumble of the single argument, or 0 after a script error.
int32_t RumbleArg() {
  const int32_t index = Scr_ArgCount() == 1 ? G_RumbleIndex(Scr_ArgText(0)) : 0;
  if (!index) Scr_RaiseError();
  return index;
}

void RumbleEvent(uint32_t self, int32_t event) {
  gentity* ent = G_EntityByNumberChecked(self);
  if (!ent || ent->agentRec) return;  // agents feel nothing
  const int32_t rumble = RumbleArg();
  if (!rumble) return;
  // The event must reach the client even when the entity is otherwise never sent.
  ent->world.serverFlags &= static_cast<uint8_t>(~LINKF_NEVER_SENT);
  if (event == EV_PLAY_RUMBLELOOP_ON_ENT) LoopFlagWord(ent) |= kRumbleLoopFlag;
  G_AddEntityEvent(ent, event, rumble);
}

}  // namespace

void GScr_PlayerSetDamageFeedback(uint32_t self) {
  gentity* ent = nullptr;
  GameClient* client = SelfClient(self, &ent);
  if (!client) return;
  if (Scr_ArgCount() != 2) {
    Scr_RaiseError();
    return;
  }
  const int32_t percent = Scr_ArgInt(0);
  float point[3];
  Scr_ArgVector(1, point);
  client->frame.frameDamage = (percent * ent->maxHealth + 50) / 100;
  if (client->frame.frameDamage < 0) {
    Scr_RaiseError();
    return;
  }
  for (int32_t k = 0; k < 3; ++k) client->frame.frameDamageDir[k] = ent->world.origin[k] - point[k];
}

void GScr_PlayerStopShellShock(uint32_t self) {
  gentity* ent = G_EntityByNumberChecked(self);
  if (!ent) return;
  if (!G_EntityHasClientOrAgent(ent)) {
    Scr_RaiseError();
    return;
  }
  if (!NoArguments()) return;
  PlayerState* ps = G_EntityClientOrAgent(ent);
  ps->moveFlags &= ~static_cast<uint32_t>(MOVEF_SHOCKED);
  BG_SetPlayerStateWord(ps, PS_SHOCK_INDEX_OFFSET, 0);
  BG_SetPlayerStateWord(ps, PS_SHOCK_DURATION_OFFSET, 0);
}

void GScr_PlayerFadeShellShock(uint32_t self) {
  PlayerState* ps = SelfClientOrAgent(self);
  if (!ps || !NoArguments()) return;
  const int32_t duration = BG_PlayerStateWord(ps, PS_SHOCK_DURATION_OFFSET);
  if (!(ps->moveFlags & MOVEF_SHOCKED) || duration <= 0) return;
  const ShellshockParams* params = BG_GetShellshockParams(BG_PlayerStateWord(ps, PS_SHOCK_INDEX_OFFSET));
  const int32_t fade = params ? params->screenBlurFadeTime : 0;
  const int32_t start = BG_PlayerStateWord(ps, PS_SHOCK_START_OFFSET);
  const int32_t now = level.time;
  if (now >= start + duration - fade) return;  // already fading
  // The low bits keep the old value so clients see the shock changed, not restarted.
  const int32_t faded = ((now + fade - start) & ~kLowDurationBits) | (duration & kLowDurationBits);
  BG_SetPlayerStateWord(ps, PS_SHOCK_DURATION_OFFSET, faded);
}

void GScr_EntityPlayRumble(uint32_t self) { RumbleEvent(self, EV_PLAY_RUMBLE_ON_ENT); }
void GScr_EntityPlayRumbleLoop(uint32_t self) { RumbleEvent(self, EV_PLAY_RUMBLELOOP_ON_ENT); }

void GScr_EntityStopRumble(uint32_t self) {
  gentity* ent = G_EntityByNumberChecked(self);
  if (!ent) return;
  const int32_t rumble = RumbleArg();
  if (!rumble) return;
  ent->world.serverFlags &= static_cast<uint8_t>(~LINKF_NEVER_SENT);
  LoopFlagWord(ent) &= ~kRumbleLoopFlag;
  G_AddEntityEvent(ent, EV_STOP_RUMBLE, rumble);
}

void GScr_PlayerSetMoveSpeedScale(uint32_t self) {
  gentity* ent = G_EntityByNumberChecked(self);
  if (!ent) return;
  if (!ent->gameClient) {
    // Agents keep no speed scale of their own here.
    if (!G_EntityHasClientOrAgent(ent)) Scr_RaiseError();
    return;
  }
  ent->gameClient->session.moveSpeedScale = Scr_ArgFloat(0);
}

void GScr_PlayerSetGrenadeThrowScale(uint32_t self) {
  gentity* ent = G_EntityByNumberChecked(self);
  if (!ent) return;
  if (!ent->gameClient) {
    if (!G_EntityHasClientOrAgent(ent)) Scr_RaiseError();
    return;
  }
  const float scale = Scr_ArgFloat(0);
  const float up = Scr_ArgCount() > 1 ? Scr_ArgFloat(1) : 1.0f;
  ent->gameClient->frame.grenadeThrowScale = scale;
  ent->gameClient->frame.grenadeThrowUpScale = up;
}

// Only the bit is cleared: whatever tag and entity the view used are left as they were.
void GScr_PlayerClearTagView(uint32_t self) {
  if (GameClient* client = SelfClient(self)) client->playerState.statusFlags &= ~kTagViewFlag;
}

void GScr_PlayerSendCommandUpperP(uint32_t self) {
  gentity* ent = G_EntityByNumberChecked(self);
  if (!ent) return;
  if (ent->entityState.kind != ET_PLAYER) {
    Scr_RaiseError();
    return;
  }
  const int32_t value = Scr_ArgInt(0);
  const int32_t ms = Scr_ArgCount() > 1 ? static_cast<int32_t>(Scr_ArgFloat(1) * 1000.0f) : 0;
  char text[64];
  std::snprintf(text, sizeof(text), "%c %i %i", 'P', value, ms);
  SV_SendGameServerCommand(G_EntityNumber(ent), true, text);
}
