// Player methods of the two entity method tables: the player state's flag switches, stance,
// shell shock, weapon slot names, vehicle riding, eye and view queries, world-to-screen
// tests, health ratios, use permissions, sounds for one player or team, visibility to a
// player, announcer dialog, and the bot and player-data odds and ends.
#include <cmath>
#include <cstring>

#include "ai/bots/agent.h"
#include "ai/bots/agent_services.h"
#include "ai/bots/bot_clients.h"
#include "ai/nav/sentient.h"
#include "core/dvar.h"
#include "core/math.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_effects.h"
#include "game/builtins/gscr_entity_flags.h"
#include "game/builtins/gscr_player_resolve.h"
#include "game/builtins/gscr_handlers.h"
#include "game/builtins/gscr_script_numbers.h"
#include "game/players/p_actor_services.h"
#include "game/players/p_client_life.h"
#include "game/players/p_game_client.h"
#include "game/players/p_player_words.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_rules.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_weapon_names.h"
#include "game/world/g_hit_locations.h"
#include "game/world/g_damage.h"
#include "game/world/g_player_dialog.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_trace.h"
#include "game/world/g_triggers.h"
#include "game/world/g_weapon_fire.h"
#include "net/msg.h"
#include "script/scr_builtin.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "server/sv_bot_entry.h"
#include "server/sv_client.h"
#include "server/sv_local.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_seats.h"
#include "vehicles/veh_services.h"

namespace {

// An entity the scripts may no longer change the visibility or ownership of.
constexpr uint32_t EF_SCRIPT_LOCKED = 0x20000000u;
// The value equals EF_NON_SOLID, but the words differ: this bit is cleared in an entity's
// stateFlags, while EF_NON_SOLID is set in a player state's entityFlags. Keep the two names apart
// when changing either.
constexpr uint32_t EF_HIDDEN = 0x20;
constexpr uint32_t EF_NON_SOLID = 0x20;

// The six weapon slot names in the player state (0 none, else an index of the name family
// that the material names share, configstrings 2728..3076).
constexpr size_t PS_SLOT_NAMES_OFFSET = 3728;  // six 16-bit values in three words
constexpr int32_t kSlotCount = 6;
// The entity a scripted client the entity stands for (client number + 1, 0 none).
constexpr int32_t ES_WORD_ASSIGNED_CLIENT = 51;
// The vehicle state a player's use switches it to.
constexpr int32_t VEHICLE_STATE_IN_USE = VEH_MOVE_PLAYER;

// Views the entity state as an array of 32-bit words, so word 51 lies 204 bytes from its start.
// There is no range check here, so word must stay inside the entity state.
int32_t* EntityWord(gentity* ent, int32_t word) { return reinterpret_cast<int32_t*>(&ent->entityState) + word; }

// Raises the script error itself when the number names no entity. Callers then just leave on null
// and need not report again.
gentity* EntityOf(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) Scr_RaiseError();
  return ent;
}

// Gives the state held inside the client record, so null means the reference gave no client
// entity. PlayerOrAgentState is the wider form, for methods that must also work on agents.
PlayerState* ClientState(uint32_t entityRef) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  return ent ? &ent->gameClient->playerState : nullptr;
}

PlayerState* PlayerOrAgentState(uint32_t entityRef) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  return ent ? G_EntityClientOrAgent(ent) : nullptr;
}

void NoArguments() {
  if (Scr_ArgCount() != 0) Scr_RaiseError();
}

// Bits may hold several flags, which change together, as GScr_PlayerClearFlag8 does with two. A
// reference without a client state leaves everything as it was.
void SetStatusBits(uint32_t entityRef, uint32_t bits, bool on) {
  PlayerState* ps = ClientState(entityRef);
  if (!ps) return;
  if (on)
    ps->statusFlags |= bits;
  else
    ps->statusFlags &= ~bits;
}

// The entity argument i: a game entity (a script error for any other object or value).
gentity* EntityArg(int32_t i) { return EntityOf(Scr_ArgEntityRef(i)); }

// A gameClient is required, so an entity that has just an agent record is rejected. Callers may
// use gameClient without another test once the result is not null.
gentity* PlayerArg(int32_t i) {
  gentity* ent = EntityArg(i);
  if (!ent || !ent->gameClient) {
    Scr_RaiseError();
    return nullptr;
  }
  return ent;
}

// The class name is a string id, and 0 counts as having none. Both names are compared whole, so a
// longer name that merely starts with "trigger_use" does not pass.
bool IsUseTrigger(const gentity* ent) {
  const char* name = ent->classname ? ScrStr_ToText(ent->classname) : nullptr;
  return name && (std::strcmp(name, "trigger_use") == 0 || std::strcmp(name, "trigger_use_touch") == 0);
}

gentity* UseTriggerArg(int32_t i) {
  gentity* trigger = EntityArg(i);
  if (trigger && !IsUseTrigger(trigger)) {
    Scr_RaiseError();
    return nullptr;
  }
  return trigger;
}

// The stance box of a standing player (half height 35) or a crouched one (25) is clear.
bool StanceFits(const PlayerState* ps, float halfHeight) {
  // The box is a centre and half sizes. Lifting the centre by halfHeight puts its bottom at the
  // player's origin: 35 covers heights 0 to 70 and 25 covers 0 to 50, each 30 units wide.
  Bounds box{{0.0f, 0.0f, halfHeight}, {15.0f, 15.0f, halfHeight}};
  TraceResult tr;
  // Start and end are the same point, so nothing is swept; startSolid alone tells whether the box
  // is already inside something.
  G_TraceWorld(&tr, ps->position, ps->position, &box, ps->entityNumber, 0x810011);
  return !tr.startSolid;
}

// Drops the prone bit and sets the crouch bit in one assignment, so both are never left set. It
// makes no room test; GScr_PlayerSetStance has to do that first.
void ForceCrouch(PlayerState* ps) {
  ps->moveFlags = (ps->moveFlags & ~MOVEF_PRONE) | MOVEF_CROUCH;
  ps->eyeHeight = 40.0f;
  BG_AddPlayerEvent(ps, EV_STANCE_FORCE_CROUCH);
}

// The view axis for the screen tests: the look angles, turned by the view reference entity.
void ViewAxis(const PlayerState* ps, bool withLinkAngles, Axis3 axis) {
  float angles[3];
  Math_Vec3Copy(ps->viewAngles, angles);
  // The link's reference angles lead the link words, kept as floats.
  const bool linked = ps->moveType == MOVE_LINKED || ps->moveType == MOVE_DEAD_LINKED || (ps->controlFlags & 0x4);
  // Link angles count when the caller asks for them, the player is linked and none of the 0x203800
  // entity flags is set. GScr_PlayerWorldPointToScreen asks for them; the circle and rectangle
  // tests do not.
  if (withLinkAngles && linked && !(ps->entityFlags & 0x203800)) {
    float reference[3];
    // Copies the raw bits of the first three link words. Assigning the integers to floats would
    // convert their values and give wrong angles.
    std::memcpy(reference, ps->linkWords, sizeof(reference));
    for (int32_t i = 0; i < 3; ++i) angles[i] += reference[i];
  }
  Math_AnglesToAxis(angles, axis);
  const int32_t reference = ps->linkWords[4];
  float referenceAngles[3];
  // NoEntityNumber means that no reference entity is set. The range is checked before the number
  // is used for a lookup, and if the angles can't be had the axis stays as built from the look
  // angles.
  if (reference != NoEntityNumber && reference >= 0 && reference < ENTITY_COUNT &&
      G_GetEntityAngles(reference, referenceAngles)) {
    Axis3 turn, view;
    Math_AnglesToAxis(referenceAngles, turn);
    // The product is written to axis, so the view is copied out first; otherwise the
    // multiplication would read from the matrix it is overwriting. View comes before turn, which
    // makes the look direction relative to the reference entity.
    Math_AxisCopy(axis, view);
    Math_AxisMultiply(view, turn, axis);
  }
}

// The point's position on the 640 x 480 virtual screen; false behind the eye.
bool PointToScreen(const PlayerState* ps, bool withLinkAngles, float* screen) {
  // Script arguments 0 and 1 are the point and the field of view for all three screen methods, so
  // their own extra arguments start at 2. The result is measured from the screen centre, and
  // callers don't read it when this returns false.
  float point[3];
  Scr_ArgVector(0, point);
  const float fov = Scr_ArgFloat(1);
  float eye[3];
  G_GetPlayerViewOrigin(ps, eye);
  Axis3 axis;
  ViewAxis(ps, withLinkAngles, axis);
  return G_WorldToScreen(eye, axis, fov, point, screen);
}

// The returned index is also the position in SlotNames, so the order of this table is part of the
// player state layout. For example, "actionslot1" gives 2, which is the 16-bit value at byte 3728
// + 4. An unknown name gives -1.
int32_t SlotNameIndex(const char* name) {
  static const char* const kSlots[kSlotCount] = {"primaryoffhand", "secondaryoffhand", "actionslot1",
                                                 "actionslot2",    "actionslot3",      "actionslot4"};
  for (int32_t i = 0; i < kSlotCount; ++i)
    if (std::strcmp(name, kSlots[i]) == 0) return i;
  return -1;
}

uint16_t* SlotNames(PlayerState* ps) {
  return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(ps) + PS_SLOT_NAMES_OFFSET);
}

// A negative result means the error has already been raised, and callers should just leave. The
// names are matched exactly, including case.
int32_t TeamArg(int32_t i) {
  const char* team = Scr_ArgText(i);
  if (std::strcmp(team, "allies") == 0) return TEAM_ALLIES;
  if (std::strcmp(team, "axis") == 0) return TEAM_AXIS;
  Scr_RaiseError();
  return -1;
}

// The ridden-vehicle record of a player state: vehicle number, second entity, the sixteen
// motion values, and the control word with the four words after it.
float* MotionValues(PlayerState* ps) { return ps->vehicleOrigin; }

// Wipes a byte range bounded by two fields, the end not included, so splineValues[2] is the last
// value cleared. It relies on the field order of PlayerState: moving or inserting fields between
// the two changes what is wiped.
void ClearRiddenVehicleRecord(PlayerState* ps) {
  uint8_t* first = reinterpret_cast<uint8_t*>(&ps->vehicleFlags);
  const uint8_t* last = reinterpret_cast<const uint8_t*>(&ps->splineValues[3]);
  std::memset(first, 0, static_cast<size_t>(last - first));
}

// The layout is origin at 0 to 2, angles at 3 to 5, velocity at 6 to 8, angular velocity at 9 to
// 11, then the four tilt rates. CopyMotionToVehicle reads the same order, so change both together.
// It depends on sixteen floats lying in a row from vehicleOrigin.
void CopyMotionToPlayer(const VehicleInstance* veh, PlayerState* ps) {
  float* m = MotionValues(ps);
  const float* parts[] = {veh->origin, veh->angles, veh->velocity, veh->angularVelocity};
  for (int32_t p = 0; p < 4; ++p) std::memcpy(m + 3 * p, parts[p], 3 * sizeof(float));
  m[12] = veh->tiltPitchRate;
  m[13] = veh->tiltRollRate;
  m[14] = veh->heliTiltRate[0];
  m[15] = veh->heliTiltRate[1];
}

// The reverse of CopyMotionToPlayer, used when a ride ends so that the vehicle takes over the
// motion kept in the player state.
void CopyMotionToVehicle(const PlayerState* ps, VehicleInstance* veh) {
  const float* m = ps->vehicleOrigin;
  float* parts[] = {veh->origin, veh->angles, veh->velocity, veh->angularVelocity};
  for (int32_t p = 0; p < 4; ++p) std::memcpy(parts[p], m + 3 * p, 3 * sizeof(float));
  veh->tiltPitchRate = m[12];
  veh->tiltRollRate = m[13];
  veh->heliTiltRate[0] = m[14];
  veh->heliTiltRate[1] = m[15];
}

}  // namespace

void GScr_PlayerClearForcedHint(uint32_t entityRef) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (ent) ent->gameClient->frame.forcedHintType = 0;
}

void GScr_PlayerSetFlag4(uint32_t entityRef) { SetStatusBits(entityRef, 0x4, true); }
void GScr_PlayerClearFlag4(uint32_t entityRef) { SetStatusBits(entityRef, 0x4, false); }
void GScr_PlayerSetFlag8(uint32_t entityRef) {
  PlayerState* ps = ClientState(entityRef);
  if (!ps) return;
  ps->statusFlags |= 0x8;
  // The extra bit is added only for a single non-zero argument. Passing 0 or nothing does not
  // remove it if an earlier call set it; GScr_PlayerClearFlag8 does.
  if (Scr_ArgCount() == 1 && Scr_ArgInt(0) != 0) ps->statusFlags |= 0x400000;
}
void GScr_PlayerSetFlag8Plus1000(uint32_t entityRef) {
  PlayerState* ps = ClientState(entityRef);
  if (!ps) return;
  // The called method reads the same script arguments, so the optional argument of
  // GScr_PlayerSetFlag8 works here as well.
  GScr_PlayerSetFlag8(entityRef);
  ps->statusFlags |= 0x1000;
}
// Clears both bits that GScr_PlayerSetFlag8 can set, so the optional one does not outlive the main
// one.
void GScr_PlayerClearFlag8(uint32_t entityRef) { SetStatusBits(entityRef, 0x8 | 0x400000, false); }
void GScr_PlayerSetFlag10(uint32_t entityRef) { SetStatusBits(entityRef, 0x10, true); }
void GScr_PlayerClearFlag10(uint32_t entityRef) { SetStatusBits(entityRef, 0x10, false); }
void GScr_PlayerSetFlag100000(uint32_t entityRef) { SetStatusBits(entityRef, 0x100000, true); }
void GScr_PlayerClearFlag100000(uint32_t entityRef) { SetStatusBits(entityRef, 0x100000, false); }
void GScr_PlayerSetFlag20(uint32_t entityRef) { SetStatusBits(entityRef, 0x20, true); }
void GScr_PlayerClearFlag20(uint32_t entityRef) { SetStatusBits(entityRef, 0x20, false); }
void GScr_PlayerSetFlag400(uint32_t entityRef) {
  PlayerState* ps = ClientState(entityRef);
  // One method for both directions: a non-zero argument sets the bit and zero clears it, leaving
  // the other flags alone.
  if (ps) ps->statusFlags = Scr_ArgInt(0) != 0 ? ps->statusFlags | 0x400 : ps->statusFlags & ~0x400u;
}
// Unlike most of the flag switches here, this one also accepts agents, and it insists on exactly
// one argument before touching the flag.
void GScr_PlayerSetFlag4000000(uint32_t entityRef) {
  PlayerState* ps = PlayerOrAgentState(entityRef);
  if (!ps) return;
  if (Scr_ArgCount() != 1) {
    Scr_RaiseError();
    return;
  }
  ps->statusFlags = Scr_ArgInt(0) != 0 ? ps->statusFlags | 0x4000000 : ps->statusFlags & ~0x4000000u;
}
void GScr_PlayerSetFlag8000000(uint32_t entityRef) { SetStatusBits(entityRef, 0x8000000, true); }
void GScr_PlayerClearFlag8000000(uint32_t entityRef) { SetStatusBits(entityRef, 0x8000000, false); }

void GScr_PlayerGetMoveFlag8(uint32_t entityRef) {
  PlayerState* ps = PlayerOrAgentState(entityRef);
  if (ps) Scr_ReturnInt((ps->moveFlags & 0x8) ? 1 : 0);
}

void GScr_EntSetWatchedFlag400000(uint32_t entityRef) { G_SetEntityFlagBits(entityRef, 0x400000); }
void GScr_EntClearWatchedFlag400000(uint32_t entityRef) { G_ClearEntityFlagBits(entityRef, 0x400000); }
void GScr_EntSetWatchedFlag2000000(uint32_t entityRef) { G_SetEntityFlagBits(entityRef, 0x2000000); }
void GScr_EntClearWatchedFlag2000000(uint32_t entityRef) { G_ClearEntityFlagBits(entityRef, 0x2000000); }

void GScr_PlayerResetMoveState(uint32_t entityRef) {
  PlayerState* ps = PlayerOrAgentState(entityRef);
  if (!ps) return;
  NoArguments();
  // The slide and the two words that time it.
  ps->moveFlags &= ~static_cast<uint32_t>(MOVEF_SLIDE);
  // The flag and both words are reset together, so no old slide timing is left behind for a player
  // who is no longer sliding.
  ps->slideFlags = 0;
  ps->slideEndTime = 0;
}

void GScr_PlayerGetStance(uint32_t entityRef) {
  PlayerState* ps = PlayerOrAgentState(entityRef);
  if (!ps) return;
  // Prone is tested first and wins if both bits are set. Standing has no bit of its own; it is the
  // absence of the other two.
  const char* stance = (ps->moveFlags & MOVEF_PRONE) ? "prone" : (ps->moveFlags & MOVEF_CROUCH) ? "crouch" : "stand";
  Scr_ReturnText(stance);
}

void GScr_PlayerSetStance(uint32_t entityRef) {
  PlayerState* ps = ClientState(entityRef);
  if (!ps) return;
  const char* stance = Scr_ArgText(0);
  const bool stand = std::strcmp(stance, "stand") == 0;
  const bool crouch = std::strcmp(stance, "crouch") == 0;
  const bool prone = std::strcmp(stance, "prone") == 0;
  // An unknown stance name is ignored without a script error.
  if (!stand && !crouch && !prone) return;
  const bool isProne = (ps->moveFlags & MOVEF_PRONE) != 0;
  const bool isCrouched = (ps->moveFlags & MOVEF_CROUCH) != 0;
  // Rising from prone needs at least the crouch box clear, even when standing was asked for. If
  // that fails the player stays prone.
  if (isProne && (stand || crouch) && !StanceFits(ps, 25.0f)) return;
  // A player who is already standing skips this test. When there is no room to stand, a prone
  // player goes to a crouch, which the test above has shown to fit. Under a ceiling 60 units up,
  // the 50-unit box passes and the 70-unit box fails, so "stand" from prone ends in a crouch. A
  // crouched player just stays crouched.
  if (stand && (isProne || isCrouched) && !StanceFits(ps, 35.0f)) {
    if (isProne) ForceCrouch(ps);
    return;
  }
  if (stand) {
    ps->moveFlags &= ~static_cast<uint32_t>(MOVEF_PRONE | MOVEF_CROUCH);
    ps->eyeHeight = static_cast<float>(BG_GetStandingViewHeight());
    BG_AddPlayerEvent(ps, EV_STANCE_FORCE_STAND);
  } else if (crouch) {
    // Going down from standing is not traced, since the crouch box lies inside the standing one.
    // Coming up from prone was tested above.
    ForceCrouch(ps);
  } else {
    // The body direction is taken from the view yaw on entering prone only. A repeated "prone"
    // call keeps the direction instead of swinging the body round to the current view.
    if (!isProne) ps->proneBodyYaw = ps->viewAngles[1];
    ps->eyeHeight = 11.0f;
    ps->moveFlags = (ps->moveFlags & ~MOVEF_CROUCH) | MOVEF_PRONE;
    BG_AddPlayerEvent(ps, EV_STANCE_FORCE_PRONE);
  }
}

void GScr_PlayerShellShock(uint32_t entityRef) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  if (!ent) return;
  PlayerState* ps = G_EntityClientOrAgent(ent);
  if (Scr_ArgCount() < 2) {
    Scr_RaiseError();
    return;
  }
  const int32_t shock = G_ShellshockIndex(Scr_ArgText(0));
  // Rounds to the nearest millisecond, so 0.0016 s gives floor(1.6 + 0.5) = 2. The value stays a
  // float until its range is checked, because converting an out-of-range float to an integer is
  // undefined.
  const float ms = std::floor(Scr_ArgFloat(1) * 1000.0f + 0.5f);
  // Index 0 counts as an unknown shock name. The range is written as a negated "inside" test so
  // that a NaN is rejected too, and one minute is the longest shock accepted.
  if (!shock || !(ms >= 0.0f && ms <= 60000.0f)) {
    Scr_RaiseError();
    return;
  }
  // Index, start and duration are written for dead players as well. The shocked move flag and the
  // animation below are kept for the living.
  BG_SetPlayerStateWord(ps, PS_SHOCK_INDEX_OFFSET, shock);
  BG_SetPlayerStateWord(ps, PS_SHOCK_START_OFFSET, level.time);
  BG_SetPlayerStateWord(ps, PS_SHOCK_DURATION_OFFSET, static_cast<int32_t>(ms));
  if (ent->health > 0) {
    ps->moveFlags |= MOVEF_SHOCKED;
    // The third argument is optional and missing means yes. A zero suppresses the animation only;
    // the shock itself has already been set.
    if (Scr_ArgCount() < 3 || Scr_ArgInt(2) != 0) BG_AnimScriptEventChoice(ps, ANIM_ET_SHELLSHOCK, false, true, nullptr);
  }
}

void GScr_PlayerSetWeaponTimer(uint32_t entityRef) {
  PlayerState* ps = PlayerOrAgentState(entityRef);
  if (!ps) return;
  const int32_t ms = GScr_SecondsToMs(Scr_ArgFloat(0));
  // The stored value is an absolute level time, so the limit is checked by subtraction before the
  // sum can overflow. At level time 20000, a delay of 1500 ms is stored as 21500.
  if (ms < 0 || ms > INT32_MAX - level.time) {
    Scr_RaiseError();
    return;
  }
  BG_SetPlayerStateWord(ps, PS_WEAPON_FLINCH_END_OFFSET, level.time + ms);
}

void GScr_PlayerSetSlotName(uint32_t entityRef) {
  PlayerState* ps = ClientState(entityRef);
  if (!ps) return;
  const int32_t slot = SlotNameIndex(Scr_ArgText(0));
  if (slot < 0) {
    Scr_RaiseError();
    return;
  }
  const char* name = Scr_ArgText(1);
  // "none" is stored as 0 without asking for a material index, and GScr_PlayerGetSlotName turns 0
  // back into "none". Other names are kept as 16-bit indices.
  SlotNames(ps)[slot] = static_cast<uint16_t>(std::strcmp(name, "none") == 0 ? 0 : G_MaterialIndex(name));
}

void GScr_PlayerGetSlotName(uint32_t entityRef) {
  PlayerState* ps = ClientState(entityRef);
  if (!ps) return;
  const int32_t slot = SlotNameIndex(Scr_ArgText(0));
  if (slot < 0) {
    Scr_RaiseError();
    return;
  }
  const uint16_t index = SlotNames(ps)[slot];
  if (!index) {
    Scr_ReturnText("none");
    return;
  }
  // The slot holds an index within the material family, so the family's base is added to reach the
  // configstring. A missing text is returned as an empty string.
  const char* text = ScrStr_ToText(SV_GetConfigstringId(CS_FAMILY_MATERIAL + index));
  Scr_ReturnText(text ? text : "");
}

void GScr_PlayerRideVehicle(uint32_t entityRef) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (!ent) return;
  gentity* vehicle = EntityArg(0);
  if (!vehicle) return;
  // Both vehicle kinds are allowed, but the instance must exist, since CopyMotionToPlayer reads
  // from it.
  if ((vehicle->entityState.kind != ET_HELICOPTER && vehicle->entityState.kind != ET_VEHICLE) ||
      !vehicle->vehicleInstance) {
    Scr_RaiseError();
    return;
  }
  PlayerState* ps = &ent->gameClient->playerState;
  // Gives up ownership of the vehicle ridden before, if there was one. This has to come before the
  // record is cleared and vehicleEnt replaced, or the old vehicle could no longer be found and
  // would keep this player as owner.
  if (ps->vehicleEnt >= 0 && ps->vehicleEnt < ENTITY_COUNT && ps->vehicleEnt != NoEntityNumber)
    EntHandle_Set(&g_entities[ps->vehicleEnt].ownerHandle, nullptr);
  // A new ride starts from an empty record: no control value or motion of an earlier one.
  ClearRiddenVehicleRecord(ps);
  // Player and vehicle now point at each other, through vehicleEnt and ownerHandle.
  // GScr_EntGetVelocity checks both directions, and the helicopter view methods find the player
  // through the handle.
  ps->vehicleEnt = G_EntityNumber(vehicle);
  EntHandle_Set(&vehicle->ownerHandle, ent);
  ps->vehicleTargetEnt = NoEntityNumber;
  // Starts the player's record from the vehicle's present motion. It must follow the clearing
  // above, which would wipe it.
  CopyMotionToPlayer(vehicle->vehicleInstance, ps);
  // not built yet: the two vehicle-view switches (flag bits 0x2 and 0x200000 with their view
  // entities) follow the vehicle definition's view options, which no definition layout places.
}

void GScr_PlayerLeaveVehicle(uint32_t entityRef) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (!ent) return;
  PlayerState* ps = &ent->gameClient->playerState;
  // The number is checked before it indexes g_entities. A player who rides nothing skips the
  // block, so calling this twice does no more than set the two numbers again.
  if (ps->vehicleEnt >= 0 && ps->vehicleEnt < ENTITY_COUNT && ps->vehicleEnt != NoEntityNumber) {
    gentity* vehicle = &g_entities[ps->vehicleEnt];
    EntHandle_Set(&vehicle->ownerHandle, nullptr);
    // Hands the motion back from the player state, so the vehicle goes on from where the ride left
    // it.
    if (vehicle->vehicleInstance) CopyMotionToVehicle(ps, vehicle->vehicleInstance);
    // Makes the vehicle's next think due at the current level time instead of at whatever time was
    // set before.
    vehicle->nextThinkTime = level.time;
  }
  ps->vehicleTargetEnt = NoEntityNumber;
  ps->vehicleEnt = NoEntityNumber;
}

void GScr_PlayerUseVehicle(uint32_t entityRef) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (!ent) return;
  gentity* vehicle = EntityArg(0);
  // Stricter than riding, as helicopters are not accepted, but quieter: a wrong kind of entity
  // ends the call without a script error.
  if (!vehicle || vehicle->entityState.kind != ET_VEHICLE || !vehicle->vehicleInstance) return;
  // The player controls the vehicle from where he stands: no seat, no link to its tag.
  VEH_LinkPlayerNoSeat(vehicle, ent);
  vehicle->vehicleInstance->moveMode = VEHICLE_STATE_IN_USE;
  vehicle->moveClipMask &= ~0x10000u;
}

void GScr_PlayerUnuseVehicle(uint32_t entityRef) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (!ent) return;
  gentity* vehicle = EntityArg(0);
  if (!vehicle || vehicle->entityState.kind != ET_VEHICLE || !vehicle->vehicleInstance) return;
  // The mode is reset only if it is still the one GScr_PlayerUseVehicle set, so a different mode
  // chosen since then survives. The unlink below happens in either case.
  if (vehicle->vehicleInstance->moveMode == VEHICLE_STATE_IN_USE) vehicle->vehicleInstance->moveMode = 0;
  VEH_UnlinkPlayer(vehicle->vehicleInstance);
}

void GScr_VehicleSetRiderControl(uint32_t entityRef) {
  gentity* vehicle = EntityOf(entityRef);
  if (!vehicle) return;
  if (!vehicle->vehicleInstance || Scr_ArgCount() != 2) {
    Scr_RaiseError();
    return;
  }
  gentity* rider = EntityArg(0);
  if (!rider) return;
  PlayerState* ps = G_EntityClientOrAgent(rider);
  // The rider must already be riding this very vehicle, which GScr_PlayerRideVehicle records in
  // vehicleEnt. Control of a rider on another vehicle is refused.
  if (!ps || ps->vehicleEnt != G_EntityNumber(vehicle)) {
    Scr_RaiseError();
    return;
  }
  // Keeps the low 16 bits, so 65537 becomes 1 and -1 becomes 65535. The node and values are zeroed
  // with it, so nothing from the previous control value carries over.
  ps->splineIndex = Scr_ArgInt(1) & 0xFFFF;
  ps->splineNode = 0;
  std::memset(ps->splineValues, 0, sizeof(ps->splineValues));
}

void GScr_EntGetEyePosition(uint32_t entityRef) {
  gentity* ent = EntityOf(entityRef);
  if (!ent) return;
  float eye[3];
  // The sentient's eye is preferred while bots or agents are enabled, even for an entity that also
  // has a client. With them disabled, an entity without a client ends in the error below.
  if (BG_BotsOrAgentsEnabled() && ent->sentientRec) {
    Sentient_GetEyePosition(ent->sentientRec, eye);
  } else if (ent->gameClient) {
    G_GetPlayerEyePosition(&ent->gameClient->playerState, eye);
  } else {
    Scr_RaiseError();
    return;
  }
  Scr_ReturnVector(eye);
}

void GScr_PlayerGetViewOrigin(uint32_t entityRef) {
  PlayerState* ps = PlayerOrAgentState(entityRef);
  if (!ps) return;
  float origin[3];
  G_GetPlayerViewOrigin(ps, origin);
  Scr_ReturnVector(origin);
}

void GScr_EntGetVelocity(uint32_t entityRef) {
  gentity* ent = EntityOf(entityRef);
  if (!ent) return;
  if (ent->vehicleInstance) {
    gentity* owner = EntHandle_Get(&ent->ownerHandle);
    PlayerState* ps = owner ? G_EntityClientOrAgent(owner) : nullptr;
    // A vehicle's velocity is read from its rider, so an owner must exist, be a client and still
    // name this vehicle. The gameClient test stands before the use of ps. A vehicle nobody rides
    // is an error, not a zero vector.
    if (!owner || !owner->gameClient || ps->vehicleEnt != G_EntityNumber(ent)) {
      Scr_RaiseError();
      return;
    }
    Scr_ReturnVector(ps->vehicleMove);
    return;
  }
  PlayerState* ps = G_EntityClientOrAgent(ent);
  if (!ps) {
    Scr_RaiseError();
    return;
  }
  Scr_ReturnVector(ps->velocity);
}

void GScr_PlayerWorldPointToScreen(uint32_t entityRef) {
  PlayerState* ps = ClientState(entityRef);
  if (!ps) return;
  float screen[2];
  // A point behind the eye, or outside the screen below, ends the call without returning a value,
  // so the script can tell it from a point at the centre.
  if (!PointToScreen(ps, true, screen)) return;
  const Dvar* wide = Dvar_FindByName("wideScreen");
  // Coordinates run from the centre, so these are half widths: 320 of 640, or 426.5 of 853, which
  // is about 480 * 16 / 9. A missing dvar counts as the narrow screen.
  const float halfWidth = wide && wide->current.enabled ? 426.5f : 320.0f;
  if (std::fabs(screen[0]) > halfWidth || std::fabs(screen[1]) > 240.0f) return;
  const float out[3] = {screen[0], screen[1], 0.0f};
  Scr_ReturnVector(out);
}

void GScr_PlayerIsPointInScreenCircle(uint32_t entityRef) {
  PlayerState* ps = ClientState(entityRef);
  if (!ps) return;
  const float radius = Scr_ArgFloat(2);
  float screen[2];
  // The projection comes first because screen is not to be read when it fails. Squares are
  // compared to avoid a root, and the edge is outside: a point at (30, 40) lies 50 from the
  // centre, so radius 50 gives 0 and radius 51 gives 1.
  const bool in = PointToScreen(ps, false, screen) && screen[0] * screen[0] + screen[1] * screen[1] < radius * radius;
  Scr_ReturnInt(in ? 1 : 0);
}

void GScr_PlayerIsPointInScreenRect(uint32_t entityRef) {
  PlayerState* ps = ClientState(entityRef);
  if (!ps) return;
  const float width = Scr_ArgFloat(2);
  const float height = Scr_ArgFloat(3);
  float screen[2];
  // Width and height are full sizes around the screen centre, so a width of 100 accepts x between
  // -50 and 50, with the edges themselves outside.
  const bool in = PointToScreen(ps, false, screen) && std::fabs(screen[0]) < width * 0.5f &&
                  std::fabs(screen[1]) < height * 0.5f;
  Scr_ReturnInt(in ? 1 : 0);
}

void GScr_PlayerSetViewReferenceEntity(uint32_t entityRef) {
  PlayerState* ps = ClientState(entityRef);
  if (!ps) return;
  if (Scr_ArgType(0) == SCR_UNDEFINED) {
    // An undefined argument turns the reference off, since ViewAxis skips the turn for this
    // number. Zero would not do, as it is a valid entity number.
    ps->linkWords[4] = NoEntityNumber;
    return;
  }
  gentity* reference = EntityArg(0);
  if (reference) ps->linkWords[4] = G_EntityNumber(reference);
}

void GScr_EntGetNormalHealth(uint32_t entityRef) {
  gentity* ent = EntityOf(entityRef);
  if (!ent) return;
  if (ent->gameClient) {
    const int32_t max = ent->gameClient->session.maxHealth;
    // The maximum is tested to avoid dividing by zero. The ratio is not capped: 75 of 150 gives
    // 0.5, and health above the maximum gives more than 1.
    Scr_ReturnFloat(ent->health && max ? static_cast<float>(ent->health) / static_cast<float>(max) : 0.0f);
  } else if (ent->agentRec) {
    const int32_t max = ent->agentRec->maxHealth;
    Scr_ReturnFloat(max ? static_cast<float>(ent->health) / static_cast<float>(max) : 0.0f);
  } else {
    // Without a client or agent record the plain health is returned, not a ratio.
    Scr_ReturnFloat(static_cast<float>(ent->health));
  }
}

void GScr_EntSetNormalHealth(uint32_t entityRef) {
  gentity* ent = EntityOf(entityRef);
  if (!ent) return;
  float fraction = Scr_ArgFloat(0);
  // Only the upper end is capped. A negative fraction yields a health that the last test of this
  // method discards.
  if (fraction > 1.0f) fraction = 1.0f;
  int32_t health;
  if (ent->gameClient)
    health = GScr_SaturatedInt(std::floor(static_cast<float>(ent->gameClient->session.maxHealth) * fraction + 0.5f));
  else if (ent->agentRec)
    health = GScr_SaturatedInt(std::floor(static_cast<float>(ent->agentRec->maxHealth) * fraction + 0.5f));
  else if (ent->maxHealth)
    health = GScr_SaturatedInt(static_cast<float>(ent->maxHealth) * fraction);
  else
    health = GScr_SaturatedInt(fraction);
  // A result of zero or less is dropped and the old health stays, so this method can't kill. With
  // a client maximum of 100, 0.001 gives floor(0.1 + 0.5) = 0 and changes nothing. An entity with
  // no maximum takes the fraction itself as its health.
  if (health > 0) ent->health = health;
}

void GScr_PlayerGetClanXpScale(uint32_t entityRef) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (ent) Scr_ReturnFloat(ent->gameClient->session.clanXpScale);
}

void GScr_PlayerCheckConnected(uint32_t entityRef) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (!ent) return;
  if (ent->gameClient->session.connectState != CON_CONNECTED) {
    Scr_RaiseError();
    return;
  }
  Scr_ReturnInt(0);
}

void GScr_PlayerClaimTrigger(uint32_t entityRef) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  if (!ent) return;
  gentity* trigger = UseTriggerArg(0);
  if (!trigger) return;
  int32_t& user = trigger->kindData.words[TRIGGER_WORD_SINGLE_USER];
  // The claim succeeds when the trigger is free or already this player's. If someone else holds
  // it, nothing changes and no error is raised, so the first claim stands until it is released or
  // cleared.
  if (user == NoEntityNumber || user == G_EntityNumber(ent)) user = G_EntityNumber(ent);
}

void GScr_PlayerReleaseTrigger(uint32_t entityRef) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  if (!ent) return;
  gentity* trigger = UseTriggerArg(0);
  if (!trigger) return;
  int32_t& user = trigger->kindData.words[TRIGGER_WORD_SINGLE_USER];
  // A player can give up only his own claim. GScr_TriggerClearUser is called on the trigger
  // instead and frees it whoever holds it.
  if (user == G_EntityNumber(ent)) user = NoEntityNumber;
}

void GScr_TriggerClearUser(uint32_t entityRef) {
  gentity* trigger = EntityOf(entityRef);
  if (!trigger) return;
  if (!IsUseTrigger(trigger)) {
    Scr_RaiseError();
    return;
  }
  trigger->kindData.words[TRIGGER_WORD_SINGLE_USER] = NoEntityNumber;
}

void GScr_EntEnableUseFor(uint32_t entityRef) {
  gentity* ent = EntityOf(entityRef);
  if (!ent) return;
  gentity* user = EntityArg(0);
  if (!user) return;
  // The agent record is tested first, because agents and clients keep their use permissions in
  // different places. The agent call can fail, and that becomes a script error.
  if (user->agentRec) {
    if (!Agent_EnableEntityUse(user, G_EntityNumber(ent))) Scr_RaiseError();
  } else if (user->gameClient) {
    G_EnableEntityUse(user->gameClient, static_cast<uint16_t>(G_EntityNumber(ent)));
  } else {
    Scr_RaiseError();
  }
}

void GScr_EntDisableUseFor(uint32_t entityRef) {
  gentity* ent = EntityOf(entityRef);
  if (!ent) return;
  gentity* user = EntityArg(0);
  if (!user) return;
  if (user->agentRec)
    Agent_ClearRememberedEntity(user, G_EntityNumber(ent));
  else if (user->gameClient)
    G_DisableEntityUse(user->gameClient, static_cast<uint16_t>(G_EntityNumber(ent)));
  else
    Scr_RaiseError();
}

void GScr_PlayerMakeNonSolid(uint32_t entityRef) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (!ent) return;
  ent->gameClient->playerState.entityFlags |= EF_NON_SOLID;
  // The flag marks the player state, while empty contents leave the entity's world record with
  // nothing for a contents mask to match.
  ent->world.contents = 0;
}

void GScr_EntShowToPlayer(uint32_t entityRef) {
  gentity* ent = EntityOf(entityRef);
  if (!ent) return;
  if (ent->entityState.stateFlags & EF_SCRIPT_LOCKED) {
    Scr_RaiseError();
    return;
  }
  gentity* player = PlayerArg(0);
  if (!player) return;
  const int32_t n = G_EntityNumber(player);
  ent->entityState.stateFlags &= ~EF_HIDDEN;
  // The upper bits of the client number choose the word and the lower five the bit: client 5 is
  // bit 5 of word 0. Just this player's bit is cleared, so the bits that hide the entity from
  // others stay set.
  ent->hiddenFromClients[n >> 5] &= ~(1u << (n & 31));
}

void GScr_EntSetAssignedClient(uint32_t entityRef) {
  gentity* ent = EntityOf(entityRef);
  if (!ent) return;
  if (ent->gameClient || Scr_ArgCount() != 1 || (ent->entityState.stateFlags & EF_SCRIPT_LOCKED)) {
    Scr_RaiseError();
    return;
  }
  gentity* player = PlayerArg(0);
  if (player) *EntityWord(ent, ES_WORD_ASSIGNED_CLIENT) = G_EntityNumber(player) + 1;
}

void GScr_EntSetOtherEntity(uint32_t entityRef) {
  gentity* ent = EntityOf(entityRef);
  if (!ent) return;
  if (ent->gameClient) {
    Scr_RaiseError();
    return;
  }
  if (Scr_ArgType(0) == SCR_UNDEFINED) {
    // Entity 0 is valid, so "no entity" is stored as NoEntityNumber and not as zero.
    ent->entityState.typeWords[ES_REFERENCED_ENTITY_WORD] = NoEntityNumber;
    return;
  }
  gentity* other = EntityArg(0);
  if (other) ent->entityState.typeWords[ES_REFERENCED_ENTITY_WORD] = G_EntityNumber(other);
}

void GScr_PlayerSetOtherEntityFromBot(uint32_t entityRef) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (!ent) return;
  if (SV_IsBotEntity(ent)) {
    Scr_RaiseError();
    return;
  }
  if (Scr_ArgType(0) == SCR_UNDEFINED) {
    ent->entityState.typeWords[ES_REFERENCED_ENTITY_WORD] = NoEntityNumber;
    return;
  }
  gentity* bot = EntityArg(0);
  if (!bot) return;
  if (!bot->gameClient || !SV_IsBotEntity(bot)) {
    Scr_RaiseError();
    return;
  }
  ent->entityState.typeWords[ES_REFERENCED_ENTITY_WORD] = *EntityWord(bot, ES_WORD_ASSIGNED_CLIENT);
}

void GScr_EntPlaySoundToTeam(uint32_t entityRef) {
  gentity* ent = EntityOf(entityRef);
  if (!ent) return;
  const char* alias = Scr_ArgText(0);
  const int32_t team = TeamArg(1);
  if (team < 0) return;
  gentity* excluded = nullptr;
  if (Scr_ArgCount() > 2) {
    excluded = PlayerArg(2);
    if (!excluded) return;
  }
  gentity* ev = G_PlaySoundAtPosition(ent->world.origin, alias);
  if (!ev) return;
  // Starts hidden from everyone, and the loop then opens the sound to each live client of the
  // team. One word is enough as long as client numbers stay below 32.
  ev->hiddenFromClients[0] = ~0u;
  for (int32_t n = 0; n < GAME_CLIENT_COUNT; ++n) {
    const gentity* player = &g_entities[n];
    // With no third argument excluded is null and matches no player. The gameClient test must come
    // before the team is read.
    if (!player->isLive || !player->gameClient || player == excluded) continue;
    if (player->gameClient->session.netInfo.team != team) continue;
    ev->hiddenFromClients[0] &= ~(1u << n);
  }
}

void GScr_EntPlaySoundToPlayer(uint32_t entityRef) {
  gentity* ent = EntityOf(entityRef);
  if (!ent) return;
  const char* alias = Scr_ArgText(0);
  gentity* player = PlayerArg(1);
  if (!player) return;
  gentity* ev = G_PlaySoundAtPosition(ent->world.origin, alias);
  if (!ev) return;
  // Sets every bit but the listener's, so for client 3 the mask is 0xFFFFFFF7.
  ev->hiddenFromClients[0] = ~(1u << G_EntityNumber(player));
}

void GScr_PlayerSetEquipmentSoundType(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  // The agent record takes precedence over the client. An entity with neither is ignored without
  // an error.
  PlayerState* ps = ent->agentRec ? &ent->agentRec->ps : ent->gameClient ? &ent->gameClient->playerState : nullptr;
  if (!ps) return;
  const int32_t type = BG_EquipmentSoundTypeForName(Scr_ArgText(0));
  if (type < 0) return Scr_RaiseError();
  PS_SetWord(ps, PS_EQUIPMENT_SOUND_TYPE_OFFSET, type);
}

void GScr_PlayerPlayDialog(uint32_t entityRef) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  if (!ent) return;
  if (ent->agentRec && !Agent_IsBotBrainAgentNum(G_EntityNumber(ent))) return;
  const char* alias = Scr_ArgText(0);
  int32_t index = 0;
  // An alias containing "null" anywhere keeps index 0 and skips the lookup, so it can't fail as an
  // unknown sound. The dialog is still queued with its notify and delay.
  if (!std::strstr(alias, "null")) {
    index = G_SoundAliasIndex(alias);
    if (!index) {
      Scr_RaiseError();
      return;
    }
  }
  const ScrStringId notify = Scr_ArgStringId(1);
  const int32_t delay = GScr_SecondsToMs(Scr_ArgFloat(2));
  const int32_t argc = Scr_ArgCount();
  // Arguments 3 to 5 are optional but positional, so a script that gives an origin must pass the
  // group and the replace switch too. The defaults are no group, no replacing and a zero origin.
  const ScrStringId group = argc > 3 ? Scr_ArgStringId(3) : 0;
  const bool replace = argc > 4 && Scr_ArgInt(4) != 0;
  float origin[3] = {};
  if (argc > 5) Scr_ArgVector(5, origin);
  G_QueuePlayerDialog(ent, notify, index, origin, delay, group, replace);
}

void GScr_EntSendImpulseMessage(uint32_t entityRef) {
  gentity* ent = EntityOf(entityRef);
  if (!ent) return;
  if (!(ent->entityState.kind & (0x1 | 0x2 | 0x10))) return;
  const int32_t ms = GScr_SecondsToMs(Scr_ArgFloat(0));
  const float strength = Scr_ArgFloat(1);
  // The duration must fit the two bytes it is sent in, and the strength must lie from 0 to 1. The
  // negated form of the strength test also rejects a NaN.
  if (ms < 0 || ms > 65535 || !(strength >= 0.0f && strength <= 1.0f)) {
    Scr_RaiseError();
    return;
  }
  // The message names its entity in one byte: a larger number would move another entity on
  // the clients, so it is not sent.
  const int32_t number = G_EntityNumber(ent);
  if (number > 255) return;
  uint8_t buffer[1020];
  NetMsg msg;
  Msg_Init(&msg, buffer, sizeof(buffer));
  Msg_WriteByte(&msg, 50);
  Msg_WriteByte(&msg, number);
  // Scales the strength to a whole byte, rounded: 0.5 gives floor(127.5 + 0.5) = 128, and 1 gives
  // 255.
  Msg_WriteByte(&msg, static_cast<int32_t>(std::floor(strength * 255.0f + 0.5f)));
  // The duration goes low byte first, so 1000 ms (0x03E8) is sent as 0xE8 and then 0x03. The
  // reader must take the bytes in the same order.
  Msg_WriteByte(&msg, ms & 0xFF);
  Msg_WriteByte(&msg, (ms >> 8) & 0xFF);
  SV_BroadcastReliableData(nullptr, true, &msg);
}

void GScr_BotIsStreamSynced(uint32_t entityRef) {
  gentity* ent = EntityOf(entityRef);
  if (ent) Scr_ReturnInt(SV_BotIsStreamSynced(G_EntityNumber(ent)) ? 1 : 0);
}

void GScr_BotEnterGame(uint32_t entityRef) {
  gentity* ent = EntityOf(entityRef);
  if (ent && !SV_BotEnterGame(G_EntityNumber(ent))) Scr_RaiseError();
}

void GScr_PlayerStubError(uint32_t entityRef) {
  if (GScr_ClientEntityOf(entityRef)) Scr_RaiseError();
}

namespace {

// The player state of the player that owns the helicopter, else a script error.
PlayerState* HelicopterOwnerState(uint32_t entityRef) {
  gentity* heli = G_EntityByNumberChecked(entityRef);
  if (!heli) return nullptr;
  // Each failed step, whether the wrong kind, no owner or an owner who is not a player, leaves a
  // null that the single error below reports. GScr_PlayerRideVehicle sets the handle this depends
  // on.
  const gentity* owner = heli->entityState.kind == ET_HELICOPTER ? EntHandle_Get(&heli->ownerHandle) : nullptr;
  PlayerState* ps = owner && owner->entityState.kind == ET_PLAYER ? G_EntityClientOrAgent(owner) : nullptr;
  if (!ps) Scr_RaiseError();
  return ps;
}

}  // namespace

// The owner watches the helicopter through another entity, which must be sent to clients.
void GScr_HelicopterSetOwnerViewEntity(uint32_t entityRef) {
  PlayerState* ps = HelicopterOwnerState(entityRef);
  if (!ps) return;
  gentity* view = EntityArg(0);
  if (!view) return;
  // Starting a ride resets this field to NoEntityNumber, so the view entity has to be set after
  // the player has boarded.
  ps->vehicleTargetEnt = G_EntityNumber(view);
  view->world.serverFlags &= static_cast<uint8_t>(~LINKF_NEVER_SENT);
}

void GScr_HelicopterClearOwnerViewEntity(uint32_t entityRef) {
  if (PlayerState* ps = HelicopterOwnerState(entityRef)) ps->vehicleTargetEnt = NoEntityNumber;
}

// The death animation a script asks for, chosen by the animation script's death conditions.
void GScr_PlayerPlayDeathAnim(uint32_t entityRef) {
  gentity* self = GScr_ClientEntityOf(entityRef);
  if (!self) return;
  gentity* attacker = nullptr;
  // An undefined attacker is allowed and passed on as null. Any other value has to be an entity,
  // or the call ends here.
  if (Scr_ArgType(0) != SCR_UNDEFINED) {
    attacker = EntityArg(0);
    if (!attacker) return;
  }
  // The next three lookups may raise script errors that their results need not reveal. The count
  // is taken before the first of them, so one comparison afterwards catches a failure in any and
  // no animation is played from bad arguments.
  const uint32_t errors = Scr_GetScriptErrorCount();
  const int32_t meansOfDeath = G_MeansOfDeathFromScriptArg(1);
  const uint32_t weapon = G_WeaponIndexFromName(Scr_ArgText(2));
  const int32_t hitLocation = G_HitLocationFromScriptArg(3);
  if (Scr_GetScriptErrorCount() != errors) return;
  float dir[3];
  Scr_ArgVector(4, dir);
  Scr_ReturnInt(G_PlayDeathAnimScript(self, attacker, meansOfDeath, weapon, hitLocation, dir));
}
