// A connected client's life in the game: it begins, (re)spawns its body at a point, leaves,
// and the view and placement services of the player body.
#include <cmath>
#include <cstring>

#include "core/error.h"
#include "core/math.h"
#include "core/omnvars.h"
#include "game/players/p_client.h"
#include "game/world/g_main.h"
#include "game/players/p_client_field_services.h"
#include "game/players/p_client_life.h"
#include "game/players/p_actor_services.h"
#include "game/players/p_entity_services.h"
#include "game/players/p_player_words.h"
#include "game/players/p_weapon_sway.h"
#include "game/players/p_services.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_rules.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/world/g_actor_sounds.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_marks.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_level.h"
#include "game/world/g_level_scripts.h"
#include "game/world/g_tag_link.h"
#include "game/world/g_corpse_slots.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_settings.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "server/sv_past_positions.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_seats.h"

// Takes a client slot from connecting through spawning and view placement to disconnecting.
// Beginning marks the slot connected and raises a script notify; spawning wipes the GameClient,
// carries a few saved values across the wipe, then runs one end of frame and one think before it
// returns. Disconnecting detaches followers, turret, marks and HUD elements before it clears the
// slot. Positions and angles are held both in the player state and in the world entity, so the
// placement functions write both. The flag below is up only during the last part of a spawn,
// around its first frame and think.
bool g_clientSpawning;

namespace {

constexpr float kProneYawLimit = 85.0f;
constexpr float kPronePitchLimit = 45.0f;

// Removes the nearest whole turn, leaving a value from -180 up to but not including 180. For 190
// the fraction is 0.528 and the floor of 1.028 is 1, so the result is -170; exactly 180 comes out
// as -180.
float Wrap180(float x) { return (x / 360.0f - std::floor(x / 360.0f + 0.5f)) * 360.0f; }

GameClient* ClientOf(gentity* ent) { return ent ? ent->gameClient : nullptr; }

// The omnvars sit inside the player state at a byte offset, so wiping the state wipes them too.
// That is why the spawn calls this again after its memset.
void CopyPlayerOmnvarDefaults(PlayerState* ps) {
  Omnvar_CopyPackedDefaults(reinterpret_cast<OmnvarEntry*>(reinterpret_cast<uint8_t*>(ps) + PS_PACKED_OMNVARS_OFFSET));
}

// The player's latest body clone hangs from a missile's tag.
bool CloneStuckToMissile(const gentity* ent, const GameClient* client) {
  const int32_t slot = PS_Word(&client->playerState, PS_BODY_CLONE_SLOT_OFFSET);
  // A spawn stores -1 here for a player who has no clone yet, and that ends the test before the
  // slot array is read.
  if (slot < 0 || slot >= CORPSE_SLOT_COUNT) return false;
  const int32_t n = g_playerCorpseSlots[slot].entityNumber;
  if (n <= 0 || n >= ENTITY_COUNT) return false;
  const gentity* clone = &g_entities[n];
  // The slot may have passed to someone else's clone since.
  if (!clone->isLive || clone->entityState.kind != ET_PLAYER_CORPSE ||
      BG_EntityWordValue(&clone->entityState, ES_WORD_NUMBER) != G_EntityNumber(ent))
    return false;
  return clone->tagLink && clone->tagLink->parent && clone->tagLink->parent->entityState.kind == ET_MISSILE;
}

}  // namespace

void G_ClientBegin(int32_t clientNum) {
  if (clientNum < 0 || clientNum >= GAME_CLIENT_COUNT) return;
  GameClient* client = &g_clients[clientNum];
  gentity* ent = &g_entities[clientNum];
  // The begin's notify may spawn the player at once, between frames.
  const G_LevelThreadScope levelThread;
  // The connected state, team, omnvars and client order are all in place before the notify at the
  // end, because a script woken by it may spawn the player straight away.
  client->session.connectState = CON_CONNECTED;
  client->playerState.moveType = MOVE_SPECTATE;
  CopyPlayerOmnvarDefaults(&client->playerState);
  client->session.netInfo.team = SV_GetClientLobbyTeam(clientNum);
  G_UpdateClientTeamInfo(clientNum);
  if (level.clientOmnvars) {
    // Each client owns a run of CLIENT_OMNVAR_WORDS in one shared array, so client 3 starts at
    // three times that size. The pointer is kept in the session, which survives a spawn.
    client->session.omnvarBlock = level.clientOmnvars + clientNum * CLIENT_OMNVAR_WORDS;
    Omnvar_CopyClientDefaults(static_cast<OmnvarEntry*>(client->session.omnvarBlock));
  }
  G_RebuildClientOrder();
  if (Scr_IsRunning()) G_EntityNotify(ent, G_ScrConstString("begin"), 0);
}

// Unlike G_ClientBegin this leaves the session and player state as they are: it rebuilds the
// client order and lets the resume callback do the rest.
void G_ClientRebegin(int32_t clientNum) {
  if (clientNum < 0 || clientNum >= GAME_CLIENT_COUNT) return;
  G_RebuildClientOrder();
  G_RunPlayerResumeCallback(&g_entities[clientNum]);
}

void G_ClientRestoreBegin(int32_t clientNum) { G_ClientRebegin(clientNum); }

// Works in a fixed order: let go of what the old life held, save what must survive, wipe, restore,
// place the body, then run its first frame. Both origin and angles are read without a null test.
void G_ClientSpawn(gentity* ent, const float* origin, const float* angles) {
  GameClient* client = ClientOf(ent);
  if (!client) return;
  int32_t n = G_EntityNumber(ent);
  PlayerState* ps = &client->playerState;
  // A new life's weapon does not remember the last one's sway.
  G_ClearWeaponSwayRing(n);

  // This has to come before the wipe, which erases the very bits that tell the player is on a
  // turret.
  if ((ps->statusFlags & 0x4000) && (ps->entityFlags & PS_EFLAG_TURRET_MODES)) G_TurretReleaseOwner(ent);
  if (ps->vehicleEnt != NoEntityNumber && ps->vehicleEnt >= 0 && ps->vehicleEnt < ENTITY_COUNT) {
    gentity* vehicle = &g_entities[ps->vehicleEnt];
    // Riding sets the vehicle's owner to its driver, remote control its occupant; a new life
    // holds neither.
    if (EntHandle_Get(&vehicle->ownerHandle) == ent) EntHandle_Set(&vehicle->ownerHandle, nullptr);
    if (EntHandle_Get(&vehicle->kindData.occupant) == ent) EntHandle_Set(&vehicle->kindData.occupant, nullptr);
  }
  // The body leaves its tag parent and the world before its box and contents change;
  // G_SetClientContents links it again further down.
  G_EntityUnlinkIfLinked(ent);
  if (ent->world.linked) SV_UnlinkWorldEntity(&ent->world);

  // The typeWords array starts at word 21 of the entity state, hence the subtraction.
  ent->entityState.typeWords[ES_WORD_GROUND - 21] = NoEntityNumber;
  *BG_EntityWord(&ent->entityState, ES_WORD_BODY_KIND) = ES_BODY_KIND_ACTOR;
  ScrStringId player = G_ScrConstString("player");
  ScrStr_SetField(&ent->classname, player);
  ScrStr_SetField(&ent->code_classname, player);
  ent->world.serverFlags |= LINKF_NEVER_SENT;
  ent->moveClipMask = PLAYER_CLIP_MASK;
  ent->damageable = 0;
  ent->handlerRow = ENT_HANDLER_PLAYER_NO_CONTROLLER;
  ent->gameFlags = 0x20;
  // A midpoint and half sizes: the box is 30 units wide and deep and reaches from 0 to 70 above
  // the origin.
  ent->world.box = Bounds{{0.0f, 0.0f, 35.0f}, {15.0f, 15.0f, 35.0f}};

  // The memset covers the session as well, so it is held on the stack and put back whole.
  ClientSession session = client->session;
  // The mask picks the three entity flag bits that outlive the wipe; the rest of that word starts
  // again from zero.
  uint32_t entityFlagBits = ps->entityFlags & 0x10000082u;
  // The player's own mask group index lives in bits 6..10 of the last word.
  const uint32_t groupBits = static_cast<uint32_t>(PS_Word(ps, PS_MARK_WORD_OFFSET)) & MARK_SET_MASK;
  int32_t spawnCount = PS_Word(ps, PS_SPAWN_COUNT_OFFSET);
  int32_t commandServerTime = client->frame.commandServerTime;

  // Must run before the memset, since it works from fields that the memset zeroes.
  G_ReleaseClientReferences(client);
  // The player state lies inside the client, so this clears it too, while the pointer to it stays
  // good.
  std::memset(client, 0, sizeof(*client));
  CopyPlayerOmnvarDefaults(ps);
  G_InitPlayerViewClamp(client);

  client->session = session;
  // After the wipe these two would read 0, which is a real client number, so "nobody" has to be
  // written as -1.
  client->frame.followedClient = -1;
  client->frame.pendingFollowClient = -1;
  client->frame.commandServerTime = commandServerTime;
  PS_SetWord(ps, PS_SPAWN_COUNT_OFFSET, spawnCount + 1);
  PS_SetWord(ps, PS_MAX_HEALTH_OFFSET, session.maxHealth);
  ps->entityFlags |= entityFlagBits;
  PS_SetWord(ps, PS_MARK_WORD_OFFSET, static_cast<int32_t>(groupBits));
  client->session.netInfo.clientIndex = n;
  ps->entityNumber = n;
  PS_SetWord(ps, PS_BODY_CLONE_SLOT_OFFSET, -1);
  // The same holds for entity numbers: zero names client 0's entity, so each field that should
  // name nothing gets NoEntityNumber.
  ps->turretEnt = NoEntityNumber;
  PS_SetWord(ps, PS_VIEW_LINK_ENTITY_OFFSET, NoEntityNumber);
  PS_SetWord(ps, PS_ATTACKER_OFFSET, NoEntityNumber);
  ps->moverEnt = NoEntityNumber;
  ps->groundEntity = NoEntityNumber;
  ps->useEnt = NoEntityNumber;
  ps->chargeTarget = NoEntityNumber;
  ps->linkWords[4] = NoEntityNumber;  // the view reference entity
  BG_SetReturnGrenadeEnt(ps, NoEntityNumber);
  // Reads the restored session state and the clone slot, so both must be set by now. A clone slot
  // still at 0 would make it look at corpse slot 0.
  G_SetClientContents(ent);

  // The newest command is fetched before the view angles are set, because the angle offsets are
  // worked out against its aim angles.
  SV_GetLastUsercmd(n, &client->session.currentCmd);
  client->session.currentCmd.buttonBits &= ~0x300u;
  ps->entityFlags ^= EF_TELEPORT;

  int32_t viewHeight = BG_GetStandingViewHeight();
  ps->eyeHeightGoal = viewHeight;
  ps->eyeHeight = static_cast<float>(viewHeight);
  ps->vehicleEnt = NoEntityNumber;
  PS_SetFloat(ps, PS_DAMAGE_KICK_SCALE_OFFSET, 1.0f);
  ps->returnGrenadeOwner = NoEntityNumber;
  ps->fuseTimeScale = 1.0f;
  ps->spreadCap = 1.0f;
  ps->scriptSpeedFactor = client->session.moveSpeedScale;

  G_SetEntityOrigin(ent, origin);
  std::memcpy(ps->position, origin, sizeof(ps->position));
  ps->moveFlags |= MOVEF_SPAWN_HOLD;
  G_SetPlayerViewAngles(ent, angles);

  // The limit is in seconds and the clock in milliseconds: at time 50000 a limit of 120 gives
  // 170000. The sum is made in 64 bits and capped, so a huge limit cannot wrap to a time already
  // past.
  int64_t idle = static_cast<int64_t>(level.time) + static_cast<int64_t>(g_inactivity ? g_inactivity->current.integer : 0) * 1000;
  client->frame.idleDropTime = static_cast<int32_t>(idle > INT32_MAX ? INT32_MAX : idle);
  client->frame.heldButtons = client->session.currentCmd.buttonBits;
  G_UpdateClientMarkBits(ent);

  g_clientSpawning = true;
  ent->lastEventTime = level.time;
  // Adds half of one of 256 steps so that the cast rounds to the nearest step: 90 degrees becomes
  // 64. A yaw of 359.5 passes 360, wraps to about 0.2 and gives 0.
  float yaw = Math_AngleWrap360(ps->viewAngles[1] + 0.703125f);
  PS_SetWord(ps, PS_PACKED_YAW_OFFSET, static_cast<int32_t>(yaw * 256.0f / 360.0f) & 0xFF);

  char command[4] = {'j', 0};
  SV_SendGameServerCommand(n, true, command);

  // The command is stamped 100 ms later than the last command time, so the think below is handed a
  // command newer than the one before it.
  client->session.currentCmd.time = level.time;
  ps->lastCommandTime = level.time - 100;
  G_ClientEndFrame(ent);
  G_ClientThinkCommand(ent, &client->session.currentCmd);
  g_clientSpawning = false;
  SV_ClearArchivedClientPositions(n);
}

void G_ClientDisconnect(int32_t clientNum, const char* reason) {
  if (clientNum < 0 || clientNum >= GAME_CLIENT_COUNT) return;
  gentity* ent = &g_entities[clientNum];
  GameClient* client = &g_clients[clientNum];
  if (Scr_IsRunning()) {
    // The response goes in first and the menu second, as in MenuResponse, so scripts can hear a
    // leaving player through the same notify as a menu choice.
    Scr_ReturnText("disconnect");
    Scr_ReturnText("-1");
    G_EntityNotify(ent, G_ScrConstString("menuresponse"), 2);
  }
  int32_t count = level.maxClients > 0 && level.maxClients <= GAME_CLIENT_COUNT ? level.maxClients : GAME_CLIENT_COUNT;
  for (int32_t i = 0; i < count; ++i) {
    GameClient* other = &g_clients[i];
    if (i == clientNum || other->session.connectState != CON_CONNECTED) continue;
    // Spectators watching the leaver are detached while the slot still holds its state, and their
    // archive and offset times are reset with it.
    if (other->session.sessionState == SESS_SPECTATOR && other->frame.followedClient == clientNum) {
      G_StopFollowing(&g_entities[i], true);
      other->session.archiveTime = 0;
      other->session.psOffsetTime = 0;
    }
  }
  if ((client->playerState.statusFlags & 0x4000) && (client->playerState.entityFlags & PS_EFLAG_TURRET_MODES))
    G_TurretReleaseOwner(ent);
  // The slot's next client must not inherit this one's marks or queued sounds.
  G_RemoveClientFromMarks(clientNum);
  G_ClearActorRecord(ent);
  G_FreeClientHudElems(clientNum);
  // The script callback runs while the entity is live and the name, team and connected state are
  // still there to be read; they are cleared only afterwards.
  if (Scr_IsRunning()) G_RunPlayerDisconnectCallback(ent, reason);
  if (ent->isLive) G_ReleaseEntity(ent);
  // The entity and client of a slot belong together, so the pointer is set again after the release
  // and the next client of the slot finds it in place.
  ent->gameClient = client;
  client->session.connectState = CON_DISCONNECTED;
  std::memset(&client->session.netInfo, 0, sizeof(client->session.netInfo));
  // Comes last so that the rebuilt order sees the slot as disconnected.
  G_RebuildClientOrder();
}

void G_SetPlayerViewAngles(gentity* ent, const float* angles) {
  GameClient* client = ClientOf(ent);
  if (!client) return;
  PlayerState* ps = &client->playerState;
  float a[3] = {angles[0], angles[1], angles[2]};
  if ((ps->moveFlags & MOVEF_PRONE) && !(ps->entityFlags & PS_EFLAG_TURRET_MODES)) {
    // A prone player may look at most 85 degrees to either side of the body. With the body at 0
    // and 120 asked for, the difference is -120 and the yaw becomes 85.
    float d = Wrap180(ps->proneBodyYaw - a[1]);
    if (d > kProneYawLimit) a[1] = Math_AngleWrap360(ps->proneBodyYaw - kProneYawLimit);
    else if (d < -kProneYawLimit) a[1] = Math_AngleWrap360(ps->proneBodyYaw + kProneYawLimit);
    d = Wrap180(ps->proneBodyPitch - a[0]);
    if (d > kPronePitchLimit) a[0] = Wrap180(ps->proneBodyPitch - kPronePitchLimit);
    else if (d < -kPronePitchLimit) a[0] = Wrap180(ps->proneBodyPitch + kPronePitchLimit);
  }
  for (int32_t i = 0; i < 3; ++i) {
    // The view is the command's angle plus an offset, so only the offset can turn the player from
    // here. A command value of 16384 is 90 degrees; asking for 30 stores an offset of -60.
    float commandAngle = static_cast<float>(client->session.currentCmd.aimAngles[i] & 0xFFFF) * (360.0f / 65536.0f);
    ps->angleOffsets[i] = Wrap180(a[i] - commandAngle);
  }
  std::memcpy(ent->world.angles, a, sizeof(a));
  std::memcpy(ps->viewAngles, a, sizeof(a));
}

void G_SetPlayerOrigin(gentity* ent, const float* origin, bool toggleTeleport) {
  GameClient* client = ClientOf(ent);
  if (!client) return;
  PlayerState* ps = &client->playerState;
  ps->position[0] = origin[0];
  ps->position[1] = origin[1];
  // The player is set one unit above the given origin, so a height of 64 becomes 65. The entity
  // state and the world origin are then both taken from this raised position.
  ps->position[2] = origin[2] + 1.0f;
  if (toggleTeleport) ps->entityFlags ^= EF_TELEPORT;
  BG_PlayerStateToEntityState(ps, &ent->entityState, true);
  std::memcpy(ent->world.origin, ps->position, sizeof(ps->position));
}

void G_GetPlayerEyePosition(const PlayerState* ps, float* out) {
  // A script may set the turret bits on a player who mans nothing; only a real turret moves the eye.
  if ((ps->entityFlags & PS_EFLAG_TURRET_MODES) && ps->turretEnt >= 0 && ps->turretEnt < ENTITY_COUNT &&
      g_entities[ps->turretEnt].turretInfo) {
    // A real turret without this tag ends in a drop error, not in a fallback to the player's own
    // eye.
    if (!G_EntityTagOrigin(&g_entities[ps->turretEnt], G_ScrConstString("tag_player"), out))
      Com_RaiseError(ERR_DROP, "G_GetPlayerEyePosition(): Couldn't find [tag_player] on turret\n");
    return;
  }
  BG_GetPlayerEyePosition(ps, out, level.time);
}

void G_GetPlayerViewOrigin(const PlayerState* ps, float* out) {
  // The cases are tried in order: view link, vehicle, then turret or plain eye. A player with the
  // turret bits set skips the vehicle case, so a gunner riding a vehicle gets the turret's view.
  if (ps->statusFlags & PSF_VIEW_LINKED) {
    int32_t parent = PS_Word(ps, PS_VIEW_LINK_ENTITY_OFFSET);
    if (parent < 0 || parent >= ENTITY_COUNT ||
        !G_EntityTagOrigin(&g_entities[parent], G_ScrConstString("tag_player"), out))
      Com_RaiseError(ERR_DROP, "G_GetPlayerViewOrigin(): Couldn't find \"tag_player\" on player's view-link parent.\n");
    return;
  }
  const int32_t vehicle = ps->vehicleEnt;
  if (vehicle >= 0 && vehicle < ENTITY_COUNT && vehicle != NoEntityNumber && VEH_EntityDef(&g_entities[vehicle]) &&
      !(ps->entityFlags & PS_EFLAG_TURRET_MODES)) {
    VEH_GetDriverViewOrigin(ps, out);
    return;
  }
  G_GetPlayerEyePosition(ps, out);
}

void G_GetPlayerViewVectors(const gentity* ent, float* forward, float* right, float* up) {
  // For an entity without a client the three output vectors are left untouched.
  if (const GameClient* client = ent->gameClient) BG_GetPlayerViewVectors(&client->playerState, forward, right, up);
}

void G_SetClientContents(gentity* ent) {
  GameClient* client = ClientOf(ent);
  if (!client) return;
  // One of these conditions is enough to take the body's contents away. The entity is linked again
  // in either case, so the world picks up the new value.
  bool none = (client->frame.controlFlags & 3) || client->session.sessionState == SESS_DEAD ||
              (ent->entityState.stateFlags & 0x20) || CloneStuckToMissile(ent, client);
  ent->world.contents = none ? 0 : PLAYER_BODY_CONTENTS;
  SV_LinkWorldEntity(&ent->world);
}

bool G_IsEntityUsable(const GameClient* client, uint16_t n) {
  // A set bit means not usable, so a zeroed table allows everything, and numbers out of range
  // count as usable. Entity 70 is bit 6 of word 2.
  return n >= ENTITY_COUNT || !(client->session.unusableEntities[n >> 5] & (1u << (n & 31)));
}
void G_DisableEntityUse(GameClient* client, uint16_t n) {
  // The table is part of the session, which the spawn carries over, so a disabled entity stays
  // disabled in the next life.
  if (n < ENTITY_COUNT) client->session.unusableEntities[n >> 5] |= 1u << (n & 31);
}
void G_EnableEntityUse(GameClient* client, uint16_t n) {
  if (n < ENTITY_COUNT) client->session.unusableEntities[n >> 5] &= ~(1u << (n & 31));
}
