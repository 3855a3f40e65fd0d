#pragma once
// Match data: the player-position bread crumbs that the game frame records into the server's
// match data record, the party numbers of its players, and the deflate-and-upload chain of
// the finished record with its tags, playlist report and recipe.
#include <cstdint>

constexpr const char* LIVE_MATCH_DATA_DEF = "mp/matchData.def";
constexpr uint32_t LIVE_MATCH_DATA_SIZE = 131328;
constexpr int32_t LIVE_MATCH_DATA_PLAYERS = 30;
constexpr uint32_t LIVE_BREAD_CRUMB_BYTES = 9720;
constexpr int32_t LIVE_BREAD_CRUMB_END_MS = 900000;
constexpr uint32_t LIVE_MATCH_UPLOAD_CAPACITY = 65536;
constexpr int32_t LIVE_MATCH_TAG_CAPACITY = 60;

enum LiveMatchTagType : uint64_t {
  LIVE_TAG_GAME_TYPE = 0,
  LIVE_TAG_MAP = 1,
  LIVE_TAG_PLAYER = 4,
  LIVE_TAG_MATCH_EVENT = 7,
  LIVE_TAG_CATEGORY = 8,
};

struct LiveMatchTag {
  uint64_t zero;
  uint64_t type;
  uint64_t value;
};

struct LiveMatchDataRef {
  uint8_t* data;
  uint32_t size;
};

// What the match data needs of the game world, the menus and the session's party table.
struct LiveMatchDataServices {
  int32_t (*clientSlotCount)();
  // In use, with the entity's position; false for a free entity.
  bool (*clientPosition)(int32_t client, float* x, float* y);
  // The player state's flag bit 0x4000.
  bool (*clientRecordable)(int32_t client);
  // Corner (x, y), extents (w, h) and the cosine and sine of the north yaw.
  void (*minimap)(float* corner, float* extents, float* northCos, float* northSin);
  int32_t (*mapIndex)(const char* name);
  int32_t (*gameTypeIndex)(const char* name);
  int32_t (*playlistIndex)(int32_t controller, int32_t playlistNumber);
  // Entry i of the party table: its party (0 = none) and whether the player hosts it.
  bool (*party)(int32_t index, uint64_t* party, bool* host);
};

// The server hands its record over once (main thread); the recorder writes into it.
void LiveStorage_SetMatchDataRecord(uint8_t* record);
void LiveStorage_WriteBreadCrumbHeader();
void LiveStorage_RecordPlayerPositions(int32_t levelTimeMs);
void LiveStorage_EncodeMapPosition(float x, float y, uint8_t* xByte, uint8_t* yByte);
int32_t LiveStorage_FindMatchDataPlayer(uint64_t xuid);
bool LiveStorage_BuildMatchDataTags(const LiveMatchDataRef* matchData);
void LiveStorage_UploadMatchData(int32_t controller, uint64_t unused, const LiveMatchDataRef* matchData);
uint32_t LiveStorage_Deflate(const uint8_t* source, uint32_t sourceSize, uint8_t* destination, uint32_t capacity);
void LiveStorage_WritePartyIds(uint8_t* matchData);

int32_t LiveStorage_CompleteMatchDataRecord(int32_t slot);
int32_t LiveStorage_CompleteMatchDataTags(int32_t slot);
int32_t LiveStorage_CompletePlaylistReport(int32_t slot);
int32_t LiveStorage_CompleteRecipeRecord(int32_t slot);
// The recipe's tags were sent (their completion is the batched storage task's): the list is
// empty again for the next match.
void LiveStorage_EmptyMatchTags();

// Empties the upload buffer and the tag list (start-up).
void LiveStorage_ClearMatchUpload();
// The upload buffer and the tag list (for menus and tests).
const uint8_t* LiveStorage_GetMatchUploadData(int32_t* size);
const LiveMatchTag* LiveStorage_GetMatchTags(int32_t* count);
uint64_t LiveStorage_GetMatchDataEventId();
uint64_t LiveStorage_GetRecipeEventId();

// Tests: another set of services (null: the game's own).
void LiveStorage_SetMatchDataServicesForTest(const LiveMatchDataServices* services);
void LiveStorage_ResetMatchDataForTest();
