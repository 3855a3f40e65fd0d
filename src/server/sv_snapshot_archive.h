#pragma once
// The snapshot archive: every server frame the visible world is kept as one bit-stream record
// (full, or a delta against a recent full record) in a 4 MB byte ring holding the last 1,200
// frames. Decoding a record unpacks it into the cached rings, which serve clients shown the
// past, the past-state queries and, for full records, the archive writer's own bases.
#include <cstdint>

#include "game/shared/player_state.h"
#include "server/agent_state.h"
#include "server/cached_entity_state.h"
#include "server/client_state.h"
#include "server/sv_snapshot.h"

struct NetMsg;

constexpr int32_t SV_ARCHIVE_BYTES = 0x400000;
// Running byte positions wrap here (40 rings), so a record's offset tells its age.
constexpr int32_t SV_ARCHIVE_POSITION_WRAP = 0xA000000;
constexpr int32_t SV_ARCHIVED_FRAMES = 1200;
constexpr int32_t SV_ARCHIVE_FRAME_MSEC = 50;
// A delta record's base is at most this many archived frames older.
constexpr int32_t SV_ARCHIVE_BASE_AGE = 20;
constexpr int32_t SV_CACHED_FRAMES = 512;
constexpr int32_t SV_CACHED_FRAME_ENTITIES = 1200;
constexpr int32_t SV_CACHED_ENTITIES = 10800;
constexpr int32_t SV_CACHED_FRAME_CLIENTS = 18;
constexpr int32_t SV_CACHED_CLIENTS = 324;
constexpr int32_t SV_CACHED_FRAME_AGENTS = 24;
constexpr int32_t SV_CACHED_AGENTS = 432;
constexpr int32_t SV_CACHED_SCRIPTABLES = 18;
// A player state is archived only with this bit of its status flags.
constexpr uint32_t PS_STATUS_ARCHIVED = 0x4000;
// The player state's HUD elements: 30 current ones, then 15 archived ones.
constexpr int32_t PS_HUD_CURRENT_ELEMENTS = 30;
constexpr int32_t PS_HUD_ARCHIVED_ELEMENTS = 15;
constexpr int32_t PS_HUD_ARCHIVED_OFFSET = PS_SUBRECORD_B_OFFSET + PS_HUD_CURRENT_ELEMENTS * PS_SUBRECORD_B_SIZE;

struct ArchivedSnapshotEntry {
  int32_t offset;  // running position where the record starts
  int32_t length;
};

struct ArchivedSnapshotBuffer {
  uint8_t data[SV_ARCHIVE_BYTES];
  int32_t writePosition;
  int32_t nextArchivedSnapshotFrames;
  ArchivedSnapshotEntry index[SV_ARCHIVED_FRAMES];
};

struct CachedSnapshotFrame {
  int32_t archivedFrame;
  int32_t serverTime;
  int32_t numEntities;
  int32_t firstEntity;
  int32_t numClients;
  int32_t firstClient;
  int32_t numAgents;
  int32_t firstAgent;
  int32_t scriptableCount;
  int32_t scriptableIndex;
  int32_t isDelta;
};
static_assert(sizeof(CachedSnapshotFrame) == 44);

struct CachedSnapshotClient {
  PlayerState playerState;
  int32_t hasPlayerState;
  ClientState clientState;
};

struct SnapshotArchive {
  ArchivedSnapshotBuffer archive;
  CachedSnapshotFrame frames[SV_CACHED_FRAMES];
  CachedEntityState entities[SV_CACHED_ENTITIES];
  CachedSnapshotClient clients[SV_CACHED_CLIENTS];
  AgentState agents[SV_CACHED_AGENTS];
  uint8_t scriptables[SV_CACHED_SCRIPTABLES][SV_SCRIPTABLE_STATE_SIZE];
  int32_t nextCachedSnapshotFrames;
  int32_t nextCachedSnapshotEntities;
  int32_t nextCachedSnapshotClients;
  int32_t nextCachedSnapshotAgents;
  int32_t cachedSnapNextIndex;
};

extern SnapshotArchive svsArchive;

// Counters and index start again (map start and restart).
void SV_ClearSnapshotArchive();
// Once per send pass, after the messages: writes, stores and keeps the counters.
void SV_ArchiveFrame();
void SV_WriteArchivedSnapshot(NetMsg* msg);
void SV_StoreArchivedSnapshot(const NetMsg* msg);
// False while the shared snapshot cache buffer is handed out to another user.
bool SV_IsArchiveAvailable();
bool SV_IsArchivedRecordPresent(int32_t frame);
bool SV_IsCachedFrameValid(const CachedSnapshotFrame* frame, int32_t depth);
const CachedSnapshotFrame* SV_GetCachedSnapshot(int32_t frame, int32_t depth);
// The cached frame the delay (ms) in the past; the delay becomes the one actually used.
const CachedSnapshotFrame* SV_GetCachedSnapshotForDelay(int32_t* delay);
bool SV_CanRebuildArchivedFrame(int32_t frame, int32_t depth);
int32_t SV_GetArchiveReachMsec();
// The player state as the archive keeps it: the current HUD elements cleared.
void SV_ArchivedPlayerState(const PlayerState* live, PlayerState* out);
