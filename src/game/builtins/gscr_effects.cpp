// Effects, earthquakes, rumbles, exploders and physics explosions reach the clients as event
// entities or entity events; fog, slow motion and the minimap as configstrings. The physics
// impulses are also applied here, to the physics vehicles and the vehicles' physics world.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/dvar.h"
#include "core/math.h"
#include "core/slow_motion.h"
#include "core/sound_alias.h"
#include "core/strings.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_effects.h"
#include "game/builtins/gscr_fog.h"
#include "game/builtins/gscr_handlers.h"
#include "game/players/p_client_life.h"
#include "game/shared/bg_events.h"
#include "database/asset_hash.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_match_data_services.h"
#include "game/world/g_script_fields.h"
#include "physics/phys_object.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "vehicles/veh_weapons.h"

// Checks script arguments and packs them into the integer words of a newly spawned event entity,
// or into one number for an event on an existing entity. The argument helpers report failure with
// false, 0 or -1, and their callers then stop without raising a second error. The physics builtins
// give the same radii to the event and to the vehicle physics, which keeps the two in step.
// Minimap values are kept in the level state as well as in a configstring, and G_GetMinimap reads
// them back from the level state.
extern const Dvar* g_earthquakeEnable;

namespace {

constexpr int32_t kCsSlowMotion = 10;
constexpr int32_t kCsNorthYaw = 1088;
constexpr int32_t kCsMinimap = 1089;
constexpr int32_t kCsVisual1090 = 1090;
constexpr int32_t kCsVisual3432 = 3432;
constexpr int32_t kPhysicsWorldVehicles = 3;
constexpr float kSmallestNormalFloat = 1.1754944e-38f;

// Rounds to the nearest millisecond: 0.0126 seconds is 12.6, plus 0.5 is 13.1, and the floor gives
// 13.
int32_t Milliseconds(float seconds) { return static_cast<int32_t>(std::floor(seconds * 1000.0f + 0.5f)); }

void PutFloat(gentity* ev, int32_t word, float value) {
  // Copies the float's bits unchanged, so 1.0 is stored as 0x3F800000 and not as the integer 1; a
  // plain assignment would convert the number and lose its fraction.
  std::memcpy(&ev->entityState.typeWords[word], &value, sizeof(value));
}

bool ExactArgs(int32_t n) {
  if (Scr_ArgCount() == n) return true;
  Scr_RaiseError();
  return false;
}

// An effect id argument in 1..255.
int32_t ArgEffectId(int32_t i) {
  const int32_t id = Scr_ArgInt(i);
  // The id shares one event number with the bone, which is added in steps of 256, so it has to fit
  // in the low byte. Zero is kept free to mean failure.
  if (id < 1 || id > 255) {
    Scr_RaiseError();
    return 0;
  }
  return id;
}

// The bone of a tag argument on the entity's model; -1 after a script error.
int32_t ArgTagBone(const gentity* ent, int32_t i) {
  const ScrStringId tag = Scr_ArgLowerStringId(i);
  // An empty tag id returns -1 without raising an error here; a quoted or unknown tag raises one
  // below.
  if (!tag) return -1;
  const char* text = ScrStr_ToText(tag);
  // A quote would end the tag's name in the clients' event text.
  const int32_t bone = std::strchr(text, '"') ? -1 : SV_DObjGetBoneIndex(&ent->world, tag);
  if (bone < 0) Scr_RaiseError();
  return bone;
}

void EffectOnTag(int32_t event) {
  if (!ExactArgs(3)) return;
  const int32_t id = ArgEffectId(0);
  gentity* ent = G_EntityByNumberChecked(Scr_ArgEntityRef(1));
  if (!ent) return;
  const int32_t bone = ArgTagBone(ent, 2);
  if (bone < 0 || id == 0) return;
  // Low byte the effect, the bone above it: effect 12 on bone 3 gives 12 + 768 = 780.
  G_AddEntityEvent(ent, event, id + bone * 256);
}

// Radii of an impulse, rounded when asked; false after a script error.
bool ArgRadii(float* outer, float* inner, bool round) {
  *outer = Scr_ArgFloat(1);
  *inner = Scr_ArgFloat(2);
  // Rounding comes before the range checks, so the checks judge the rounded values: an inner
  // radius of -0.4 becomes 0 and passes, and radii of 10.4 and 10.3 both become 10, which is
  // allowed because inner may equal outer.
  if (round) {
    *outer = std::floor(*outer + 0.5f);
    *inner = std::floor(*inner + 0.5f);
  }
  if (*outer < 0.0f || *inner < 0.0f || *inner > *outer) {
    Scr_RaiseError();
    return false;
  }
  return true;
}

void PhysicsExplosion(int32_t event, bool flat) {
  if (!ExactArgs(4)) return;
  float origin[3] = {};
  Scr_ArgVector(0, origin);
  gentity* ev = G_SpawnEventEntity(origin, event);
  float outer, inner;
  if (!ArgRadii(&outer, &inner, false)) return;
  const float magnitude = Scr_ArgFloat(3);
  PutFloat(ev, EVENT_WORD_OUTER_RADIUS, outer);
  PutFloat(ev, EVENT_WORD_INNER_RADIUS, inner);
  PutFloat(ev, EVENT_WORD_MAGNITUDE, magnitude);
  // This call takes the inner radius before the outer one, the reverse of ArgRadii. The null jolt
  // leaves the magnitude to set the strength.
  VEH_ApplyRadiusImpulse(origin, inner, outer, flat, magnitude, nullptr);
}

void RumbleAtPosition(int32_t event) {
  if (!ExactArgs(2)) return;
  const int32_t index = G_RumbleIndex(Scr_ArgText(0));
  float position[3] = {};
  Scr_ArgVector(1, position);
  // Checked before the spawn, so an unknown rumble name leaves no event behind.
  if (index == 0) return Scr_RaiseError();
  gentity* ev = G_SpawnEventEntity(position, event);
  ev->entityState.typeWords[EVENT_WORD_PARAMETER] = index;
}

}  // namespace

// ---------------------------------------------------------------- effects

void GScr_GetEffectId() {
  const char* name = Scr_ArgText(0);
  char full[256];
  // A name that already has one of the two prefixes is kept, and any other gets "fx/" in front:
  // "smoke/puff" is looked up as "fx/smoke/puff".
  if (std::strncmp(name, "fx/", 3) == 0 || std::strncmp(name, "vfx/", 4) == 0) I_CopyTerminated(full, name, sizeof(full));
  else Com_FormatInto(full, sizeof(full), "fx/%s", name);
  const int32_t index = G_EffectIndex(full);
  // While the level is still initializing, an index of 0 is returned to the script instead of
  // raising an error.
  if (index == 0 && !level.initializing) return Scr_RaiseError();
  Scr_ReturnInt(index);
}

void GScr_PlayEffect() {
  const int32_t n = Scr_ArgCount();
  if (n < 2 || n > 4) return Scr_RaiseError();
  float origin[3] = {}, forward[3] = {}, up[3] = {};
  const int32_t id = Scr_ArgInt(0);
  Scr_ArgVector(1, origin);
  if (n >= 3) Scr_ArgVector(2, forward);
  if (n == 4) Scr_ArgVector(3, up);
  // Omitted directions go in as null, not as zero vectors, so the callee can tell "not given" from
  // a given direction.
  gentity* ev = G_SpawnEffectEventEntity(id, origin, n >= 3 ? forward : nullptr, n == 4 ? up : nullptr);
  if (!ev) return;
  // A zero mask hides the event from none of the clients it covers.
  ev->hiddenFromClients[0] = 0;
  G_ScriptPushEntity(ev);
}

void GScr_PlayEffectOnTag() { EffectOnTag(EV_PLAY_FX_ON_TAG); }
void GScr_StopEffectOnTag() { EffectOnTag(EV_STOP_FX_ON_TAG); }
void GScr_KillEffectOnTag() { EffectOnTag(EV_KILL_FX_ON_TAG); }

void GScr_PlayEffectOnTagForClient() {
  if (Scr_ArgCount() < 4) return Scr_RaiseError();
  // One player is expected here; an array of players is refused before anything else is read.
  if (Scr_ArgType(3) == SCR_OBJECT && Scr_ArgObjectKind(3) == SCR_KIND_ARRAY) return Scr_RaiseError();
  const int32_t id = ArgEffectId(0);
  gentity* ent = G_EntityByNumberChecked(Scr_ArgEntityRef(1));
  if (!ent || id == 0) return;
  const int32_t bone = ArgTagBone(ent, 2);
  if (bone < 0) return;
  gentity* player = G_EntityByNumberChecked(Scr_ArgEntityRef(3));
  if (!player) return;
  if (!player->gameClient) return Scr_RaiseError();
  // The player's number sits above the effect and the bone: effect 12, bone 3 and player 5 give 12
  // + 768 + 327680 = 328460.
  G_AddEntityEvent(ent, EV_PLAY_FX_ON_TAG_FOR_CLIENTS, id + bone * 256 + G_EntityNumber(player) * 65536);
}

void GScr_TriggerExploder() {
  const int32_t n = Scr_ArgCount();
  if (n < 1 || n > 3) return Scr_RaiseError();
  const int32_t id = Scr_ArgInt(0);
  uint32_t hidden = 0;
  if (n > 1 && Scr_ArgType(1) != SCR_UNDEFINED) {
    // Once players are named, everyone starts hidden and each named player's bit is cleared:
    // players 0 and 3 leave 0xFFFFFFF6. An empty array therefore shows the exploder to nobody in
    // the mask, while an undefined argument leaves it at 0 and shows it to all.
    hidden = ~0u;
    ScrVariableId players[SV_MAX_CLIENTS];
    int32_t count = 0;
    if (Scr_ArgType(1) == SCR_OBJECT && Scr_ArgObjectKind(1) == SCR_KIND_ARRAY) {
      int32_t failPosition = 0, failTag = 0;
      if (!Scr_ArrayToEntityObjects(Scr_ArgObject(1), SV_MAX_CLIENTS, players, &count, &failPosition, &failTag))
        return Scr_RaiseError();
      for (int32_t i = 0; i < count; ++i) {
        const uint32_t ref = Scr_ObjectToEntityRef(players[i]);
        // Only a reference whose upper 16 bits are zero indexes g_entities; any other kind of
        // object becomes null and raises the error below.
        const gentity* player = (ref >> 16) == 0 ? &g_entities[ref & 0xFFFF] : nullptr;
        if (!player || !player->gameClient) return Scr_RaiseError();
        hidden &= ~(1u << G_EntityNumber(player));
      }
    } else {
      const gentity* player = G_EntityByNumberChecked(Scr_ArgEntityRef(1));
      if (!player) return;
      if (!player->gameClient) return Scr_RaiseError();
      hidden &= ~(1u << G_EntityNumber(player));
    }
  }
  // A given time is used as an absolute value and is not added to the level time: 12.5 becomes
  // 12500. Without it the exploder starts now.
  const int32_t start = n == 3 && Scr_ArgType(2) != SCR_UNDEFINED ? Milliseconds(Scr_ArgFloat(2)) : level.time;
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  gentity* ev = G_SpawnEventEntity(origin, EV_EXPLODER);
  ev->hiddenFromClients[0] = hidden;
  ev->entityState.typeWords[EVENT_WORD_PARAMETER] = id;
  ev->entityState.typeWords[EVENT_WORD_START_TIME] = start;
}

// ---------------------------------------------------------------- earthquakes and rumbles

void GScr_Earthquake() {
  const float scale = Scr_ArgFloat(0);
  const int32_t duration = Milliseconds(Scr_ArgFloat(1));
  float origin[3] = {};
  Scr_ArgVector(2, origin);
  const float radius = Scr_ArgFloat(3);
  // Written as negated comparisons so that a NaN scale or radius is refused as well. The duration
  // is tested after rounding, so 0.0004 seconds becomes 0 and is an error.
  if (!(scale > 0.0f) || duration <= 0 || !(radius > 0.0f)) return Scr_RaiseError();
  // Comes after the argument checks, so bad arguments raise an error even with earthquakes
  // switched off. A dvar that was not registered counts as enabled.
  if (g_earthquakeEnable && !g_earthquakeEnable->current.enabled) return;
  gentity* ev = G_SpawnEventEntity(origin, EV_EARTHQUAKE);
  PutFloat(ev, EVENT_WORD_SCALE, scale);
  PutFloat(ev, EVENT_WORD_RADIUS, radius);
  ev->entityState.typeWords[EVENT_WORD_DURATION] = duration;
}

void GScr_PlayRumbleAtPosition() { RumbleAtPosition(EV_PLAY_RUMBLE_ON_POS); }
void GScr_PlayRumbleLoopAtPosition() { RumbleAtPosition(EV_PLAY_RUMBLELOOP_ON_POS); }

void GScr_StopAllRumbles() {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  gentity* ev = G_SpawnEventEntity(origin, EV_STOP_ALL_RUMBLES);
  ev->entityState.typeWords[EVENT_WORD_PARAMETER] = 0;
}

void GScr_SoundAliasExists() { Scr_ReturnInt(Com_FindSoundAlias(Scr_ArgText(0)) ? 1 : 0); }

// ---------------------------------------------------------------- physics impulses

void GScr_PhysicsExplosionSphere() { PhysicsExplosion(EV_PHYS_EXPLOSION_SPHERE, false); }
void GScr_PhysicsExplosionCylinder() { PhysicsExplosion(EV_PHYS_EXPLOSION_CYLINDER, true); }

// Unlike the sphere and cylinder calls, the fourth argument is a vector, and both radii are
// rounded to whole units. The magnitude passed on is fixed at 1, leaving the vector to carry
// direction and strength.
void GScr_PhysicsExplosionJolt() {
  if (!ExactArgs(4)) return;
  float origin[3] = {};
  Scr_ArgVector(0, origin);
  gentity* ev = G_SpawnEventEntity(origin, EV_PHYS_EXPLOSION_JOLT);
  float outer, inner;
  if (!ArgRadii(&outer, &inner, true)) return;
  float jolt[3] = {};
  Scr_ArgVector(3, jolt);
  // An all-zero jolt would read on the clients as no jolt at all.
  if (jolt[0] == 0.0f && jolt[1] == 0.0f && jolt[2] == 0.0f) jolt[0] = kSmallestNormalFloat;
  PutFloat(ev, EVENT_WORD_OUTER_RADIUS, outer);
  PutFloat(ev, EVENT_WORD_INNER_RADIUS, inner);
  // The vector takes three consecutive words, so EVENT_WORD_JOLT and the two after it belong
  // together.
  for (int32_t i = 0; i < 3; ++i) PutFloat(ev, EVENT_WORD_JOLT + i, jolt[i]);
  VEH_ApplyRadiusImpulse(origin, inner, outer, false, 1.0f, jolt);
}

void GScr_PhysicsJitter() {
  const int32_t n = Scr_ArgCount();
  if (n < 5 || n > 6) return Scr_RaiseError();
  float origin[3] = {};
  Scr_ArgVector(0, origin);
  gentity* ev = G_SpawnEventEntity(origin, EV_PHYS_JITTER);
  float outer, inner;
  if (!ArgRadii(&outer, &inner, true)) return;
  const float minimum = Scr_ArgFloat(3);
  const float maximum = Scr_ArgFloat(4);
  PutFloat(ev, EVENT_WORD_OUTER_RADIUS, outer);
  PutFloat(ev, EVENT_WORD_INNER_RADIUS, inner);
  PutFloat(ev, EVENT_WORD_MIN_DISPLACEMENT, minimum);
  PutFloat(ev, EVENT_WORD_MAX_DISPLACEMENT, maximum);
  if (maximum < minimum) return Scr_RaiseError();
  // The vehicles' physics world gets the region directly, with the same rounded radii and limits
  // that went into the event. Equal limits are accepted.
  Phys_AddJitterRegion(kPhysicsWorldVehicles, origin, inner, outer, minimum, maximum);
}

// ---------------------------------------------------------------- world settings

void SetExpFog() { GScr_FogFromArgs(-1, "SetExpFog", 0); }

// Shares its argument handling with SetExpFog, which passes -1 in the place where this passes the
// player's entity number.
void PlayerSetExpFog(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  if (!ent->gameClient) return Scr_RaiseError();
  GScr_FogFromArgs(G_EntityNumber(ent), "PlayerSetExpFog", 0);
}

void GScr_SetFogTransitionTime() {
  if (!ExactArgs(1)) return;
  // The time travels as text in whole milliseconds: 2.5 seconds is sent as "2500".
  G_SetFogConfigString(va("%i", Milliseconds(Scr_ArgFloat(0))));
}

void GScr_SetSlowMotion() {
  const int32_t n = Scr_ArgCount();
  if (n < 1) return Scr_RaiseError();
  const float start = Scr_ArgFloat(0);
  const float end = n > 1 ? Scr_ArgFloat(1) : 1.0f;
  const float seconds = n > 2 ? Scr_ArgFloat(2) : 1.0f;
  // Truncates where Milliseconds would round, so 0.0126 seconds gives 12 here and not 13.
  const int32_t duration = static_cast<int32_t>(seconds * 1000.0f);
  // The configstring and the local queue get the same values. Going from 0.5 to 1 over two seconds
  // at level time 5000 is sent as "5000 2000 0.5 1".
  SV_SetConfigstring(kCsSlowMotion, va("%i %i %g %g", level.time, duration, start, end));
  Com_QueueSlowMotion(start, end, duration);
}

void GScr_SetMinimap() {
  if (!ExactArgs(5)) return;
  const char* material = Scr_ArgText(0);
  const float left = Scr_ArgFloat(1), top = Scr_ArgFloat(2), right = Scr_ArgFloat(3), bottom = Scr_ArgFloat(4);
  char text[33];
  SV_GetConfigstring(kCsNorthYaw, text, sizeof(text));
  const float north = static_cast<float>(std::atof(text)) * MATH_DEG2RAD;
  const float dx = right - left, dy = bottom - top;
  // Projects the diagonal between the two corners onto the map's own axes. With a north yaw of 90,
  // left 0, top 1000, right 2000 and bottom 0 give dx 2000 and dy -1000, so the width is 2000 and
  // the height 1000.
  const float width = dx * std::sin(north) - dy * std::cos(north);
  const float height = -(dx * std::cos(north)) - dy * std::sin(north);
  level.minimapExtents[0] = width;
  level.minimapExtents[1] = height;
  level.minimapSet = 1;
  // A negative extent means the corners are swapped for this north yaw: at yaw 0 the height is
  // -dx, so a right value greater than left is refused.
  if (width < 0.0f || height < 0.0f) return Scr_RaiseError();
  level.minimapCorner[0] = left;
  level.minimapCorner[1] = top;
  // Sends the corners as the script gave them, not the rotated extents. The quotes keep a material
  // name with spaces in one piece.
  SV_SetConfigstring(kCsMinimap, va("\"%s\" %f %f %f %f", material, left, top, right, bottom));
}

void GScr_SetConfigString1090() { SV_SetConfigstring(kCsVisual1090, Scr_ArgText(0)); }

void GScr_SetConfigString3432Material() {
  // The material goes out as its index in text form, not by name.
  SV_SetConfigstring(kCsVisual3432, va("%i", G_MaterialIndex(Scr_ArgText(0))));
}

void G_GetMinimap(float* corner, float* extents, float* northCos, float* northSin) {
  // Until the script sets one, a unit minimap at the origin facing north.
  if (!level.minimapSet) {
    corner[0] = corner[1] = 0.0f;
    extents[0] = extents[1] = 1.0f;
    *northCos = 1.0f;
    *northSin = 0.0f;
    return;
  }
  // The corner is the left and top the script gave, while the extents are the width and height
  // already turned to the north yaw.
  corner[0] = level.minimapCorner[0];
  corner[1] = level.minimapCorner[1];
  extents[0] = level.minimapExtents[0];
  extents[1] = level.minimapExtents[1];
  *northCos = level.northCos;
  *northSin = level.northSin;
}

gentity* G_PlaySoundAtPosition(const float* origin, const char* alias) {
  // An alias without a sound asset never reaches the index lookup and is treated as index 0, so
  // callers must be ready for null after the script error.
  const int32_t index = DB_AssetExists(ASSET_TYPE_SOUND, alias) ? G_SoundAliasIndex(alias) : 0;
  if (index == 0) {
    Scr_RaiseError();
    return nullptr;
  }
  gentity* ev = G_SpawnEventEntity(origin, EV_SOUND_ALIAS);
  ev->entityState.typeWords[EVENT_WORD_SOUND_ALIAS] = index;
  return ev;
}
