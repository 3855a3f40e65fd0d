// The aggregate playlist file: its fetch from publisher storage with back-off, its checks and
// inflation, the switch to the playlist version a lobby host names, and the watch on the
// stored file's version information.
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "core/dvar.h"
#include "core/error.h"
#include "core/print.h"
#include "core/strings.h"
#include "core/task_set.h"
#include "core/threads.h"
#include "database/db_thread.h"
#include "live/live.h"
#include "live/live_matchmaking_info.h"
#include "live/live_storage.h"
#include "live/live_storage_modules.h"
#include "live/live_task_helpers.h"
#include "live/live_tasks.h"
#include "ui/playlist_version.h"
#include "ui/ui_menus.h"

namespace {

// Keeps one downloaded playlist file in memory, unpacks its main text for the playlist parser and
// its numbered entries on request. LiveStorage_FetchPlaylists starts the storage task,
// LiveStorage_CompletePlaylistFetch polls it and has the text parsed, and s_loaded and s_changed
// then decide whether another fetch may start. A new value of the dvar playlistAggrFilename, found
// by comparing it with s_requestedName, counts as a changed file. A second task reads the stored
// file's two time values; when they differ from the remembered pair, a notice is raised, which
// Live_UpdatePlaylistNotice turns into a popup or a changed mark.
constexpr uint32_t kHeaderBytes = 8;
constexpr uint32_t kRetryLimitSeconds = 60;

uint8_t s_file[LIVE_PLAYLIST_FILE_CAPACITY];
// Stays 0 until a download completes, which makes LiveStorage_DecompressPlaylists refuse whatever
// s_file holds.
uint32_t s_fileSize = 0;
StorageFileRequest s_request;
bool s_loaded = false;
bool s_changed = false;
// The name the last fetch asked for; s_loadedName is the last one parsed with success, to fall
// back on when a newer file cannot be had.
char s_requestedName[260];
char s_loadedName[260];
uint32_t s_attempts = 0;
int32_t s_lastAttemptMs = 0;
void* s_textBufferOverride = nullptr;

// Version information of the stored file.
StorageFileRequest s_infoRequest;
qvStreamSlotRecord s_infoRecord;
bool s_infoRunning = false;
bool s_infoReceived = false;
// A pair of zeros means no baseline yet: the first answer fills it and so raises no notice.
uint32_t s_infoCurrent[2] = {0, 0};
uint32_t s_infoFetched[2] = {0, 0};
int32_t s_nextCheck = 0;  // -1: no further check
bool s_noticePending = false;

// zlib's working memory comes from one fixed block (main thread only), not the heap.
alignas(16) uint8_t s_inflateScratch[LIVE_INFLATE_SCRATCH_BYTES];
uint32_t s_inflateUsed = 0;

voidpf ScratchAlloc(voidpf, uInt items, uInt size) {
  // The product is taken in 64 bits so that it cannot wrap, then rounded up to a multiple of 16 to
  // keep the next block aligned: 3 items of 7 bytes are 21 and take 32.
  uint64_t bytes = (static_cast<uint64_t>(items) * size + 15u) & ~static_cast<uint64_t>(15u);
  // s_inflateUsed never passes the block's size, so the subtraction cannot wrap. Z_NULL makes zlib
  // report a memory error, which InflateStream turns into -1.
  if (bytes > LIVE_INFLATE_SCRATCH_BYTES - s_inflateUsed) return Z_NULL;
  void* block = s_inflateScratch + s_inflateUsed;
  s_inflateUsed += static_cast<uint32_t>(bytes);
  return block;
}

// Nothing is given back singly; InflateStream empties the whole block before its next stream.
void ScratchFree(voidpf, voidpf) {}

// Inflates one whole zlib stream: the bytes produced when it ends within the capacity, else -1.
int64_t InflateStream(const uint8_t* source, uint32_t sourceSize, uint8_t* destination, uint32_t capacity) {
  // Drops the blocks of the previous stream, so two streams must never be open at once.
  s_inflateUsed = 0;
  z_stream stream{};
  stream.zalloc = ScratchAlloc;
  stream.zfree = ScratchFree;
  stream.next_in = const_cast<Bytef*>(source);
  stream.avail_in = sourceSize;
  stream.next_out = destination;
  stream.avail_out = capacity;
  if (inflateInit(&stream) != Z_OK) return -1;
  // Z_FINISH asks for the whole stream in one call. Z_STREAM_END comes back only if the input was
  // complete and the output fitted, so a truncated or oversized stream ends as -1 although part of
  // the destination may already be written.
  int status = inflate(&stream, Z_FINISH);
  int64_t produced = static_cast<int64_t>(stream.total_out);
  inflateEnd(&stream);
  return status == Z_STREAM_END ? produced : -1;
}

// Low byte first, and read bytewise so that p needs no alignment: 0x34, 0x12 gives 0x1234.
uint32_t ReadU16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }

uint8_t* TextBuffer() {
  return static_cast<uint8_t*>(s_textBufferOverride ? s_textBufferOverride : DB_GetPlaylistBuffer());
}

// Reads the dvar anew at each call, which is how a switch of file is noticed; a missing dvar
// counts as an empty name.
const char* CurrentFileName() {
  const char* name = Dvar_FindByName("playlistAggrFilename") ? Dvar_GetStringByName("playlistAggrFilename") : "";
  return name ? name : "";
}

bool ServiceUp(int32_t controller) { return Live_IsOnline() && Live_GetLobbyServiceStatus(controller) == 2; }

}  // namespace

// The file begins with three 16-bit numbers: a version that must be 1, then the offset and size of
// the main stream, which entry -1 selects. Rows of offset and size start at byte 8. A result of 0
// stands alike for a refused entry, a failed inflate and a stream without output.
uint32_t LiveStorage_InflateAggregateEntry(const uint8_t* file, uint32_t fileSize, int32_t entry,
                                           uint8_t* destination, uint32_t capacity) {
  if (!file || fileSize < kHeaderBytes || ReadU16(file) != 1 || entry < -1) return 0;
  uint32_t offset;
  uint32_t size;
  if (entry < 0) {
    offset = ReadU16(file + 2);
    size = ReadU16(file + 4);
  } else {
    // Entry 2 has its row at 8 + 4 * 2 = 16: the offset in bytes 16 and 17, the size in 18 and 19,
    // so the file needs at least 20 bytes.
    uint64_t row = kHeaderBytes + 4ull * static_cast<uint64_t>(entry);
    if (row + 4 > fileSize) return 0;
    offset = ReadU16(file + row);
    size = ReadU16(file + row + 2);
  }
  if (size == 0 || static_cast<uint64_t>(offset) + size > fileSize) return 0;
  int64_t produced = InflateStream(file + offset, size, destination, capacity);
  return produced < 0 ? 0 : static_cast<uint32_t>(produced);
}

uint32_t LiveStorage_Inflate(const uint8_t* source, uint32_t sourceSize, uint8_t* destination, uint32_t capacity) {
  int64_t produced = InflateStream(source, sourceSize, destination, capacity);
  return produced < 0 ? 0 : static_cast<uint32_t>(produced);
}

bool LiveStorage_DecompressPlaylists(uint8_t* destination, uint32_t size) {
  // A size of 0 has to be refused here, since size - 1 below would wrap to a huge capacity.
  if (s_fileSize < kHeaderBytes || ReadU16(s_file) != 1 || size == 0) return false;
  std::memset(destination, 0, size);
  // One byte stays zero: the parser reads a terminated text.
  uint32_t produced = LiveStorage_InflateAggregateEntry(s_file, s_fileSize, -1, destination, size - 1);
  if (produced == 0) {
    // A failed inflate may have left part of a text behind; the caller gets an empty one instead.
    std::memset(destination, 0, size);
    return false;
  }
  return true;
}

uint32_t LiveStorage_DecompressPlaylistEntry(int32_t entry, uint8_t* destination, uint32_t size) {
  return LiveStorage_InflateAggregateEntry(s_file, s_fileSize, entry, destination, size);
}

void LiveStorage_FetchPlaylists(int32_t controller) {
  TaskSet* set = LiveStorage_GetTaskSet();
  // Lets repeated calls through only when there is something to fetch, no fetch is running and the
  // lobby can carry it.
  if ((s_loaded && !s_changed) || TaskManager_IsTaskActive(set, LIVE_STORAGE_TASK_PLAYLISTS) || !ServiceUp(controller))
    return;
  int32_t now = Sys_Milliseconds();
  if (s_attempts > 0 && !Live_IsRetryDue(static_cast<uint32_t>(now - s_lastAttemptMs) / 1000u, s_attempts,
                                         kRetryLimitSeconds))
    return;
  // Counted before a slot is asked for, so a start that gets no slot waits out the back-off too.
  ++s_attempts;
  s_lastAttemptMs = now;
  TaskSlot* slot = TaskManager_StartTask(set, static_cast<uint8_t>(controller), LIVE_STORAGE_TASK_PLAYLISTS);
  if (!slot) return;
  s_request = StorageFileRequest{};
  // The download goes straight into s_file. Buffer and request are static because the task goes on
  // using them after this call returns.
  s_request.buffer = s_file;
  s_request.bufferSize = LIVE_PLAYLIST_FILE_CAPACITY;
  std::snprintf(s_request.fileName, sizeof(s_request.fileName), "%s", CurrentFileName());
  std::snprintf(s_requestedName, sizeof(s_requestedName), "%s", CurrentFileName());
  slot->userData = &s_request;
  Com_PrintToChannel(LIVE_STORAGE_CHANNEL, "Fetching playlist file %s (attempt %u)\n", s_requestedName, s_attempts);
  Live_StartGetPublisherFile(slot, &s_request);
}

int32_t LiveStorage_CompletePlaylistFetch(int32_t index) {
  TaskSlot* slot = &LiveStorage_GetTaskSet()->slots[index];
  int32_t controller = slot->parameter;
  // A lost lobby connection takes its tasks with it and is no answer about the file: the
  // fetch starts again once logged on.
  if (Live_GetLobbyServiceStatus(controller) != 2) {
    TaskManager_ClearTask(slot);
    return LIVE_TASK_PENDING;
  }
  int32_t result = Live_PollStorageGetFile(slot, &s_request);
  if (result == LIVE_TASK_PENDING) return result;
  // The poll itself pumps the lobby, which may have lost its connection meanwhile.
  if (result == LIVE_TASK_FAILED && Live_GetLobbyServiceStatus(controller) != 2) {
    if (slot->active) TaskManager_ClearTask(slot);
    return LIVE_TASK_PENDING;
  }
  if (result == LIVE_TASK_DONE) {
    // Checked before s_fileSize is taken over, because later reads of s_file rely on that size.
    if (s_request.transferred > LIVE_PLAYLIST_FILE_CAPACITY) {
      Com_RaiseError(ERR_FATAL, ERR_LITERAL "Insufficient space for playlists");
      return LIVE_TASK_FAILED;
    }
    uint8_t* text = TextBuffer();
    // Without a text buffer the fetch counts as pending, and neither s_fileSize nor s_loaded is
    // touched.
    if (!text) return LIVE_TASK_PENDING;
    s_fileSize = s_request.transferred;
    if (!LiveStorage_DecompressPlaylists(text, LIVE_PLAYLIST_TEXT_CAPACITY)) {
      Com_RaiseError(ERR_FATAL, ERR_LITERAL "Couldn't decompress aggregate playlist file into buffer.\n");
      return LIVE_TASK_FAILED;
    }
    Playlist_ParseFile(reinterpret_cast<const char*>(text));
    // Has to be set before LiveStorage_CheckPlaylistVersion below, which returns at once while
    // nothing is loaded.
    s_loaded = true;
    s_changed = false;
    Playlist_InitBrowse();
    Live_SetPlaylistVersion(controller);
    s_attempts = 0;
    std::snprintf(s_loadedName, sizeof(s_loadedName), "%s", s_requestedName);
    Com_PrintToChannel(LIVE_STORAGE_CHANNEL, "Loaded playlist file %s (%u bytes)\n", s_requestedName, s_fileSize);
    LiveStorage_CheckPlaylistVersion(controller);
  }
  Live_RefreshDataPopups();
  if (slot->active) TaskManager_ClearTask(slot);
  if (result == LIVE_TASK_FAILED) {
    if (s_request.errorCode == LIVE_ERROR_NO_SUCH_FILE) {
      Com_PrintToChannel(LIVE_STORAGE_CHANNEL, "Unable to retrieve playlist [error code QV_NO_FILE]\n");
    } else {
      Com_PrintToChannel(LIVE_STORAGE_CHANNEL, "Unable to retrieve playlist [error code %d]\n", s_request.errorCode);
    }
    if (s_loaded) {
      // A later version that cannot be had leaves the loaded playlists in force: only a
      // server without any playlists has to give up.
      Com_PrintToChannel(LIVE_STORAGE_NOTICE, "Playlist version change refused: %s is not available, keeping %s\n",
                         s_requestedName, s_loadedName);
      // Name and dvar go back together: if they still differed, LiveStorage_IsPlaylistFetchPending
      // would mark the file changed and the missing version would be asked for again.
      std::snprintf(s_requestedName, sizeof(s_requestedName), "%s", s_loadedName);
      Dvar_SetStringByName("playlistAggrFilename", s_loadedName);
      s_changed = false;
      s_attempts = 0;
      return LIVE_TASK_DONE;
    }
  }
  return result;
}

bool LiveStorage_ArePlaylistsLoaded() { return s_loaded; }

const char* LiveStorage_GetRequestedPlaylistName() { return s_requestedName; }

// More than a query: when the dvar names another file than the last request, it sets s_changed,
// which lets the next LiveStorage_FetchPlaylists through.
bool LiveStorage_IsPlaylistFetchPending() {
  if (TaskManager_IsTaskActive(LiveStorage_GetTaskSet(), LIVE_STORAGE_TASK_PLAYLISTS) || !s_loaded || s_changed)
    return true;
  if (I_CompareNoCase(s_requestedName, CurrentFileName()) != 0) {
    s_changed = true;
    return true;
  }
  return false;
}

uint32_t LiveStorage_GetCurrentPlaylistEntryFlags() { return s_loaded ? Playlist_GetCurrentEntryFlags() : 0; }

// Asks for the file's listing record, not its contents. False means that no lookup was started,
// whether one is already running for this controller, no slot is free or the start failed.
bool LiveStorage_FetchPlaylistInfo(int32_t controller, const char* fileName) {
  TaskSet* set = LiveStorage_GetTaskSet();
  uint8_t c = static_cast<uint8_t>(controller);
  if (TaskManager_IsTaskActiveWithParam(set, LIVE_STORAGE_TASK_PLAYLIST_INFO, c)) return false;
  TaskSlot* slot = TaskManager_StartTask(set, c, LIVE_STORAGE_TASK_PLAYLIST_INFO);
  if (!slot) return false;
  s_infoRequest = StorageFileRequest{};
  std::snprintf(s_infoRequest.fileName, sizeof(s_infoRequest.fileName), "%s", fileName);
  s_infoRecord = qvStreamSlotRecord();
  s_infoRequest.slotRecords = &s_infoRecord;
  s_infoRequest.maxSlotRecords = 1;
  slot->userData = &s_infoRequest;
  s_infoReceived = false;
  s_infoRunning = true;
  if (!Live_StartListPublisherFiles(slot, &s_infoRequest)) {
    s_infoRunning = false;
    return false;
  }
  return true;
}

int32_t LiveStorage_CompletePlaylistInfoFetch(int32_t index) {
  TaskSlot* slot = &LiveStorage_GetTaskSet()->slots[index];
  int32_t result = Live_PollStorageListTask(slot, &s_infoRequest);
  if (result == LIVE_TASK_PENDING) return result;
  s_infoRunning = false;
  if (slot->active) TaskManager_ClearTask(slot);
  if (result == LIVE_TASK_DONE && s_infoRecord.flag != 2) {
    s_infoReceived = true;
    s_infoFetched[0] = s_infoRecord.time1;
    s_infoFetched[1] = s_infoRecord.time2;
    // The first answer becomes the baseline; later ones are compared with it in
    // LiveStorage_CheckPlaylistVersion.
    if (s_infoCurrent[0] == 0 && s_infoCurrent[1] == 0) {
      s_infoCurrent[0] = s_infoFetched[0];
      s_infoCurrent[1] = s_infoFetched[1];
    }
  }
  // Success and failure both end the automatic lookups; only a direct call of
  // LiveStorage_FetchPlaylistInfo starts another.
  s_nextCheck = -1;
  return result;
}

// Only marks and names the file: version 7 gives the base name followed by 7. The download itself
// is left to LiveStorage_FetchPlaylists.
void LiveStorage_SelectPlaylistVersion(int32_t version) {
  if (version == Playlist_GetVersion()) return;
  s_changed = true;
  char name[260];
  std::snprintf(name, sizeof(name), "%s%d", LIVE_PLAYLIST_BASE_NAME, version);
  Dvar_SetStringByName("playlistAggrFilename", name);
}

// The mark, once set, stays until a file is loaded or a refused change restores the old name.
bool LiveStorage_IsPlaylistFileChanged() {
  if (!s_changed && s_loaded && I_CompareNoCase(s_requestedName, CurrentFileName()) != 0) s_changed = true;
  return s_changed;
}

void LiveStorage_MarkPlaylistFileChanged() { s_changed = true; }

void LiveStorage_CheckPlaylistVersion(int32_t controller) {
  if (Live_GetLobbyServiceStatus(controller) != 2 || !s_loaded || s_infoRunning) return;
  // A lookup started here clears s_infoReceived, so the comparison below waits for its answer.
  if (s_nextCheck != -1 && s_nextCheck - Sys_Milliseconds() < 0) LiveStorage_FetchPlaylistInfo(controller, CurrentFileName());
  if (!s_infoReceived || s_noticePending) return;
  if (s_infoFetched[0] != s_infoCurrent[0] || s_infoFetched[1] != s_infoCurrent[1]) {
    s_noticePending = true;
    // Moving the baseline up at once makes one change raise one notice.
    s_infoCurrent[0] = s_infoFetched[0];
    s_infoCurrent[1] = s_infoFetched[1];
  }
}

void Live_UpdatePlaylistNotice() {
  if (!CL_IsInFrontend()) return;
  if (!s_noticePending) {
    LiveStorage_CheckPlaylistVersion(0);
    return;
  }
  // If the file is already marked changed, a new fetch is due anyway and the notice is simply
  // dropped.
  if (!LiveStorage_IsPlaylistFileChanged()) {
    if (Dvar_FindByName("onlinegame") && Dvar_GetBoolByName("onlinegame")) {
      static const char* const kHolding[] = {"menu_cac_assault", "menu_resetstats_warning", "downloadingplaylist",
                                             "popup_summary", "page_summary", "page_unlocks", "page_unlocks_perks",
                                             "page_unlocks_weapons", "page_unlocks_titles", "page_unlocks_emblems"};
      // While one of these menus is open the notice stays pending and a later call tries again.
      // The list holds the popup's own name too, so it is not opened twice.
      for (const char* menu : kHolding)
        if (UI_IsMenuOpenByName(0, menu)) return;
      UI_OpenMenuByName(0, "downloadingplaylist");
    } else {
      // Outside an online game there is no popup; the mark alone allows the new fetch.
      LiveStorage_MarkPlaylistFileChanged();
    }
  }
  s_noticePending = false;
}

bool Live_IsPlaylistNoticePending() { return s_noticePending; }

void Live_SetPlaylistNoticePending() { s_noticePending = true; }

void LiveStorage_SetPlaylistTextBufferForTest(void* buffer) { s_textBufferOverride = buffer; }

void LiveStorage_SetPlaylistsLoadedForTest(bool loaded) { s_loaded = loaded; }

// The bytes in s_file can stay, as a size of 0 keeps them from being read. The text buffer
// override is kept as well.
void LiveStorage_ResetPlaylistsForTest() {
  s_fileSize = 0;
  s_loaded = false;
  s_changed = false;
  s_requestedName[0] = 0;
  s_loadedName[0] = 0;
  s_attempts = 0;
  s_lastAttemptMs = 0;
  s_infoRunning = false;
  s_infoReceived = false;
  s_infoCurrent[0] = s_infoCurrent[1] = 0;
  s_infoFetched[0] = s_infoFetched[1] = 0;
  s_nextCheck = 0;
  s_noticePending = false;
}
