// Physics in the game-state archive: the five world states as one block, then the bodies of
// the two server worlds, oldest first, so that list positions survive the trip.
#include "physics/phys_save.h"

#include <cmath>
#include <cstring>

#include "core/error.h"
#include "core/threads.h"
#include "game/world/g_phys_hooks.h"
#include "physics/phys_object.h"
#include "vehicles/veh_services.h"

namespace {

// Saves and restores physics as one fixed sequence: the block of world states, the vehicles'
// bodies, then the entities' bodies. Phys_ArchiveWorlds drives both directions, and the read order
// must match the write order exactly. Loading first fills the static buffers and checks every
// record and count, then copies the states, and only then creates bodies from s_loaded. That
// buffer is shared with Phys_LoadWorldBodies, so two loads must not overlap.
constexpr int32_t SAVED_WORLDS = 5;
constexpr int32_t STATE_BLOCK_SIZE = SAVED_WORLDS * static_cast<int32_t>(sizeof(PhysWorldState));
// The states are archived as raw memory, so a change to the struct's size or layout changes the
// format. 1520 bytes are 304 for each of the five.
static_assert(STATE_BLOCK_SIZE == 1520, "world state block size");

// Does nothing; loading puts it in the entities' world as its impact hook, so that the slot holds
// a callable function.
void NoImpact(PhysBody*, const float*, const float*, float, int32_t, uint32_t) {}

// Bodies held between reading and creating, so that a bad archive changes no world.
PhysBodyRecord s_loaded[PHYS_SHARED_BODIES + PHYS_VEHICLE_BODIES];

bool AllFinite(const float* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

// Tells whether a body may be built from the record. The sizes run parallel to the array pointers,
// and the sleep values are checked whatever hasSleepState says.
bool RecordIsSound(const PhysBodyRecord& r) {
  const float* floats[] = {r.position, r.quaternion, r.linearVelocity, r.angularVelocity, r.originOffset, r.sweepPoint};
  const int32_t sizes[] = {3, 4, 3, 3, 3, 3};
  for (int32_t i = 0; i < 6; ++i)
    if (!AllFinite(floats[i], sizes[i])) return false;
  const float scalars[] = {r.mass, r.friction, r.bounce, r.sleepCountdown, r.sleepLinear, r.sleepAngular, r.sleepTime};
  if (!AllFinite(scalars, 7)) return false;
  // The solver keeps orientations at unit length; any other turns the rotation it is made
  // into (and every position the body reaches from it) to overflow.
  const float* q = r.quaternion;
  const float quatLengthSq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  // The bounds are on the squared length, so lengths from about 0.95 to 1.05 pass, which leaves
  // room for rounding. An all-zero quaternion fails.
  if (!(quatLengthSq > 0.9f && quatLengthSq < 1.1f)) return false;
  return r.mass > 0.0f && r.solidState >= PHYS_SOLID_UNKNOWN && r.solidState <= PHYS_SOLID_CLEAR;
}

// The region count must fit the table it indexes, and the lerp fraction and gravity direction must
// be finite numbers.
bool StateIsSound(const PhysWorldState& s) {
  return s.jitterRegionCount >= 0 && s.jitterRegionCount <= PHYS_MAX_JITTER_REGIONS && std::isfinite(s.lerpFrac) &&
         AllFinite(s.gravityDir, 3);
}

// Callers rely on this not returning: they use the count right after the check. The drop error
// leaves the function, which is what the unreachable mark depends on.
[[noreturn]] void InvalidCount(bool saving, int32_t count, int32_t world) {
  Com_RaiseError(ERR_DROP, "Invalid physics body count when %s (%i) for world %i. Max: %i.  Savegame is invalid.",
                 saving ? "saving" : "loading", count, world, Phys_WorldBodyLimit(world));
  __builtin_unreachable();
}

// Reads one world's bodies into s_loaded + first; returns the count.
int32_t ReadWorldBodies(int32_t world, MemFile* file, int32_t first) {
  int32_t count = 0;
  MemFile_ReadData(file, 4, &count);
  // The count is checked before any record is read, so the loop stays inside s_loaded. With a
  // limit of 8, 7 bodies pass and 8 are refused.
  if (count < 0 || count >= Phys_WorldBodyLimit(world))
    InvalidCount(false, count, world);
  for (int32_t i = 0; i < count; ++i) {
    PhysBodyRecord* r = &s_loaded[first + i];
    MemFile_ReadData(file, sizeof(PhysBodyRecord), r);
    if (!RecordIsSound(*r)) Com_RaiseError(ERR_DROP, "Invalid physics body %i for world %i.  Savegame is invalid.", i, world);
  }
  return count;
}

// One hold of the lock covers the whole batch. Records are oldest first and the newest body heads
// the list, so creating them in this order rebuilds the saved list order.
void CreateLoadedBodies(int32_t world, int32_t first, int32_t count) {
  Sys_EnterCritSect(CRITSECT_PHYSICS);
  for (int32_t i = 0; i < count; ++i) Phys_CreateBodyFromRecord(world, &s_loaded[first + i]);
  Sys_LeaveCritSect(CRITSECT_PHYSICS);
}

}  // namespace

int32_t Phys_WorldBodyLimit(int32_t world) {
  return world == PHYSICS_WORLD_VEHICLES ? PHYS_VEHICLE_BODIES : PHYS_SHARED_BODIES;
}

// The record is cleared first, so that padding and unset fields reach the archive as zeros and not
// as leftover stack bytes.
void Phys_WriteBodyRecord(const PhysBody* body, PhysBodyRecord* out) {
  std::memset(out, 0, sizeof(*out));
  const PhysObjectInfo* info = Phys_GetObjectInfo(body);
  for (int32_t i = 0; i < 3; ++i) {
    out->position[i] = body->position[i];
    out->linearVelocity[i] = body->linearVelocity[i];
    out->angularVelocity[i] = body->angularVelocity[i];
    out->originOffset[i] = info->originOffset[i];
    out->sweepPoint[i] = info->sweepPoint[i];
  }
  for (int32_t i = 0; i < 4; ++i) out->quaternion[i] = body->quaternion[i];
  out->blockedSweeps = info->blockedSweeps;
  out->mass = body->mass.mass;
  out->friction = info->friction;
  out->bounce = info->bounce;
  out->solidState = info->solidState;
  out->presetType = info->presetType;
  out->enabled = Phys_IsObjectDisabled(body) ? 0 : 1;
  out->hasSleepState = 1;
  out->sleepCountdown = body->idleTimeLeft;
  out->sleepSteps = body->idleStepsLeft;
  out->sleepLinear = body->autoDisable.linearThreshold;
  out->sleepAngular = body->autoDisable.angularThreshold;
  out->sleepTime = body->autoDisable.idleTime;
}

void Phys_SaveWorldBodies(int32_t world, MemFile* file) {
  const PhysWorld* w = Phys_GetWorld(world);
  const int32_t count = w->bodyCount;
  // An archive holds fewer bodies than the world's pool: a full world is not saved.
  if (count < 0 || count >= Phys_WorldBodyLimit(world))
    InvalidCount(true, count, world);
  // Sized for the larger of the two pools, so either world fits.
  const PhysBody* bodies[PHYS_SHARED_BODIES];
  int32_t n = 0;
  for (const PhysBody* b = w->firstBody; b && n < count; b = b->next) bodies[n++] = b;
  // Writes the number of bodies found, not bodyCount, so that the count matches the records that
  // follow even if the list is shorter.
  MemFile_WriteData(file, 4, &n);
  // The list's head is its newest body: write from the tail.
  for (int32_t i = n - 1; i >= 0; --i) {
    PhysBodyRecord record;
    Phys_WriteBodyRecord(bodies[i], &record);
    MemFile_WriteData(file, sizeof(record), &record);
  }
}

// Loads one world by itself. Bodies already in the world are kept, so the new ones must fit in the
// slots still free.
void Phys_LoadWorldBodies(int32_t world, MemFile* file) {
  const int32_t count = ReadWorldBodies(world, file, 0);
  if (count > Phys_FreeBodySlots(world))
    InvalidCount(false, count, world);
  CreateLoadedBodies(world, 0, count);
}

void Phys_ArchiveWorlds(MemFile* file) {
  PhysWorldState* states = Phys_GetWorldState(0);
  if (MemFile_IsWriting(file)) {
    MemFile_WriteData(file, STATE_BLOCK_SIZE, states);
    Phys_SaveWorldBodies(PHYSICS_WORLD_VEHICLES, file);
    Phys_SaveWorldBodies(PHYSICS_WORLD_ENTITIES, file);
    return;
  }
  // Everything is read and checked before any world changes.
  static PhysWorldState loaded[SAVED_WORLDS];
  MemFile_ReadData(file, STATE_BLOCK_SIZE, loaded);
  for (int32_t w = 0; w < SAVED_WORLDS; ++w)
    if (!StateIsSound(loaded[w])) Com_RaiseError(ERR_DROP, "Invalid physics world state %i.  Savegame is invalid.", w);
  const int32_t vehicles = ReadWorldBodies(PHYSICS_WORLD_VEHICLES, file, 0);
  // The entities' records follow the vehicles' in the buffer: with 3 vehicles they start at
  // s_loaded[3].
  const int32_t entities = ReadWorldBodies(PHYSICS_WORLD_ENTITIES, file, vehicles);
  // Both worlds are checked for room before either is touched; a failure after the states are
  // copied would leave a half-loaded game.
  if (vehicles > Phys_FreeBodySlots(PHYSICS_WORLD_VEHICLES))
    InvalidCount(false, vehicles, PHYSICS_WORLD_VEHICLES);
  if (entities > Phys_FreeBodySlots(PHYSICS_WORLD_ENTITIES))
    InvalidCount(false, entities, PHYSICS_WORLD_ENTITIES);

  for (int32_t w = 0; w < SAVED_WORLDS; ++w) {
    PhysWorldState* s = &states[w];
    // Hook slots carry another process's addresses: the running program's hooks stay.
    PhysWorldState copy = loaded[w];
    copy.preStepHook = s->preStepHook;
    copy.postJobHook = s->postJobHook;
    copy.impactHook = s->impactHook;
    copy.glassContactHook = s->glassContactHook;
    copy.contactPairHook = s->contactPairHook;
    const int32_t timeBase = copy.timeBase;
    const int32_t simTime = copy.simTime;
    const float lerpFrac = copy.lerpFrac;
    // The three clock fields go through their own load and store functions. The copy carries their
    // present values, so the memcpy leaves them as they were, and the archived values are stored
    // afterwards.
    copy.timeBase = Phys_LoadTimeBase(s);
    copy.simTime = Phys_LoadSimTime(s);
    copy.lerpFrac = Phys_LoadLerpFrac(s);
    std::memcpy(static_cast<void*>(s), &copy, sizeof(copy));
    Phys_StoreTimeBase(s, timeBase);
    Phys_StoreSimTime(s, simTime);
    Phys_StoreLerpFrac(s, lerpFrac);
  }
  // These hooks are set whatever the slots held before; the other slots keep the running program's
  // hooks.
  states[PHYSICS_WORLD_ENTITIES].glassContactHook = G_GlassPhysContact;
  states[PHYSICS_WORLD_ENTITIES].impactHook = NoImpact;
  states[PHYSICS_WORLD_VEHICLES].impactHook = VEH_PhysImpactHook;

  // The bodies come last, when their worlds already have the restored state and hooks.
  CreateLoadedBodies(PHYSICS_WORLD_VEHICLES, 0, vehicles);
  CreateLoadedBodies(PHYSICS_WORLD_ENTITIES, vehicles, entities);
}
