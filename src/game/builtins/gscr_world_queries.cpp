// Level functions that query the world (traces, free space, path distance), answer questions
// about entities, maps, game types and the build, and the resource precaches, which do nothing
// on this server.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "ai/bots/bot_clients.h"
#include "ai/nav/ai_predict.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/path_search.h"
#include "ai/nav/sentient.h"
#include "collision/cm_trace.h"
#include "collision/cm_world_sectors.h"
#include "core/build_info.h"
#include "core/math.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_handlers.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/shared/player_state.h"
#include "game/world/g_bullet.h"
#include "game/world/g_entity.h"
#include "game/world/g_gametypes.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_trace.h"
#include "live/live_counters.h"
#include "live/live_storage.h"
#include "script/scr_builtin.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "server/sv_local.h"
#include "ui/playlists/arenas.h"

namespace {

// The four bullet masks differ by two independent parts: the character versions add 0x2004000,
// which includes kPlayerBodies, and the glass versions add 0x400. A bit changed in one of them
// usually has to change in all four.
constexpr int32_t kBulletMask = 0x80A831;
constexpr int32_t kBulletMaskCharacters = 0x280E831;
constexpr int32_t kBulletMaskGlass = 0x80AC31;
constexpr int32_t kBulletMaskGlassCharacters = 0x280EC31;
constexpr int32_t kPlayerFreeMask = 0x810011;
// Equals kPlayerFreeMask plus 0x2004000, the same bits that the character versions of the bullet
// masks add.
constexpr int32_t kCapsuleMask = 0x2814011;
constexpr int32_t kFractionMask = 0x805;
constexpr int32_t kPlayerBodies = 0x2000000;
constexpr int32_t kMoveTypeDead = 7;
constexpr float kDefaultPathDistance = 1024.0f;

// The count is tested first, so an absent optional argument gives false and its type is never
// read.
bool ArgIsEntity(int32_t i) {
  return Scr_ArgCount() > i && Scr_ArgType(i) == SCR_OBJECT && Scr_ArgObjectKind(i) == SCR_KIND_ENTITY;
}

// The entity of an argument that may hold anything; null when it holds no live entity.
gentity* ArgEntityOrNull(int32_t i) {
  if (!ArgIsEntity(i)) return nullptr;
  const uint32_t ref = Scr_ArgEntityRef(i);
  // Only references whose upper half is 0 name a plain entity. Anything else gives null rather
  // than a script error, so the questions built on this answer 0.
  if (ref >> 16) return nullptr;
  gentity* ent = &g_entities[ref & 0xFFFF];
  return ent->isLive ? ent : nullptr;
}

// Moves the value returned last into the returned array under the key, so each call must directly
// follow the Scr_Return call for its value. The string reference taken for the key is released
// once the field is set.
void SetArrayField(const char* key) {
  const ScrStringId id = ScrStr_FromText(key, 0);
  Scr_SetReturnedArrayField(id);
  ScrStr_Release(id);
}

// Start and end are the same point, so the trace only asks whether the box overlaps something
// there. All three results must agree before the place counts as clear.
bool IsClearAt(const float* position, const Bounds* box, int32_t passEntity, int32_t mask) {
  TraceResult tr;
  G_TraceWorld(&tr, position, position, box, passEntity, mask);
  return !tr.startSolid && !tr.allSolid && tr.fraction == 1.0f;
}

}  // namespace

// ---------------------------------------------------------------- traces and space

void GScr_BulletTrace() {
  float start[3] = {}, end[3] = {};
  Scr_ArgVector(0, start);
  Scr_ArgVector(1, end);
  const bool characters = Scr_ArgInt(2) != 0;
  const int32_t n = Scr_ArgCount();
  int32_t pass = NoEntityNumber;
  // The low half of the reference is the number of the entity the trace passes through; without an
  // entity argument nothing is skipped.
  if (n > 3 && ArgIsEntity(3)) pass = static_cast<int32_t>(Scr_ArgEntityRef(3) & 0xFFFF);
  const bool glass = n > 4 && Scr_ArgInt(4) != 0;
  int32_t mask = glass ? (characters ? kBulletMaskGlassCharacters : kBulletMaskGlass)
                       : (characters ? kBulletMaskCharacters : kBulletMask);
  const bool detail = n > 5 && Scr_ArgInt(5) != 0;
  // These three options edit the mask chosen above. With characters on and glass off, argument 6
  // turns 0x280E831 into 0x280EA31. Argument 8 works the other way round: only an explicit 0
  // clears its bit, and leaving it out keeps the bit.
  if (n > 6 && Scr_ArgInt(6) != 0) mask |= 0x200;
  if (n > 7 && Scr_ArgInt(7) != 0) mask &= ~0x2080;
  if (n > 8 && Scr_ArgInt(8) == 0) mask &= ~0x10;

  TraceResult tr;
  G_TraceWorldPoint(&tr, start, end, pass, mask, detail ? g_hitPriorityFlat : nullptr);
  float position[3], dir[3];
  Math_Vec3Sub(end, start, dir);
  // dir still has the full length of the trace here, so the fraction scales it directly: from 0 to
  // 100 on one axis with fraction 0.25 gives 25. Normalising it earlier would break this.
  Math_Vec3MA(start, tr.fraction, dir, position);
  Scr_ReturnNewArray();
  Scr_ReturnFloat(tr.fraction);
  SetArrayField("fraction");
  Scr_ReturnVector(position);
  SetArrayField("position");
  const uint16_t hit = CM_TraceHitEntityNum(&tr);
  // A hit on the world itself, or on an entity no longer live, is reported as undefined, so
  // scripts can test the field before using it.
  if (hit < WorldEntityNumber && g_entities[hit].isLive) Scr_ReturnEntityRef(hit, 0);
  else Scr_ReturnUndefined();
  SetArrayField("entity");
  if (tr.fraction < 1.0f) {
    Scr_ReturnVector(tr.normal);
    SetArrayField("normal");
    Scr_ReturnText(Com_SurfaceTypeName((tr.surfaceFlags & SURF_TYPE_MASK) >> SURF_TYPE_SHIFT));
  } else {
    // Nothing was hit, so the normal field holds the unit direction of the trace and the surface
    // is "none". Both branches end with the surface text as the pending value, which the shared
    // line below stores.
    Math_Vec3Normalize(dir);
    Scr_ReturnVector(dir);
    SetArrayField("normal");
    Scr_ReturnText("none");
  }
  SetArrayField("surfacetype");
}

// The same number that GScr_Obituary writes as attacker when the script names no entity.
void GScr_ConstWorldEntityNumber() { Scr_ReturnInt(WorldEntityNumber); }

void GScr_PositionHasPlayer() {
  float position[3] = {};
  Scr_ArgVector(0, position);
  // Bounds holds a centre and half sizes, so the box is 30 by 30 units wide and 70 high, standing
  // on the position: at height 100 it spans 100 to 170.
  const Bounds box = {{position[0], position[1], position[2] + 35.0f}, {15.0f, 15.0f, 35.0f}};
  uint16_t list[ENTITY_COUNT];
  const int32_t count = CM_FindEntitiesInBox(&box, list, ENTITY_COUNT, kPlayerBodies);
  for (int32_t i = 0; i < count; ++i) {
    const gentity* ent = &g_entities[list[i]];
    // Only entities with a client record count, and those whose move type is 7 or higher are
    // passed over as dead.
    if (ent->gameClient && ent->gameClient->playerState.moveType < kMoveTypeDead) return Scr_ReturnInt(1);
  }
  Scr_ReturnInt(0);
}

void GScr_IsPositionFree() {
  float position[3] = {};
  Scr_ArgVector(0, position);
  // The same 30 by 30 by 70 box as in GScr_PositionHasPlayer, but its centre is relative to the
  // traced point, so the position is not added here.
  const Bounds box = {{0.0f, 0.0f, 35.0f}, {15.0f, 15.0f, 35.0f}};
  TraceResult tr;
  // kPlayerFreeMask lacks the kPlayerBodies bit, so this does not ask about players standing
  // there; GScr_PositionHasPlayer does.
  G_TraceWorld(&tr, position, position, &box, NoEntityNumber, kPlayerFreeMask);
  Scr_ReturnInt(tr.startSolid ? 0 : 1);
}

void GScr_IsCapsuleFree() {
  float position[3] = {};
  Scr_ArgVector(0, position);
  const float radius = Scr_ArgFloat(1);
  const float halfHeight = Scr_ArgFloat(2) * 0.5f;
  // Written as a negated comparison so that a NaN radius fails too. The height must be at least
  // twice the radius: radius 15 with height 72 gives a half height of 36 and passes, while height
  // 20 gives 10 and is an error.
  if (!(radius > 0.0f) || halfHeight < radius) return Scr_RaiseError();
  const int32_t n = Scr_ArgCount();
  int32_t pass = NoEntityNumber;
  if (n > 3 && ArgIsEntity(3)) pass = static_cast<int32_t>(Scr_ArgEntityRef(3) & 0xFFFF);
  // Only an explicit 0 in argument 4 selects the narrower mask; by default the bodies in
  // kPlayerBodies block the capsule as well.
  int32_t mask = n > 4 && Scr_ArgInt(4) == 0 ? kPlayerFreeMask : kCapsuleMask;
  if (n > 5 && Scr_ArgInt(5) != 0) mask |= 0x200;
  const Bounds box = {{0.0f, 0.0f, halfHeight}, {radius, radius, halfHeight}};
  Scr_ReturnInt(IsClearAt(position, &box, pass, mask) ? 1 : 0);
}

// The two points are arguments 1 and 2. The result is the part of the way covered before a hit, 1
// when nothing is in the way.
void GScr_TraceFraction() {
  float start[3] = {}, end[3] = {};
  Scr_ArgVector(1, start);
  Scr_ArgVector(2, end);
  TraceResult tr;
  G_TraceWorldPoint(&tr, start, end, NoEntityNumber, kFractionMask, nullptr);
  Scr_ReturnFloat(tr.fraction);
}

void GScr_GetPathDistance() {
  float start[3] = {}, end[3] = {};
  Scr_ArgVector(0, start);
  Scr_ArgVector(1, end);
  // The limit is passed on to the path search; scripts that give none get 1024 units.
  const float maximum = Scr_ArgCount() > 2 ? Scr_ArgFloat(2) : kDefaultPathDistance;
  Scr_ReturnFloat(AIPath_GetPathDistance(start, end, maximum));
}

// ---------------------------------------------------------------- entity questions

// Where the entity may be after the time, by spreading from its node over the graph at its
// speed; nothing when it stands at no node or no node is reached.
void GScr_PredictReachablePosition() {
  gentity* ent = G_EntityByNumberChecked(Scr_ArgEntityRef(0));
  if (!ent) return;
  const float seconds = Scr_ArgFloat(1);
  AIPredictedNodes rec{};
  float dir[3] = {};
  float speed = 0.0f;
  if (const PlayerState* ps = G_EntityClientOrAgent(ent)) {
    speed = Math_Vec3Length(ps->velocity);
    // Guards the division: a player or agent standing still keeps a zero direction and speed 0.
    if (speed > 0.0f)
      for (int32_t k = 0; k < 3; ++k) dir[k] = ps->velocity[k] / speed;
  } else {
    // Without a player state there is no velocity to read, so the direction is where the entity
    // faces and the speed stays 0.
    Math_AnglesToVectors(ent->world.angles, dir, nullptr, nullptr);
  }
  // The sentient's own nearest node is preferred; the search around the origin is used only when
  // there is no sentient record or it has no node.
  pathnode* start = ent->sentientRec ? Sentient_GetNearestNode(ent->sentientRec) : nullptr;
  if (!start) start = PathNode_FindNearest(ent->world.origin, static_cast<int32_t>(ent->moveClipMask), nullptr);
  if (!start) return;
  for (int32_t k = 0; k < 3; ++k) rec.subjectPos[k] = ent->world.origin[k];
  rec.startNode = start;
  rec.nearSpeedScale = 1.0f;
  rec.farSpeedScale = 1.0f;
  // The position, start node and speed scales in the record must be filled in before this call.
  // The time goes in as milliseconds, so 2.5 seconds becomes 2500.
  AI_PredictReachableNodes(&rec, dir, speed, static_cast<int32_t>(seconds * 1000.0f), nullptr, false, true);
  if (rec.liveCount == 0) return;
  if (const pathnode* best = AI_GetBestPredictedNode(&rec)) {
    float origin[3];
    PathNode_GetOrigin(best, origin);
    Scr_ReturnVector(origin);
  }
}

void GScr_IsExplosiveDamage() {
  static const char* const kExplosive[] = {"MOD_EXPLOSIVE_BULLET", "MOD_GRENADE", "MOD_GRENADE_SPLASH",
                                           "MOD_PROJECTILE", "MOD_PROJECTILE_SPLASH", "MOD_EXPLOSIVE"};
  const char* text = Scr_ArgText(0);
  // Whole names are compared, with case, so "mod_grenade" or a longer name starting with
  // "MOD_GRENADE" does not match by itself.
  for (const char* name : kExplosive)
    if (std::strcmp(text, name) == 0) return Scr_ReturnInt(1);
  Scr_ReturnInt(0);
}

void GScr_IsPlayer() {
  const gentity* ent = ArgEntityOrNull(0);
  // Only the client record decides, so a bot that has one counts as a player too.
  Scr_ReturnInt(ent && ent->gameClient ? 1 : 0);
}

void GScr_IsBotOrAgent() {
  const gentity* ent = ArgEntityOrNull(0);
  Scr_ReturnInt(ent && (ent->agentRec || SV_IsBotEntity(ent)) ? 1 : 0);
}

void GScr_IsAgent() {
  const gentity* ent = ArgEntityOrNull(0);
  Scr_ReturnInt(ent && ent->agentRec ? 1 : 0);
}

void GScr_IsAlive() {
  const gentity* ent = ArgEntityOrNull(0);
  // Asks for health above 0 on any live entity, not just on players; an entity at 0 health answers
  // 0.
  Scr_ReturnInt(ent && ent->health > 0 ? 1 : 0);
}

void GScr_IsVehicleSpawner() {
  const gentity* ent = ArgEntityOrNull(0);
  Scr_ReturnInt(ent && ent->entityState.kind == ET_VEHICLE_SPAWNER ? 1 : 0);
}

void GScr_IsClientNumber() {
  const int32_t n = Scr_ArgInt(0);
  // Covers the 18 client slots: 17 answers 1, while 18 and -1 answer 0.
  Scr_ReturnInt(n >= 0 && n <= 17 ? 1 : 0);
}

// ---------------------------------------------------------------- maps, game types, build

void GScr_MapExists() {
  // Without an argument no value is returned and no error raised, as in GScr_IsValidGameType;
  // GScr_GetMapArenaValue raises an error instead.
  if (Scr_ArgCount() == 0) return;
  Scr_ReturnInt(SV_MapExists(Scr_ArgText(0)) ? 1 : 0);
}

void GScr_IsValidGameType() {
  if (Scr_ArgCount() == 0) return;
  Scr_ReturnInt(G_FindGameType(Scr_ArgText(0)) ? 1 : 0);
}

void GScr_GetMapArenaValue() {
  if (Scr_ArgCount() == 0) return Scr_RaiseError();
  const char* value = UI_GetCurrentMapArenaValue(Scr_ArgText(0));
  // A key the arena does not have gives an empty string, so the script always receives text.
  Scr_ReturnText(value ? value : "");
}

void GScr_GetProductTag() { Scr_ReturnText("QZ9 MP"); }

void GScr_GetBuildNumber() { Scr_ReturnInt(Com_GetBuildNumber()); }

void GScr_GetUtcTime() {
  const int64_t serverTime = LiveStorage_GetServerTime();
  // The live service's time is used once it is above 0; until then the machine's own clock fills
  // in.
  Scr_ReturnInt(static_cast<int32_t>(serverTime > 0 ? serverTime : static_cast<int64_t>(std::time(nullptr))));
}

void GScr_IncrementGlobalCounter() {
  const char* name = Scr_ArgText(0);
  const int32_t amount = Scr_ArgInt(1);
  // Zero and negative amounts are dropped, so scripts can only raise a counter. An unknown name is
  // ignored without an error.
  if (amount <= 0) return;
  const int32_t id = LiveCounter_FindId(name);
  if (id >= 0) LiveCounter_Add(id, amount);
}

void GScr_GetGlobalCounter() {
  const int32_t id = LiveCounter_FindId(Scr_ArgText(0));
  // -1 joins an unknown name with a negative total, and both give an empty string. A counter at 0
  // still gives "0", so scripts can tell the two apart.
  const int64_t total = id >= 0 ? LiveCounter_GetTotal(id) : -1;
  if (total < 0) return Scr_ReturnText("");
  char text[32];
  // The total goes back as text because it has 64 bits and may not fit a script integer, such as
  // 5000000000. The longest value has 20 digits, well within the 32 bytes.
  std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(total));
  Scr_ReturnText(text);
}

void GScr_AcceptOptionalText() {
  if (Scr_ArgCount() > 1) return Scr_RaiseError();
  // The text is read and dropped; the call returns no value either way.
  if (Scr_ArgCount() == 1) Scr_ArgText(0);
}

void GScr_ConstZero() { Scr_ReturnInt(0); }
void GScr_ConstOne() { Scr_ReturnInt(1); }

// Configstring registration is off on this server: the precaches of weapon items, indexed
// strings, localized strings, menus, rumbles, status icons, minimap icons, animations and sound
// aliases do nothing.
void GScr_PrecacheWeaponItem() {}
void GScr_PrecacheIndexedStringA() {}
void GScr_PrecacheLocalizedString() {}
void GScr_PrecacheMenu() {}
void GScr_PrecacheRumble() {}
void GScr_PrecacheStatusIcon() {}
void GScr_PrecacheIndexedStringB() {}
void GScr_PrecacheMinimapIcon() {}
void GScr_PrecacheAnim() {}
void GScr_PrecacheSoundAlias() {}
