// Glass pieces: damage, breaking, removal, the crack timers and the queries of traces, physics
// and scripts. The states live in the glass map asset's own state array.
#include "game/world/g_glass.h"

#include <cmath>
#include <cstring>

#include "core/dvar.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/math.h"
#include "database/asset_hash.h"
#include "database/asset_types.h"
#include "database/assets/world.h"
#include "fx/glass_panes.h"
#include "game/world/g_glass_filter.h"
#include "game/world/g_level.h"
#include "game/world/g_phys_hooks.h"
#include "game/world/g_random.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_trace.h"
#include "game/world/g_entity.h"
#include "script/scr_vm.h"

const Dvar* glass_damageToWeaken;
const Dvar* glass_damageToDestroy;
const Dvar* glass_meleeDamage;
const Dvar* glass_radiusDamageMultiplier;

void (*g_glassNotifyLevel)(ScrStringId name, int32_t argCount) = Scr_NotifyLevel;

namespace {

constexpr uint32_t kGlassDvarFlags = 0x44;

// The loaded map's data, which belongs to the asset and is only borrowed here. Null means no
// glass, and the queries and damage calls then do nothing or give defaults.
GlassData* s_glass;

// The fallback serves calls made before the settings are registered.
int32_t IntOf(const Dvar* d, int32_t fallback) { return d ? d->current.integer : fallback; }
int32_t DamageToWeaken() { return IntOf(glass_damageToWeaken, 25); }
int32_t DamageToDestroy() { return IntOf(glass_damageToDestroy, 100); }

int32_t StateOfDamage(uint16_t damage) { return G_GlassStateOfDamage(damage, DamageToWeaken(), DamageToDestroy()); }

// The one bounds check for piece indices from outside; null covers no map, no state array and an
// index past the end.
GlassPieceState* Piece(uint32_t index) {
  if (!s_glass || !s_glass->pieceStates || index >= s_glass->pieceCount) return nullptr;
  return &s_glass->pieceStates[index];
}

// Only the position in the constant table is cached, and only once found; the string id is read
// from the table on each call.
ScrStringId GlassDestroyedName() {
  static int32_t at = -1;
  if (at < 0)
    for (int32_t i = 0; i < SCR_CONST_COUNT; ++i)
      if (const char* t = G_ScriptConstantText(i); t && std::strcmp(t, "glass_destroyed") == 0) at = i;
  return at >= 0 ? g_scriptConstants[at] : 0;
}

// The destroy level itself: at its top value (0xffff) a broken piece is gone, which still
// breaks it; clamping it below the level would leave the piece whole for ever.
uint16_t DestroyDamage() {
  // The setting is an int, so it is clamped before it is narrowed to the 16-bit damage word.
  const int32_t d = DamageToDestroy();
  return static_cast<uint16_t>(d < 0 ? 0 : d > GLASS_DAMAGE_GONE ? GLASS_DAMAGE_GONE : d);
}

int32_t CrackTimer() {
  const float r = G_RandomFloat();
  if (r < 0.3f) return (3000 + static_cast<int32_t>(G_RandomFloat() * 57000.0f)) / 100;
  if (r < 0.7f) return (60000 + static_cast<int32_t>(G_RandomFloat() * 540000.0f)) / 100;
  return 0;
}

// Records the effects of a state change. The caller must already have written the new damage, must
// pass the state from before that write, and must have checked the index, as the piece is not
// tested for null here. The time stamp is what makes snapshots pick the piece up.
void G_GlassSetState(uint32_t index, int32_t oldState, const float* point, const float* dir) {
  GlassPieceState* p = Piece(index);
  p->lastChange = level.time;
  const int32_t state = StateOfDamage(p->damage);
  if (state == GLASS_WEAKENED) {
    p->crackTimer = static_cast<uint16_t>(CrackTimer());
  } else if (state == GLASS_DESTROYED) {
    // A null or zero direction means no known hit, so no impact is kept. A null point stands for
    // the piece's origin and quantizes to 32, 32.
    if (dir && Math_Vec3LengthSq(dir) > 0.0f) {
      p->impactDir = static_cast<uint8_t>(Math_DirToNormalIndex(dir));
      float origin[3];
      Axis3 axes;
      FX_GetGlassPieceGeometry(static_cast<int32_t>(index), origin, axes);
      float d[3];
      Math_Vec3Sub(point ? point : origin, origin, d);
      p->impactX = G_GlassQuantize(Math_Vec3Dot(axes[0], d));
      p->impactY = G_GlassQuantize(Math_Vec3Dot(axes[1], d));
    } else {
      p->impactDir = GLASS_NO_IMPACT;
      p->impactX = 0;
      p->impactY = 0;
    }
  }
  // Scripts are told once, on the step from whole to broken. Removing a piece that is already
  // broken stays silent, while removing a whole one notifies. The index is pushed first because
  // the notify takes it as its one argument.
  if (oldState < GLASS_DESTROYED && state >= GLASS_DESTROYED) {
    Scr_ReturnInt(static_cast<int32_t>(index));
    g_glassNotifyLevel(GlassDestroyedName(), 1);
  }
}

// The old state comes in as a parameter because the damage it was derived from is overwritten
// here.
void BreakNow(uint32_t index, int32_t oldState, const float* point, const float* dir) {
  Piece(index)->damage = DestroyDamage();
  G_GlassSetState(index, oldState, point, dir);
}

}  // namespace

// Maps a distance to 0..63 with 32 as the centre; the scale is 63/512. A distance of 100 gives
// 12.3 + 32, stored as 44. The negated test also sends NaN to 0, and the clamps keep the cast in
// range.
uint8_t G_GlassQuantize(float x) {
  const float q = std::floor(x * 0.123046875f + 32.0f);
  if (!(q > 0.0f)) return 0;
  if (q > 63.0f) return 63;
  return static_cast<uint8_t>(q);
}

// The minimum of 1 keeps an undamaged piece intact. Nothing forces the weaken level below the
// destroy level; if it is not below, pieces go from intact straight to destroyed, since that level
// is tested first.
void G_RegisterGlassDvars() {
  glass_damageToWeaken = Dvar_DefineInt("glass_damageToWeaken", 25, 1, 65535, kGlassDvarFlags,
                                        "The amount of damage a piece of glass must take to look damaged");
  glass_damageToDestroy = Dvar_DefineInt("glass_damageToDestroy", 100, 1, 65535, kGlassDvarFlags,
                                         "The amount of damage a piece of glass must take to be completely destroyed");
  glass_meleeDamage = Dvar_DefineInt("glass_meleeDamage", 1000, 1, 65535, kGlassDvarFlags,
                                     "The amount of damage melee attacks do to glass");
  glass_radiusDamageMultiplier =
      Dvar_DefineFloat("glass_radiusDamageMultiplier", 4.0f, 1.1754944e-38f, 3.4028235e38f, kGlassDvarFlags,
                       "The amount to scale damage to glass from grenades and other explosions");
}

void G_LoadGlass() {
  const Dvar* map = Dvar_FindByName("mapname");
  G_LoadGlassForMap(map && map->type == DVAR_TYPE_STRING ? map->current.string : "");
}

void G_LoadGlassForMap(const char* mapName) {
  // Freed before any check, so a map without glass does not keep the previous map's pieces.
  G_FreeGlass();
  char name[256];
  // The name is built only from a plain map name: an asset lookup, never a path of the caller's.
  if (!mapName || !mapName[0] || FS_BuildMapPath(name, sizeof(name), mapName) < 0) return;
  if (!DB_AssetExists(ASSET_TYPE_GLASS_MAP, name)) return;
  GlassWorld* world = DB_FindAssetHeader(ASSET_TYPE_GLASS_MAP, name, 0).glassWorld;
  if (!world || !world->data) return;
  G_LoadGlassData(name, world->data);
}

void G_LoadGlassData(const char* name, GlassData* data) {
  G_FreeGlass();
  if (data->pieceCount > GLASS_MAX_PIECES)
    Com_RaiseError(ERR_DROP, "G_LoadGlass: glass map '%s' has %u pieces, more than the %u an index can name", name,
                   data->pieceCount, GLASS_MAX_PIECES);
  // The states sit in the asset's memory, so damage left by an earlier load has to be wiped.
  if (data->pieceStates) std::memset(data->pieceStates, 0, sizeof(GlassPieceState) * data->pieceCount);
  for (uint32_t g = 0; g < data->groupCount && data->groups; ++g) {
    // The string reference taken for each named group is given back in G_FreeGlass.
    GlassGroup& group = data->groups[g];
    group.nameString = group.name ? ScrStr_FromText(group.name, 0) : 0;
  }
  s_glass = data;
}

// Must run before the data pointer is dropped or replaced, or the group names' references would
// leak. With nothing loaded it does nothing.
void G_FreeGlass() {
  if (s_glass) {
    for (uint32_t g = 0; g < s_glass->groupCount && s_glass->groups; ++g) {
      GlassGroup& group = s_glass->groups[g];
      if (group.nameString) ScrStr_Release(group.nameString);
      group.nameString = 0;
    }
  }
  s_glass = nullptr;
}

// Also 0 when the state array is missing, which lets loops over this count index the array
// directly.
uint32_t G_GlassPieceCount() { return s_glass && s_glass->pieceStates ? s_glass->pieceCount : 0; }

GlassPieceState* G_GlassPieceRecord(uint32_t index) { return Piece(index); }

void G_GlassDamageLevels(int32_t* weaken, int32_t* destroy) {
  *weaken = DamageToWeaken();
  *destroy = DamageToDestroy();
}

// Adds damage and acts only when the piece crosses into another state. At the default levels a
// piece at 20 that takes 10 becomes weakened and gets its crack timer; 10 more changes the number
// but neither the time stamp nor the timer.
void G_GlassDamagePiece(uint32_t index, uint32_t damage, const float* point, const float* dir) {
  GlassPieceState* p = Piece(index);
  // A removed piece stays removed: adding to it must not bring it back as a broken one.
  if (!p || p->damage == GLASS_DAMAGE_GONE) return;
  const int32_t old = StateOfDamage(p->damage);
  // Summed in 64 bits so that a huge damage cannot wrap. 65000 + 1000 is stored as 0xfffe, one
  // below the mark of a removed piece.
  const uint64_t sum = static_cast<uint64_t>(p->damage) + damage;
  p->damage = sum >= GLASS_DAMAGE_GONE ? GLASS_DAMAGE_MAX : static_cast<uint16_t>(sum);
  if (StateOfDamage(p->damage) != old) G_GlassSetState(index, old, point, dir);
}

void G_GlassDestroyPiece(uint32_t index, const float* point, const float* dir) {
  GlassPieceState* p = Piece(index);
  if (!p) return;
  const int32_t old = StateOfDamage(p->damage);
  if (old >= GLASS_DESTROYED) return;
  BreakNow(index, old == GLASS_WEAKENED ? GLASS_WEAKENED : GLASS_INTACT, point, dir);
}

// Marks the piece as gone, whether whole or broken. The zero vectors are never looked at, since
// impacts are stored only for the destroyed state.
void G_GlassRemovePiece(uint32_t index) {
  GlassPieceState* p = Piece(index);
  if (!p || p->damage == GLASS_DAMAGE_GONE) return;
  const int32_t old = StateOfDamage(p->damage);
  p->damage = GLASS_DAMAGE_GONE;
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  G_GlassSetState(index, old, zero, zero);
}

// Writes the damage word alone: no time stamp, impact or notify. The caller must hand the returned
// value to G_GlassSetDamage to undo it.
uint16_t G_GlassForceDestroyed(uint32_t index) {
  GlassPieceState* p = Piece(index);
  if (!p) return 0;
  const uint16_t old = p->damage;
  if (old != GLASS_DAMAGE_GONE && old < DamageToDestroy()) p->damage = DestroyDamage();
  return old;
}

void G_GlassSetDamage(uint32_t index, uint16_t damage) {
  if (GlassPieceState* p = Piece(index)) p->damage = damage;
}

void G_GlassRadiusDamage(const float* origin, float radius, float coneCos, const float* coneDir, float maxDamage,
                         float minDamage) {
  if (!s_glass || !(radius > 0.0f)) return;
  // Capped before the falloff is worked out, so a larger blast reaches its minimum damage at 256
  // units.
  if (radius > GLASS_RADIUS_CAP) radius = GLASS_RADIUS_CAP;
  const float multiplier = glass_radiusDamageMultiplier ? glass_radiusDamageMultiplier->current.value : 4.0f;
  const uint32_t count = G_GlassPieceCount();
  for (uint32_t i = 0; i < count; ++i) {
    if (G_GlassPieceState(i) >= GLASS_DESTROYED) continue;
    float at[3];
    G_GlassPieceOrigin(i, at);
    float d[3];
    Math_Vec3Sub(at, origin, d);
    const float distSq = Math_Vec3LengthSq(d);
    if (!(distSq < radius * radius)) continue;
    const float dist = std::sqrt(distSq);
    float unit[3] = {0.0f, 0.0f, 0.0f};
    // At distance 0 the direction stays zero: a cone with a positive cosine then leaves the piece
    // out, and a break records no impact.
    if (dist > 0.0f) Math_Vec3Scale(d, 1.0f / dist, unit);
    if (coneDir && Math_Vec3Dot(unit, coneDir) < coneCos) continue;
    // Falls linearly from the maximum at the centre to the minimum at the radius. With 200 and 50,
    // radius 256, distance 128 and multiplier 4 it is (200 - 75) * 4 = 500.
    const float amount = ((minDamage - maxDamage) * dist / radius + maxDamage) * multiplier;
    // Only a positive amount hurts: a negative one must not wrap into a huge damage.
    if (!(amount >= 1.0f)) continue;
    // The limit is the largest float below 2^32; casting anything greater to 32 bits would be
    // undefined.
    const uint32_t damage = amount >= 4294967040.0f ? 0xffffffffu : static_cast<uint32_t>(amount);
    G_GlassDamagePiece(i, damage, at, unit);
  }
}

int32_t G_GlassPieceState(uint32_t index) {
  const GlassPieceState* p = Piece(index);
  return p ? StateOfDamage(p->damage) : GLASS_INTACT;
}

bool G_GlassPieceIsSolid(int32_t glassIndex) {
  // Without a known piece the brush blocks, as glass does before anything breaks it.
  if (glassIndex < 0 || !Piece(static_cast<uint32_t>(glassIndex))) return true;
  return G_GlassPieceState(static_cast<uint32_t>(glassIndex)) < GLASS_DESTROYED;
}

bool G_GlassIsValidPiece(uint32_t index) { return index < G_GlassPieceCount(); }

bool G_GlassPieceOrigin(uint32_t index, float* out) {
  Axis3 axes;
  if (!G_GlassIsValidPiece(index)) {
    Math_Vec3Set(out, 0.0f, 0.0f, 0.0f);
    return false;
  }
  return FX_GetGlassPieceGeometry(static_cast<int32_t>(index), out, axes);
}

const uint16_t* G_GlassFindGroup(ScrStringId name, int32_t* count) {
  *count = 0;
  // Groups without a name hold id 0, so a zero name must not be searched for.
  if (!s_glass || !name) return nullptr;
  for (uint32_t g = 0; g < s_glass->groupCount && s_glass->groups; ++g) {
    const GlassGroup& group = s_glass->groups[g];
    if (group.nameString == name) {
      *count = group.pieceCount;
      return group.pieces;
    }
  }
  return nullptr;
}

// Breaks weakened pieces whose crack timer has run out, with no impact direction.
void G_UpdateGlass() {
  const uint32_t count = G_GlassPieceCount();
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  for (uint32_t i = 0; i < count; ++i) {
    const GlassPieceState* p = &s_glass->pieceStates[i];
    if (!p->crackTimer) continue;
    const int32_t old = StateOfDamage(p->damage);
    // Breaking does not clear the timer, so without this test a broken piece would break again on
    // every update.
    if (old >= GLASS_DESTROYED) continue;
    // Timer units are 100 ms: weakened at 10000 with timer 315, the piece breaks once the level
    // time passes 41500. The sum is 64-bit so a late level time cannot overflow it.
    if (static_cast<int64_t>(p->lastChange) + static_cast<int64_t>(p->crackTimer) * 100 < level.time)
      BreakNow(i, old, zero, zero);
  }
}

// Finds the pane by tracing a segment centred on the position, from one velocity ahead of it to
// one behind, then breaks it with the reversed velocity as the impact direction.
void G_GlassPhysicsImpact(const float* position, const float* velocity) {
  float start[3], end[3];
  Math_Vec3Add(position, velocity, start);
  Math_Vec3Sub(position, velocity, end);
  TraceResult trace;
  const Bounds point{};
  G_TraceWorld(&trace, start, end, &point, NoEntityNumber, CONTENTS_GLASS);
  if (trace.fraction == 1.0f) return;
  // The surface type is held in five bits of the flags, starting at bit 20.
  if (((trace.surfaceFlags >> 20) & 0x1F) != SURF_TYPE_GLASS) return;
  if (CM_TraceHitEntityNum(&trace) <= 2045) return;
  // Glass ids in a trace are the piece index plus one, with 0 for none.
  const uint16_t glassWord = CM_TraceHitGlassId(&trace);
  if (!glassWord) return;
  float hit[3], delta[3], back[3];
  Math_Vec3Sub(end, start, delta);
  Math_Vec3MA(start, trace.fraction, delta, hit);
  Math_Vec3Scale(velocity, -1.0f, back);
  G_GlassDestroyPiece(glassWord - 1u, hit, back);
}

// The normal takes the velocity's place, so the trace reaches one normal's length to either side
// of the contact.
void G_GlassPhysContact(const float* position, const float* normal) { G_GlassPhysicsImpact(position, normal); }
