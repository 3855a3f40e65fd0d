#pragma once
// Spawn point adjustments of a map, animation-set entries built in code, the quarter-turn yaw
// choice and exact vector equality.
#include <cstdint>

struct StringTable;
struct XAnimSet;

// False when the spawn point is to be skipped; a "move" row replaces origin and angles.
bool BG_ApplySpawnMod(const StringTable* table, const char* mapName, int32_t spawnNumber, float* origin,
                      float* angles);
float BG_QuadrantYaw(const float* angles, const float* direction, float threshold);
bool Math_Vec3Equal(const float* a, const float* b);
// Make an entry of an animation set a primitive animation, by asset name or from one at hand.
void BG_AnimSetSetAnimByName(XAnimSet* set, int32_t entry, const char* name);
struct XAnim;
void BG_AnimSetSetAnim(XAnimSet* set, int32_t entry, XAnim* animation);
