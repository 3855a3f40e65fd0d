#pragma once
// Client reactions to game events: the reactive sound emitters near an explosion, tracer local
// entities and controller rumble. Sounds and rumble have no output device in this program.
#include <cstddef>
#include <cstdint>

#include "game/shared/entity_state.h"

struct SndAliasList;

// The client's sound start: this program plays nothing and returns -1.
int32_t CG_StartSoundAlias(const SndAliasList* alias, const float* position);

struct ReactiveSoundEmitter {
  float position[3];
  uint8_t pad12[12];
  const SndAliasList* alias;
  float radius;
  int32_t quietUntil;  // may not sound again before this client time
};
static_assert(sizeof(ReactiveSoundEmitter) == 40 && offsetof(ReactiveSoundEmitter, alias) == 24 &&
              offsetof(ReactiveSoundEmitter, radius) == 32 && offsetof(ReactiveSoundEmitter, quietUntil) == 36);
constexpr int32_t CG_MAX_REACTIVE_EMITTERS = 256;
// The world's emitters; the map's client data would fill them, so the list is empty here.
ReactiveSoundEmitter* CG_GetReactiveEmitters(int32_t* count);
void CG_SetReactiveEmitterCount(int32_t count);
int32_t CG_PlayReactiveSounds(int32_t localClient, const float* position, float range);
int32_t CG_PlayEmitterSound(int32_t localClient, int32_t entityNumber, const ReactiveSoundEmitter* emitter,
                            const SndAliasList* alias);

// Tracer local entities: a circular active list per local client with a free list.
struct CgTracer {
  CgTracer* next;
  CgTracer* prev;
  int32_t pad16;
  Trajectory trajectory;
  int32_t endTime;
  int32_t pad60;
  const void* definition;
  float length;
  float maxLength;
  uint8_t pad80[96];
};
static_assert(sizeof(CgTracer) == 176 && offsetof(CgTracer, trajectory) == 20 && offsetof(CgTracer, endTime) == 56 &&
              offsetof(CgTracer, length) == 72 && offsetof(CgTracer, maxLength) == 76);
constexpr int32_t CG_MAX_TRACERS = 256;
void CG_InitLocalEntities(int32_t localClient);
// A tracer from the free list linked into the active list; null when none is free.
CgTracer* CG_AllocLocalEntity(int32_t localClient);
void CG_FreeLocalEntity(int32_t localClient, CgTracer* tracer);
int32_t CG_CountActiveTracers(int32_t localClient);
void CG_UpdateTracers(int32_t localClient);

// Rumble: registered infos and 32 active slots per local client.
struct CgRumbleGraph {
  uint8_t header[64];
  float points[16][2];  // (time, value)
  uint16_t pointCount;
};
static_assert(offsetof(CgRumbleGraph, pointCount) == 192);
struct CgRumbleInfo {
  int32_t registered;
  int32_t duration;  // ms
  float range;
  int32_t pad12;
  const CgRumbleGraph* lowGraph;
  const CgRumbleGraph* highGraph;
  int32_t fadeWithDistance;
  int32_t broadcast;
};
static_assert(sizeof(CgRumbleInfo) == 40 && offsetof(CgRumbleInfo, fadeWithDistance) == 32);
enum CgRumbleKind : int32_t { CG_RUMBLE_ENTITY = 1, CG_RUMBLE_POSITION = 2 };
struct CgRumbleSlot {
  const CgRumbleInfo* info;
  int32_t startTime;
  uint8_t looping;
  int32_t kind;
  uint8_t scale;  // x 255
  union {
    int32_t entity;
    float position[3];
  } source;
};
static_assert(sizeof(CgRumbleSlot) == 40 && offsetof(CgRumbleSlot, kind) == 16 && offsetof(CgRumbleSlot, source) == 24);
constexpr int32_t CG_RUMBLE_INFOS = 32;
constexpr int32_t CG_RUMBLE_SLOTS = 32;
CgRumbleInfo* CG_GetRumbleInfos(int32_t localClient);  // index = rumble number
CgRumbleSlot* CG_GetRumbleSlots(int32_t localClient);
void CG_PlayRumbleAtPosition(int32_t localClient, const char* name, const float* position);
void CG_PlayRumble(int32_t localClient, const char* name, bool looping, int32_t kind, int32_t entity,
                   const float* position, float scale, bool updateOnly);
// The strongest low and high motor values of the active slots; returns the active controller.
int32_t CG_UpdateRumbleOutput(int32_t localClient, const CgRumbleSlot* slots, const float* viewPosition);
// The motor values the last update computed (they reach no device here).
const float* CG_GetRumbleMotorValues(int32_t localClient);
