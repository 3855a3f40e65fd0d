#pragma once
// Offhand weapons: fuse times, the throwback and the begin of an offhand use.
#include <cstdint>

struct PlayerMoveContext;
struct PlayerState;

float BG_GetFuseTimeScale(const PlayerState* ps);
int32_t BG_GetInitialFuseTime(const PlayerState* ps);
// The fuse a thrown grenade carries (the game's throw).
int32_t BG_GetThrownGrenadeFuse(const PlayerState* ps);
bool BG_StartThrowback(PlayerMoveContext* pm, uint32_t* seed);
void BG_BeginOffhand(PlayerMoveContext* pm, uint32_t* seed, bool throwback);
