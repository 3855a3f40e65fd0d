// Match data: bread crumbs of player positions recorded by the game frame, party numbers, and
// the upload chain of the finished record (record, tags, playlist report, recipe, its tags).
#include "live/live_match_data.h"

#include <zlib.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/common_misc.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/task_set.h"
#include "game/world/g_match_data_services.h"
#include "live/live_session.h"
#include "live/live_storage.h"
#include "live/live_task_helpers.h"
#include "online/qvLobby/qvLobbyRecords.h"
#include "ui/match_rules.h"
#include "ui/ui_match_lists.h"

namespace {

// Samples player positions into the match record during play, then compresses and uploads the
// finished record through a chain of storage tasks. LiveStorage_SetMatchDataRecord supplies the
// record and the keys, and must come before recording. LiveStorage_UploadMatchData builds the
// tags, deflates the record and starts the first task. Each LiveStorage_Complete function polls
// its slot and starts the next link on success. The tag list, upload buffer and event ids are
// shared by the whole chain, so it handles one match at a time.
constexpr int32_t kRecordBytes = 3;
constexpr uint32_t kRecipeBytes = 3072;  // the "mp/recipes.def" buffer

// The record is written by the server thread's recorder and read by the main thread's upload.
std::mutex s_recordLock;
// Points at the caller's memory and is never freed here. Null means that nothing is recorded.
uint8_t* s_record = nullptr;

// Script-string keys made on the main thread, so that the server thread walks paths without
// creating strings.
struct Keys {
  bool made = false;
  ScrStringId players;
  ScrStringId xuid;
  ScrStringId partyID;
  ScrStringId positions;
  ScrStringId numbers[LIVE_MATCH_DATA_PLAYERS];
} s_keys;

struct UploadBuffer {
  int32_t size;
  uint8_t data[LIVE_MATCH_UPLOAD_CAPACITY];
} s_upload;

LiveMatchTag s_tags[LIVE_MATCH_TAG_CAPACITY];
int32_t s_tagCount = 0;
uint64_t s_matchEventId = 0;
uint64_t s_recipeEventId = 0;
// Handed to the upload task as its result. The id is copied to s_matchEventId only when the task
// has finished successfully.
qvEventID s_matchEventResult;
qvEventID s_recipeEventResult;
// Kept at file scope so that the array still exists after SendTags has returned and the task is
// running.
qvTagPair s_tagPairs[LIVE_MATCH_TAG_CAPACITY];

int32_t DefaultSlotCount() { return G_GetClientSlotCount(); }
bool DefaultPosition(int32_t client, float* x, float* y) { return G_GetClientPosition(client, x, y); }
bool DefaultRecordable(int32_t client) { return G_IsClientRecordable(client); }
void DefaultMinimap(float* corner, float* extents, float* c, float* s) { G_GetMinimap(corner, extents, c, s); }
int32_t DefaultGameType(const char* name) { return UI_GetGametypeIndex(name); }
int32_t DefaultPlaylist(int32_t controller, int32_t number) {
  return Playlist_IndexFromPlaylistNumber(controller, number);
}
bool DefaultParty(int32_t index, uint64_t* party, bool* host) { return Session_GetPartyEntry(index, party, host); }

const LiveMatchDataServices kGameServices = {DefaultSlotCount, DefaultPosition, DefaultRecordable, DefaultMinimap,
                                             Com_GetMapIndex,  DefaultGameType, DefaultPlaylist,   DefaultParty};
// Every query to the game goes through this table, so tests can replace the game by swapping the
// pointer.
const LiveMatchDataServices* s_services = &kGameServices;

void MakeKeys() {
  // Makes the keys once; each holds one script-string reference until DropKeys returns it.
  // Repeated calls therefore do not pile up references.
  if (s_keys.made) return;
  s_keys.players = ScrStr_FromText("players", 0);
  s_keys.xuid = ScrStr_FromText("xuid", 0);
  s_keys.partyID = ScrStr_FromText("partyID", 0);
  s_keys.positions = ScrStr_FromText("playerPositions", 0);
  for (int32_t i = 0; i < LIVE_MATCH_DATA_PLAYERS; ++i) {
    char text[4];
    std::snprintf(text, sizeof(text), "%d", i);
    s_keys.numbers[i] = ScrStr_FromText(text, 0);
  }
  s_keys.made = true;
}

void DropKeys() {
  if (!s_keys.made) return;
  for (ScrStringId id : {s_keys.players, s_keys.xuid, s_keys.partyID, s_keys.positions}) ScrStr_ReleaseReference(id);
  for (ScrStringId id : s_keys.numbers) ScrStr_ReleaseReference(id);
  s_keys.made = false;
}

bool DvarOn(const char* name) { return Dvar_FindByName(name) && Dvar_GetBoolByName(name); }

int32_t SamplePeriodMs() {
  if (!Dvar_FindByName("playerPositionRecordSampleTime")) return 1000;
  int32_t value = Dvar_GetIntByName("playerPositionRecordSampleTime");
  // -1 switches recording off and has to be caught before the lower limit, which would turn it
  // into one second. The setting is in seconds: 5 gives 5000, while 0 is raised to 1000.
  if (value == -1) return -1;
  int32_t period = value * 1000;
  return period < 1000 ? 1000 : period;
}

uint8_t FrequencyByte() {
  if (!Dvar_FindByName("playerPositionRecordSampleTime")) return 1;
  int32_t period = SamplePeriodMs();
  // The period goes back to whole seconds for the header, so 5000 becomes 5; 255 marks recording
  // as switched off.
  return period < 0 ? 255 : static_cast<uint8_t>(period / 1000);
}

const char* ReadText(const uint8_t* record, ScrStringId a, ScrStringId b, ScrStringId c, int32_t count) {
  ScrStringId path[3] = {a, b, c};
  // The lookup structure holds a writable pointer, hence the cast; this path only reads. Keys
  // beyond count are ignored, so callers pass 0 for them.
  StructuredDataBuffer buffer{const_cast<uint8_t*>(record), LIVE_MATCH_DATA_SIZE};
  return LiveStorage_GetPersistentString(path, count, &buffer, STATS_GROUP_NONE, LIVE_MATCH_DATA_DEF,
                                         LIVE_MATCH_DATA_SIZE);
}

uint64_t PlayerXuid(const uint8_t* record, int32_t i) {
  const char* text = ReadText(record, s_keys.players, s_keys.numbers[i], s_keys.xuid, 3);
  unsigned long long value = 0;
  // Ids are stored as hexadecimal text, so "1f" gives 31. Empty or unreadable text gives 0, which
  // the rest of the code treats as no player.
  if (!text[0] || std::sscanf(text, "%llx", &value) != 1) return 0;
  return value;
}

void AddTag(uint64_t type, uint64_t value) {
  // Tags beyond the capacity are dropped without an error.
  if (s_tagCount >= LIVE_MATCH_TAG_CAPACITY) return;
  s_tags[s_tagCount++] = {0, type, value};
}

void ClearUpload() {
  s_upload.size = 0;
  std::memset(s_upload.data, 0, sizeof(s_upload.data));
}

TaskSlot* SlotAt(int32_t index) { return &LiveStorage_GetTaskSet()->slots[index]; }

TaskSlot* StartSlot(int32_t kind, int32_t controller) {
  return TaskManager_StartTask(LiveStorage_GetTaskSet(), static_cast<uint8_t>(controller), kind);
}

void Release(TaskSlot* slot) {
  if (slot->active) TaskManager_ClearTask(slot);
}

bool SendTags(TaskSlot* slot, uint64_t owner) {
  // Sends the first s_tagCount entries, so the count must be final before this call.
  for (int32_t i = 0; i < s_tagCount; ++i) s_tagPairs[i].set(s_tags[i].type, s_tags[i].value);
  return Live_StartTagsTask(slot, s_tagPairs, static_cast<uint32_t>(s_tagCount), qvNamedID(owner, ""));
}

// The next link of the chain: a task of that kind tagging the owner's record.
bool StartTagsStep(int32_t kind, int32_t controller, uint64_t owner) {
  TaskSlot* next = StartSlot(kind, controller);
  if (next && SendTags(next, owner)) return true;
  // The slot was claimed but no task came of it, so it goes back and does not block a later start.
  if (next) Release(next);
  return false;
}

}  // namespace

void LiveStorage_SetMatchDataRecord(uint8_t* record) {
  // The keys are complete before the record pointer is published under the lock, so a recorder
  // that sees a record also finds its keys.
  MakeKeys();
  std::lock_guard<std::mutex> lock(s_recordLock);
  s_record = record;
}

void LiveStorage_EncodeMapPosition(float x, float y, uint8_t* xByte, uint8_t* yByte) {
  // Defaults describe a 1 by 1 map without rotation, so the divisions below stay defined if the
  // service leaves the values alone.
  float corner[2] = {0.0f, 0.0f};
  float extents[2] = {1.0f, 1.0f};
  float c = 1.0f;
  float s = 0.0f;
  s_services->minimap(corner, extents, &c, &s);
  float dx = x - corner[0];
  float dy = y - corner[1];
  // The offset from the map corner is rotated by the map's cosine and sine and scaled to fractions
  // of its size; without rotation, v grows as y falls. On a map 1000 wide, an offset of 750 gives
  // u = 0.75, then 0.25 * 255 + 127 = 190.75, stored as 190. The map's middle lands on 127.
  float u = (c * dx - s * dy) / extents[0];
  float v = (-c * dy - s * dx) / extents[1];
  float bx = (u - 0.5f) * 255.0f + 127.0f;
  float by = (v - 0.5f) * 255.0f + 127.0f;
  // Positions off the map stay within a byte at either end.
  auto clamp = [](float f) -> uint8_t {
    // Written as a negated comparison so that NaN also ends up as 0; converting it or an
    // out-of-range float to a byte would be undefined.
    if (!(f > 0.0f)) return 0;
    if (f > 255.0f) return 255;
    return static_cast<uint8_t>(f);
  };
  *xByte = clamp(bx);
  *yByte = clamp(by);
}

int32_t LiveStorage_FindMatchDataPlayer(uint64_t xuid) {
  // Takes no lock, because LiveStorage_RecordPlayerPositions calls it while holding s_recordLock
  // and that mutex cannot be locked twice by one thread.
  if (xuid == 0 || !s_record || !s_keys.made) return -1;
  for (int32_t i = 0; i < LIVE_MATCH_DATA_PLAYERS; ++i)
    if (PlayerXuid(s_record, i) == xuid) return i;
  return -1;
}

void LiveStorage_WriteBreadCrumbHeader() {
  // Locks for itself, so a caller must not already hold s_recordLock.
  std::lock_guard<std::mutex> lock(s_recordLock);
  if (!s_record) return;
  const char* length[] = {"breadCrumbHeader", "dataLength"};
  const char* frequency[] = {"breadCrumbHeader", "frequency"};
  char text[8];
  std::snprintf(text, sizeof(text), "%u", LIVE_BREAD_CRUMB_BYTES);
  LiveStorage_SetByTextPath(length, 2, text, s_record, LIVE_MATCH_DATA_SIZE, STATS_GROUP_NONE, LIVE_MATCH_DATA_DEF);
  std::snprintf(text, sizeof(text), "%u", FrequencyByte());
  LiveStorage_SetByTextPath(frequency, 2, text, s_record, LIVE_MATCH_DATA_SIZE, STATS_GROUP_NONE,
                            LIVE_MATCH_DATA_DEF);
}

void LiveStorage_RecordPlayerPositions(int32_t levelTimeMs) {
  int32_t period = SamplePeriodMs();
  if (levelTimeMs >= LIVE_BREAD_CRUMB_END_MS || levelTimeMs < 0 || period < 0) return;
  // Only frames whose time is an exact multiple of the period are sampled: with a period of 1000,
  // time 4000 is sample 4 and 4050 is skipped.
  if (levelTimeMs % period != 0) return;
  int32_t k = levelTimeMs / period;
  std::lock_guard<std::mutex> lock(s_recordLock);
  // Checked under the lock, since the main thread may replace or remove the record between frames.
  if (!s_record || !s_keys.made) return;
  const StructuredDataDefSet* set = StructuredData_FindDefSet(LIVE_MATCH_DATA_DEF);
  if (!set) return;
  const StructuredDataDef* def = StructuredData_GetDefChecked(LIVE_MATCH_DATA_DEF, LIVE_MATCH_DATA_SIZE);
  StructuredDataCursor cursor;
  StructuredData_BeginPath(def, &cursor);
  StructuredData_StepByScriptKey(&cursor, s_keys.positions);
  if (!cursor.error) StructuredData_StepByIndex(&cursor, 0);
  // The byte offset of the first position element is the start of the crumb area. The whole area
  // must fit into the record, because the writes below bypass the structured-data functions.
  if (cursor.error || cursor.offset + LIVE_BREAD_CRUMB_BYTES > LIVE_MATCH_DATA_SIZE) return;
  uint8_t* area = s_record + cursor.offset;
  // The slot count is the row width of the crumb area, so it has to stay the same for all samples
  // of a match.
  int32_t slots = s_services->clientSlotCount();
  auto record = [&](int64_t index) -> uint8_t* {
    int64_t end = (index + 1) * kRecordBytes;
    // Each entry has three bytes: player index, x and y. With 18 slots, sample 4 and slot 2 give
    // index 74, which is bytes 222 to 224. An entry that does not fit completely yields null and
    // is skipped.
    return index >= 0 && end <= static_cast<int64_t>(LIVE_BREAD_CRUMB_BYTES) ? area + index * kRecordBytes : nullptr;
  };
  for (int32_t n = 0; n < slots; ++n) {
    // The whole row is marked empty first: 255 in the player byte means nobody, and slots skipped
    // in the second loop keep it.
    if (uint8_t* r = record(static_cast<int64_t>(k) * slots + n)) r[0] = 255;
    // Sample 1 also marks row 0 as empty, whether or not a frame landed on time 0.
    if (k == 1)
      if (uint8_t* r = record(n)) r[0] = 255;
  }
  for (int32_t n = 0; n < slots; ++n) {
    float x = 0.0f;
    float y = 0.0f;
    if (!s_services->clientPosition(n, &x, &y)) continue;
    if (!Session_IsSlotRegistered(n) || !s_services->clientRecordable(n)) continue;
    // The crumb stores the player's index in the record, not the client slot, so a reader can look
    // it up in the record's own player list.
    int32_t e = LiveStorage_FindMatchDataPlayer(Session_GetSlotXuid(n));
    if (e < 0) continue;
    uint8_t* r = record(static_cast<int64_t>(k) * slots + n);
    if (!r) continue;
    r[0] = static_cast<uint8_t>(e);
    LiveStorage_EncodeMapPosition(x, y, &r[1], &r[2]);
  }
}

bool LiveStorage_BuildMatchDataTags(const LiveMatchDataRef* matchData) {
  MakeKeys();
  ClearUpload();
  s_tagCount = 0;
  // Player tags go first, followed by the map and the game type. LiveStorage_CompleteRecipeRecord
  // relies on this order to find the end of the players.
  for (int32_t i = 0; i < LIVE_MATCH_DATA_PLAYERS; ++i) {
    uint64_t xuid = PlayerXuid(matchData->data, i);
    if (xuid) AddTag(LIVE_TAG_PLAYER, xuid);
  }
  ScrStringId map = ScrStr_FromText("map", 0);
  ScrStringId gametype = ScrStr_FromText("gametype", 0);
  char mapName[64];
  char typeName[64];
  // Returns both string references on every way out, including the early failures below.
  struct Release {
    ScrStringId a, b;
    ~Release() {
      ScrStr_ReleaseReference(a);
      ScrStr_ReleaseReference(b);
    }
  } release{map, gametype};
  std::snprintf(mapName, sizeof(mapName), "%s", ReadText(matchData->data, map, 0, 0, 1));
  std::snprintf(typeName, sizeof(typeName), "%s", ReadText(matchData->data, gametype, 0, 0, 1));
  int32_t mapIndex = s_services->mapIndex(mapName);
  // An unknown map or game type empties the tag list and fails, and the caller then uploads
  // nothing.
  if (mapIndex < 0) {
    s_tagCount = 0;
    return false;
  }
  AddTag(LIVE_TAG_MAP, static_cast<uint64_t>(mapIndex));
  if (std::strstr(typeName, " hc")) {
    size_t length = std::strlen(typeName);
    // The suffix is expected at the end and is cut off before the lookup, so "war hc" is looked up
    // as "war".
    typeName[length >= 3 ? length - 3 : 0] = 0;
  }
  int32_t typeIndex = s_services->gameTypeIndex(typeName);
  if (typeIndex < 0) {
    s_tagCount = 0;
    return false;
  }
  AddTag(LIVE_TAG_GAME_TYPE, static_cast<uint64_t>(typeIndex));
  return true;
}

uint32_t LiveStorage_Deflate(const uint8_t* source, uint32_t sourceSize, uint8_t* destination, uint32_t capacity) {
  z_stream stream{};
  // Level 1 is zlib's fastest setting.
  if (deflateInit(&stream, 1) != Z_OK) return 0;
  stream.next_in = const_cast<Bytef*>(source);
  stream.avail_in = sourceSize;
  stream.next_out = destination;
  stream.avail_out = capacity;
  // With Z_FINISH the whole source goes through in one call; only Z_STREAM_END means that all of
  // it fitted. A destination that is too small therefore gives 0 and not a truncated stream.
  int32_t result = deflate(&stream, Z_FINISH);
  uint32_t produced = static_cast<uint32_t>(stream.total_out);
  // deflateEnd comes first in the condition so that zlib's memory is freed even when compression
  // failed.
  if (deflateEnd(&stream) != Z_OK || result != Z_STREAM_END) return 0;
  return produced;
}

void LiveStorage_UploadMatchData(int32_t controller, uint64_t unused, const LiveMatchDataRef* matchData) {
  (void)unused;
  if (!DvarOn("matchdata_active") || !matchData || !matchData->data || matchData->size < LIVE_MATCH_DATA_SIZE) return;
  TaskSlot* slot = StartSlot(LIVE_STORAGE_TASK_MATCH_DATA, controller);
  // The slot is claimed before the shared tags and buffer are touched, so a refused start leaves
  // them as they were.
  if (!slot) return;
  if (!LiveStorage_BuildMatchDataTags(matchData)) {
    Release(slot);
    return;
  }
  // The header has to be in the record before it is compressed. The call takes s_recordLock itself
  // and so must stay outside the locked block below.
  LiveStorage_WriteBreadCrumbHeader();
  uint32_t capacity = LIVE_MATCH_UPLOAD_CAPACITY;
  if (Dvar_FindByName("matchdata_maxcompressionbuffer")) {
    int32_t setting = Dvar_GetIntByName("matchdata_maxcompressionbuffer");
    // The dvar can only lower the limit; zero, negative or larger values leave the full buffer in
    // use.
    if (setting > 0 && static_cast<uint32_t>(setting) < capacity) capacity = static_cast<uint32_t>(setting);
  }
  {
    // The recorder may be writing into the same record on the server thread.
    std::lock_guard<std::mutex> lock(s_recordLock);
    s_upload.size = static_cast<int32_t>(LiveStorage_Deflate(matchData->data, matchData->size, s_upload.data, capacity));
  }
  if (s_upload.size <= 0) {
    ClearUpload();
    s_tagCount = 0;
    Release(slot);
    return;
  }
  // Outside online games the work stops here: the slot is freed, but the compressed data and tags
  // stay readable through the getters.
  if (!DvarOn("onlinegame")) {
    Release(slot);
    return;
  }
  uint32_t category = 1;
  if (DvarOn("xblive_privatematch")) {
    // Private matches are logged in category 2 and carry an extra tag saying so; others use
    // category 1 without that tag.
    AddTag(LIVE_TAG_CATEGORY, 2);
    category = 2;
  }
  s_matchEventResult = qvEventID();
  Live_StartEventLogRecord(slot, s_upload.data, static_cast<uint32_t>(s_upload.size), category, 0,
                           &s_matchEventResult);
}

int32_t LiveStorage_CompleteMatchDataRecord(int32_t index) {
  TaskSlot* slot = SlotAt(index);
  int32_t result = Live_PollTask(slot);
  if (result == LIVE_TASK_PENDING) return result;
  // Read before the slot is released, as the next link needs the same controller.
  int32_t controller = slot->parameter;
  Release(slot);
  // The task no longer needs the compressed data, whether it succeeded or failed.
  ClearUpload();
  if (result != LIVE_TASK_DONE) return result;
  s_matchEventId = s_matchEventResult.id;
  // The tags are attached to the event just logged. Success is reported only if that next task
  // could be started.
  return StartTagsStep(LIVE_STORAGE_TASK_MATCH_DATA_TAGS, controller, s_matchEventId) ? result : LIVE_TASK_FAILED;
}

int32_t LiveStorage_CompleteMatchDataTags(int32_t index) {
  TaskSlot* slot = SlotAt(index);
  int32_t result = Live_PollEventLogTask(slot);
  if (result == LIVE_TASK_PENDING) return result;
  int32_t controller = slot->parameter;
  Release(slot);
  s_tagCount = 0;
  if (result != LIVE_TASK_DONE) return result;
  TaskSlot* next = StartSlot(LIVE_STORAGE_TASK_PLAYLIST_REPORT, controller);
  if (!next) return LIVE_TASK_FAILED;
  int32_t number = Dvar_FindByName("playlist") ? Dvar_GetIntByName("playlist") : 0;
  char text[64];
  // The text joins the playlist index and the logged match: index 3 and event 77 give
  // "pl:3,id:77".
  std::snprintf(text, sizeof(text), "pl:%d,id:%" PRIu64, s_services->playlistIndex(controller, number),
                s_matchEventId);
  return Live_StartEventLogText(next, text, 4) ? result : LIVE_TASK_FAILED;
}

int32_t LiveStorage_CompletePlaylistReport(int32_t index) {
  TaskSlot* slot = SlotAt(index);
  int32_t result = Live_PollTask(slot);
  if (result == LIVE_TASK_PENDING) return result;
  int32_t controller = slot->parameter;
  Release(slot);
  if (result != LIVE_TASK_DONE) return result;
  MatchRulesData* rules = MatchRules_GetCurrent();
  // Without a recipe the chain ends here, which still counts as success.
  if (!rules || !rules->usingRecipe || !rules->data) return result;
  TaskSlot* next = StartSlot(LIVE_STORAGE_TASK_RECIPE, controller);
  if (!next) return LIVE_TASK_FAILED;
  s_recipeEventResult = qvEventID();
  // Always sends kRecipeBytes, so the rules data must point to a buffer of at least that size.
  return Live_StartEventLogRecord(next, rules->data, kRecipeBytes, 3, 0, &s_recipeEventResult) ? result
                                                                                                : LIVE_TASK_FAILED;
}

int32_t LiveStorage_CompleteRecipeRecord(int32_t index) {
  TaskSlot* slot = SlotAt(index);
  int32_t result = Live_PollTask(slot);
  if (result == LIVE_TASK_PENDING) return result;
  int32_t controller = slot->parameter;
  Release(slot);
  if (result != LIVE_TASK_DONE) return result;
  s_recipeEventId = s_recipeEventResult.id;
  // The tag count went back to 0 once the match tags were sent, but the entries stay: the
  // player tags lead them, followed by the map tag.
  int32_t m = 0;
  while (m < LIVE_MATCH_TAG_CAPACITY && s_tags[m].type == LIVE_TAG_PLAYER) ++m;
  // Two entries are written from m onwards. With 59 or more leading player tags the recipe stays
  // untagged and the result is still done.
  if (m >= 59) return result;
  s_tags[m] = {0, LIVE_TAG_MATCH_EVENT, s_matchEventId};
  s_tags[m + 1] = {0, LIVE_TAG_CATEGORY, 3};
  // With 12 players, entries 12 and 13 replace the map and game type tags and the count becomes
  // 14. The recipe thus carries the same player tags as its match, so the list must not be rebuilt
  // before this step.
  s_tagCount = m + 2;
  return StartTagsStep(LIVE_STORAGE_TASK_RECIPE_TAGS, controller, s_recipeEventId) ? result : LIVE_TASK_FAILED;
}

// Only the count is reset; the entries remain for the recipe step.
void LiveStorage_EmptyMatchTags() { s_tagCount = 0; }

void LiveStorage_WritePartyIds(uint8_t* matchData) {
  if (!DvarOn("enableReportingRegisteredParties") || !DvarOn("onlinegame") || !matchData) return;
  MakeKeys();
  uint64_t parties[LIVE_MATCH_DATA_PLAYERS] = {};
  bool hosts[LIVE_MATCH_DATA_PLAYERS] = {};
  int32_t numbers[LIVE_MATCH_DATA_PLAYERS] = {};
  for (int32_t i = 0; i < LIVE_MATCH_DATA_PLAYERS; ++i)
    if (!s_services->party(i, &parties[i], &hosts[i])) parties[i] = 0;
  int32_t next = 1;
  // The first entry without a party ends the scan. Players sharing a party get the same number,
  // counted from 1, and players alone in theirs keep 0: parties A, B, A, C, B become 1, 2, 1, 0,
  // 2.
  for (int32_t i = 0; i < LIVE_MATCH_DATA_PLAYERS && parties[i]; ++i) {
    if (numbers[i] || i >= LIVE_MATCH_DATA_PLAYERS - 1) continue;
    bool shared = false;
    for (int32_t j = i + 1; j < LIVE_MATCH_DATA_PLAYERS && parties[j]; ++j) {
      if (parties[j] == parties[i] && !numbers[j]) {
        numbers[j] = next;
        shared = true;
      }
    }
    // The number is used up only when a second member was found, so numbers stay consecutive.
    if (shared) numbers[i] = next++;
  }
  StructuredDataBuffer buffer{matchData, LIVE_MATCH_DATA_SIZE};
  for (int32_t i = 0; i < LIVE_MATCH_DATA_PLAYERS; ++i) {
    // The low seven bits hold the party number and the top bit marks the host: the host of party 1
    // is stored as 129, its other members as 1. A host alone in a party stays 0.
    int32_t value = numbers[i] & 0x7F;
    if (value && hosts[i]) value |= 0x80;
    char text[8];
    std::snprintf(text, sizeof(text), "%d", value);
    ScrStringId path[3] = {s_keys.players, s_keys.numbers[i], s_keys.partyID};
    LiveStorage_SetPersistentFromText(path, 3, text, &buffer, nullptr, STATS_GROUP_NONE, LIVE_MATCH_DATA_DEF,
                                      LIVE_MATCH_DATA_SIZE);
  }
}

void LiveStorage_ClearMatchUpload() {
  ClearUpload();
  s_tagCount = 0;
}

const uint8_t* LiveStorage_GetMatchUploadData(int32_t* size) {
  *size = s_upload.size;
  // Points at the shared buffer, whose contents last until the next clear or upload.
  return s_upload.data;
}

const LiveMatchTag* LiveStorage_GetMatchTags(int32_t* count) {
  *count = s_tagCount;
  // Only the first count entries are current; those behind them may be left from an earlier step.
  return s_tags;
}

uint64_t LiveStorage_GetMatchDataEventId() { return s_matchEventId; }
uint64_t LiveStorage_GetRecipeEventId() { return s_recipeEventId; }

void LiveStorage_SetMatchDataServicesForTest(const LiveMatchDataServices* services) {
  // Null restores the game's own table. Only the pointer is kept, so a test's table must outlive
  // its use.
  s_services = services ? services : &kGameServices;
}

void LiveStorage_ResetMatchDataForTest() {
  {
    std::lock_guard<std::mutex> lock(s_recordLock);
    s_record = nullptr;
  }
  // Keys are released only after the record pointer is null, so the recorder has stopped using
  // them.
  DropKeys();
  ClearUpload();
  s_tagCount = 0;
  s_matchEventId = 0;
  s_recipeEventId = 0;
  s_services = &kGameServices;
}
