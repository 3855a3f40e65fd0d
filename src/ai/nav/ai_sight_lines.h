#pragma once
// AI sight lines: scripted brush entities whose on/off state selects precomputed variants of
// the visibility pairs, visibility rows and exposure data of the level's path data.
#include <cstdint>

struct gentity;

constexpr int32_t AI_SIGHT_LINE_MAX = 32;

struct AISightLineTarget {
  uint8_t* data;
  uint32_t bytes;
};

struct AISightLines {
  int32_t count;
  int32_t entities[AI_SIGHT_LINE_MAX];
  uint32_t state;  // bit i: list slot i
  AISightLineTarget targets[3];  // visibility pairs, visibility rows, exposure
};

// Level start: the "script_brushmodel" movers with spawnflag 2, at most 32 (a drop error past
// that); the variant data is applied from state 0 to all of them on. Variant data that does not
// fit its blocks or its targets counts as absent.
void PathNode_CollectSightLines();
// Level end.
void AISightLines_Clear();
// False when the entity is not a sight line; true without variant data.
bool AISightLines_SetEntityState(const gentity* ent, bool on);
uint32_t AISightLines_GetState();
void AISightLines_SetStateRaw(uint32_t mask);
uint32_t AISightLines_ApplyState(uint32_t oldMask, uint32_t newMask);
const AISightLines* AISightLines_Get();
// A restored saved state: the list of sight-line entities and their switches, the variant data
// patched from the current switches to the restored ones. count is at most 32.
void AISightLines_Restore(int32_t count, const int32_t* entities, uint32_t state);
