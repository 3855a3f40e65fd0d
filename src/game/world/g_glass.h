#pragma once
// Breakable glass: the small state the server keeps per piece of the level's glass map, what
// damages and breaks pieces, and the glass section of every snapshot.
#include <cstdint>

#include "script/scr_string.h"

struct Dvar;
struct GlassData;
struct GlassPieceState;
struct GlassWorld;
struct NetMsg;

// Piece indices travel in 11 bits, and a dense section's piece count in the same 11 bits.
constexpr uint32_t GLASS_MAX_PIECES = 2047;
constexpr int32_t GLASS_INDEX_BITS = 11;
constexpr uint32_t GLASS_SPARSE_END = 1536;
constexpr uint16_t GLASS_DAMAGE_GONE = 0xffff;
constexpr uint16_t GLASS_DAMAGE_MAX = 0xfffe;
constexpr uint8_t GLASS_NO_IMPACT = 255;
constexpr int32_t GLASS_IMPACT_SHOWN_MS = 1000;
constexpr float GLASS_RADIUS_CAP = 256.0f;
constexpr int32_t CONTENTS_GLASS = 0x10;
constexpr int32_t SURF_TYPE_GLASS = 9;

enum GlassState : int32_t {
  GLASS_INTACT = 0,
  GLASS_WEAKENED = 1,
  GLASS_DESTROYED = 2,
  GLASS_GONE = 3,
};

extern const Dvar* glass_damageToWeaken;
extern const Dvar* glass_damageToDestroy;
extern const Dvar* glass_meleeDamage;
extern const Dvar* glass_radiusDamageMultiplier;
void G_RegisterGlassDvars();

// Game start: the glass map of the current map (none: no pieces). A map of more pieces than
// an index can name is a drop error.
void G_LoadGlass();
// The same for a given map name (the "mapname" setting's value).
void G_LoadGlassForMap(const char* mapName);
// The load over a glass map's data (the asset's, or a test's).
void G_LoadGlassData(const char* name, GlassData* data);
void G_FreeGlass();
uint32_t G_GlassPieceCount();

void G_GlassDamagePiece(uint32_t index, uint32_t damage, const float* point, const float* dir);
void G_GlassDestroyPiece(uint32_t index, const float* point, const float* dir);
void G_GlassRemovePiece(uint32_t index);
// The missile code's test of a path through a piece: break it, and put the damage back.
uint16_t G_GlassForceDestroyed(uint32_t index);
void G_GlassSetDamage(uint32_t index, uint16_t damage);
// coneDir null: no cone.
void G_GlassRadiusDamage(const float* origin, float radius, float coneCos, const float* coneDir, float maxDamage,
                         float minDamage);

int32_t G_GlassPieceState(uint32_t index);
bool G_GlassIsValidPiece(uint32_t index);
bool G_GlassPieceOrigin(uint32_t index, float* out);
// The pieces of the named group and their count; null when no group has the name.
const uint16_t* G_GlassFindGroup(ScrStringId name, int32_t* count);
// The state record of a piece, null outside the map (history state and tests).
GlassPieceState* G_GlassPieceRecord(uint32_t index);
// The damage levels of the weakened and destroyed states now in force.
void G_GlassDamageLevels(int32_t* weaken, int32_t* destroy);
inline int32_t G_GlassStateOfDamage(uint16_t damage, int32_t weaken, int32_t destroy) {
  if (damage == GLASS_DAMAGE_GONE) return GLASS_GONE;
  if (damage >= destroy) return GLASS_DESTROYED;
  return damage >= weaken ? GLASS_WEAKENED : GLASS_INTACT;
}

void G_UpdateGlass();
void G_GlassPhysicsImpact(const float* position, const float* velocity);

// The pieces changed since fromTime (0: every changed piece).
void G_WriteGlassSnapshot(NetMsg* msg, int32_t fromTime);

// Six bits of a distance in the piece's plane.
uint8_t G_GlassQuantize(float x);

// The level notify of a broken piece; tests put a recorder in its place.
extern void (*g_glassNotifyLevel)(ScrStringId name, int32_t argCount);
