// The spawn functions of script markers and of lights.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "collision/cm_map.h"
#include "core/math.h"
#include "core/print.h"
#include "game/players/p_client_life.h"
#include "game/players/p_game_client.h"
#include "game/players/p_player_words.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_events.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_marker_spawns.h"
#include "game/world/g_spawn_vars.h"

namespace {

// The key that names a light's index in the map's primary light list.
constexpr uint32_t kPrimaryLightKey = 1;
// Entity state type words of a primary light.
constexpr int32_t kColorWord = 21 - 21;
constexpr int32_t kIntensityWord = 22 - 21;
constexpr int32_t kRadiusWord = 23 - 21;
constexpr int32_t kConeOuterWord = 24 - 21;
constexpr int32_t kConeInnerWord = 25 - 21;
constexpr int32_t kLightIndexWord = 35 - 21;

int32_t FloatBits(float value) {
  int32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

}  // namespace

void G_PackColor(const float* color, uint8_t* out) {
  for (int32_t i = 0; i < 4; ++i) {
    const float scaled = std::floor(color[i] * 255.0f + 0.5f);
    // Compared as floats first, so that no out-of-range value is converted.
    out[i] = scaled <= 0.0f ? 0 : scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
  }
}

bool G_IsStickinessAlwaysStick(const WeaponDef* def) {
  if (!def) return false;
  const int32_t stickiness = BG_RecordValue<int32_t>(def, wd::kStickiness);
  return stickiness == 1 || stickiness == 2 || stickiness == 5;
}

void G_PlacePlayerAfterTurret(gentity* player, const float* position, const float* viewAngles) {
  GameClient* client = player->gameClient;
  if (!client) return;
  PlayerState* ps = &client->playerState;
  ps->position[0] = position[0];
  ps->position[1] = position[1];
  ps->position[2] = position[2] + 1.0f;
  ps->entityFlags ^= EF_TELEPORT;
  G_SetPlayerViewAngles(player, viewAngles);
  if (!player->tagLink) player->world.angles[0] = 0.0f;
  BG_PlayerStateToEntityState(ps, &player->entityState, true);
  Math_Vec3Copy(ps->position, player->world.origin);
  // A user who left the world meanwhile (a spectator, a dead player) stays out of it.
  if (player->world.linked) SV_LinkWorldEntity(&player->world);
}

void SP_InfoNotNull(gentity* ent) { G_SetEntityOrigin(ent, ent->world.origin); }

void SP_Light(gentity* ent) {
  const char* text = nullptr;
  if (!G_SpawnVarLookup(&g_spawnVars, kPrimaryLightKey, "0", &text)) {
    G_ReleaseEntity(ent);
    return;
  }
  const int32_t index = std::atoi(text);
  const PrimaryLight* light = CM_GetPrimaryLight(index);
  if (!light) {
    Com_PrintToChannel(CON_CHANNEL_ERROR, "WARNING: light entity %i names primary light %i, which the map does not have\n",
                       G_EntityNumber(ent), index);
    G_ReleaseEntity(ent);
    return;
  }
  EntityState& es = ent->entityState;
  es.typeWords[kLightIndexWord] = index & 0xFFFF;
  // The stored colour is scaled by the light's intensity, its largest channel: the colour goes
  // out with that channel at full scale and the intensity beside it.
  const float largest = std::fmax(light->color[0], std::fmax(light->color[1], light->color[2]));
  float color[4] = {light->color[0], light->color[1], light->color[2], 1.0f};
  float intensity = 0.0f;
  if (largest > 0.0f) {
    for (int32_t i = 0; i < 3; ++i) color[i] /= largest;
    intensity = largest;
  }
  uint8_t packed[4];
  G_PackColor(color, packed);
  packed[3] = light->kind;
  std::memcpy(&es.typeWords[kColorWord], packed, sizeof(packed));
  es.typeWords[kIntensityWord] = FloatBits(intensity);
  es.typeWords[kRadiusWord] = FloatBits(light->radius);
  es.typeWords[kConeOuterWord] = FloatBits(light->cosHalfFovOuter);
  es.typeWords[kConeInnerWord] = FloatBits(light->cosHalfFovInner);
  const float back[3] = {-light->dir[0], -light->dir[1], -light->dir[2]};
  float angles[3];
  Math_VecToAngles(back, angles);
  G_SetEntityAngles(ent, angles);
  G_SetEntityOrigin(ent, light->origin);
  // Bounds from the origin to (radius, radius, radius): centre and half size.
  for (int32_t i = 0; i < 3; ++i) {
    ent->world.box.midPoint[i] = light->radius * 0.5f;
    ent->world.box.halfSize[i] = std::fabs(light->radius) * 0.5f;
  }
  es.kind = ET_PRIMARY_LIGHT;
  ent->world.type = ET_PRIMARY_LIGHT;
  ent->handlerRow = ENT_HANDLER_MOVER_3;
  SV_LinkWorldEntity(&ent->world);
}
