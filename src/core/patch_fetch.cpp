/*
 * Downloads one patch file into a static buffer, checks its layout and zone magic, and hands out
 * pointers into that buffer. Com_SetFFotDVersion arms the fetch, Com_PollFFotDAt starts a download
 * task once the online layer is ready, and Com_OnFFotDSegment takes the task's result and accepts
 * the file, gives up or leaves it for a retry. The flags pending and fetched carry that progress,
 * and the data and header getters return null until fetched is set. Task, connection and download
 * calls go through s_ops, so a replacement table can drive the same steps.
 */
#include "core/patch_fetch.h"

#include <cstring>

#include "core/dvar.h"
#include "core/print.h"
#include "core/strings.h"
#include "core/threads.h"

namespace {
constexpr char kSignedMagic[] = "QZff0100";
constexpr char kPlainMagic[] = "QZffu100";
constexpr int32_t kMagicLength = 8;
constexpr int32_t kMaxRetryDelaySeconds = 60;
constexpr char kFileVersionText[] = "3.8";

// The values are positional and must follow the field order of FFotDState: pending is true,
// wantedVersion 0 and buildId -1.
FFotDState s_ffotd = {true, false, 0, -1, 0, 0, 0, 0, {}, {}};

// Also positional: entries of the same signature, such as the two bool() or int32_t() calls, would
// swap without a compile error.
const FFotDOnlineOps kLiveOps = {
    &TaskManager_IsTaskActive, &TaskManager_StartTask,      &TaskManager_GetTaskController,
    &TaskManager_ClearTask,    &Live_IsOnline,              &Live_GetConnectState,
    &Live_GetLobbyServiceStatus, &Live_StartPublisherFileDownload, &Live_PollTask,
};
const FFotDOnlineOps* s_ops = &kLiveOps;

uint32_t ReadU16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }

int32_t FileVersion() { return s_ffotd.fetchedBytes >= 2 ? static_cast<int32_t>(ReadU16(s_ffotd.buffer)) : 0; }

// Where the zone data starts in the file, or -1 when the file is too short for its layout.
int32_t ZoneDataOffset(int32_t* headerLength) {
  *headerLength = 0;
  if (s_ffotd.fetchedBytes < 2) return -1;
  if (FileVersion() < FFOTD_HEADER_MIN_VERSION) return 2;
  if (s_ffotd.fetchedBytes < 4) return -1;
  // With version 40 and h = 16 the zone starts at 20; a version 31 file has no length field and
  // starts at 2. h is at most 65535, so 4 + h cannot overflow.
  int32_t h = static_cast<int32_t>(ReadU16(s_ffotd.buffer + 2));
  if (4 + h > s_ffotd.fetchedBytes) return -1;
  *headerLength = h;
  return 4 + h;
}

// A complete file is accepted only when its layout holds and its zone is a signed fastfile
// (a plain one only when the test setting allows it): the patch is code from the network.
bool AcceptFetchedFile() {
  int32_t h;
  int32_t offset = ZoneDataOffset(&h);
  // Eight bytes must remain after the offset, or the magic comparison would read past what was
  // received.
  if (offset < 0 || s_ffotd.fetchedBytes - offset < kMagicLength) {
    Com_PrintToChannel(FFOTD_PRINT_CHANNEL, "FFotD is malformed\n");
    return false;
  }
  const char* magic = reinterpret_cast<const char*>(s_ffotd.buffer + offset);
  if (std::memcmp(magic, kSignedMagic, kMagicLength) == 0) return true;
  if (std::memcmp(magic, kPlainMagic, kMagicLength) == 0 && Com_IsUnsignedFFotDAllowed()) return true;
  Com_PrintToChannel(FFOTD_PRINT_CHANNEL, "FFotD is not a signed fastfile\n");
  return false;
}

// Clearing fetched also withdraws the old file from the getters. wantedVersion is left alone, so a
// bare reset fetches the same version again.
void ResetFetch() {
  s_ffotd.pending = true;
  s_ffotd.fetchedBytes = 0;
  s_ffotd.attempts = 0;
  s_ffotd.lastAttempt = 0;
  s_ffotd.fetched = false;
}
}  // namespace

// Only the pointer is kept, so the table must outlive its use here.
void Com_SetFFotDOnlineOps(const FFotDOnlineOps* ops) { s_ops = ops ? ops : &kLiveOps; }

void Com_RegisterPatchFetchDvars() {
  Dvar_DefineBool("com_ffotdAllowUnsigned", false, DVAR_WRITEPROTECTED,
                                    "Accept a patch fastfile of the day that is not signed (tests only)");
}

bool Com_IsUnsignedFFotDAllowed() {
  const Dvar* dvar = Dvar_FindByName("com_ffotdAllowUnsigned");
  // A dvar that is not registered or not a bool counts as not allowed.
  return dvar && dvar->type == DVAR_TYPE_BOOL && dvar->current.enabled;
}

void Com_SetFFotDVersion(int32_t version, int32_t buildId) {
  // The comparison uses the version read from the accepted file, not wantedVersion. After a fetch
  // was given up the reported version is 0x7FFE, so asking for the same version again starts a new
  // one.
  if (version == Com_GetFFotDVersionReported() && buildId == s_ffotd.buildId) return;
  s_ffotd.buildId = buildId;
  // While a fetch is pending only the build id changes; the requested version is not taken. A poll
  // with wantedVersion 0 clears pending, after which a version can be set.
  if (s_ffotd.pending && !s_ffotd.fetched) return;
  ResetFetch();
  s_ffotd.wantedVersion = version;
}

void Com_SetTableChecksumSeed(int32_t value) { s_ffotd.checksumSeed = value; }
int32_t Com_GetTableChecksumSeed() { return s_ffotd.checksumSeed; }

bool Com_ResetFFotDFetch() {
  if (s_ffotd.pending && !s_ffotd.fetched) return false;
  ResetFetch();
  return true;
}

int32_t Com_GetFFotDRetryDelay(int32_t attempts) {
  int32_t seconds = kMaxRetryDelaySeconds;
  // The range check keeps the shift defined. One attempt gives 2000 ms, five give 32000, and six
  // would give 64 s and are capped at 60000.
  if (attempts >= 0 && attempts <= 15) {
    int32_t power = 1 << attempts;
    if (power < seconds) seconds = power;
  }
  return seconds * 1000;
}

void Com_PollFFotD(int32_t controller) { Com_PollFFotDAt(controller, Sys_Milliseconds()); }

void Com_PollFFotDAt(int32_t controller, int32_t now) {
  if (s_ffotd.wantedVersion == 0) {
    s_ffotd.pending = false;
    return;
  }
  if (s_ffotd.fetched || !s_ffotd.pending) return;
  // The buffer and the request are shared by every attempt, so no second task may start while one
  // is active.
  if (s_ops->isTaskActive(LIVE_TASK_FFOTD) || !s_ops->isOnline() ||
      s_ops->connectState() != LIVE_CONNECT_STATE_CONNECTED)
    return;
  // The first attempt goes out at once; later ones wait from the last start, not from its failure.
  if (s_ffotd.attempts > 0 && now - s_ffotd.lastAttempt < Com_GetFFotDRetryDelay(s_ffotd.attempts)) return;
  // Counted before the task is started, so a failure to get a slot also lengthens the wait.
  ++s_ffotd.attempts;
  s_ffotd.lastAttempt = now;
  int32_t slot = s_ops->startTask(LIVE_TASK_FFOTD, controller);
  if (slot < 0) return;
  LiveStorageRequest& request = s_ffotd.request;
  Com_FormatInto(request.fileName, sizeof(request.fileName), "ffotd-ds-%s.%i-%i.ff", kFileVersionText,
                 s_ffotd.buildId, s_ffotd.wantedVersion);
  request.blob.destination = s_ffotd.buffer + s_ffotd.fetchedBytes;
  // The room left, so that a later segment can never run past the buffer.
  request.blob.capacity = FFOTD_BUFFER_SIZE - s_ffotd.fetchedBytes;
  request.tag[0] = 0;
  request.bytesReceived = 0;
  request.errorCode = 0;
  s_ops->startDownload(slot, &request);
}

int32_t Com_OnFFotDSegment(int32_t slot) {
  int32_t status = s_ops->lobbyServiceStatus(s_ops->taskController(slot));
  // A non-negative status other than connected leaves the task unpolled and reports it as still
  // running; a negative status still goes on to the poll.
  if (status >= 0 && status != LIVE_LOBBY_STATUS_CONNECTED) return 0;
  LiveStorageRequest& request = s_ffotd.request;
  int32_t result = s_ops->pollTask(slot, &request);
  if (result == 0) return 0;
  if (result == 1) {
    int32_t n = request.bytesReceived;
    // Storing one more than the buffer size sends a bad count into the give-up branch below: n =
    // -1 gives 128001, which clears pending.
    if (n < 0 || n > request.blob.capacity) {
      // A count the buffer cannot hold: nothing of it can be trusted.
      s_ffotd.fetchedBytes = FFOTD_BUFFER_SIZE + 1;
    } else {
      s_ffotd.fetchedBytes += n;
    }
    Com_PrintToChannel(FFOTD_PRINT_CHANNEL, "FFotD segment was %i bytes of %i bytes\n", n, s_ffotd.fetchedBytes);
    if (s_ffotd.fetchedBytes > FFOTD_BUFFER_SIZE) {
      s_ffotd.pending = false;
    } else if (n < FFOTD_BUFFER_SIZE) {
      Com_PrintToChannel(FFOTD_PRINT_CHANNEL, "Fetched FFotD\n");
      if (AcceptFetchedFile()) {
        s_ffotd.fetched = true;
      } else {
        s_ffotd.pending = false;
      }
    } else {
      Com_PrintToChannel(FFOTD_PRINT_CHANNEL, "Insufficient space for FFotD\n");
      s_ffotd.pending = false;
    }
  } else if (result == 2) {
    if (request.errorCode == LIVE_ERROR_NO_SUCH_FILE) {
      Com_PrintToChannel(FFOTD_PRINT_CHANNEL, "No FFotD\n");
      s_ffotd.pending = false;
    } else {
      // pending stays set here, so a later poll tries again after the retry delay; a missing file
      // is final.
      Com_PrintToChannel(FFOTD_PRINT_CHANNEL, "Unable to retrieve FFotD: %d\n", request.errorCode);
    }
  }
  s_ops->clearTask(slot);
  return result;
}

// Also true after giving up, so callers must still check the data pointer for null.
bool Com_IsFFotDResolved() { return s_ffotd.fetched || !s_ffotd.pending; }

// The pointer leads into the static buffer, and a download started after a reset overwrites it.
const uint8_t* Com_GetFFotDData(int32_t* size) {
  *size = 0;
  if (!s_ffotd.fetched) return nullptr;
  int32_t h;
  int32_t offset = ZoneDataOffset(&h);
  if (offset < 0) return nullptr;
  *size = s_ffotd.fetchedBytes - offset;
  return s_ffotd.buffer + offset;
}

// Only an accepted file has a header: the bytes of a refused one are not read.
const uint8_t* Com_GetFFotDHeader(int32_t* size) {
  *size = 0;
  if (!s_ffotd.fetched) return nullptr;
  int32_t h;
  if (ZoneDataOffset(&h) < 0 || FileVersion() < FFOTD_HEADER_MIN_VERSION) return nullptr;
  *size = h;
  return s_ffotd.buffer + 4;
}

bool Com_HasFFotDHeader() {
  int32_t size;
  // A version 32 file may carry h = 0: the header pointer is then valid but there is nothing in
  // it.
  return Com_GetFFotDHeader(&size) != nullptr && size > 0;
}

int32_t Com_GetFFotDVersion() { return s_ffotd.fetched ? FileVersion() : FFOTD_NOT_FETCHED_VERSION; }

int32_t Com_GetFFotDVersionReported() { return s_ffotd.fetched ? FileVersion() : FFOTD_NOT_FETCHED_REPORTED_VERSION; }

void Com_ConstructFFotDRequest() {
  LiveStorageRequest& request = s_ffotd.request;
  // Must come before the construct call, whose work it would otherwise wipe.
  request = {};
  Live_ConstructStorageRequest(&request);
  I_CopyTerminated(request.tag, "unknown", sizeof(request.tag));
}

void Com_DestroyFFotDRequest() { Live_DestroyStorageRequest(&s_ffotd.request); }

FFotDState* Com_GetFFotDState() { return &s_ffotd; }

void Com_ResetFFotDStateForTest() {
  std::memset(&s_ffotd, 0, sizeof(s_ffotd));
  s_ffotd.pending = true;
  s_ffotd.buildId = -1;
  s_ops = &kLiveOps;
}
