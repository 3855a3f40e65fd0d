// The history of client and agent positions, for hit checks against what a shooter saw.
#include "server/sv_past_positions.h"

#include <cstring>

#include "core/startup.h"
#include "game/shared/entity_state.h"
#include "game/shared/player_state.h"
#include "server/client_state.h"
#include "server/sv_game.h"
#include "server/sv_local.h"

namespace {

ArchivedClientPositions s_history[SV_ARCHIVED_POSITIONS];
int32_t s_next;

const EntityState* ArchivedEntity(int32_t number) {
  const GameModuleExports* game = SV_Game();
  GameSnapshotEntity e{};
  if (!game->snapshotEntity || !game->snapshotEntity(number, &e) || !e.state) return nullptr;
  if (!e.linked || (e.serverFlags & 1)) return nullptr;
  return e.state;
}

// Angles go the short way round: 350 to 10 passes through 0.
float LerpAngle(float from, float to, float l) {
  float d = to - from;
  while (d > 180.0f) d -= 360.0f;
  while (d < -180.0f) d += 360.0f;
  return from + d * l;
}

void CopySlot(const ArchivedClientPositions& r, int32_t s, float (*origins)[3], float (*angles)[3], uint8_t* valid) {
  valid[s] = 1;
  std::memcpy(origins[s], r.origins[s], sizeof(origins[s]));
  std::memcpy(angles[s], r.angles[s], sizeof(angles[s]));
}

}  // namespace

void SV_ClearClientPositions() {
  std::memset(s_history, 0, sizeof(s_history));
  s_next = 0;
}

bool SV_IsEntityArchived(int32_t number) {
  if (number < 0 || number >= SV_ARCHIVED_SLOTS || !ArchivedEntity(number)) return false;
  if (number < svs.clientCount) {
    const ServerClient& c = svs.clients[number];
    if (c.state == CS_FREE) return false;
    return c.botKind != CLIENT_BOT || c.state >= CS_CONNECTED;
  }
  // No agent table is kept yet, so no agent slot is in use.
  return false;
}

void SV_ArchiveClientPositions() {
  ArchivedClientPositions& r = s_history[s_next];
  std::memset(&r, 0, sizeof(r));
  r.serverTime = svs.time;
  for (int32_t n = 0; n < SV_ARCHIVED_SLOTS; ++n) {
    if (!SV_IsEntityArchived(n)) continue;
    const EntityState* e = ArchivedEntity(n);
    r.valid[n] = 1;
    std::memcpy(r.origins[n], e->positionTrajectory.base, sizeof(r.origins[n]));
    std::memcpy(r.angles[n], e->angleTrajectory.base, sizeof(r.angles[n]));
  }
  s_next = (s_next + 1) % SV_ARCHIVED_POSITIONS;
}

int32_t SV_GetClientPositionsAtTime(int32_t time, float (*origins)[3], float (*angles)[3], uint8_t* valid) {
  // The snapshot archive is the other source; it keeps nothing yet.
  if (!SV_DvarInt("sv_archiveClientsPositions")) return 0;
  auto at = [](int32_t i) -> const ArchivedClientPositions& {
    return s_history[(i % SV_ARCHIVED_POSITIONS + SV_ARCHIVED_POSITIONS) % SV_ARCHIVED_POSITIONS];
  };
  const ArchivedClientPositions& newest = at(s_next - 1);
  const ArchivedClientPositions& oldest = at(s_next);
  const ArchivedClientPositions* single = nullptr;
  if (newest.serverTime < time) single = &newest;
  else if (time < oldest.serverTime) single = &oldest;
  if (single) {
    for (int32_t s = 0; s < SV_ARCHIVED_SLOTS; ++s)
      if (single->valid[s]) CopySlot(*single, s, origins, angles, valid);
  } else {
    const ArchivedClientPositions* older = nullptr;
    const ArchivedClientPositions* newer = nullptr;
    for (int32_t step = 0; step < SV_ARCHIVED_POSITIONS - 1; ++step) {
      const ArchivedClientPositions& n = at(s_next - 1 - step);
      const ArchivedClientPositions& o = at(s_next - 2 - step);
      if (o.serverTime < time && time <= n.serverTime) {
        older = &o;
        newer = &n;
        break;
      }
    }
    if (!older) return 0;
    float l = static_cast<float>(time - older->serverTime) / static_cast<float>(newer->serverTime - older->serverTime);
    for (int32_t s = 0; s < SV_ARCHIVED_SLOTS; ++s) {
      if (older->valid[s] && newer->valid[s]) {
        valid[s] = 1;
        for (int32_t i = 0; i < 3; ++i) {
          origins[s][i] = older->origins[s][i] + (newer->origins[s][i] - older->origins[s][i]) * l;
          angles[s][i] = LerpAngle(older->angles[s][i], newer->angles[s][i], l);
        }
      } else if (older->valid[s]) {
        CopySlot(*older, s, origins, angles, valid);
      } else if (newer->valid[s]) {
        CopySlot(*newer, s, origins, angles, valid);
      }
    }
  }
  if (Com_GetGameMode() != GAME_MODE_ALIENS) {
    for (int32_t s = 0; s < SV_ARCHIVED_SLOTS; ++s) {
      if (!valid[s]) continue;
      angles[s][0] = 0.0f;
      angles[s][2] = 0.0f;
    }
  }
  return 1;
}

int32_t SV_GetClientStateAtDelay(int32_t clientNum, int32_t* delay, PlayerState* ps, ClientState* cs, float* origin) {
  // Without a snapshot archive every delay is answered from the live client.
  if (clientNum < 0 || clientNum >= svs.clientCount || svs.clients[clientNum].state != CS_ACTIVE) return 0;
  const PlayerState* live = SV_Game()->getPlayerState ? SV_Game()->getPlayerState(clientNum) : nullptr;
  if (!live) return 0;
  *delay = 0;
  if (ps) *ps = *live;
  if (cs) {
    std::memset(cs, 0, sizeof(*cs));
    cs->clientIndex = clientNum;
  }
  if (origin) std::memcpy(origin, live->position, sizeof(live->position));
  return 1;
}
