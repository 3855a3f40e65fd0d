#pragma once
// Bad places: up to 32 timed areas (arc, entity volume or the whole map) that mark, per team,
// the path links leading into them.
#include <cstdint>

#include "script/scr_string.h"

struct gentity;

constexpr int32_t BAD_PLACE_COUNT = 32;
constexpr int32_t BAD_PLACE_PERMANENT = 0x7fffffff;

enum BadPlaceKind : uint8_t {
  BAD_PLACE_FREE = 0,
  BAD_PLACE_ARC = 1,
  BAD_PLACE_VOLUME = 2,
  BAD_PLACE_GLOBAL = 3,
};

constexpr uint8_t BAD_PLACE_FILTER_SKY = 0x1;    // only nodes open to the sky
constexpr uint8_t BAD_PLACE_FILTER_OWNED = 0x2;  // unnamed, permanent, deleted by index

struct BadPlaceArc {
  float origin[3];
  float radius;
  float halfHeight;
  float yawStart;  // degrees; 0 and 360 are the full cylinder
  float yawEnd;
};

struct BadPlaceVolume {
  gentity* ent;
  float radius;
};

struct BadPlace {
  int32_t expireTime;
  int32_t lastEventTime;
  ScrStringId name;
  uint8_t kind;
  uint8_t teams;  // bit 1 << team
  uint8_t filter;
  union {
    BadPlaceArc arc;
    BadPlaceVolume volume;
  };
};

bool BadPlace_Create(ScrStringId name, int32_t durationMs, int32_t teams, int32_t filter, int32_t kind,
                     const BadPlaceArc* arc, gentity* volumeEnt, int32_t* outIndex);
bool BadPlace_AddArc(ScrStringId name, int32_t durationMs, int32_t teams, int32_t filter, const BadPlaceArc* arc);
bool BadPlace_AddArcWithIndex(ScrStringId name, int32_t durationMs, int32_t teams, int32_t filter,
                              const BadPlaceArc* arc, int32_t* outIndex);
bool BadPlace_AddVolume(ScrStringId name, int32_t durationMs, int32_t teams, int32_t filter, gentity* ent);
bool BadPlace_AddGlobal(ScrStringId name, int32_t durationMs, int32_t teams, int32_t filter);
void BadPlace_DeleteByName(ScrStringId name);
void BadPlace_DeleteByIndex(int32_t index);
void BadPlace_DeleteForEntity(const gentity* ent);
void BadPlace_RunFrame();
void BadPlace_ClearAll();
// Level end: removes every bad place with its link marks.
void BadPlace_RemoveAll();
void BadPlace_Mark(int32_t index, int32_t delta);
// A restored saved state: the entry is stored as given (its name reference passes to it),
// without marking; the caller marks it with BadPlace_Mark.
void BadPlace_Store(int32_t index, const BadPlace* entry);
void BadPlace_RemarkFiltered(int32_t filterMask, int32_t delta);
bool PathNode_IsLinkBadForTeam(int32_t nodeIndex, int32_t targetIndex, int32_t team);
float BadPlace_GetLargestRadius();
bool AI_SegmentNearArcBadPlace(const float* from, const float* to, int32_t teamMask);
// True when the horizontal point lies in the arc's sector, widened by margin.
bool BadPlace_ArcContains(const BadPlaceArc* arc, const float* point, float margin);
const BadPlace* BadPlace_Get(int32_t index);

struct AIState;

// The AI side: whether an AI stands in a bad place of its team, and its alert flag.
bool BadPlace_AppliesToAI(const BadPlace* b, AIState* ai);
bool AI_IsInBadPlace(AIState* ai, bool checkNode);
// Standing inside an arc or an entity volume of the AI's team (global ones left out).
bool AI_IsInLocalBadPlace(AIState* ai);
bool AI_IsInGlobalBadPlace(AIState* ai, int32_t filterMask);
// The first bad place of the kind the AI considers: its filter bits under the mask, or 1.
int32_t AI_HasBadPlaceOfKind(AIState* ai, int32_t kind, int32_t filterMask);
void AI_MaybeNoticeBadPlace(AIState* ai);
void AI_ClearBadPlaceState(AIState* ai);
