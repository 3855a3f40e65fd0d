// Player movement, control and input methods: placing and turning players, the movement and
// weapon-handling permissions, the mantle, buttons, movement input, velocity and movement state.
#include <cstring>

#include "ai/bots/agent.h"
#include "ai/bots/agent_frame.h"
#include "ai/bots/bot_clients.h"
#include "ai/bots/bot_script_calls.h"
#include "game/builtins/gscr_handlers.h"
#include "game/builtins/gscr_player_resolve.h"
#include "game/players/p_client_life.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/shared/movement/bg_mantle.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "game/world/g_entity.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"
#include "server/sv_world.h"

namespace {

// The entity number that stands for no entity. The ground test compares against it, and a mantle
// probe starts from it because 0 is a usable entity number.
constexpr int32_t kNoEntity = 2047;
// Three bits of the player state's entity flags that are tested as one group: one of them being
// set is enough.
constexpr uint32_t kModeGroup = 0x800 | 0x1000 | 0x2000;
constexpr uint32_t kLinkedControl = 0x4;
constexpr uint32_t kUseControl = 0x8;  // a client's: use disabled; an agent's: use enabled
// A bit of the user command's buttons. While it is set, the normalized movement query reports no
// movement, whatever the command's stick values are.
constexpr uint32_t kNoMoveInput = 0x800000;

constexpr uint32_t WMB_PICKUP_DISABLED = 0x80;
constexpr uint32_t WMB_FLAG_8000 = 0x8000;

void ReturnBool(bool b) { Scr_ReturnInt(b ? 1 : 0); }

// The bit in moveFlags means "forbidden", so the script's argument works in reverse: non-zero
// clears the bit and 0 sets it. Allowing with 0 on bit 0x40000, for instance, turns 0x40000 on.
void SetMoveFlagAllowed(uint32_t entityRef, uint32_t bit) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  if (Scr_ArgInt(0) != 0) ps->moveFlags &= ~bit;
  else ps->moveFlags |= bit;
}

void SetWeaponBit(PlayerState* ps, uint32_t bit, bool on) {
  if (on) ps->weaponModeBits |= bit;
  else ps->weaponModeBits &= ~bit;
}

// Returns a reference, so callers change the flags in place. The entity must have a client or an
// agent record, which GScr_PlayerEntityOf has checked by then. If it has both, the client's flags
// are used.
uint32_t& ControlFlags(gentity* ent) {
  return ent->agentRec && !ent->gameClient ? ent->agentRec->controlFlags : ent->gameClient->frame.controlFlags;
}

// A client's buttons are those of the current command and those newly pressed this frame.
uint32_t Buttons(gentity* ent) {
  // The newly pressed bits are merged in so that a press counts even when the held bits do not
  // show it. An agent has just the one word.
  if (ent->gameClient) return ent->gameClient->frame.heldButtons | ent->gameClient->frame.frameNewButtons;
  return ent->agentRec->heldButtons;
}

// True when at least one bit of the mask is down. Agents are accepted here, while ClientButton
// raises a script error for them.
void EntityButton(uint32_t entityRef, uint32_t bits) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  ReturnBool((Buttons(ent) & bits) != 0);
}

void ClientButton(uint32_t entityRef, uint32_t bits) {
  const GameClient* client = GScr_GameClientOf(entityRef);
  ReturnBool(((client->frame.heldButtons | client->frame.frameNewButtons) & bits) != 0);
}

}  // namespace

void GScr_PlayerSetOrigin(uint32_t entityRef) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  float origin[3];
  Scr_ArgVector(0, origin);
  // The second argument is optional, and leaving it out means a teleport.
  const bool teleport = Scr_ArgCount() >= 2 ? Scr_ArgInt(1) != 0 : true;
  if (ent->entityState.kind == ET_AGENT) Agent_Teleport(ent, origin, teleport);
  else G_SetPlayerOrigin(ent, origin, teleport);
  // Linking follows the move so that it works from the new origin.
  SV_LinkWorldEntity(&ent->world);
  // This runs for bots on both paths, even when the script passed 0 for the teleport argument.
  if (Bot_IsBotEntity(ent)) Bot_ForgetEverything(ent);
}

void GScr_PlayerSetVelocity(uint32_t entityRef) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  // The argument is read straight into the player state, so the new velocity replaces the old one
  // instead of being added to it.
  Scr_ArgVector(0, ps->velocity);
}

void GScr_PlayerGetVelocity(uint32_t entityRef) {
  const PlayerState* ps = GScr_PlayerStateOf(entityRef);
  const float none[3] = {0.0f, 0.0f, 0.0f};
  // A dead player reports zero velocity although the stored velocity is left untouched. The low 16
  // bits of the reference are the entity's index.
  Scr_ReturnVector(g_entities[entityRef & 0xFFFF].health <= 0 ? none : ps->velocity);
}

void GScr_PlayerSetPlayerAngles(uint32_t entityRef) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  float angles[3];
  Scr_ArgVector(0, angles);
  if (ent->agentRec && !ent->gameClient) Agent_SetViewAngles(ent, angles);
  else G_SetPlayerViewAngles(ent, angles);
  // The view keeps the full angles, but the entity's own pitch is levelled so that looking up or
  // down does not tilt it. An entity linked to a tag keeps its pitch.
  if (!ent->tagLink) ent->world.angles[0] = 0.0f;
}

void GScr_PlayerGetPlayerAngles(uint32_t entityRef) { Scr_ReturnVector(GScr_PlayerStateOf(entityRef)->viewAngles); }

void GScr_PlayerGetViewHeight(uint32_t entityRef) { Scr_ReturnFloat(GScr_PlayerStateOf(entityRef)->eyeHeight); }

void GScr_PlayerGetNormalizedMovement(uint32_t entityRef) {
  const UserCmd& cmd = GScr_GameClientOf(entityRef)->session.currentCmd;
  float move[3] = {0.0f, 0.0f, 0.0f};
  // Full deflection is 127, so 127 becomes 1.0, -127 becomes -1.0 and 64 about 0.5. The third
  // component stays 0, and with the no-input bit set the whole vector does.
  if (!(cmd.buttonBits & kNoMoveInput)) {
    move[0] = static_cast<float>(cmd.moveForward) / 127.0f;
    move[1] = static_cast<float>(cmd.moveRight) / 127.0f;
  }
  Scr_ReturnVector(move);
}

void GScr_PlayerRemovedVectorQuery(uint32_t entityRef) {
  // The result is not needed: the call is there for its check that the entity has a client. The
  // method then raises a script error in any case and returns no vector.
  GScr_GameClientOf(entityRef);
  Scr_RaiseError();
}

void GScr_PlayerCanMantle(uint32_t entityRef) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  MantleProbe probe;
  std::memset(&probe, 0, sizeof(probe));
  // After the memset this field would name entity 0, so it has to be set to "no entity"
  // afterwards.
  probe.hitEntity = kNoEntity;
  // The probe collides with what this entity's own movement collides with, not with a fixed mask.
  // The probe's results are dropped; only the yes or no goes back to the script.
  const int32_t mask = static_cast<int32_t>(g_entities[entityRef & 0xFFFF].moveClipMask);
  ReturnBool(BG_CanMantle(ps, 1, mask, &probe));
}

void GScr_PlayerForceMantle(uint32_t entityRef) { BG_MantleRequest(GScr_PlayerStateOf(entityRef)); }

void GScr_PlayerCancelMantle(uint32_t entityRef) {
  PlayerMoveContext pm{};
  // The player is the only member filled in; the rest of the context stays value-initialised.
  pm.player = GScr_PlayerStateOf(entityRef);
  BG_MantleCancel(&pm);
}

void GScr_PlayerIsMantling(uint32_t entityRef) {
  ReturnBool((GScr_PlayerStateOf(entityRef)->moveFlags & MOVEF_MANTLE) != 0);
}

void GScr_PlayerIsGroundedOrModeGroup(uint32_t entityRef) {
  const PlayerState* ps = GScr_PlayerStateOf(entityRef);
  // Either condition is enough, so a player in the mode group counts as grounded even with no
  // ground entity.
  ReturnBool((ps->entityFlags & kModeGroup) != 0 || ps->groundEntity != kNoEntity);
}

void GScr_PlayerIsInModeGroupNot2000(uint32_t entityRef) {
  const uint32_t flags = GScr_GameClientOf(entityRef)->playerState.entityFlags;
  // Bit 0x2000 vetoes the other two: flags 0x800 give true, while 0x2800 and 0x2000 alone give
  // false.
  ReturnBool((flags & kModeGroup) != 0 && !(flags & 0x2000));
}

void GScr_PlayerHasMoveScalar(uint32_t entityRef) {
  // A NaN compares unequal to 0 and so counts as set.
  ReturnBool(GScr_PlayerStateOf(entityRef)->scriptSpeedFactor != 0.0f);
}

void GScr_PlayerGetAdsFraction(uint32_t entityRef) { Scr_ReturnFloat(GScr_PlayerStateOf(entityRef)->adsFraction); }

void GScr_PlayerIsMoveFlag4000Set(uint32_t entityRef) {
  ReturnBool((GScr_PlayerStateOf(entityRef)->moveFlags & 0x4000) != 0);
}

void GScr_PlayerAllowMoveFlag40000(uint32_t entityRef) { SetMoveFlagAllowed(entityRef, 0x40000); }
void GScr_PlayerAllowMoveFlag20000(uint32_t entityRef) { SetMoveFlagAllowed(entityRef, 0x20000); }

void GScr_PlayerAllowAds(uint32_t entityRef) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  if (Scr_ArgCount() != 1) Scr_RaiseError();
  if (Scr_ArgInt(0) != 0) {
    ps->weaponModeBits &= ~WMB_ADS_DISABLED;
    return;
  }
  // Disallowing also resets the current aim, so a player who is already aiming does not stay in
  // it. Allowing only lifts the ban.
  ps->weaponModeBits |= WMB_ADS_DISABLED;
  BG_ResetAds(ps);
}

void GScr_PlayerDisableWeaponPickup(uint32_t entityRef) {
  SetWeaponBit(GScr_PlayerStateOf(entityRef), WMB_PICKUP_DISABLED, true);
}
void GScr_PlayerEnableWeaponPickup(uint32_t entityRef) {
  SetWeaponBit(GScr_PlayerStateOf(entityRef), WMB_PICKUP_DISABLED, false);
}

void GScr_PlayerSetWeaponFlag400Value(uint32_t entityRef) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  const int32_t value = Scr_ArgInt(0);
  if (value < 0 || value > 100) Scr_RaiseError();
  // The bit marks the percentage word as in force, so the two are set together, after the range
  // check. Clearing the flag later leaves the old number in the word.
  ps->weaponModeBits |= WMB_KICK_PERCENT;
  BG_SetPlayerStateWord(ps, PS_KICK_PERCENT_OFFSET, value);
}
void GScr_PlayerClearWeaponFlag400(uint32_t entityRef) {
  SetWeaponBit(GScr_PlayerStateOf(entityRef), WMB_KICK_PERCENT, false);
}

void GScr_PlayerSetWeaponFlag1000(uint32_t entityRef) {
  // This flag and 0x800 are reached through the client record, so agents raise a script error;
  // flags 0x8000 and 0x10000 accept agents too.
  SetWeaponBit(&GScr_GameClientOf(entityRef)->playerState, WMB_OFFHANDS_DISABLED, true);
}
void GScr_PlayerClearWeaponFlag1000(uint32_t entityRef) {
  SetWeaponBit(&GScr_GameClientOf(entityRef)->playerState, WMB_OFFHANDS_DISABLED, false);
}
void GScr_PlayerSetWeaponFlag800(uint32_t entityRef) {
  SetWeaponBit(&GScr_GameClientOf(entityRef)->playerState, WMB_NO_UNDERBARREL_OFFHAND, true);
}
void GScr_PlayerClearWeaponFlag800(uint32_t entityRef) {
  SetWeaponBit(&GScr_GameClientOf(entityRef)->playerState, WMB_NO_UNDERBARREL_OFFHAND, false);
}
void GScr_PlayerSetWeaponFlag8000(uint32_t entityRef) {
  SetWeaponBit(GScr_PlayerStateOf(entityRef), WMB_FLAG_8000, true);
}
void GScr_PlayerClearWeaponFlag8000(uint32_t entityRef) {
  SetWeaponBit(GScr_PlayerStateOf(entityRef), WMB_FLAG_8000, false);
}
void GScr_PlayerSetWeaponFlag10000(uint32_t entityRef) {
  SetWeaponBit(GScr_PlayerStateOf(entityRef), WMB_NO_AUTO_RELOAD, true);
}
void GScr_PlayerClearWeaponFlag10000(uint32_t entityRef) {
  SetWeaponBit(GScr_PlayerStateOf(entityRef), WMB_NO_AUTO_RELOAD, false);
}

void GScr_PlayerSetLinkedFlag(uint32_t entityRef) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  uint32_t& flags = ControlFlags(ent);
  if (Scr_ArgInt(0) != 0) flags |= kLinkedControl;
  else flags &= ~kLinkedControl;
}

void GScr_PlayerDisableUsability(uint32_t entityRef) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  // ControlFlags is not used here because the bit has opposite meanings in the two records:
  // disabling sets it for a client and clears it for an agent. Enabling must stay the exact mirror
  // of this.
  if (ent->gameClient) ent->gameClient->frame.controlFlags |= kUseControl;
  else ent->agentRec->controlFlags &= ~kUseControl;
}

void GScr_PlayerEnableUsability(uint32_t entityRef) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  if (ent->gameClient) ent->gameClient->frame.controlFlags &= ~kUseControl;
  else ent->agentRec->controlFlags |= kUseControl;
}

// The mask holds two bits, 0x20 and 0x8, and either one counts as the use button.
void GScr_PlayerUseButtonPressed(uint32_t entityRef) { EntityButton(entityRef, 0x28); }
void GScr_PlayerButton1Pressed(uint32_t entityRef) { EntityButton(entityRef, 0x1); }
void GScr_PlayerButton4Pressed(uint32_t entityRef) { EntityButton(entityRef, 0x4); }

void GScr_PlayerButton800Or80000Pressed(uint32_t entityRef) {
  // Checks for a client before the arguments are read; ClientButton looks the client up again by
  // itself.
  GScr_GameClientOf(entityRef);
  // With no argument or with 0 the method tests 0x800, otherwise 0x80000.
  const bool alternate = Scr_ArgCount() > 0 && Scr_ArgInt(0) != 0;
  ClientButton(entityRef, alternate ? 0x80000 : 0x800);
}

void GScr_PlayerButton4000Pressed(uint32_t entityRef) { ClientButton(entityRef, 0x4000); }
void GScr_PlayerButton8000Pressed(uint32_t entityRef) { ClientButton(entityRef, 0x8000); }
void GScr_PlayerButton400Pressed(uint32_t entityRef) { ClientButton(entityRef, 0x400); }
