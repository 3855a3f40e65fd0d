#pragma once
// The use and activate buttons: the best usable entity around a player with its hint, and the
// use of it, with a hold time for the use-reload button.
#include <cstdint>

struct gentity;
struct PlayerState;

struct UseCandidate {
  gentity* ent;
  float score;  // lower is better
};
static_assert(sizeof(UseCandidate) == 16);

constexpr int32_t USE_MAX_CANDIDATES = 2048;
constexpr uint32_t BUTTON_USE_RELOAD = 0x20;
constexpr uint32_t BUTTON_ACTIVATE = 0x8;
constexpr int32_t USE_CONTENTS = 0x200000;

int32_t G_FindUsableEntities(gentity* ent, UseCandidate* out, int32_t currentTarget);
bool G_PlayerUseBegin(gentity* ent);
void G_UseEntity(gentity* user, gentity* target);
bool G_CanThrowBackGrenade(const gentity* player, const gentity* missile);
bool G_CanPickUpThrowingKnife(const PlayerState* ps, const gentity* missile);
bool G_IsOutsideUseCone(float cosine, float distance, const gentity* ent);
int32_t G_CompareUseScores(const UseCandidate* a, const UseCandidate* b);
