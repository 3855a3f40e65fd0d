#pragma once
// The player's animated model instance: which weapons it shows and when it is rebuilt from the
// body models, the part models and the weapon models, with its hidden bones.
#include <cstdint>

struct DObj;
struct EntityState;
struct ClientAnimInfo;

constexpr int32_t PLAYER_MODEL_MAX_MODELS = 32;
constexpr int32_t PLAYER_MODEL_MAX_BONES = 254;

void BG_SelectHandsWeaponModel(int32_t clientNumber, DObj* obj, const EntityState* es, ClientAnimInfo* ci,
                               uint32_t ignoreCollisionMask);
void BG_UpdatePlayerModelNoWeapons(int32_t clientNumber, DObj* obj, const EntityState* es, ClientAnimInfo* ci);
void BG_UpdatePlayerModel(int32_t clientNumber, DObj* obj, const EntityState* es, ClientAnimInfo* ci,
                          uint32_t ignoreCollisionMask, uint32_t hands, uint32_t second, uint32_t back);
void BG_FreePlayerModel(int32_t entityNumber, int32_t clientNumber);
