// One user command of one client: the player moves with the shared movement code, and the
// move's results become entity state, script notifies, weapon fire and touches; spectators
// fly free or watch someone. Also the per-frame trigger touch pass of a playing client.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/bots/agent_life.h"
#include "ai/bots/bot_clients.h"
#include "ai/bots/bot_hooks.h"
#include "ai/nav/ai_events.h"
#include "ai/nav/sentient.h"
#include "collision/cm_world_sectors.h"
#include "core/math.h"
#include "game/players/p_client.h"
#include "game/players/p_client_life.h"
#include "game/players/p_player_words.h"
#include "game/players/p_weapon_sway.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_item_pickup.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/world/g_damage.h"
#include "game/world/g_triggers.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_main.h"
#include "game/world/g_random.h"
#include "game/world/g_run_services.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_settings.h"
#include "game/world/g_trace.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_kick.h"
#include "game/shared/weapons/bg_weapon_offhand.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_match_data_services.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"

namespace {

// Turns each client command into movement and its consequences. G_ClientThink shifts the stored
// commands and passes the new one to G_ClientThinkCommand, which limits its time step and branches
// on the session state. For a playing client the order is buttons, shared move, aim, entity state,
// events, world link, touches, use and vehicle, and later steps read what earlier ones wrote. The
// player state and the frame's button words are shared throughout. The event sequence noted before
// the move tells G_ClientEvents which events are new. G_PlayerTouchTriggers is a separate pass
// over nearby entities, outside the command path.
constexpr int32_t kMaxCommandMsec = 200;
constexpr int32_t kPlayerSpeed = 190;
constexpr int32_t kSpectatorSpeed = 400;
// A bit of spectateRestrictions. While it is set, a spectator cannot leave a followed client by
// button, and his own flying speed is 0.
constexpr uint32_t kSpectateNoFreeFlight = 16;
constexpr uint32_t kButtonLeaveFollow = 0x4;
constexpr uint32_t kButtonFollowNext = 0x2000;
constexpr uint32_t kButtonFollowPrev = 0x2;
constexpr uint32_t kButtonConfirmLocation = 0x10000;
constexpr uint32_t kButtonCancelLocation = 0x20000;
constexpr int32_t kTouchContents = 0x405C0008;

// args is the number of values already pushed for the notify. When scripts are not running they
// are cleared, or they would be left over for a later call.
void Notify(gentity* ent, const char* name, int32_t args) {
  if (Scr_IsRunning()) G_EntityNotify(ent, G_ScrConstString(name), args);
  else Scr_ClearPendingArgs();
}

// Tests for running scripts before it pushes the weapon name, so unlike Notify it has nothing to
// clear on the way out.
void NotifyWeapon(gentity* ent, const char* name, uint32_t weapon) {
  if (!Scr_IsRunning()) return;
  char text[128];
  BG_GetWeaponName(weapon, text, sizeof(text));
  Scr_ReturnText(text);
  G_EntityNotify(ent, G_ScrConstString(name), 1);
}

// Each side is notified with the other as argument, but only the handler of other is run. A caller
// that also wants the handler of ent must run it itself, as G_TouchEntitiesFromMove does.
void TouchPair(gentity* ent, gentity* other) {
  if (Scr_IsRunning()) {
    G_ScriptPushEntity(other);
    G_EntityNotify(ent, G_ScrConstString("touch"), 1);
    G_ScriptPushEntity(ent);
    G_EntityNotify(other, G_ScrConstString("touch"), 1);
  }
  if (auto touch = g_entityHandlers[other->handlerRow % ENT_HANDLER_COUNT].onTouch) touch(other, ent, 1);
}

// A short-lived solid where a mantle ends, so nobody steps into the climber's landing spot.
void SpawnMantleBlocker(gentity* player, const PlayerMoveContext& pm) {
  gentity* blocker = G_Spawn();
  // Owner and source both name the climber, which ties the blocker to him.
  EntHandle_Set(&blocker->ownerHandle, player);
  EntHandle_Set(&blocker->sourceEntity, player);
  blocker->world.contents = 0x10000;
  blocker->moveClipMask = 0x10000;
  blocker->entityState.kind = ET_INVISIBLE;
  blocker->handlerRow = ENT_HANDLER_FREE_ON_THINK;
  // The blocker takes the player's own box, so it fills the space he will need on landing.
  blocker->world.box = player->world.box;
  G_SetEntityOrigin(blocker, pm.mantleBlockerOrigin);
  SV_LinkWorldEntity(&blocker->world);
  // With the setting not registered the buffer is 500. At level time 10000 with a blocker time of
  // 300, the entity frees itself at 10800.
  int32_t buffer = g_mantleBlockTimeBuffer ? g_mantleBlockTimeBuffer->current.integer : 500;
  blocker->nextThinkTime = level.time + buffer + pm.mantleBlockerTime;
}

// Wraps an angle to -180 up to but not including 180. For 190: 190/360 is 0.528, adding 0.5 and
// flooring gives 1, and (0.528 - 1) * 360 is -170.
float Wrap180(float x) { return (x / 360.0f - std::floor(x / 360.0f + 0.5f)) * 360.0f; }

// The aim of a player seen from behind: the camera sits over the shoulder and the aim turns
// (by at most 30 degrees) toward what the view crosshair covers.
void ThirdPersonView(gentity* ent, GameClient* client, const float* aim) {
  PlayerState* ps = &client->playerState;
  float forward[3], right[3], up[3];
  Math_AnglesToVectors(aim, forward, right, up);
  float start[3];
  G_GetPlayerViewOrigin(ps, start);
  bool turret = (ps->entityFlags & PS_EFLAG_TURRET_MODES) != 0;
  // These are the offsets at full aim. The blend below moves toward them from the hip position.
  float back = turret ? -80.0f : -60.0f, high = turret ? 14.0f : 4.0f, side = turret ? 0.0f : -20.0f;
  if (BG_IsAdsViewFlagActive(ps)) {
    side = 0.0f;
    high = 0.0f;
  } else {
    // A new press of this button at full aim swaps the shoulder. The choice is a toggled bit in
    // the status flags, so it lasts until the next swap.
    if (ps->adsFraction == 1.0f && (client->frame.newButtons & 0x2)) ps->statusFlags ^= 0x80000u;
    if (ps->statusFlags & 0x80000u) side = -side;
  }
  // Blends from the hip offsets (height 14, side 0, back -120) to the aimed ones. Off a turret and
  // without the aim view flag, a fraction of 0.5 gives height 9, side -10 and back -90.
  float f = ps->adsFraction;
  high = (high - 14.0f) * f + 14.0f;
  side = side * f;
  back = (back + 120.0f) * f - 120.0f;
  // A small box is swept rather than a point, which keeps the camera a little way off the walls.
  Bounds box{{0, 0, 0}, {4, 4, 4}};
  float target[3], p1[3], camera[3];
  for (int32_t i = 0; i < 3; ++i) target[i] = start[i] + right[i] * side + up[i] * high;
  // The camera is placed in two sweeps, first sideways and up from the eye, then back from where
  // that ended. Each stops at the first hit, so a wall beside or behind the player pulls the
  // camera in instead of letting it pass through.
  TraceResult tr{};
  G_TraceWorld(&tr, start, target, &box, G_EntityNumber(ent), PLAYER_CLIP_MASK);
  for (int32_t i = 0; i < 3; ++i) p1[i] = start[i] + (target[i] - start[i]) * tr.fraction;
  for (int32_t i = 0; i < 3; ++i) target[i] = p1[i] + forward[i] * back;
  tr = TraceResult{};
  G_TraceWorld(&tr, p1, target, &box, G_EntityNumber(ent), PLAYER_CLIP_MASK);
  for (int32_t i = 0; i < 3; ++i) camera[i] = p1[i] + (target[i] - p1[i]) * tr.fraction;
  // The crosshair ray starts at the camera. If it hits nothing, its far end 8192 units away serves
  // as the target.
  for (int32_t i = 0; i < 3; ++i) target[i] = camera[i] + forward[i] * 8192.0f;
  tr = TraceResult{};
  G_TraceWorldPointSimple(&tr, camera, target, G_EntityNumber(ent), 0x280E831, nullptr);
  float hit[3], dir[3], angles[3];
  for (int32_t i = 0; i < 3; ++i) hit[i] = camera[i] + (target[i] - camera[i]) * tr.fraction;
  // The direction is taken from the eye, not from the camera, so the aim meets the crosshair's
  // point from where the player looks.
  for (int32_t i = 0; i < 3; ++i) dir[i] = hit[i] - start[i];
  Math_Vec3Normalize(dir);
  Math_VecToAngles(dir, angles);
  for (int32_t i = 0; i < 2; ++i) {
    // The difference is wrapped before it is clamped, so the turn goes the short way. From aim yaw
    // 170 to a target at -175 the raw difference is -345, which wraps to 15; 170 + 15 is 185,
    // stored as -175.
    float d = std::clamp(Wrap180(angles[i] - aim[i]), -30.0f, 30.0f);
    client->frame.aimAngles[i] = Wrap180(aim[i] + d);
  }
}

// The old held word must be saved before it is replaced, or no press could be detected. New
// presses are added to frameNewButtons, not assigned, so a press in an earlier command of the
// frame is kept.
void UpdateButtons(GameClient* client, uint32_t buttons) {
  client->frame.previousButtons = client->frame.heldButtons;
  client->frame.heldButtons = buttons;
  client->frame.frameNewButtons |= client->frame.heldButtons & ~client->frame.previousButtons;
}

// True for the one command in which the button goes down. It compares the two words that
// UpdateButtons has just shifted, so it must run after it.
bool Pressed(const GameClient* client, uint32_t bit) {
  return (client->frame.heldButtons & bit) && !(client->frame.previousButtons & bit);
}

void SpectatorThink(gentity* ent, GameClient* client, const UserCmd* ucmd) {
  UpdateButtons(client, ucmd->buttonBits);
  ClientSession& s = client->session;
  bool freeFlight = !(s.spectateRestrictions & kSpectateNoFreeFlight);
  // The exclusive or is set when the button goes down and again when it comes up, so either change
  // ends the following. A forced client or the free flight restriction blocks this.
  if (s.forceSpectatorClient < 0 && freeFlight && client->frame.followedClient >= 0 &&
      ((client->frame.heldButtons ^ client->frame.previousButtons) & kButtonLeaveFollow))
    G_StopFollowing(ent, true);
  // The follow state is read again below, since both this cycle and the stop above may have
  // changed it. If both buttons are pressed at once, next wins.
  if (Pressed(client, kButtonFollowNext)) G_FollowCycle(ent, 1);
  else if (Pressed(client, kButtonFollowPrev)) G_FollowCycle(ent, -1);

  PlayerState* ps = &client->playerState;
  // While following, the spectator's own movement is not run. Only the team he views as is
  // refreshed, and only from a followed slot that is in use.
  if (ps->statusFlags & PSF_FOLLOWING) {
    int32_t f = client->frame.followedClient;
    if (f >= 0 && f < GAME_CLIENT_COUNT && g_clientAnimInfo[f].inUse) s.viewTeam = g_clientAnimInfo[f].team;
    return;
  }
  ps->moveType = MOVE_SPECTATE;
  ps->runSpeed = freeFlight ? kSpectatorSpeed : 0;
  PlayerMoveContext pm{};
  pm.player = ps;
  pm.command = *ucmd;
  pm.previousCommand = s.previousCmd;
  pm.contentMask = SPECTATOR_MASK;
  pm.side = PMOVE_SIDE_SERVER;
  BG_PlayerMove(&pm);
  std::memcpy(ent->world.origin, ps->position, sizeof(ps->position));
  // A spectator is taken out of the world's entity lists, so that box queries and touches do not
  // find him.
  if (ent->world.linked) SV_UnlinkWorldEntity(&ent->world);
}

}  // namespace

void G_ClientThink(int32_t clientNum, const UserCmd* cmd) {
  if (clientNum < 0 || clientNum >= GAME_CLIENT_COUNT) return;
  GameClient* client = &g_clients[clientNum];
  gentity* ent = &g_entities[clientNum];
  if (!ent->gameClient) return;
  const G_LevelThreadScope levelThread;
  // Movement reaches the world through the server row; game start fills it, and a think
  // before that must not find it empty.
  if (!g_entitySideCallbacks[PMOVE_SIDE_SERVER].trace) G_InstallEntitySideCallbacks();
  // The shift comes before the new command is stored, because the move needs both to tell what
  // changed between them.
  client->session.previousCmd = client->session.currentCmd;
  // A null cmd means the caller has none at hand, and the server's last one for this client is
  // used.
  if (cmd) client->session.currentCmd = *cmd;
  else SV_GetLastUsercmd(clientNum, &client->session.currentCmd);
  client->frame.commandArrivalTime = level.time;
  G_ClientThinkCommand(ent, &client->session.currentCmd);
}

void G_ClientStoreCommandTime(int32_t clientNum, int32_t serverTime) {
  G_SetClientCommandServerTime(clientNum, serverTime);
}

// Keeps the command time from falling more than 1000 behind the level. At level time 5000, 3500
// becomes 4000. A time older than the stored one is ignored, unless it has reached the level time:
// a stored 9000 can still be brought down to 5000. G_ClientEvents passes the result on as the time
// of shots.
void G_SetClientCommandServerTime(int32_t clientNum, int32_t t) {
  if (clientNum < 0 || clientNum >= GAME_CLIENT_COUNT) return;
  ClientFrameState& f = g_clients[clientNum].frame;
  if (t < level.time - 1000) t = level.time - 1000;
  if (t < f.commandServerTime && t < level.time) return;
  f.commandServerTime = t;
}

void G_ClientThinkCommand(gentity* ent, const UserCmd* input) {
  GameClient* client = ent ? ent->gameClient : nullptr;
  if (!client || client->session.connectState != CON_CONNECTED) return;
  PlayerState* ps = &client->playerState;
  // Works on a copy, so limiting the time below does not alter the caller's command.
  UserCmd command = *input;
  UserCmd* ucmd = &command;
  if (ucmd->time > level.time) ucmd->time = level.time;
  int32_t msec = ucmd->time - ps->lastCommandTime;
  int32_t n = G_EntityNumber(ent);
  // A command that is no newer than the last one has nothing to move. It still goes on when the
  // player state carries another entity's number.
  if (msec < 1 && ps->entityNumber == n) return;
  if (msec > kMaxCommandMsec) {
    // With a last command at 1000 and this one at 1500, the step of 500 becomes 200 and the last
    // command time moves up to 1300, so the shared move covers just those 200.
    msec = kMaxCommandMsec;
    // Longer gaps move the player by no more than one clamped step.
    ps->lastCommandTime = ucmd->time - kMaxCommandMsec;
  }

  ClientSession& s = client->session;
  if (s.sessionState == SESS_INTERMISSION) {
    // Buttons are still tracked during intermission, so presses can be noticed although nobody
    // moves.
    UpdateButtons(client, ucmd->buttonBits);
    return;
  }
  if (!G_ClientInactivityTimer(client)) return;
  if (s.sessionState == SESS_SPECTATOR) {
    SpectatorThink(ent, client, ucmd);
    return;
  }

  ClientFrameState& f = client->frame;
  f.previousButtons = f.heldButtons;
  // Until a hold has been completed, these buttons count as newly pressed on every command while
  // they stay down. Once useHoldDone is set, they have to be released before they count again, and
  // the release is what clears it.
  if (!f.useHoldDone) f.previousButtons &= ~0x400028u;
  f.heldButtons = ucmd->buttonBits;
  if (!(f.heldButtons & 0x400028u)) f.useHoldDone = 0;
  uint32_t fresh = f.heldButtons & ~f.previousButtons;
  f.frameNewButtons |= fresh;
  f.newButtons = fresh;

  // While the player picks a spot on the map, the command's steer bytes carry the position and the
  // direction.
  if (PS_Word(ps, PS_LOCATION_SELECTION_OFFSET)) {
    if (fresh & kButtonConfirmLocation) {
      // Maps the signed byte to 0 through 1: -128 gives 0 and 127 gives 1.
      float fx = (static_cast<float>(static_cast<int8_t>(ucmd->steerBytes[0])) + 128.0f) / 255.0f;
      float fy = (static_cast<float>(static_cast<int8_t>(ucmd->steerBytes[1])) + 128.0f) / 255.0f;
      float corner[2], extents[2], nc, ns;
      G_GetMinimap(corner, extents, &nc, &ns);
      float sx = fx * extents[0], sy = fy * extents[1];
      // The x fraction runs to the right of map north and the y fraction against it. With north at
      // (1, 0), a corner of (1000, 1000), extents of 2000 by 2000 and both fractions 0.5, the
      // point is (0, 0).
      float point[3] = {corner[0] + sx * ns - sy * nc, corner[1] - sx * nc - sy * ns, 0.0f};
      float north[3] = {nc, ns, 0.0f};
      // The third byte is a turn from map north in steps of 360/255 degrees, so 85 adds 120
      // degrees.
      float yaw = Math_AngleWrap360(Math_VecToYaw(north) + static_cast<float>(ucmd->steerBytes[2]) * 1.4117647f);
      if (Scr_IsRunning()) {
        Scr_ReturnFloat(yaw);
        Scr_ReturnVector(point);
        G_EntityNotify(ent, G_ScrConstString("confirm_location"), 2);
      }
    } else if (fresh & kButtonCancelLocation) {
      Notify(ent, "cancel_location", 0);
    }
    // Once the choice is made, the frame's button words lose all but the 0x1300 bits, so code that
    // reads them later in the frame does not react to the same press.
    if (fresh & (kButtonConfirmLocation | kButtonCancelLocation)) {
      f.heldButtons &= 0x1300;
      f.newButtons &= 0x1300;
      f.frameNewButtons &= 0x1300;
    }
  }

  // Noted before the move, since the events the move adds are recognised by comparing with it.
  int32_t oldSequence = ps->events.sequence;
  PlayerMoveContext pm{};
  pm.player = ps;
  pm.command = *ucmd;
  pm.previousCommand = s.previousCmd;
  pm.contentMask = ps->moveType >= MOVE_DEAD ? PLAYER_DEAD_MASK : PLAYER_CLIP_MASK;
  pm.side = PMOVE_SIDE_SERVER;
  // The prone body's pitches carry over from the last command; the animation record keeps them.
  ClientAnimInfo* anim = BG_GetClientAnimInfo(n);
  if (anim) {
    pm.proneUpperPitch = anim->proneTorsoPitch;
    pm.proneLowerPitch = anim->proneWaistPitch;
  }
  // Has to be saved before BG_PlayerMove, which overwrites the position.
  std::memcpy(f.originBeforeMove, ps->position, sizeof(f.originBeforeMove));
  // Set afresh before each move.
  ps->runSpeed = kPlayerSpeed;
  // A shock that has run its course no longer slows the player.
  if (static_cast<int64_t>(PS_Word(ps, PS_SHOCK_START_OFFSET)) + PS_Word(ps, PS_SHOCK_DURATION_OFFSET) < level.time)
    ps->moveFlags &= ~MOVEF_SHOCKED;
  BG_PlayerMove(&pm);

  float aim[3] = {0.0f, 0.0f, ps->viewAngles[2]};
  // The aim goes in with only the view's roll filled in. The sway step runs after the move, so it
  // works with the view angles that the move has settled.
  G_ClientWeaponSway(ent, msec, aim);
  if (BG_UsesThirdPersonView(ps)) {
    ThirdPersonView(ent, client, aim);
  } else {
    f.aimAngles[0] = aim[0];
    f.aimAngles[1] = aim[1];
  }
  if (pm.mantleBlockerPending) SpawnMantleBlocker(ent, pm);
  if (ps->events.sequence != oldSequence) ent->lastEventTime = ent->serverEventTime = level.time;
  G_UpdateEntityFromPlayerState(ps, ent, ps->lastCommandTime, true);
  if (anim) {
    // The pitches the move has adjusted go back to the animation record, from which the next
    // command starts.
    anim->proneTorsoPitch = pm.proneUpperPitch;
    anim->proneWaistPitch = pm.proneLowerPitch;
    G_UpdateClientAnimInfo(ps, anim);
  }
  // The entity takes the origin of its entity state for the events and the link. After the link it
  // is given the player's own position, which the touches and the use step then see.
  std::memcpy(ent->world.origin, ent->entityState.positionTrajectory.base, sizeof(ent->world.origin));
  // The move may have changed the box with the stance, so the new one is stored before the entity
  // is linked.
  ent->world.box = pm.box;
  G_ClientEvents(ent, oldSequence);
  SV_LinkWorldEntity(&ent->world);
  std::memcpy(ent->world.origin, ps->position, sizeof(ent->world.origin));
  if (!(ps->entityFlags & PS_EFLAG_TURRET_MODES)) {
    // The body stays upright: pitch and roll belong to the view, and only yaw turns the entity. In
    // turret modes the angles are left alone.
    ent->world.angles[0] = 0.0f;
    ent->world.angles[2] = 0.0f;
    const int32_t viewLink = PS_Word(ps, PS_VIEW_LINK_ENTITY_OFFSET);
    // A view linked to another entity turns the body the way that entity faces.
    if (ps->statusFlags & PSF_VIEW_LINKED) {
      if (viewLink >= 0 && viewLink < ENTITY_COUNT && viewLink != n)
        ent->world.angles[1] = g_entities[viewLink].world.angles[1];
    } else if (ps->vehicleEnt == NoEntityNumber || ps->vehicleEnt < 0) {
      // In a vehicle neither branch sets the yaw, so the player's look does not turn his body
      // there.
      ent->world.angles[1] = ps->viewAngles[1];
    }
  }
  // Touches run after the link, when the entity already stands at its new place.
  G_TouchEntitiesFromMove(ent, &pm);
  // A touch may have raised events of its own: the entity's event time is the think's.
  if (ps->events.sequence != oldSequence) ent->lastEventTime = level.time;
  G_PlayerUseThink(ent);
  if (ps->vehicleEnt != NoEntityNumber) G_ClientVehicleThink(ent);
}

void G_ClientEvents(gentity* ent, int32_t oldSequence) {
  GameClient* client = ent->gameClient;
  if (!client) return;
  PlayerState* ps = &client->playerState;
  int32_t seq = ps->events.sequence;
  // The state keeps four event slots, so older events have been overwritten and are skipped. With
  // an old sequence of 10 and a new one of 17, the loop plays 13 to 16.
  int32_t first = std::max(oldSequence, seq - 4);
  // Handles a sequence that wrapped at 256. From 254 to 2, first is 254, well past the new value,
  // and becomes -2; the loop then runs from -2 to 1.
  if (first > seq + 64) first -= 256;
  for (int32_t i = first; i < seq; ++i) {
    // Masking with 3 finds the slot for negative numbers too: -2 gives slot 2.
    const EventSlot& e = ps->events.events[i & 3];
    G_ClientEvent(ent, ps, e.event, e.parameter, client->frame.commandServerTime);
  }
}

namespace {

// Steps, jumps and landings are heard by the AI: quiet when walking, crouched or aiming, loud
// when sprinting; in a free-for-all by everyone, otherwise by the other team.
void BroadcastMovementSound(gentity* ent, const PlayerState* ps, int32_t event) {
  const Sentient* s = ent->sentientRec;
  if (!s) return;
  int32_t kind = 2;
  // The quiet cases are tested first, so a crouched player making event 123 still gets kind 3, not
  // 4.
  if (event == 125 || (ps->moveFlags & MOVEF_CROUCH) || (ent->entityState.stateFlags & 0x80000u)) kind = 3;
  else if (event == 123) kind = 4;
  float origin[3];
  Sentient_GetOrigin(s, origin);
  AIEvent_Broadcast(ent, kind, 0, origin);  // heard by the walker's enemies
}

int32_t OffhandClass(uint32_t weapon) { return BG_WeaponDefValue<int32_t>(weapon, false, wd::kOffhandClass); }

// The grenade the player was offered to pick up, when it is still a live frag.
gentity* HeldLiveGrenade(const PlayerState* ps, uint32_t weapon) {
  const int32_t num = BG_ReturnGrenadeEnt(ps);
  if (num == NoEntityNumber || num < 0 || num >= ENTITY_COUNT || !ps->returnGrenadeWeapon) return nullptr;
  // Either the weapon named by the event or the one in the offhand slot is enough to qualify.
  if (OffhandClass(weapon) != 1 && OffhandClass(ps->offhandWeapon) != 1) return nullptr;
  gentity* grenade = &g_entities[num];
  if (!grenade->isLive || grenade->entityState.kind != ET_MISSILE) return nullptr;
  // A think time of 0 means that no fuse is running, so there is nothing to throw back.
  if (OffhandClass(grenade->entityState.weapon) != 1 || grenade->nextThinkTime == 0) return nullptr;
  return grenade;
}

}  // namespace

void G_ClientThrowbackGrenade(gentity* ent, gentity* grenade) {
  GameClient* client = ent->gameClient;
  if (!client) return;
  PlayerState* ps = &client->playerState;
  // Weapon, owner and release count are read before the touch, because the touch may free the
  // grenade and its slot may be reused.
  const uint32_t weapon = grenade->entityState.weapon;
  const gentity* owner = EntHandle_Get(&grenade->ownerHandle);
  const int32_t ownerNum = owner ? G_EntityNumber(owner) : WorldEntityNumber;
  const int32_t releases = grenade->releaseCount;
  if (auto touch = g_entityHandlers[grenade->handlerRow % ENT_HANDLER_COUNT].onTouch) touch(grenade, ent, 0);
  // Still live with the same release count means that the touch did not take the grenade, so the
  // player state is left alone. The count also tells a new entity in the same slot from the old
  // one.
  if (grenade->isLive && grenade->releaseCount == releases) return;
  // Picked up: the grenade is now in hand with what was left of its fuse, and it counts for
  // its first thrower should it go off there.
  BG_SetReturnGrenadeEnt(ps, NoEntityNumber);
  ps->returnGrenadeOwner = ownerNum;
  ps->offhandWeapon = weapon;
  int32_t fuse = ps->returnGrenadeFuse;
  // A weapon with a hold time starts over with its full fuse instead of what was left.
  if (BG_WeaponDefValue<int32_t>(weapon, false, wd::kOffhandHoldTime)) fuse = BG_WeaponDefValue<int32_t>(weapon, false, wd::kFuseTime);
  // The scale shortens or stretches the fuse: 3000 at a scale of 2 leaves 1500.
  ps->fuseTimeLeft = static_cast<int32_t>(static_cast<float>(fuse) / BG_GetFuseTimeScale(ps));
}

void G_ClientEvent(gentity* ent, PlayerState* ps, int32_t event, int32_t parm, int32_t time) {
  switch (event) {
    case 13: Notify(ent, "empty_offhand", 0); break;
    case 15: Notify(ent, "offhand_end", 0); break;
    case 21: Notify(ent, "reload_start", 0); break;
    case 22: Notify(ent, "reload", 0); break;
    case 27:
    case 28: NotifyWeapon(ent, "weapon_switch_started", static_cast<uint32_t>(parm)); break;
    case 29:
    case 50: NotifyWeapon(ent, "grenade_pullback", static_cast<uint32_t>(parm)); break;
    case 43:
    case 44:
    case 45:
    case 46:
    case 59:
    case 60:
    case 61: G_FirePlayerWeapon(ent, time, event); break;
    case 47:
    case 48:
    case 49: G_PlayerMeleeAttack(ent, time); break;
    case 51: G_FireOffhandWeapon(ent, time); break;
    case 52: {
      // The grenade is checked again when the event is played, as it may have gone off or been
      // taken since it was offered.
      if (gentity* grenade = HeldLiveGrenade(ps, static_cast<uint32_t>(parm))) G_ClientThrowbackGrenade(ent, grenade);
      break;
    }
    case 102: {
      int32_t kind = ent->entityState.kind;
      // Spared only by the entity's own damage protections; its state flags carry the teleport
      // toggle, which every spawn flips.
      if ((kind != ET_PLAYER && kind != ET_AGENT) || (ent->gameFlags & (GFL_NO_DAMAGE | GFL_HEALTH_FLOOR))) break;
      // Health is zeroed in both the entity and the player state before the death handler runs, so
      // the two agree.
      ent->health = 0;
      PS_SetWord(ps, PS_HEALTH_OFFSET, 0);
      int32_t attackerNum = ps->returnGrenadeOwner;
      // Without a valid thrower on record the player counts as his own killer, and the means of
      // death changes with it.
      bool self = attackerNum == NoEntityNumber || attackerNum < 0 || attackerNum >= ENTITY_COUNT;
      gentity* attacker = self ? ent : &g_entities[attackerNum];
      if (auto die = g_entityHandlers[ent->handlerRow % ENT_HANDLER_COUNT].onDeath)
        die(ent, attacker, attacker, 100000, self ? MOD_SUICIDE : MOD_GRENADE, static_cast<uint32_t>(parm), false,
            nullptr, 0, 0);
      break;
    }
    case 103: NotifyWeapon(ent, "detonate", ps->currentWeapon); break;
    default:
      // Event 126 lies between the two ranges and makes no sound for the AI.
      if ((event >= 123 && event <= 125) || (event >= 127 && event <= 158)) {
        BroadcastMovementSound(ent, ps, event);
        break;
      }
      if (event >= 159 && event <= 189 && (ent->entityState.kind == ET_PLAYER || ent->entityState.kind == ET_AGENT)) {
        int32_t unpacked[4];
        BG_UnpackMovementSoundEvent(parm, unpacked);
        // The first unpacked value is a percentage of maximum health: 30 with a maximum of 100
        // does 30 damage. The result is cut to a whole number, and a damage of 0 is not dealt.
        int32_t damage = static_cast<int32_t>(static_cast<float>(PS_Word(ps, PS_MAX_HEALTH_OFFSET)) *
                                             static_cast<float>(unpacked[0]) * 0.01f);
        if (unpacked[0] > 0 && damage > 0)
          G_DamageEntity(ent, nullptr, nullptr, nullptr, nullptr, damage, 0, MOD_FALLING, 0, false, 0, 0, 0, 0);
      }
      break;
  }
}

namespace {
// A shot as it shows in the shooter's player state. A client's shot comes back into it as the
// plain or the hit-client form of its fire event; an agent's goes to its entity state, so an
// agent's player state shows only the movement's fire request.
bool IsShotInPlayerState(const gentity* ent, int32_t event) {
  // These three count for clients and agents alike. The tests below differ by who fired.
  if (event >= 59 && event <= 61) return true;
  if (!ent->gameClient) return event >= 43 && event <= 46;
  return event == 31 || event == 32 || (event >= 36 && event <= 37) || (event >= 39 && event <= 42);
}
}  // namespace

void G_OnFireWeaponEvent(int32_t entityNumber, int32_t event, int32_t) {
  if (entityNumber < 0 || entityNumber >= ENTITY_COUNT) return;
  gentity* ent = &g_entities[entityNumber];
  const PlayerState* ps = G_EntityClientOrAgent(ent);
  if (!ps || !IsShotInPlayerState(ent, event)) return;
  // The shot's view kick alone, with the hand that fired it.
  const bool left = event == 36 || event == 37 || event == 41 || event == 42 || event == 45 || event == 46;
  float kick[3] = {0.0f, 0.0f, 0.0f}, gun[3];
  // Only the view kick is passed on. The gun kick is computed along with it but not used here.
  BG_ApplyWeaponKick(ps, kick, gun, G_GetRandomSeed(), left ? 1 : 0);
  // An agent's kick is stored through its entity, a bot's by entity number. For a human player it
  // is dropped.
  if (ent->agentRec)
    Agent_StoreShotKick(ent, kick);
  else if (Bot_IsBotEntity(ent))
    Bot_SetPendingKick(entityNumber, kick);
}

void G_TouchEntitiesFromMove(gentity* ent, const PlayerMoveContext* pm) {
  // The count is limited to the size of the list, so the loop stays within it.
  int32_t count = std::min(pm->touchCount, PMOVE_MAX_TOUCH);
  for (int32_t i = 0; i < count; ++i) {
    int32_t num = pm->touchList[i];
    bool repeat = false;
    // An entity the move met several times is touched once: a list of 5, 7, 5 gives touches of 5
    // and 7.
    for (int32_t j = 0; j < i; ++j) repeat = repeat || pm->touchList[j] == num;
    if (repeat || num < 0 || num >= ENTITY_COUNT) continue;
    gentity* other = &g_entities[num];
    // Tested for each entry in turn, as an earlier touch may have freed this entity.
    if (!other->isLive) continue;
    TouchPair(ent, other);
    if (auto touch = g_entityHandlers[ent->handlerRow % ENT_HANDLER_COUNT].onTouch) touch(ent, other, 1);
  }
}

void G_UpdateEntityFromPlayerState(PlayerState* ps, gentity* ent, int32_t time, bool snap) {
  BG_PlayerStateToEntityState(ps, &ent->entityState, snap);
  // Other clients see a player's movement and weapon events only through his entity.
  BG_PlayerStateToEntityEvents(ps, &ent->entityState, PMOVE_SIDE_SERVER);
  // Set after the conversion above, which fills the entity state. The trajectory's base is not
  // written here, and G_ClientThinkCommand reads it as the origin.
  Trajectory& t = ent->entityState.positionTrajectory;
  t.type = 3;
  t.startTime = time;
  t.duration = 50;
  std::memcpy(t.delta, ps->velocity, sizeof(t.delta));
}

namespace {

// The trigger touches of one toucher standing at origin with its box: a query box grown by 20
// units, then a vertical cylinder around the box's centre. A player (ps set) touches items by
// the shared item reach instead, as his own movement judges it.
void TouchPass(gentity* toucher, const float* origin, const Bounds& box, const PlayerState* ps) {
  Bounds query = box;
  for (int32_t i = 0; i < 3; ++i) {
    query.midPoint[i] += origin[i];
    query.halfSize[i] += 20.0f;
  }
  // The list is static and shared between passes, so one pass has to end before the next begins.
  // G_PlayerTouchTriggers runs the player's and the vehicle's one after the other.
  static uint16_t list[ENTITY_COUNT];
  int32_t count = CM_FindEntitiesInBox(&query, list, ENTITY_COUNT, kTouchContents);
  Bounds cylinder{};
  for (int32_t i = 0; i < 3; ++i) cylinder.midPoint[i] = origin[i] + box.midPoint[i];
  float radius = std::max(box.halfSize[0], box.halfSize[1]);
  cylinder.halfSize[0] = cylinder.halfSize[1] = radius;
  // The cylinder is at least as tall as it is wide: box halves of 15, 15 and 10 give a radius of
  // 15 and a half height of 15.
  cylinder.halfSize[2] = std::max(box.halfSize[2], radius);
  const EntityHandler& own = g_entityHandlers[toucher->handlerRow % ENT_HANDLER_COUNT];
  for (int32_t i = 0; i < count; ++i) {
    gentity* other = &g_entities[list[i]];
    // Skips the toucher itself and whatever an earlier touch in this pass has freed.
    if (other == toucher || !other->isLive) continue;
    // If neither side has a touch handler, the pair is skipped entirely, script notifies included.
    if (!g_entityHandlers[other->handlerRow % ENT_HANDLER_COUNT].onTouch && !own.onTouch) continue;
    const bool touches = ps && other->entityState.kind == ET_ITEM
                             ? BG_PlayerTouchesItem(ps, &other->entityState, level.time)
                             : SV_CylinderTouchesEntity(&cylinder, &other->world);
    if (!touches) continue;
    TouchPair(toucher, other);
  }
}

}  // namespace

void G_PlayerTouchTriggers(gentity* ent) {
  GameClient* client = ent ? ent->gameClient : nullptr;
  // Dead, spectating and intermission clients touch no triggers, nor do playing ones in a movement
  // type other than normal or linked.
  if (!client || client->session.sessionState != SESS_PLAYING) return;
  const PlayerState* ps = &client->playerState;
  if (ps->moveType != MOVE_NORMAL && ps->moveType != MOVE_LINKED) return;
  TouchPass(ent, ps->position, ent->world.box, ps);
  // The vehicle he drives through his state touches what it drives into.
  if (G_GetRiddenVehicle(ent)) {
    // The vehicle number is used as an index only after G_GetRiddenVehicle has found a record. The
    // null player state makes the pass use the cylinder test for items too.
    gentity* vehicle = &g_entities[ps->vehicleEnt];
    TouchPass(vehicle, vehicle->world.origin, vehicle->world.box, nullptr);
  }
}

void G_ClientUpdatePmType(gentity* ent) {
  GameClient* client = ent ? ent->gameClient : nullptr;
  // While this control flag is set, the movement type is left as it is.
  if (!client || (client->frame.controlFlags & 1)) return;
  PlayerState* ps = &client->playerState;
  // A linked view is not a tag link for this purpose, so it does not change how the player moves.
  bool linked = ent->tagLink && !(ps->statusFlags & PSF_VIEW_LINKED);
  // Breaking the link undoes only the two linked types, each to its own counterpart, so a
  // spectator or any other type passes through unchanged.
  if (linked) ps->moveType = client->session.sessionState == SESS_DEAD ? MOVE_DEAD_LINKED : MOVE_LINKED;
  else if (ps->moveType == MOVE_LINKED) ps->moveType = MOVE_NORMAL;
  else if (ps->moveType == MOVE_DEAD_LINKED) ps->moveType = MOVE_DEAD;
}

// A client's entity-run step: its movement type follows a tag link made or broken since.
void G_RunClient(gentity* ent) { G_ClientUpdatePmType(ent); }

bool G_IsPmTypeNormal(int32_t moveType) { return moveType == MOVE_NORMAL || moveType == MOVE_LINKED; }

bool G_GetClientPlayerStateForSnapshot(int32_t clientNum, PlayerState* out) {
  if (clientNum < 0 || clientNum >= GAME_CLIENT_COUNT) return false;
  const PlayerState& ps = g_clients[clientNum].playerState;
  // A client not in the game gives a zeroed state along with false. A client number out of range
  // also gives false but leaves out untouched.
  if (!(ps.statusFlags & PSF_IN_GAME)) {
    std::memset(out, 0, sizeof(*out));
    return false;
  }
  *out = ps;
  return true;
}

void G_NotifyWeaponSwitchInvalid(int32_t clientNum, uint32_t weapon) {
  if (clientNum < 0 || clientNum >= GAME_CLIENT_COUNT) return;
  NotifyWeapon(&g_entities[clientNum], "weapon_switch_invalid", weapon);
}
