#pragma once
// The commands of the effect passes. Each carries a ticket of its system's lock and may only
// start when that ticket is being served.
#include <cstddef>
#include <cstdint>

struct FxSystem;
struct FxEffectDef;

struct FxPassCmdHeader {
  FxSystem* system;
  int32_t localClient;
  volatile uint32_t* lock;
  int32_t ready;  // the ticket was seen being served
  uint8_t ticket;
};

// "fx pass 0": effects to update.
struct FxUpdateCmd {
  FxPassCmdHeader header;
  uint32_t* effects;  // at most 1,024, ended by -1
  int32_t keepBolted;
  int32_t defer;
};
static_assert(sizeof(FxUpdateCmd) == 48, "fx pass 0 command");

// "fx pass 2": new bolted effects; the embedded update (the next ticket) keeps the bolted
// effects still to update.
struct FxBoltCmd {
  FxPassCmdHeader header;
  uint32_t* newBolted;  // ended by -1
  FxUpdateCmd update;
};
static_assert(sizeof(FxBoltCmd) == 88, "fx pass 2 command");

struct FxStopOnEntity {
  const FxEffectDef* def;
  int32_t entity;
  int32_t boneWord;  // bone in bits 0-30; bit 31 kills instead of stopping
};
struct FxKillByDef {
  const FxEffectDef* def;
  int32_t minMsecBegin;  // negative: any
};
struct FxRetrigger {
  uint32_t effect;
  int32_t msec;
};

// "fx pass 4": the frame's lists.
struct FxFrameCmd {
  FxPassCmdHeader header;
  uint32_t* newEffects;  // ended by -1
  FxStopOnEntity* stops;
  uint32_t* kills;  // each holds one reference
  FxKillByDef* killsByDef;
  FxRetrigger* retriggers;
  int32_t* firstActiveOut;
  int32_t stopCount;
  int32_t killCount;
  int32_t killByDefCount;
  int32_t retriggerCount;
};
static_assert(sizeof(FxFrameCmd) == 96, "fx pass 4 command");

// "fx pass 5": the draw workers share the next effect to draw and a count of those running.
struct FxDrawCmd {
  FxPassCmdHeader header;
  int32_t* nextEffect;
  int32_t* workersRunning;
};
static_assert(sizeof(FxDrawCmd) == 48, "fx pass 5 command");

struct FxDrawSystem;

// "fx verts": what the drawing finishes once all draw workers are done.
struct FxVertsCmd {
  FxSystem* system;
  void* beams;
  void* postLightVolumes;
  void* billboards;
  FxDrawSystem* drawSystem;
  int32_t localClient;
  float cameraOrigin[3];
  float cameraForward[3];
  uint8_t spare[28];
};
static_assert(sizeof(FxVertsCmd) == 96, "fx verts command");

// Whether the command's ticket is being served; once seen, remembered in the command.
bool FX_PassTicketReady(FxPassCmdHeader* header);
