// The history of client and agent positions, for hit checks against what a shooter saw.
#include "server/sv_past_positions.h"

#include <cstddef>
#include <cstring>

#include "core/startup.h"
#include "game/shared/bg_trajectory.h"
#include "game/shared/entity_state.h"
#include "game/shared/player_state.h"
#include "server/client_state.h"
#include "server/sv_game.h"
#include "server/sv_local.h"
#include "server/sv_snapshot_archive.h"

namespace {

// A ring in write order: s_next is the record to be written next, so the one before it is the
// newest and, once the ring has filled, s_next itself holds the oldest.
ArchivedClientPositions s_history[SV_ARCHIVED_POSITIONS];
int32_t s_next;

// Returns null when the game module gives no state for the number, when the entity is not linked,
// or when bit 0 of its server flags is set.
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
  // The result is not wrapped back into a range: from 350 to 10, d goes from -340 to 20, and l =
  // 0.5 gives 360, not 0.
  return from + d * l;
}

void CopySlot(const ArchivedClientPositions& r, int32_t s, float (*origins)[3], float (*angles)[3], uint8_t* valid) {
  valid[s] = 1;
  std::memcpy(origins[s], r.origins[s], sizeof(origins[s]));
  std::memcpy(angles[s], r.angles[s], sizeof(angles[s]));
}

// One past frame's slots, copied out as soon as the frame is decoded (a later decode may
// reuse its cached records).
struct PastFrame {
  bool exists = false;
  int32_t serverTime = 0;
  // The delay the frame was really found at, which can differ from the delay asked for; the
  // searches step on from this value.
  int32_t delay = 0;
  uint8_t valid[SV_ARCHIVED_SLOTS] = {};
  float origins[SV_ARCHIVED_SLOTS][3] = {};
  float angles[SV_ARCHIVED_SLOTS][3] = {};
};

void Extract(const CachedSnapshotFrame* f, int32_t delay, PastFrame* out) {
  *out = PastFrame{};
  if (!f) return;
  out->exists = true;
  out->serverTime = f->serverTime;
  out->delay = delay;
  bool aliens = Com_GetGameMode() == GAME_MODE_ALIENS;
  for (int32_t i = 0; i < f->numEntities; ++i) {
    // The frame's records may run over the end of the shared ring, hence the modulo on each index.
    const EntityState& e = svsArchive.entities[(f->firstEntity + i) % SV_CACHED_ENTITIES].es;
    // Stopping here relies on a frame's entities being stored in ascending number order.
    if (e.entityNum >= SV_ARCHIVED_SLOTS) break;
    if (e.entityNum < 0) continue;
    int32_t s = e.entityNum;
    out->valid[s] = 1;
    // The position is evaluated at the frame's own time, while the ring of records stores the
    // trajectory base as it is.
    BG_EvaluateTrajectory(&e.positionTrajectory, f->serverTime, out->origins[s]);
    out->angles[s][0] = aliens ? e.angleTrajectory.base[0] : 0.0f;
    out->angles[s][1] = e.angleTrajectory.base[1];
    out->angles[s][2] = aliens ? e.angleTrajectory.base[2] : 0.0f;
  }
}

// The lookup works on a copy of the delay and may change it, so the corrected value goes into the
// frame. A delay of zero or less is not a past frame and leaves out->exists false.
void Fetch(int32_t delay, PastFrame* out) {
  int32_t d = delay;
  const CachedSnapshotFrame* f = d > 0 ? SV_GetCachedSnapshotForDelay(&d) : nullptr;
  Extract(f, d, out);
}

// Starts from a guess by frame count, then walks until the two frames enclose the time. For a time
// 2.5 frame lengths ago, frames is 2, so the guesses lie 4 and 3 lengths back; if frames sit
// exactly at their delays, the first loop moves them to 3 and 2.
int32_t PositionsFromArchive(int32_t time, float (*origins)[3], float (*angles)[3], uint8_t* valid) {
  static PastFrame older, newer;
  int32_t frames = (svs.time - time) / SV_ARCHIVE_FRAME_MSEC;
  Fetch((frames + 2) * SV_ARCHIVE_FRAME_MSEC, &older);
  Fetch((frames + 1) * SV_ARCHIVE_FRAME_MSEC, &newer);
  if (!older.exists && !newer.exists) return 0;
  // Steps towards the present. When the delay runs down to zero, newer stops existing, the loop
  // ends and the last past frame answers alone.
  while (newer.exists && newer.serverTime < time) {
    int32_t d = newer.delay - SV_ARCHIVE_FRAME_MSEC;
    older = newer;
    Fetch(d, &newer);
  }
  while (older.exists && older.serverTime > time) {
    int32_t previous = older.delay;
    PastFrame further;
    Fetch(previous + SV_ARCHIVE_FRAME_MSEC, &further);
    // The archive reaches no further back (the delay is clamped to its oldest record, or
    // undecodable records moved it forward): the oldest frame found stands.
    if (!further.exists || further.delay <= previous) {
      // With nothing found further back, older is emptied, so newer alone supplies the slots.
      if (!further.exists) older = further;
      break;
    }
    older = further;
  }
  float l = 0.0f;
  // Frames with equal delays or equal times leave l at 0, which takes older's values and avoids a
  // division by zero.
  if (older.exists && newer.exists && older.delay != newer.delay && newer.serverTime != older.serverTime)
    l = static_cast<float>(time - older.serverTime) / static_cast<float>(newer.serverTime - older.serverTime);
  for (int32_t s = 0; s < SV_ARCHIVED_SLOTS; ++s) {
    bool o = older.exists && older.valid[s];
    bool n = newer.exists && newer.valid[s];
    if (o && n) {
      valid[s] = 1;
      for (int32_t i = 0; i < 3; ++i) {
        origins[s][i] = older.origins[s][i] + (newer.origins[s][i] - older.origins[s][i]) * l;
        angles[s][i] = LerpAngle(older.angles[s][i], newer.angles[s][i], l);
      }
    } else if (o || n) {
      // A slot known at one end only is copied without blending. A slot known at neither end is
      // not written at all, its valid flag included.
      const PastFrame& f = o ? older : newer;
      valid[s] = 1;
      std::memcpy(origins[s], f.origins[s], sizeof(origins[s]));
      std::memcpy(angles[s], f.angles[s], sizeof(angles[s]));
    }
  }
  return 1;
}

// Absolute times of the player state moved with a state shown at another time.
constexpr size_t kPlayerStateTimes[] = {
    offsetof(PlayerState, lastCommandTime), offsetof(PlayerState, jumpStartTime),
    offsetof(PlayerState, idleTurnStartTime), offsetof(PlayerState, eyeBlendStart),
    offsetof(PlayerState, sprint.sprintBegan), offsetof(PlayerState, slideEndTime),
};
// The time words of one HUD element (by their byte offsets in the element).
constexpr int32_t kHudElementTimes[] = {40, 52, 64, 76, 88};
constexpr int32_t kHudElementTimeFields = 5;
static_assert(sizeof(kHudElementTimes) / sizeof(kHudElementTimes[0]) == kHudElementTimeFields);

// Moves one 32-bit word, copied through memcpy because the record is handled as raw bytes. With
// onlySet, a zero means no time is set and stays zero: a delta of 300 turns 5000 into 5300 but
// leaves 0 alone.
void MoveWord(uint8_t* record, size_t offset, int32_t delta, bool onlySet) {
  int32_t v;
  std::memcpy(&v, record + offset, 4);
  if (onlySet && v == 0) return;
  v += delta;
  std::memcpy(record + offset, &v, 4);
}

}  // namespace

void SV_ClearClientPositions() {
  std::memset(s_history, 0, sizeof(s_history));
  s_next = 0;
}

void SV_ClearArchivedClientPositions(int32_t clientNum) {
  if (clientNum < 0 || clientNum >= SV_ARCHIVED_SLOTS) return;
  // Only the flags are cleared. The records keep their times, so searches for the other slots
  // still work.
  for (ArchivedClientPositions& frame : s_history) frame.valid[clientNum] = 0;
}

bool SV_IsEntityArchived(int32_t number) {
  if (number < 0 || number >= SV_ARCHIVED_SLOTS || !ArchivedEntity(number)) return false;
  if (number < svs.clientCount) {
    const ServerClient& c = svs.clients[number];
    if (c.state == CS_FREE) return false;
    // A bot counts only from CS_CONNECTED upwards, any other client as soon as its slot is not
    // free.
    return c.botKind != CLIENT_BOT || c.state >= CS_CONNECTED;
  }
  // Agents: slot j of the game's agent table is entity 18 + j.
  const GameModuleExports* game = SV_Game();
  // Numbers from clientCount up to the first agent come out negative and are refused: with 12
  // clients, entity 15 gives slot -3.
  int32_t slot = number - SV_MAX_CLIENTS;
  if (slot < 0 || !game->agentCount || !game->agentState || slot >= game->agentCount()) return false;
  return game->agentState(slot) != nullptr;
}

void SV_ArchiveClientPositions() {
  ArchivedClientPositions& r = s_history[s_next];
  std::memset(&r, 0, sizeof(r));
  r.serverTime = svs.time;
  for (int32_t n = 0; n < SV_ARCHIVED_SLOTS; ++n) {
    if (!SV_IsEntityArchived(n)) continue;
    // Cannot be null here, since SV_IsEntityArchived has just made the same lookup.
    const EntityState* e = ArchivedEntity(n);
    r.valid[n] = 1;
    std::memcpy(r.origins[n], e->positionTrajectory.base, sizeof(r.origins[n]));
    std::memcpy(r.angles[n], e->angleTrajectory.base, sizeof(r.angles[n]));
  }
  s_next = (s_next + 1) % SV_ARCHIVED_POSITIONS;
}

int32_t SV_GetClientPositionsAtTime(int32_t time, float (*origins)[3], float (*angles)[3], uint8_t* valid) {
  if (!SV_DvarInt("sv_archiveClientsPositions")) return PositionsFromArchive(time, origins, angles, valid);
  auto at = [](int32_t i) -> const ArchivedClientPositions& {
    // The double modulo keeps negative indices in range: with s_next at 0, at(-1) is -1 + 100 =
    // 99, the last record.
    return s_history[(i % SV_ARCHIVED_POSITIONS + SV_ARCHIVED_POSITIONS) % SV_ARCHIVED_POSITIONS];
  };
  const ArchivedClientPositions& newest = at(s_next - 1);
  const ArchivedClientPositions& oldest = at(s_next);
  const ArchivedClientPositions* single = nullptr;
  // Times outside the ring are not extrapolated; the nearest end record answers as it stands.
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
      // The lower bound is strict, so the two times always differ and the division for l cannot be
      // by zero.
      if (o.serverTime < time && time <= n.serverTime) {
        older = &o;
        newer = &n;
        break;
      }
    }
    if (!older) return 0;
    // Records at 1000 and 1050 with a time of 1020 give l = 20 / 50 = 0.4.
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
  // The ring keeps all three angles; outside the aliens mode only yaw is handed out, as Extract
  // does for archived frames.
  if (Com_GetGameMode() != GAME_MODE_ALIENS) {
    for (int32_t s = 0; s < SV_ARCHIVED_SLOTS; ++s) {
      if (!valid[s]) continue;
      angles[s][0] = 0.0f;
      angles[s][2] = 0.0f;
    }
  }
  return 1;
}

void SV_MovePlayerStateTimes(PlayerState* ps, int32_t delta) {
  uint8_t* record = reinterpret_cast<uint8_t*>(ps);
  for (size_t offset : kPlayerStateTimes) MoveWord(record, offset, delta, true);
  for (int32_t i = 0; i < PS_HUD_ARCHIVED_ELEMENTS; ++i) {
    uint8_t* element = record + PS_HUD_ARCHIVED_OFFSET + i * PS_SUBRECORD_B_SIZE;
    int32_t first;
    std::memcpy(&first, element, 4);
    // A zero first word ends the list, so elements in use must be packed from the front.
    if (first == 0) break;
    for (int32_t offset : kHudElementTimes) MoveWord(element, static_cast<size_t>(offset), delta, true);
  }
  // The sequence is a counter, not an optional time, so it moves even when it is zero.
  MoveWord(record, offsetof(PlayerState, events.sequence), delta, false);
}

int32_t SV_GetClientStateAtDelay(int32_t clientNum, int32_t* delay, PlayerState* ps, ClientState* cs, float* origin,
                                 int32_t* viewValue, int32_t* flagsValue) {
  if (clientNum < 0 || clientNum >= svs.clientCount || clientNum >= SV_MAX_CLIENTS) return 0;
  const CachedSnapshotFrame* cached = SV_GetCachedSnapshotForDelay(delay);
  if (!cached) {
    // No past frame: the live client answers.
    if (svs.clients[clientNum].state != CS_ACTIVE) return 0;
    const PlayerState* live = SV_Game()->getPlayerState ? SV_Game()->getPlayerState(clientNum) : nullptr;
    // As in the archive: only a client in the game has a state to show, and its current HUD
    // elements are its own, not the watcher's.
    if (!live || !(live->statusFlags & PS_STATUS_ARCHIVED)) return 0;
    if (ps) SV_ArchivedPlayerState(live, ps);
    if (cs) SV_GetLiveClientState(clientNum, cs);
    if (origin) std::memcpy(origin, live->position, sizeof(live->position));
    if (viewValue) *viewValue = live->eyeHeightGoal;
    if (flagsValue) *flagsValue = static_cast<int32_t>(live->statusFlags);
    return 1;
  }
  const CachedSnapshotClient* found = nullptr;
  for (int32_t i = 0; i < cached->numClients; ++i) {
    const CachedSnapshotClient& c = svsArchive.clients[(cached->firstClient + i) % SV_CACHED_CLIENTS];
    // A client's place in the frame's list need not be its number, so the record is found by
    // clientIndex.
    if (c.clientState.clientIndex == clientNum) {
      found = &c;
      break;
    }
  }
  if (!found || !found->hasPlayerState) return 0;
  const PlayerState& past = found->playerState;
  if (origin) std::memcpy(origin, past.position, sizeof(past.position));
  if (cs) *cs = found->clientState;
  if (viewValue) *viewValue = past.eyeHeightGoal;
  if (flagsValue) *flagsValue = static_cast<int32_t>(past.statusFlags);
  if (ps) {
    *ps = past;
    // Keeps each time's distance from now as it was in the frame: with the server at 10000 and the
    // frame at 9000, a command time of 8950 becomes 9950, still 50 ms back. The live branch above
    // needs no such move.
    SV_MovePlayerStateTimes(ps, svs.time - cached->serverTime);
  }
  return 1;
}
