// The published matchmaking record, its wire form, the update schedule and the matchmaking
// task helpers.
#include "live/live_matchmaking_info.h"

#include <cstring>

#include "core/dvar.h"
#include "core/print.h"
#include "core/startup.h"
#include "core/task_set.h"
#include "core/threads.h"
#include "dedicated/ds_live_error.h"
#include "live/live.h"
#include "live/live_error_names.h"
#include "live/live_lobby.h"
#include "live/live_session.h"
#include "live/live_stats_layer.h"
#include "live/live_task_helpers.h"
#include "live/vl_net.h"
#include "online/qvLobby/qvLobbyService.h"
#include "online/qvLobby/qvMatchMaking/qvMatchMaking.h"
#include "online/qvNet/qvNetImpl.h"
#include "online/qvCore/qvUtilities/qvRandom.h"
#include "online/qvPlatform/qvLog.h"
#include "ui/playlist_version.h"

// Keeps one shared matchmaking record and carries it to and from the lobby service. Setters edit
// the record in place, and a frame-driven timer together with its dirty flag decides when it is
// due to be sent. Create, update and delete each come as a pair: a start function that puts a
// service task in a slot, and a completion function that is polled until it stops returning
// pending. A search has just its completion here, which copies the hits into static result tables.
// Creating a session makes its key, and the completion brings its id, which must be stored in the
// record before an update can address the session.
#define QV_LOG_FILE "live/live_matchmaking_info"

namespace {

constexpr int32_t kProgress = 32784;
constexpr int32_t kNotable = 32793;
constexpr int32_t kTooManyTasks = 1;
constexpr int32_t kNoEntryToUpdate = 2101;
// How long, in milliseconds, a search that first came back empty is held as pending before its
// answer is accepted.
constexpr int32_t kSearchSettleMs = 667;

// The setters and the update check work on this record, while the create and update calls take
// theirs as an argument. vlUpdateSessionComplete sets the dirty flag here whichever record was
// sent, so the retry works only when this one was passed.
MatchMakingInfo s_published;
MatchMakingInfo s_searchRecords[SESSION_SEARCH_MAX_RESULTS];
SessionSearchResult s_searchResults[SESSION_SEARCH_MAX_RESULTS];
// Points into s_searchResults, so a pointer handed out earlier shows new contents once a later
// search is accepted.
const SessionSearchResult* s_searchResultList[SESSION_SEARCH_MAX_RESULTS];
int32_t s_searchResultCount = 0;

// Keeps slot counts in 0 to 255: 300 becomes 44 and -1 becomes 255.
int32_t LowByte(int32_t n) { return n & 0xff; }

// Reads the typed Int32, UInt32 and Float32 values of entries 4 to 19.
bool ReadTail(qvByteBuffer& b, MatchMakingInfo* r) {
  // The key goes through this local buffer, so a short blob replaces just the leading bytes of the
  // session key and the rest keep their former value.
  uint8_t blob[16];
  uint32_t length = 0;
  bool ok = b.readInt32(&r->parkList) && b.readInt32(&r->playlistVersion) && b.readInt32(&r->buildNumber) &&
            b.readInt32(&r->reserved1) && b.readInt32(&r->reserved2) && b.readInt32(&r->reserved3) &&
            b.readUInt32(&r->reserved4) && b.readUInt32(&r->reserved5) && b.readFloat32(&r->reserved6) &&
            b.readFloat32(&r->reserved7) && b.readInt32(&r->maxPrivate) && b.readInt32(&r->privateFilled);
  ok = ok && qvReadBlobCut(b, blob, sizeof(blob), &length);
  if (ok) memcpy(r->sessionKey.getBytes(), blob, length < sizeof(blob) ? length : sizeof(blob));
  ok = ok && qvReadBlobCut(b, r->reservedBlob, sizeof(r->reservedBlob), &length);
  return ok && b.readUInt32(&r->dataCentreId) && b.readUInt32(&r->reserved8);
}

qvMatchMaking* ServiceOf(TaskSlot* slot) { return Live_GetMatchMakingService(slot->parameter); }

// The task is released while the slot still refers to it, and only then is the slot cleared.
// Nothing may read slot->task after this call.
void ClearSlot(TaskSlot* slot) {
  TaskSlot_ReleaseTask(slot);
  TaskManager_ClearTask(slot);
}

// Status and error of the slot's task after a pump; false when there is none to read.
bool ReadTask(TaskSlot* slot, int32_t* status, int32_t* error) {
  // Pumping first lets the status read below reflect what the service has delivered by now.
  Live_PumpLobbyService();
  if (slot->task.isNull()) return false;
  *status = slot->task->getStatus();
  *error = slot->task->getErrorCode();
  return true;
}

// Polls an update, delete or search task: a failed one is cleared, too many tasks is
// raised, and the error is logged by name. Status and error are passed out.
int32_t PollServiceTask(TaskSlot* slot, const char* what, int32_t* status, int32_t* error) {
  *status = 0;
  *error = 0;
  // The tests run in this order because ServiceOf reads the slot. A failure here leaves the slot
  // uncleared and the error at 0, so a caller that looks at the error sees none, although the
  // result is failed.
  if (!slot || !ServiceOf(slot) || !ReadTask(slot, status, error)) return LIVE_TASK_FAILED;
  // Worked out before the slot is cleared below, since the result has to outlive the task.
  int32_t result = Live_TaskStatusToResult(*status, *error);
  if (*error != 0) {
    ClearSlot(slot);
    if (*error == kTooManyTasks) Live_ReportError(1, "XBOXLIVE_TOOMANYTASKS");
    char name[64];
    Live_GetLobbyErrorName(*error, name, sizeof(name));
    Com_PrintToChannel(kNotable, "%s error %i - '%s'\n", what, *error, name);
  }
  return result;
}

}  // namespace

// A new record starts unpublished, so MatchMakingInfo_IsUpdateDue returns false and its timer
// stands still until the published flag is set.
MatchMakingInfo::MatchMakingInfo()
    : parkList(0), playlistVersion(0), buildNumber(0), reserved1(0), reserved2(0), reserved3(0), reserved4(0),
      reserved5(0), reserved6(0.0f), reserved7(0.0f), maxPrivate(0), privateFilled(0), dataCentreId(0),
      reserved8(0), allowToJoin(0), dirty(0), published(0), updateTimer(0), allPublic(0), allPublicChanged(0) {
  memset(reservedBlob, 0, sizeof(reservedBlob));
}

// The layout differs from what deserialize reads: the session id and the filled public slots are
// not written. reserved2 goes out as 0 unless allowToJoin is set; its stored value is unchanged.
bool MatchMakingInfo::serialize(qvByteBuffer& b) const {
  // The host address never exceeds its field; a longer stored length is refused, not read past.
  if (m_hostAddrSize > QV_HOST_ADDR_CAPACITY) return false;
  return b.writeBlob(hostAddr, m_hostAddrSize) && b.writeUInt32(gameMode) && b.writeUInt32(maxPublicSlots) &&
         b.writeInt32(parkList) && b.writeInt32(playlistVersion) && b.writeInt32(buildNumber) &&
         b.writeInt32(reserved1) && b.writeInt32(allowToJoin ? reserved2 : 0) && b.writeInt32(reserved3) &&
         b.writeUInt32(reserved4) && b.writeUInt32(reserved5) && b.writeFloat32(reserved6) &&
         b.writeFloat32(reserved7) && b.writeInt32(maxPrivate) && b.writeInt32(privateFilled) &&
         b.writeBlob(sessionKey.getBytes(), QV_SECURITY_KEY_SIZE) && b.writeBlob(reservedBlob, sizeof(reservedBlob)) &&
         b.writeUInt32(dataCentreId) && b.writeUInt32(reserved8);
}

// Reads a record as the service returns it, with the session id after the host address and the
// filled public slots after the maximum. Fields are stored as they are read, so after a false
// return the record may be half filled and must not be used.
bool MatchMakingInfo::deserialize(qvReference<qvByteBuffer> buffer) {
  if (!buffer) return false;
  uint8_t blob[QV_HOST_ADDR_CAPACITY];
  uint32_t length = 0;
  // Host addresses longer than the field are refused rather than cut.
  if (!buffer->readBlob(blob, &(length = sizeof(blob))) || length > QV_HOST_ADDR_CAPACITY) {
    QV_LOG_ERROR("match making info", "Deserialization failed");
    return false;
  }
  memcpy(hostAddr, blob, length);
  m_hostAddrSize = length;
  uint8_t id[QV_SECURITY_ID_SIZE];
  // The id must arrive at its full size; a shorter one fails the whole record rather than leaving
  // a partly filled id.
  bool ok = qvReadBlobCut(*buffer, id, sizeof(id), &length) && length == QV_SECURITY_ID_SIZE;
  if (ok) memcpy(sessionID.getBytes(), id, sizeof(id));
  ok = ok && buffer->readUInt32(&gameMode) && buffer->readUInt32(&maxPublicSlots) &&
       buffer->readUInt32(&filledPublicSlots);
  if (!ok) {
    QV_LOG_ERROR("match making info", "Deserialization failed");
    return false;
  }
  return ReadTail(*buffer, this);
}

MatchMakingInfo* MatchMakingInfo_Get() { return &s_published; }

// Stores the low byte but prints the number as given. Like the other slot count setters, it does
// not mark the record dirty.
void MatchMakingInfo_SetMaxPrivate(int32_t n) {
  s_published.maxPrivate = LowByte(n);
  Com_PrintToChannel(kProgress, "MatchMakingInfo: Setting Max Private to %d\n", n);
}

void MatchMakingInfo_SetMaxPublic(int32_t n) {
  s_published.maxPublicSlots = static_cast<uint32_t>(LowByte(n));
  Com_PrintToChannel(kProgress, "MatchMakingInfo: Setting Max Public to %d\n", n);
}

void MatchMakingInfo_SetPrivateFilled(int32_t n) {
  s_published.privateFilled = LowByte(n);
  Com_PrintToChannel(kProgress, "MatchMakingInfo: Setting Private Filled to %d\n", n);
}

void MatchMakingInfo_SetPublicFilled(int32_t n) {
  s_published.filledPublicSlots = static_cast<uint32_t>(LowByte(n));
  Com_PrintToChannel(kProgress, "MatchMakingInfo: Setting Public Filled to %d\n", n);
}

// Only a real change marks the record dirty, so setting the same value again does not cause an
// update.
void MatchMakingInfo_SetParkList(int32_t n) {
  if (s_published.parkList == n) return;
  s_published.parkList = n;
  s_published.dirty = 1;
}

void MatchMakingInfo_SetSessionID(const qvSecurityID& id) { s_published.sessionID = id; }
void MatchMakingInfo_SetSessionKey(const qvSecurityKey& key) { s_published.sessionKey = key; }
int32_t MatchMakingInfo_GetPrivateFilled() { return LowByte(s_published.privateFilled); }
int32_t MatchMakingInfo_GetPublicFilled() { return LowByte(static_cast<int32_t>(s_published.filledPublicSlots)); }

int32_t MatchMakingInfo_GetFreePrivate() {
  // The difference is clamped before the mask: with 4 slots and 6 filled it is -2, which the mask
  // alone would turn into 254 free slots.
  int32_t n = s_published.maxPrivate - s_published.privateFilled;
  return LowByte(n < 0 ? 0 : n);
}

int32_t MatchMakingInfo_GetFreePublic() {
  int32_t n = static_cast<int32_t>(s_published.maxPublicSlots) - static_cast<int32_t>(s_published.filledPublicSlots);
  return LowByte(n < 0 ? 0 : n);
}

qvSecurityID MatchMakingInfo_GetSessionID() { return s_published.sessionID; }

// Call it once per frame, since each call adds frameMsec to the timer. With 50 ms frames, a
// minimum of 1000 and a refresh of 5000, a dirty record is due after 20 calls and an unchanged one
// after 100. The dirty flag is left set here; vlUpdateSession clears it on sending.
bool MatchMakingInfo_IsUpdateDue(uint32_t frameMsec, uint32_t minIntervalMsec, uint32_t refreshMsec) {
  if (!s_published.published) return false;
  bool due = false;
  s_published.updateTimer += frameMsec;
  if (s_published.updateTimer >= refreshMsec) {
    s_published.updateTimer = 0;
    due = true;
  }
  if (s_published.updateTimer >= minIntervalMsec && s_published.dirty) {
    s_published.updateTimer = 0;
    return true;
  }
  return due;
}

// Does nothing while logged out, so a version that changed in the meantime is picked up only by a
// later call after login.
void Live_SetPlaylistVersion(int32_t controller) {
  if (!Dvar_GetBoolByName("xblive_loggedin")) return;
  int32_t version = Playlist_GetVersion();
  Com_PrintToChannel(kProgress, "Setting playlist version to %i for controller %i\n", version, controller);
  if (version != s_published.playlistVersion) {
    s_published.playlistVersion = version;
    s_published.dirty = 1;
  }
}

// Starts the creation and leaves its task in the slot. The service gets a pointer to
// create->result, so the create record must stay alive until the task has finished and
// vlCreateSessionComplete has read the id from it.
void vlCreateSession(TaskSlot* slot, MatchMakingInfo* record) {
  qvReference<qvCommonAddr> local = vlGetLocalCommonAddr();
  auto* create = static_cast<SessionCreateRecord*>(slot->userData);
  qvMatchMaking* service = ServiceOf(slot);
  qvRandomSource* random = qvGetRandomSourceInstance();
  // Without fresh random bytes the record would publish the constructor's fixed key: no
  // session then.
  if (!local.isNull() && create && service && random &&
      random->getRandomUBytes(record->sessionKey.getBytes(), QV_SECURITY_KEY_SIZE)) {
    SessionData* session = create->session;
    // The session keeps its own copy of the key, because the completion registers it together with
    // the id that is not known yet.
    session->key = record->sessionKey;
    record->setHostAddr(local);
    record->gameMode = static_cast<uint32_t>(Com_GetGameMode());
    service->createSession(slot->task, *record, &create->result);
    record->dirty = 0;
  }
  // A null task covers both a missing precondition above and a request that the service did not
  // start.
  if (slot->task.isNull()) {
    // The drop error below does not return: the create record is freed first, or every such
    // failure would keep one busy for good.
    if (create) create->inUse = 0;
    slot->userData = nullptr;
    TaskManager_ClearTask(slot);
    Live_RaiseLobbyConnectionError(2);
  }
}

// Poll until the result is no longer pending. Error 4 means there is no slot or no task, and 2
// means there is no service; otherwise it is the task's own code. Neither the slot nor the create
// record is released here, so that stays with the caller.
int32_t vlCreateSessionComplete(TaskSlot* slot, int32_t* error) {
  *error = 0;
  if (!slot) {
    *error = 4;
    return LIVE_TASK_FAILED;
  }
  qvMatchMaking* service = ServiceOf(slot);
  int32_t status = 0;
  if (!service || !ReadTask(slot, &status, error)) {
    *error = service ? 4 : 2;
    return LIVE_TASK_FAILED;
  }
  int32_t result = Live_TaskStatusToResult(status, *error);
  auto* create = static_cast<SessionCreateRecord*>(slot->userData);
  if (result == LIVE_TASK_DONE && create && slot->task->getNumResults() > 0) {
    SessionData* session = create->session;
    // The id goes to the session alone. The matchmaking record needs it through
    // MatchMakingInfo_SetSessionID before vlUpdateSession can name the right session.
    session->id = create->result.id;
    memcpy(session->hostAddress, Live_GetLocalCommonAddrBytes(), sizeof(session->hostAddress));
    vlRegisterSecIDAndKey(session->id, session->key);
  }
  return result;
}

void vlUpdateSession(TaskSlot* slot, MatchMakingInfo* record) {
  qvReference<qvCommonAddr> local = vlGetLocalCommonAddr();
  qvMatchMaking* service = ServiceOf(slot);
  if (!local.isNull() && service) {
    qvSessionID id;
    id.id = record->sessionID;
    service->updateSession(slot->task, id, *record);
    // Cleared on sending, not on success, so a change made while the update is under way marks the
    // record again and is not lost.
    record->dirty = 0;
  }
  if (slot->task.isNull()) {
    TaskManager_ClearTask(slot);
    Live_RaiseLobbyConnectionError(3);
  }
}

int32_t vlUpdateSessionComplete(TaskSlot* slot) {
  int32_t status = 0, error = 0;
  int32_t result = PollServiceTask(slot, "Session update", &status, &error);
  if (error != 0 && s_published.published) {
    // With no entry on the service, sending the record again would fail the same way, so this
    // error is reported instead of being retried.
    if (error == kNoEntryToUpdate) DS_OnLiveError("Session update error - QV_NO_ENTRY_TO_UPDATE");
    else s_published.dirty = 1;  // the next update check sends it again
  }
  return result;
}

// Accepts a null slot, and then does nothing. A missing service just clears the slot, while a
// delete that yields no task raises a connection error.
void vlDeleteSession(TaskSlot* slot, const qvSecurityID& id) {
  qvMatchMaking* service = slot ? ServiceOf(slot) : nullptr;
  // The delete goes to the lobby service: a network layer still starting does not hold it up.
  if (!qvGetNetImplInstance() || !service) {
    if (slot) TaskManager_ClearTask(slot);
    return;
  }
  qvSessionID record;
  record.id = id;
  service->deleteSession(slot->task, record);
  if (slot->task.isNull()) {
    TaskManager_ClearTask(slot);
    Live_RaiseLobbyConnectionError(4);
  }
}

int32_t vlDeleteSessionComplete(TaskSlot* slot) {
  int32_t status = 0, error = 0;
  return PollServiceTask(slot, "Session delete", &status, &error);
}

// Expects slot->userData to be null when a search starts, because it then holds the time of the
// first empty answer. An empty answer at 10000 ms is stamped and stays pending until 10667; the
// next poll from then on takes whatever the task holds, even nothing.
int32_t vlFindSessionsComplete(TaskSlot* slot, int32_t* count) {
  *count = 0;
  int32_t stamp = slot ? static_cast<int32_t>(reinterpret_cast<intptr_t>(slot->userData)) : 0;
  int32_t status = 0, error = 0;
  int32_t result = PollServiceTask(slot, "Session search", &status, &error);
  if (result == LIVE_TASK_FAILED) return result;
  int32_t now = Sys_Milliseconds();
  if (stamp != 0 && now - stamp < kSearchSettleMs) return LIVE_TASK_PENDING;
  if (result == LIVE_TASK_DONE) {
    uint32_t n = slot->task->getNumResults();
    if (n == 0 && stamp == 0) {
      // An empty answer may still be filling: one more wait before it counts.
      slot->userData = reinterpret_cast<void*>(static_cast<intptr_t>(now ? now : 1));
      return LIVE_TASK_PENDING;
    }
    qvReference<qvCommonAddr> local = vlGetLocalCommonAddr();
    auto* records = reinterpret_cast<uint8_t*>(slot->task->getResults());
    // Reset only once an answer is accepted, so a pending or failed search leaves the previous
    // list in place even though *count is 0.
    s_searchResultCount = 0;
    for (uint32_t i = 0; records && i < n && s_searchResultCount < SESSION_SEARCH_MAX_RESULTS; ++i) {
      // The results are stepped through as raw bytes, with the record's own sizeOf() as the
      // stride.
      auto* record = reinterpret_cast<MatchMakingInfo*>(records + i * s_searchRecords[0].sizeOf());
      qvReference<qvCommonAddr> host = record->getHostAddrAsCommonAddr(local);
      // Skips entries whose address cannot be built and the one hosted by this machine. While the
      // local address is unknown, the own session cannot be told apart and stays in the list.
      if (host.isNull() || (!local.isNull() && *host == *local)) continue;
      SessionSearchResult& out = s_searchResults[s_searchResultCount];
      memcpy(out.sessionID, record->sessionID.getBytes(), sizeof(out.sessionID));
      memcpy(out.hostAddress, record->hostAddr, sizeof(out.hostAddress));
      memcpy(out.sessionKey, record->sessionKey.getBytes(), sizeof(out.sessionKey));
      s_searchResultList[s_searchResultCount++] = &out;
      ++*count;
    }
  }
  // Drops the stamp once the task has ended, so that the next search in this slot gets its own
  // waiting time.
  if (status != QV_PENDING) slot->userData = nullptr;
  return result;
}

// Returns static storage that the caller must not free. Only the first *count pointers belong to
// the last accepted search; those after them may be null or left from an earlier one.
const SessionSearchResult* const* Live_GetSessionSearchResults(int32_t* count) {
  *count = s_searchResultCount;
  return s_searchResultList;
}
