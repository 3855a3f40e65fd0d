#pragma once
// Vehicle contact with entities.
#include <cstdint>

struct gentity;

void VEH_PushEntity(gentity* vehicle, gentity* other, const float* direction, const float* delta,
                    const float* angleDelta);
bool VEH_PushEntityAlong(gentity* other, gentity* vehicle, const float* delta, const float* angleDelta);
void VEH_CarryMissile(gentity* vehicle, gentity* missile, const float* delta);
void VEH_MoveEntityTo(gentity* other, gentity* vehicle, const float* position, const float* angles,
                      const float (*rotation)[3]);

// Of the neighbours: a missile weapon's stick kind, and the mover push of a client or agent.
int32_t BG_GetWeaponStickKind(uint32_t weapon);
bool G_PushRiderWithMover(gentity* rider, gentity* mover, const float* delta, const float* angleDelta);
