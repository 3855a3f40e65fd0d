// The weapon view of a player: the offset of the weapon from the view (impact dip, bob, aim
// and movement), the sway that lags and springs behind the view, and the last 400 ms of sway
// kept every 50 ms for shots that the anti-lag places in the past.
#include "game/players/p_weapon_sway.h"

#include <cstring>

#include "game/players/p_game_client.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_view.h"
#include "game/players/p_player_words.h"
#include "game/world/g_entity.h"

namespace {

WeaponSwayRing g_swayRings[GAME_CLIENT_COUNT];

// The client record keeps the sway between commands as 21 floats: smoothed angles (0-2) and
// position (3-5), spring angles (6-8) and velocity (9-11), the angle lag (12-13) and
// position lag (14-15), the last view angles (16-18) and the stance sway scale (20).
void LoadSway(const float* w, WeaponViewSwayState* s) {
  std::memcpy(s->smoothedAngles, &w[0], 3 * sizeof(float));
  std::memcpy(s->smoothedPosition, &w[3], 3 * sizeof(float));
  std::memcpy(s->springAngles, &w[6], 3 * sizeof(float));
  std::memcpy(s->springVelocity, &w[9], 3 * sizeof(float));
  std::memcpy(s->angleLag, &w[12], 2 * sizeof(float));
  std::memcpy(s->positionLag, &w[14], 2 * sizeof(float));
  std::memcpy(s->lastViewAngles, &w[16], 3 * sizeof(float));
  s->stanceSwayScale = w[20];
}

void StoreSway(const WeaponViewSwayState& s, float* w) {
  std::memcpy(&w[0], s.smoothedAngles, 3 * sizeof(float));
  std::memcpy(&w[3], s.smoothedPosition, 3 * sizeof(float));
  std::memcpy(&w[6], s.springAngles, 3 * sizeof(float));
  std::memcpy(&w[9], s.springVelocity, 3 * sizeof(float));
  std::memcpy(&w[12], s.angleLag, 2 * sizeof(float));
  std::memcpy(&w[14], s.positionLag, 2 * sizeof(float));
  std::memcpy(&w[16], s.lastViewAngles, 3 * sizeof(float));
  w[20] = s.stanceSwayScale;
}

const WeaponSwaySample& Sample(const WeaponSwayRing& ring, int32_t age) {
  return ring.samples[(ring.newest - age + WEAPON_SWAY_SAMPLES) % WEAPON_SWAY_SAMPLES];
}

}  // namespace

void G_ClientWeaponSway(gentity* ent, int32_t msec, float* aimOut) {
  GameClient* client = ent->gameClient;
  PlayerState* ps = &client->playerState;
  ClientFrameState& f = client->frame;
  float* w = f.weaponViewSway;
  const float seconds = static_cast<float>(msec) * 0.001f;
  const float speed = BG_GetPlayerSpeed(ps, level.time);
  WeaponViewOffsetInput in{ps, f.damageTime, level.time, f.damageKickPitch, f.damageKickRoll, speed, seconds, &w[20]};
  float offset[3] = {};
  BG_ComputeWeaponViewOffset(&in, offset);
  aimOut[0] = ps->viewAngles[0] + offset[0];
  aimOut[1] = ps->viewAngles[1] + offset[1];

  WeaponViewSwayState sway{};
  sway.ps = ps;
  sway.speed = speed;
  sway.frameTime = seconds;
  sway.currentTime = level.time;
  sway.dipStartTime = f.damageTime;
  sway.dipPitch = f.damageKickPitch;
  sway.dipRoll = f.damageKickRoll;
  LoadSway(w, &sway);
  sway.shockStartTime = PS_Word(ps, PS_SHOCK_START_OFFSET);
  sway.shockDuration = PS_Word(ps, PS_SHOCK_DURATION_OFFSET);
  sway.shockBoostLength = 3000;
  float angles[3] = {}, position[3] = {};
  BG_UpdateWeaponViewSway(&sway, angles, position, true);
  StoreSway(sway, w);
  G_RecordWeaponSwaySample(G_EntityNumber(ent), level.time, position, angles[1]);
}

void G_RecordWeaponSwaySample(int32_t clientNum, int32_t time, const float* position, float yaw) {
  if (clientNum < 0 || clientNum >= GAME_CLIENT_COUNT) return;
  WeaponSwayRing* ring = &g_swayRings[clientNum];
  if (ring->count > 0) {
    const WeaponSwaySample& last = ring->samples[ring->newest];
    // Within a sample's 50 ms the latest values replace it; a clock that went back starts over.
    if (time < last.time) {
      ring->count = 0;
    } else if (time - last.time < WEAPON_SWAY_SAMPLE_MS) {
      WeaponSwaySample& s = ring->samples[ring->newest];
      std::memcpy(s.position, position, sizeof(s.position));
      s.yaw = yaw;
      return;
    }
  }
  ring->newest = ring->count > 0 ? (ring->newest + 1) % WEAPON_SWAY_SAMPLES : 0;
  if (ring->count < WEAPON_SWAY_SAMPLES) ++ring->count;
  WeaponSwaySample& s = ring->samples[ring->newest];
  s.time = time;
  std::memcpy(s.position, position, sizeof(s.position));
  s.yaw = yaw;
}

void G_GetWeaponSwayOffset(const gentity* ent, int32_t time, float* positionOut, float* yawOut) {
  positionOut[0] = positionOut[1] = positionOut[2] = 0.0f;
  *yawOut = 0.0f;
  const int32_t n = G_EntityNumber(ent);
  if (n < 0 || n >= GAME_CLIENT_COUNT || !ent->gameClient) return;
  const WeaponSwayRing& ring = g_swayRings[n];
  if (ring.count == 0) return;
  const WeaponSwaySample& now = Sample(ring, 0);
  // The two samples around the time; before the oldest the oldest holds.
  const WeaponSwaySample* later = &now;
  const WeaponSwaySample* earlier = &now;
  for (int32_t age = 1; age < ring.count && earlier->time > time; ++age) {
    later = earlier;
    earlier = &Sample(ring, age);
  }
  float t = 0.0f;
  if (earlier != later && time > earlier->time && later->time > earlier->time)
    t = static_cast<float>(time - earlier->time) / static_cast<float>(later->time - earlier->time);
  for (int32_t i = 0; i < 3; ++i)
    positionOut[i] = earlier->position[i] + (later->position[i] - earlier->position[i]) * t - now.position[i];
  *yawOut = earlier->yaw + (later->yaw - earlier->yaw) * t - now.yaw;
}

void G_ClearWeaponSwayRing(int32_t clientNum) {
  if (clientNum >= 0 && clientNum < GAME_CLIENT_COUNT) g_swayRings[clientNum] = WeaponSwayRing{};
}
