#pragma once
// Live storage: the persistent player data of the server's controller, read and written by
// path through the structured-data definitions, the task set of every storage operation, the
// playlist file and the title files that hold the player data on the back end.
#include <cstdint>

#include "core/structured_data.h"

struct TaskSet;
struct TaskSlot;
struct StorageFileRequest;

// ---- Sizes and names ----
constexpr uint32_t LIVE_PLAYER_DATA_SIZE = 37884;
constexpr uint32_t LIVE_PLAYER_DATA_EX_SIZE = 9236;
constexpr uint32_t LIVE_PLAYER_DATA_AREA = LIVE_PLAYER_DATA_SIZE + 4;     // checksum word + data
constexpr uint32_t LIVE_PLAYER_DATA_EX_AREA = LIVE_PLAYER_DATA_EX_SIZE + 4;
constexpr uint32_t LIVE_STATS_BLOCK_BYTES = 1240;
constexpr int32_t LIVE_STATS_BLOCKS = 31;
constexpr int32_t LIVE_STATS_EX_BLOCKS = 8;
constexpr uint32_t LIVE_ALL_STATS_BLOCKS = 0x7FFFFFFFu;

constexpr const char* LIVE_PLAYER_DATA_DEF = "mp/playerdata.def";
constexpr const char* LIVE_PLAYER_DATA_EX_DEF = "mp/playerdata_ex.def";
constexpr const char* LIVE_PRESTIGE_DATA_DEF = "mp/prestigedata.def";
constexpr const char* LIVE_RESET_DATA_DEF = "mp/resetdata.def";

constexpr int32_t LIVE_STORAGE_CHANNEL = 32784;   // progress
constexpr int32_t LIVE_STORAGE_NOTICE = 32793;    // failures and notable events

enum StatsGroupKind : int32_t {
  STATS_GROUP_ONLINE = 0,
  STATS_GROUP_PRIVATE = 1,
  STATS_GROUP_COOP = 2,
  STATS_GROUP_COMMON = 3,
  STATS_GROUP_NONE = 5,  // paths start at the root of the definition
};

enum LiveStorageTaskKind : int32_t {
  LIVE_STORAGE_TASK_MOTD = 1,
  LIVE_STORAGE_TASK_PLAYLISTS = 2,
  LIVE_STORAGE_TASK_PLAYER_DATA = 3,
  LIVE_STORAGE_TASK_PLAYER_DATA_EX = 5,
  LIVE_STORAGE_TASK_MATCH_DATA = 7,
  LIVE_STORAGE_TASK_MATCH_DATA_TAGS = 8,
  LIVE_STORAGE_TASK_PLAYLIST_REPORT = 9,
  LIVE_STORAGE_TASK_RECIPE = 10,
  LIVE_STORAGE_TASK_RECIPE_TAGS = 11,
  LIVE_STORAGE_TASK_PRESTIGE_REPORT = 12,
  LIVE_STORAGE_TASK_SERVER_TIME = 13,
  LIVE_STORAGE_TASK_FFOTD = 14,
  LIVE_STORAGE_TASK_PLAYLIST_INFO = 28,
  LIVE_STORAGE_TASK_SOCIAL_CONFIG = 29,
  LIVE_STORAGE_TASK_COMPANION_INFO = 30,
  LIVE_STORAGE_TASK_COMPANION_DOWNLOAD = 31,
  LIVE_STORAGE_TASK_COMPANION_DELETE = 32,
};

// ---- The block ----
struct PlayerDataSlot {
  uint8_t checksum[4];  // little-endian CRC-32 of the buffer
  uint8_t buffer[LIVE_PLAYER_DATA_SIZE];
  uint8_t loaded;
  uint8_t spare0;
  uint8_t changed;
  uint8_t reset;
  uint8_t spare1;
};
static_assert(sizeof(PlayerDataSlot::checksum) + sizeof(PlayerDataSlot::buffer) == LIVE_PLAYER_DATA_AREA,
              "player data area");

struct PlayerDataExSlot {
  uint8_t checksum[4];
  uint8_t buffer[LIVE_PLAYER_DATA_EX_SIZE];
  uint8_t loaded;
};

struct PersistentDataBlock {
  PlayerDataSlot playerData[2];
  PlayerDataExSlot playerDataEx[2];
  uint8_t defaulted;
  StorageFileRequest* playerDataRequest;
  uint8_t loadoutDefaulted;
  StorageFileRequest* playerDataExRequest;
};

// The server's one block (controller 0; other controllers give null).
PersistentDataBlock* LiveStorage_GetBlock(int32_t controller);

// Readers on the server thread and the main thread's downloads share the block: writers of
// whole buffers and the by-path accessors hold this lock (re-entrant).
class LiveStorageDataLock {
 public:
  LiveStorageDataLock();
  ~LiveStorageDataLock();
  LiveStorageDataLock(const LiveStorageDataLock&) = delete;
  LiveStorageDataLock& operator=(const LiveStorageDataLock&) = delete;
};

uint32_t LiveStorage_Crc32(const uint8_t* data, uint32_t size);
uint32_t LiveStorage_ReadLE32(const uint8_t* p);
void LiveStorage_WriteLE32(uint8_t* p, uint32_t value);

// ---- Block and buffer access ----
bool LiveStorage_GetPlayerDataBuffer(int32_t controller, StructuredDataBuffer* out);
uint8_t* LiveStorage_FindPlayerData(int32_t controller);
uint8_t* LiveStorage_GetPlayerDataSlot(int32_t controller, int32_t slot);
uint8_t* LiveStorage_FindPlayerDataEx(int32_t controller);
bool LiveStorage_IsPlayerDataReady(int32_t controller);
bool LiveStorage_IsPlayerDataSlotReady(int32_t controller, int32_t slot);
int32_t LiveStorage_GetPlayerDataVersion();
uint32_t LiveStorage_GetPlayerDataChecksum();
bool LiveStorage_IsPlayerDataPending(int32_t controller);
bool LiveStorage_ShowOnlineGettingDataPopup();
bool LiveStorage_CanWritePlayerData();
void LiveStorage_ClearChangedFlag(int32_t controller);

// ---- Stats groups ----
// Whether the loaded content defines the player data and the loadout data.
bool LiveStorage_HasDataDefinitions();
void LiveStorage_InitStatsGroups();
StatsGroupKind LiveStorage_GetActiveStatsGroup();
uint32_t LiveStorage_GetActiveStatsMask();
uint32_t LiveStorage_GetActiveLoadoutStatsMask();
bool LiveStorage_IsStatsGroupActive(int32_t kind);
void LiveStorage_OpenStatsGroup(const StructuredDataDef* def, StructuredDataCursor* cursor, int32_t kind);
bool LiveStorage_UsesStatsGroups();
const char* LiveStorage_GetStatsGroupName(int32_t kind);  // "" before start-up or out of range
uint32_t LiveStorage_GetStatsGroupMask(int32_t kind);
uint32_t LiveStorage_GetStatsGroupExMask(int32_t kind);

// ---- Reads and writes by path (paths are script-string keys) ----
int32_t LiveStorage_GetPersistentInt(const ScrStringId* path, int32_t count, const StructuredDataBuffer* buffer,
                                     int32_t kind, const char* defName, uint32_t bufferSize);
int32_t LiveStorage_GetPlayerDataInt(const ScrStringId* path, int32_t count, const StructuredDataBuffer* buffer,
                                     int32_t kind);
const char* LiveStorage_GetPersistentString(const ScrStringId* path, int32_t count, const StructuredDataBuffer* buffer,
                                            int32_t kind, const char* defName, uint32_t bufferSize);
int32_t LiveStorage_SetPersistentFromText(const ScrStringId* path, int32_t count, const char* value,
                                          const StructuredDataBuffer* buffer, StructuredDataChangeMask* mask,
                                          int32_t kind, const char* defName, uint32_t bufferSize);
int32_t LiveStorage_SetPlayerDataInt(const ScrStringId* path, int32_t count, int32_t value,
                                     const StructuredDataBuffer* buffer, StructuredDataChangeMask* mask, int32_t kind);
int32_t LiveStorage_SetPersistentData(const ScrStringId* path, int32_t count, int32_t value,
                                      const StructuredDataBuffer* buffer, StructuredDataChangeMask* mask,
                                      const StructuredDataDef* def);
int32_t LiveStorage_WriteValueFromText(const StructuredDataCursor* cursor, const StructuredDataBuffer* buffer,
                                       StructuredDataChangeMask* mask, const char* text);
const char* LiveStorage_WriteResultText(int32_t result);
const char* LiveStorage_LookupErrorText(int32_t cursorError);

int32_t LiveStorage_GetControllerInt(int32_t controller, const ScrStringId* path, int32_t count, int32_t kind);
int32_t LiveStorage_GetControllerIntByKey(int32_t controller, const char* key, int32_t kind);
const char* LiveStorage_GetControllerString(int32_t controller, const ScrStringId* path, int32_t count, int32_t kind);
void LiveStorage_SetControllerInt(int32_t controller, const char* key, int32_t value, int32_t kind);
int32_t LiveStorage_GetLoadoutInt(int32_t controller, const ScrStringId* path, int32_t count, int32_t kind);
const char* LiveStorage_GetLoadoutString(int32_t controller, const ScrStringId* path, int32_t count, int32_t kind);
int16_t LiveStorage_GetActiveSquadMember(int32_t kind, const StructuredDataBuffer* buffer);
bool LiveStorage_OpenSquadMember(int32_t kind, int32_t index, StructuredDataCursor* cursor);

// Writes a value by a path of key texts from a group (default names, resets): the drop errors
// of the setters; no change mask.
int32_t LiveStorage_SetByTextPath(const char* const* keys, int32_t count, const char* value, uint8_t* data,
                                  uint32_t size, int32_t kind, const char* defName);

// ---- Start-up, dispatch, commands, server time ----
void LiveStorage_Init();
void LiveStorage_RegisterCommands();
void LiveStorage_ProcessTasks();
void LiveStorage_CancelControllerTasks(int32_t controller);
TaskSet* LiveStorage_GetTaskSet();
bool LiveStorage_HasServerTime();
int32_t LiveStorage_GetServerTimeOffset();
int64_t LiveStorage_GetServerTime();
void LiveStorage_OnErrorRecovery();
bool LiveStorage_FetchSocialConfigFile(int32_t controller, const char* fileName, uint8_t* buffer, uint32_t capacity);
// The request of the last social configuration fetch (its received length).
struct StorageFileRequest;
const StorageFileRequest* LiveStorage_GetSocialConfigRequest();
void LiveStorage_LoadoutSetCmd();
void LiveStorage_ReadStatsCmd();
void LiveStorage_StatsResetCmd();
void LiveStorage_PrestigeResetCmd();
void LiveStorage_StatsDownloadCancelCmd();
void LiveStorage_DefaultStatsInitCmd();
void LiveStorage_UploadStatsCmd();
bool LiveStorage_IsInitialisingStats(int32_t controller);
// Whether the host may advertise its session: playlists loaded and the server time known.
bool LiveStorage_IsReadyForHost();

// ---- Playlists ----
constexpr uint32_t LIVE_PLAYLIST_FILE_CAPACITY = 61440;
constexpr uint32_t LIVE_PLAYLIST_TEXT_CAPACITY = 245760;
constexpr uint32_t LIVE_INFLATE_SCRATCH_BYTES = 131072;
constexpr const char* LIVE_PLAYLIST_BASE_NAME = "playlists_tu7.aggr";

void LiveStorage_FetchPlaylists(int32_t controller);
int32_t LiveStorage_CompletePlaylistFetch(int32_t slot);
bool LiveStorage_ArePlaylistsLoaded();
bool LiveStorage_IsPlaylistFetchPending();
bool LiveStorage_DecompressPlaylists(uint8_t* destination, uint32_t size);
uint32_t LiveStorage_DecompressPlaylistEntry(int32_t entry, uint8_t* destination, uint32_t size);
bool LiveStorage_FetchPlaylistInfo(int32_t controller, const char* fileName);
int32_t LiveStorage_CompletePlaylistInfoFetch(int32_t slot);
uint32_t LiveStorage_Inflate(const uint8_t* source, uint32_t sourceSize, uint8_t* destination, uint32_t capacity);
const char* LiveStorage_GetRequestedPlaylistName();
uint32_t LiveStorage_GetCurrentPlaylistEntryFlags();
// Checks an aggregate file's header and table against its size and inflates entry `entry`
// (-1: the playlist text) to the stream's end; 0 for anything else.
uint32_t LiveStorage_InflateAggregateEntry(const uint8_t* file, uint32_t fileSize, int32_t entry,
                                           uint8_t* destination, uint32_t capacity);

void LiveStorage_SelectPlaylistVersion(int32_t version);
bool LiveStorage_IsPlaylistFileChanged();
void LiveStorage_MarkPlaylistFileChanged();
void LiveStorage_CheckPlaylistVersion(int32_t controller);
void Live_UpdatePlaylistNotice();
bool Live_IsPlaylistNoticePending();
void Live_SetPlaylistNoticePending();

// ---- Title files ----
constexpr const char* LIVE_TITLE_STORAGE = "umbrak";

void LiveStorage_FetchTitleFiles(int32_t controller);
bool LiveStorage_StartLoadoutFileFetch(int32_t controller, int32_t copy);
int32_t LiveStorage_CompletePlayerDataFileFetch(int32_t slot);
int32_t LiveStorage_CompleteLoadoutFileFetch(int32_t slot);
void LiveStorage_VerifyLoadoutData(int32_t controller, int32_t copy);
void LiveStorage_WaitForTitleFiles(int32_t controller);
bool Live_IsRetryDue(uint32_t elapsedSeconds, uint32_t attempt, uint32_t limit);
int32_t Live_CapRetryDelay(uint32_t attempt, uint32_t limit);
void LiveStorage_FetchServerTime(int32_t controller);
// Completion of the batched storage operation (the recipe's tags): clears the slot and
// empties the match tag list once the task is no longer pending.
int32_t LiveStorage_CompleteBatchTask(int32_t slot);
// Turns a received title file (checksum word, then one zlib stream) into checksum + data:
// the data's size, 0 when it does not inflate to at most `dataSize` bytes; files of 4 bytes or
// less are never data.
uint32_t LiveStorage_DecodeTitleFile(const uint8_t* file, uint32_t fileSize, uint8_t* area, uint32_t dataSize);

// ---- Versions and defaults ----
void LiveStorage_SetPersistentDataVersion(int32_t controller, bool clear);
bool LiveStorage_CheckPersistentDataVersion(int32_t controller, int32_t copy);
bool LiveStorage_UpdatePersistentLoadoutDataVersion(int32_t controller, int32_t copy);
void LiveStorage_MarkPlayerDataChanged(int32_t controller);
void LiveStorage_ClearPlayerDataChanged(int32_t controller);
int32_t LiveStorage_RefreshLoadoutSlots(int32_t controller);
void LiveStorage_WriteMountedContentBits(int32_t controller);
// A drop error naming the operation while the client is connected to a server, whose data
// the server's own copy would overwrite.
void LiveStorage_GuardNotConnected(const char* operation);

// ---- Integrity and resets ----
enum LiveBadDataKind : int32_t {
  LIVE_BAD_DATA_OFFLINE = 0,
  LIVE_BAD_DATA_ONLINE = 1,
  LIVE_BAD_DATA_VERSION = 2,
  LIVE_BAD_DATA_VERSION_EX = 3,
  LIVE_BAD_DATA_RESET_CODE = 4,
};
void LiveStorage_VerifyPlayerData(int32_t controller, int32_t slot);
void LiveStorage_InitPlayerDataSlot(int32_t controller, int32_t slot);
void LiveStorage_ReportBadPlayerData(int32_t controller, int32_t slot, int32_t kind, int32_t code);
bool LiveStorage_IsResetWarningOpen();
void LiveStorage_ResetStatsConfirm();
void LiveStorage_ResetStatsCancel();
void LiveStorage_PrestigeReset(int32_t controller, int32_t rank);
void LiveStorage_ApplyPrestigeReset(int32_t controller);
void LiveStorage_ReportPrestige(int32_t controller, uint64_t xuid, int32_t prestige);
int32_t LiveStorage_GetResetTargetSlot();
// The text key last handed to the warning hook ("" before any).
const char* LiveStorage_GetLastDataWarning();

// ---- Default names ----
void LiveStorage_ApplyDefaultSquadNames(int32_t controller);
void LiveStorage_ApplyDefaultLoadoutNames(int32_t controller);
void LiveStorage_ApplyDefaultExLoadoutNames(int32_t controller, int32_t slot);
int32_t LiveStorage_SetExtraLoadoutsInUse(int32_t controller, int32_t slot, int32_t value);
void LiveStorage_SetPersistentLoadoutDataVersion(int32_t controller, int32_t slot);
void LiveStorage_ApplyLoadoutDefaults(int32_t controller, int32_t slot);
// The profile's default character, drawn once when the customisation tables are built.
struct CustomizationSelection;
extern CustomizationSelection g_liveDefaultCustomization;
void LiveStorage_PickDefaultCustomization();
// The localised default name cut to 15 characters.
void LiveStorage_DefaultName(const char* key, int32_t argument, char* out, uint32_t size);

// Tests: downloaded playlists inflate here instead of the database's buffer (null: that one).
void LiveStorage_SetPlaylistTextBufferForTest(void* buffer);
// Tests that parse a playlist text themselves mark the playlists loaded.
void LiveStorage_SetPlaylistsLoadedForTest(bool loaded);
// Tests: the server time known and now `seconds`.
void LiveStorage_SetServerTimeForTest(int64_t seconds);
// Tests: back to the state before start-up (block, task set content, playlist and fetch state).
void LiveStorage_ResetForTest();
