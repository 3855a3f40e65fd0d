#pragma once
// The effect passes run as worker jobs in the order of their tickets, the bolted-effect update,
// the frame's lists of the draw system and the synchronous frame used around zone changes.
#include <cstdint>

#include "fx/fx_pass_cmds.h"
#include "fx/fx_system.h"

struct DObj;

constexpr int32_t FX_FRAME_STOP_LIMIT = 256;
constexpr int32_t FX_FRAME_KILL_LIMIT = 256;
constexpr int32_t FX_FRAME_KILL_BY_DEF_LIMIT = 32;
constexpr int32_t FX_FRAME_RETRIGGER_LIMIT = 256;

struct FxFrameBuffers {
  uint32_t newEffects[FX_EFFECT_LIMIT];
  FxStopOnEntity stops[FX_FRAME_STOP_LIMIT];
  uint32_t kills[FX_FRAME_KILL_LIMIT];
  FxKillByDef killsByDef[FX_FRAME_KILL_BY_DEF_LIMIT];
  FxRetrigger retriggers[FX_FRAME_RETRIGGER_LIMIT];
};

struct FxDrawClient {
  FxFrameBuffers buffers[2];
  int32_t bufferIndex;
  int32_t stopCount;
  int32_t killCount;
  int32_t killByDefCount;
  int32_t retriggerCount;
  uint32_t updateList[FX_EFFECT_LIMIT];  // effects without a bolt
  uint32_t boltedList[FX_EFFECT_LIMIT];
  int32_t updateCount;
  int32_t boltedCount;
  FxCamera camera;
  int32_t firstActive;
};

// Shared with the drawing.
struct FxDrawSystem {
  FxDrawClient clients[1];
};
FxDrawSystem* FX_GetDrawSystem();

void FX_RunPass0(const void* cmd);
void FX_RunPass2(const void* cmd);
void FX_RunPass4(const void* cmd);
void FX_RunPass5(const void* cmd);

void FX_UpdateBoltedEffect(FxSystem* system, FxEffect* effect);
void FX_SaveSpawnCamera(FxSystem* system);
void FX_ProcessNewEffects(FxSystem* system, FxFrameCmd* cmd);
void FX_BuildUpdateLists(FxSystem* system);
FxSystem* FX_BuildFrameCmd(int32_t localClient, FxFrameCmd* out);
void FX_RunPass4Tail(FxSystem* system, FxFrameCmd* cmd);
void FX_BuildVertsCmd(const FxDrawCmd* cmd, FxVertsCmd* out);
bool FX_GetSpotLightOwnerModel(int32_t localClient, DObj** out);
// The entity whose model casts the spot light's shadow, written by the client side.
void FX_SetSpotLightOwner(int32_t localClient, int32_t entity);

void FX_RetriggerEffects(FxSystem* system, const FxRetrigger* pairs, int32_t count);
bool FX_MatchesEntityStop(FxSystem* system, const FxStopOnEntity* entries, int32_t count, const FxEffect* effect);
void FX_StopEffectsOnEntities(FxSystem* system, const FxFrameCmd* cmd);
void FX_RunDeferredKills(FxSystem* system, FxFrameCmd* cmd);
