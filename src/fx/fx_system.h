#pragma once
// The effect runtime's system record: the effect pool and its handle ring, the record pools
// with their free lists, the spawn-request stacks and the ticket lock that orders the passes.
#include <cstdint>

#include "core/math.h"
#include "renderer/scene/r_fx_services.h"

struct FxEffectDef;
struct FxElemDef;
struct Material;

constexpr int32_t FX_EFFECT_LIMIT = 1024;
constexpr int32_t FX_BOLT_LIMIT = 255;
constexpr int32_t FX_SPOT_LIGHT_LIMIT = 1;
constexpr int32_t FX_SPAWN_REQUEST_LIMIT = 512;
constexpr int32_t FX_TRAIL_LIMIT = 128;
constexpr int32_t FX_SPARK_FOUNTAIN_LIMIT = 32;
constexpr int32_t FX_SPARK_CHUNK_LIMIT = 256;
constexpr int32_t FX_SPARK_CHUNK_PARTICLES = 64;
constexpr int32_t FX_FOUNTAIN_CHUNK_MAX = 16;
constexpr int32_t FX_ELEM_LIMIT = 2048;
constexpr int32_t FX_TRAIL_ELEM_LIMIT = 2048;
constexpr int32_t FX_SPARK_HISTORY_LIMIT = 64;
constexpr int32_t FX_WARNING_ELEM_LIMIT = 58;

constexpr int32_t FX_ENTITY_NONE = 4095;
constexpr int32_t FX_BONE_NONE = 2047;
constexpr int32_t FX_DECAL_ENTITY_NONE = 2047;
constexpr uint32_t FX_HANDLE_NONE = 0xffffffffu;
constexpr uint16_t FX_HANDLE16_NONE = 0xffff;

// FxSystem::flags
constexpr uint32_t FX_SYSTEM_FROZEN = 0x1;
constexpr uint32_t FX_SYSTEM_HIDDEN = 0x2;
constexpr uint32_t FX_SYSTEM_GARBAGE_PENDING = 0x8;
constexpr uint32_t FX_SYSTEM_INITIALISED = 0x10;
constexpr uint32_t FX_SYSTEM_ERROR_FLAG = 0x20;

// FxEffect::status
constexpr uint32_t FX_STATUS_REF_MASK = 0x3fff;
constexpr uint32_t FX_STATUS_OWNER_NOT_IN_SCENE = 0x4000;
constexpr uint32_t FX_STATUS_LOOPING = 0x8000;
constexpr uint32_t FX_STATUS_CHILD_ONE = 0x10000;
constexpr uint32_t FX_STATUS_CHILD_MASK = 0x3ff0000;
constexpr uint32_t FX_STATUS_ROOT = 0x4000000;

// FxEffect::effectFlags
constexpr uint16_t FX_EFFECT_BOLTED_TO_ENTITY = 0x400;
constexpr uint16_t FX_EFFECT_FRAME_SET_BY_PARENT = 0x800;
constexpr uint16_t FX_EFFECT_ENDING = 0x1000;

// FxEffectDef::flags
constexpr uint32_t FX_DEF_LIGHTING_AT_SPAWN = 0x1;
constexpr uint32_t FX_DEF_LIGHTING_EACH_UPDATE = 0x2;
constexpr uint32_t FX_DEF_DYNAMIC_LIGHTS = 0x4;
constexpr uint32_t FX_DEF_VECTOR_FIELDS = 0x8;

// Limit warnings of the spawn path.
constexpr int32_t FX_WARNING_SPOT_LIGHT_LIMIT = 56;
constexpr int32_t FX_WARNING_EFFECT_LIMIT = 57;
constexpr int32_t FX_WARNING_BOLT_LIMIT = 59;
constexpr int32_t FX_WARNING_REQUEST_LIMIT = 74;

struct FxFrame {
  float quat[4];
  float origin[3];
};
static_assert(sizeof(FxFrame) == 28, "fx frame");

struct FxOrientation {
  float origin[3];
  Axis3 axis;
};

struct FxPlane {
  float normal[3];
  float dist;
};

struct FxCamera {
  float origin[3];
  int32_t valid;
  FxPlane frustum[6];
  Axis3 axis;  // forward, left, up
  int32_t planeCount;
  uint8_t viewFlag;  // elements may ask to be drawn only with it set, or only with it clear
  float tanHalfFov[2];  // x, y
};

struct FxEffect {
  const FxEffectDef* def;
  uint32_t status;
  uint32_t elemLists[3];
  uint32_t sortMark;
  uint32_t trailList;
  uint32_t fountainList;
  int16_t lightingHandle;
  uint16_t randomSeed;
  uint32_t parent;
  float lighting[3];
  uint16_t updateCount;
  uint8_t decalParams;
  uint16_t decalEntity;
  uint16_t effectFlags;
  uint16_t bolt;
  uint8_t sortKey;
  int32_t listedFrame;
  int32_t msecBegin;
  int32_t msecLastUpdate;
  float distanceTravelled;
  FxFrame spawnFrame;
  FxFrame frame;
  FxFrame framePrev;
  uint32_t vectorFieldCount;
  uint32_t vectorFields[8];
  float scale;
  float visibility;  // of the lighting probe, eased towards its target while drawn
};

struct FxSpawnRequest {
  const FxEffectDef* def;
  float quat[4];
  float origin[3];
  FxFrame boltOffset;
  int32_t msec;
  int32_t entity;
  int32_t bone;
  int32_t sortKey;
  int32_t parent;
  int32_t decalEntity;
  int32_t decalParams;
  uint16_t flags;
  int32_t releaseRef;  // the body a run element prepares ends here
  int32_t ownerElem;
  int32_t ownerEffect;
  int32_t ownerList;
  int32_t entitySlot;
  int32_t entitySlotValue;
  int32_t next;
};

struct FxBolt {
  uint32_t packed;  // bits 0-11 entity, bit 12 entity state bit, bits 13-23 bone
  FxFrame offset;
};

// FxElem::defIndexAndFlags
constexpr uint8_t FX_ELEM_DEF_INDEX_MASK = 0x3f;
constexpr uint8_t FX_ELEM_SPOT_LIGHT_FREEABLE = 0x40;
constexpr uint8_t FX_ELEM_ACTIVE = 0x80;

// Free records are chained through their first word.
struct FxElem {
  uint8_t defIndexAndFlags;
  uint8_t sequence;
  uint8_t restTime;  // 255 while moving
  uint8_t emitCarry;  // 256ths of the emission distance covered
  int32_t msecBegin;
  float velocityCarry[3];
  float origin[3];
  float drawBounds[12];  // state of the drawing
  int32_t drawFrame;
};

struct FxTrailElem {
  float origin[3];
  float texCoord;
  int32_t msecBegin;
  int32_t next;
  int16_t velocityZ;
  int8_t basis[6];  // left, then up, each component times 127
  uint8_t sequence;
  float drawBounds[3];
  int32_t drawFrame;
};

// A spark cloud's recent states: a ring of filled cloud records stamped with their age.
constexpr int32_t FX_SPARK_HISTORY_SAMPLES = 32;
struct FxSparkHistory {
  int32_t first;
  int32_t count;
  float lastSampleAge;
  int32_t spare;
  GfxParticleCloud samples[FX_SPARK_HISTORY_SAMPLES];
};

struct FxTrail {
  int32_t nextTrail;
  int32_t firstElem;
  int32_t lastElem;
  uint8_t defIndex;
  uint8_t sequence;
  uint16_t elemCount;
  float spawnCarry;  // part of a segment already covered
};

struct FxSparkFountain {
  int32_t nextFountain;
  uint8_t defIndex;
  uint8_t chunkCount;
  uint16_t particleCount;
  int32_t msecLastUpdate;
  int32_t chunks[FX_FOUNTAIN_CHUNK_MAX];
  uint8_t initialised;
  uint8_t nextChunk;  // whose bounces are computed next
  uint8_t nextParticle;  // 0, 16, 32 or 48 within it
};

// One spark's flight: the launch and up to three bounces.
constexpr int32_t FX_SPARK_KEYFRAMES = 4;
struct FxSpark {
  float time[FX_SPARK_KEYFRAMES];  // ms since the burst; FX_SPARK_UNUSED when unused
  float position[FX_SPARK_KEYFRAMES][3];
  float velocity[FX_SPARK_KEYFRAMES][3];  // units per ms
};
static_assert(sizeof(FxSpark) == 28 * 4, "spark keyframes");
constexpr float FX_SPARK_UNUSED = 3.402823e38f;

struct FxSparkChunk {
  int32_t nextChunk;
  FxSpark sparks[FX_SPARK_CHUNK_PARTICLES];
};

struct FxDeferredKill {
  int32_t effect;
  int32_t elem;
  uint32_t extra;  // the element definition's index
};

// Points the drawing asks the renderer to light; entry 0 is never written.
constexpr int32_t FX_LIT_POINT_LIMIT = 256;
struct FxLitPoint {
  float position[3];
  uint16_t first;  // times 16
  uint16_t second;  // (1 - value) * 65536
};
struct FxLitPointList {
  FxLitPoint points[FX_LIT_POINT_LIMIT];
  int32_t count;
};

// The quads gathered for one code-mesh draw surface while the drawing runs.
struct FxOpenBatch {
  uint16_t* indices;
  const Material* material;
  const char* name;  // the effect definition's
  int32_t indexCount;  // 0: no batch open
  uint32_t vertBase;
};

struct FxDeferredElem {
  uint32_t effect;
  uint32_t elem;
};

// The stacks' head word: a pool index (or -1) in the low 16 bits, and a count of pops above
// it so that a record popped and pushed back between a read and the swap fails the swap.
using FxStackHead = int32_t;

struct FxSystem {
  FxEffect effects[FX_EFFECT_LIMIT];
  FxTrail trails[FX_TRAIL_LIMIT];
  FxBolt bolts[FX_BOLT_LIMIT];
  FxSparkFountain fountains[FX_SPARK_FOUNTAIN_LIMIT];
  FxSparkChunk chunks[FX_SPARK_CHUNK_LIMIT];
  int32_t firstFreeTrail;
  int32_t firstFreeBolt;
  int32_t firstFreeFountain;
  int32_t firstFreeChunk;
  FxSparkHistory sparkHistories[FX_SPARK_HISTORY_LIMIT];
  int32_t firstFreeSparkHistory;
  FxTrailElem trailElems[FX_TRAIL_ELEM_LIMIT];
  FxElem elems[FX_ELEM_LIMIT];
  uint16_t extra[FX_ELEM_LIMIT];  // child effect, spark history or fountain; 0xffff none
  uint32_t next[FX_ELEM_LIMIT];
  uint32_t prev[FX_ELEM_LIMIT];
  int32_t firstFreeElem;
  int32_t firstFreeTrailElem;
  int32_t firstActive;
  int32_t lastActive;
  int32_t nextAlloc;
  uint32_t ring[FX_EFFECT_LIMIT];
  int32_t spotLightEffectCount;
  int32_t spotLightElemCount;
  uint32_t spotLightEffect;
  uint32_t spotLightElem;
  int32_t msecNow;
  int32_t updateCounter;
  int32_t localClient;
  FxEffect** pausedEffects;
  uint32_t pausedEffectCount;
  FxEffect* pausedStorage[FX_EFFECT_LIMIT];
  int32_t soundsSuppressed;
  FxSpawnRequest requests[FX_SPAWN_REQUEST_LIMIT];
  volatile FxStackHead* pendingHead;
  volatile FxStackHead* freeHead;
  volatile uint32_t* lock;
  uint32_t flags;
  FxDeferredKill deferredKills[FX_ELEM_LIMIT];
  int32_t deferredKillCount;
  FxCamera camera;
  FxCamera spawnCamera;
  FxLitPointList litPoints[2];
  int32_t litPointFill;  // the list the drawing fills
  FxDeferredElem deferredElems[FX_ELEM_LIMIT];
  int32_t deferredElemCount;
  // The drawing's state.
  int32_t msecDraw;
  int32_t msecFrame;  // the time the last frame took
  float lightFactors[2];
  FxOpenBatch openBatch;
  int32_t cloudCount;
  // Storage of the words the pointers above name.
  FxStackHead pendingHeadWord;
  FxStackHead freeHeadWord;
  uint32_t lockWord;
};

FxSystem* FX_GetSystem(int32_t localClient);
uint32_t FX_GetStatus(const FxSystem* system, const FxEffect* effect);
void FX_SetStatus(FxSystem* system, FxEffect* effect, uint32_t status);
uint32_t FX_EffectToHandle(const FxSystem* system, const FxEffect* effect);
FxEffect* FX_EffectFromHandle(FxSystem* system, uint32_t handle);

// Readers share the lock; readers and writers are served in the order of their tickets.
void FX_LockWrite(volatile uint32_t* lock);
void FX_UnlockWrite(volatile uint32_t* lock);
void FX_LockRead(volatile uint32_t* lock);
void FX_UnlockRead(volatile uint32_t* lock);
// Takes the next ticket without waiting: what a pass command carries to run in its turn.
uint8_t FX_TakeTicket(volatile uint32_t* lock);
uint8_t FX_ServedWriters(const volatile uint32_t* lock);

void FX_PlayEffect(int32_t localClient, const FxEffectDef* def, int32_t msec, const float* origin, const Axis3 axis);
void FX_PlayBoltedEffect(int32_t localClient, const FxEffectDef* def, int32_t msec, int32_t entity, int32_t bone);
void FX_QueueSpawn(FxSystem* system, int32_t ownerElem, int32_t ownerEffect, int32_t ownerList, int32_t entitySlot,
                   int32_t entitySlotValue, int32_t releaseRef, const FxEffectDef* def, int32_t msec,
                   const float* origin, const Axis3 axis, int32_t entity, int32_t bone, int32_t parent,
                   int32_t decalEntity, bool decalOption80, bool decalOption100, int32_t decalParams,
                   uint16_t callerFlags);
void FX_QueueElemChildEffect(FxSystem* system, int32_t elem, int32_t ownerEffect, int32_t ownerList, int32_t parent,
                             const FxEffectDef* def, int32_t msec, const float* origin, const Axis3 axis);
void FX_QueueOneShotEffect(FxSystem* system, int32_t parent, const FxEffectDef* def, int32_t msec,
                           const float* origin, const Axis3 axis);
void FX_QueueRunEffect(FxSystem* system, const FxSpawnRequest* prepared);
// Creates every pending effect, newest first; handles of those due go into list from start.
int32_t FX_ProcessSpawnRequests(FxSystem* system, uint32_t* list, int32_t start);
FxEffect* FX_CreateEffect(FxSystem* system, const FxSpawnRequest* request);
bool FX_EffectDefUsesTimeSeed(const FxEffectDef* def);
bool FX_GetBoneFrame(int32_t localClient, int32_t entity, int32_t bone, FxOrientation* out);
uint32_t FX_GetEntityStateBit(int32_t localClient, int32_t entity);

// The set-up the client does at start: every handle once in the ring, the free lists
// threaded, the initialised bit set. The server never sets a system up.
void FX_InitSystemForTest(int32_t localClient);
void FX_ShutdownSystemForTest(int32_t localClient);
