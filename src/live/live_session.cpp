// The four online sessions: create, modify and delete as tasks, their polls and blocking
// waits, and the graveyard of retired sessions.
#include "live/live_session.h"

#include <cstring>
#include <ctime>

#include "core/dvar.h"
#include "core/print.h"
#include "core/task_set.h"
#include "core/threads.h"
#include "core/win/console.h"
#include "live/live.h"
#include "live/live_error_names.h"
#include "live/live_matchmaking_info.h"
#include "live/live_stats_layer.h"
#include "live/live_task_helpers.h"
#include "live/live_tasks.h"
#include "live/vl_net.h"
#include "platform/thread.h"

namespace {

// Runs session creates, modifies and deletes as slots of one task set and finishes them through
// RunCompletion, called either from Session_PollTasks or from the blocking wait. A create also
// borrows a record from a fixed pool, which has to go back before its slot is cleared, because the
// slot holds the pointer to it. DeleteSession first settles the session's tasks, then retires the
// session on the spot or copies it to the graveyard, and finally blanks it for reuse. Session_Init
// must run before anything else, since it constructs the task set and resets the tables.
constexpr int32_t kProgress = 32784;
constexpr int32_t kNotable = 32793;
constexpr int32_t kDeleteCancelMs = 5000;

SessionData s_sessions[SESSION_COUNT];
TaskSet s_sessionTasks;
// Slots of both create kinds point into this pool through userData; inUse marks a record whose
// create has not been settled yet.
SessionCreateRecord s_createRecords[SESSION_CREATE_RECORDS];
SessionGraveyardEntry s_graveyard[SESSION_GRAVEYARD_SLOTS];

// Writes two hex digits per byte, each pair over the terminator of the one before: 0x0a, 0xff
// gives "0aff". The buffer is static, so the next call overwrites the text; use one result per
// print.
const char* IdText(const qvSecurityID& id) {
  static char text[17];
  const uint8_t* b = id.getBytes();
  for (uint32_t i = 0; i < QV_SECURITY_ID_SIZE; ++i) snprintf(text + 2 * i, 3, "%02x", b[i]);
  return text;
}

bool DvarOn(const char* name) { return Dvar_FindByName(name) && Dvar_GetBoolByName(name); }

// Guards the shared matchmaking record: a session that is being retired may withdraw it only if
// the record carries that session's id.
bool PublishedNames(const SessionData* session) {
  const MatchMakingInfo* info = MatchMakingInfo_Get();
  return info->sessionID == session->id;
}

// What userData holds depends on the kind: the two creates store a create record that leads to the
// session, a search counts as the game session's, and the rest are compared with the session
// pointer directly.
bool SlotBelongsTo(const TaskSlot& slot, const SessionData* session) {
  switch (slot.kind) {
    case SESSION_TASK_LOCAL_CREATE:
    case SESSION_TASK_CREATE:
      return slot.userData && static_cast<SessionCreateRecord*>(slot.userData)->session == session;
    case SESSION_TASK_SEARCH:
      return session == &s_sessions[0];
    default:
      return slot.userData == session;
  }
}

bool Matches(const TaskSlot& slot, const SessionData* session, uint32_t mask) {
  // The range check comes before the shift, as shifting a 32-bit value by 32 or more is undefined.
  // The masks read by bit: 47 is 32+8+4+2+1, so it takes in kinds 1, 2, 3 and 5 but not a search
  // (4), while 63 takes in the search too.
  if (!slot.active || slot.kind < 0 || slot.kind > 31 || !(mask & (1u << slot.kind))) return false;
  return !session || SlotBelongsTo(slot, session);
}

SessionCreateRecord* CreateRecordOf(TaskSlot* slot) { return static_cast<SessionCreateRecord*>(slot->userData); }

// Has to run while the slot still carries its pointer; afterwards the record could not be found
// and would stay busy. Once userData is null, SlotBelongsTo no longer ties the create to its
// session.
void ReleaseCreateRecord(TaskSlot* slot) {
  if (SessionCreateRecord* r = CreateRecordOf(slot)) r->inUse = 0;
  slot->userData = nullptr;
}

void ReleaseSlot(TaskSlot* slot) {
  TaskSlot_ReleaseTask(slot);
  TaskManager_ClearTask(slot);
}

// Puts the new id and key into the shared matchmaking record, which is what PublishedNames later
// compares against. Only a create through the service comes here; a local create sets created
// itself and leaves that record alone.
void Session_OnCreated(SessionData* session) {
  MatchMakingInfo* info = MatchMakingInfo_Get();
  info->sessionID = session->id;
  info->sessionKey = session->key;
  info->dirty = 1;
  info->published = 1;
  Com_PrintToChannel(kProgress, "Host called vlCreateSessionComplete and got sessionId %s for %s.\n", IdText(session->id),
                     session->name);
  session->created = 1;
}

int32_t StartHostMatchmakingComplete(TaskSlot* slot, bool cancel) {
  SessionCreateRecord* create = CreateRecordOf(slot);
  // Read up front, because ReleaseCreateRecord drops the pointer that leads to the session.
  SessionData* session = create ? create->session : nullptr;
  if (slot->task.isNull())
    Com_PrintToChannel(kNotable, "StartHostMatchmakingComplete lost its overlappedIO, vlCreateSession will fail.\n");
  int32_t error = 0;
  int32_t result = vlCreateSessionComplete(slot, &error);
  if (result == LIVE_TASK_DONE) {
    ReleaseCreateRecord(slot);
    ReleaseSlot(slot);
    // The service has made the session although the caller is canceling. The result is a failure,
    // but active stays 1, and that is what makes DeleteSession go on to retire the session.
    if (cancel) {
      Com_PrintToChannel(kProgress, "Matchmaking complete, but since we're canceling, not following through to the party");
      return LIVE_TASK_FAILED;
    }
    if (session) Session_OnCreated(session);
    return LIVE_TASK_DONE;
  }
  if (result == LIVE_TASK_FAILED) {
    ReleaseCreateRecord(slot);
    if (session) session->active = 0;
    ReleaseSlot(slot);
    if (Dvar_FindByName("onlinegame")) Dvar_SetBoolByName("onlinegame", false);
    // Error 1 is reported under its own name in addition to the general error below. With error 0
    // the name stays empty.
    if (error == 1) Live_ReportError(1, "XBOXLIVE_TOOMANYTASKS");
    char name[64] = "";
    if (error != 0) Live_GetLobbyErrorName(error, name, sizeof(name));
    Com_PrintToChannel(kNotable, "VL session create error %i - '%s'\n", error, name);
    Live_ReportError(1, "XBOXLIVE_LIVEERROR");
    return LIVE_TASK_FAILED;
  }
  // Still running and no longer wanted: the record goes back and the session turns inactive before
  // the task is canceled, so nothing is left for DeleteSession to retire.
  if (cancel) {
    ReleaseCreateRecord(slot);
    if (session) session->active = 0;
    TaskManager_CancelTask(slot);
    return LIVE_TASK_FAILED;
  }
  return LIVE_TASK_PENDING;
}

// A local create has no service reply to wait for; it waits for this machine's own common address
// and then makes the id and key itself. Lookup, registration and a missing session share one
// failure path at the end.
int32_t Session_PollLocalCreateTask(TaskSlot* slot, bool cancel) {
  SessionCreateRecord* create = CreateRecordOf(slot);
  SessionData* session = create ? create->session : nullptr;
  qvReference<qvCommonAddr> local;
  bool failed = !vlGetLocalCommonAddrAsync(&local);
  if (failed) Com_PrintToChannel(kNotable, "vlGetLocalCommonAddrAsync failed\n");
  // No failure and no address means the address is not known yet, so the slot stays for the next
  // poll unless the caller cancels.
  if (!failed && local.isNull()) {
    if (!cancel) return LIVE_TASK_PENDING;
    ReleaseCreateRecord(slot);
    if (session) session->active = 0;
    TaskManager_CancelTask(slot);
    return LIVE_TASK_FAILED;
  }
  if (!failed && session) {
    // An address that does not serialize leaves zeros instead of a partly written buffer, and the
    // create still goes on.
    if (!local->serialize(session->hostAddress, sizeof(session->hostAddress)))
      memset(session->hostAddress, 0, sizeof(session->hostAddress));
    vlInitSecIDAndKey(&session->id, &session->key);
    if (!vlRegisterSecIDAndKey(session->id, session->key)) {
      Com_PrintToChannel(kNotable, "vlRegisterSecIDAndKey failed\n");
      failed = true;
    }
  }
  // By now the id is registered, so the session counts as created and stays active even on cancel;
  // only the return value tells the canceling caller otherwise.
  if (!failed && session) {
    ReleaseCreateRecord(slot);
    Com_PrintToChannel(kProgress, "Host created sessionId %s for %s.\n", IdText(session->id), session->name);
    ReleaseSlot(slot);
    session->created = 1;
    return cancel ? LIVE_TASK_FAILED : LIVE_TASK_DONE;
  }
  // Reached when the address lookup failed, the id could not be registered or the slot had no
  // session, hence the null check.
  ReleaseCreateRecord(slot);
  if (session) session->active = 0;
  ReleaseSlot(slot);
  if (Dvar_FindByName("onlinegame")) Dvar_SetBoolByName("onlinegame", false);
  Com_PrintToChannel(kNotable, "Error creating session %i\n", 2);
  Live_ReportError(1, "XBOXLIVE_LIVEERROR");
  return LIVE_TASK_FAILED;
}

// Frees the slot once the update is done or failed. On cancel a running update is canceled but
// LIVE_TASK_PENDING is still returned, so a waiting caller has to look at the slots again rather
// than trust the result.
int32_t ModifyComplete(TaskSlot* slot, bool cancel) {
  int32_t result = vlUpdateSessionComplete(slot);
  if (result == LIVE_TASK_DONE) Com_PrintToChannel(kProgress, "Session modify complete\n");
  if (result == LIVE_TASK_FAILED) Com_PrintToChannel(kNotable, "Session - ModifyComplete - Error modifying session\n");
  if (result != LIVE_TASK_PENDING) ReleaseSlot(slot);
  else if (cancel) TaskManager_CancelTask(slot);
  return result;
}

int32_t Session_PollDeleteTask(TaskSlot* slot, bool cancel) {
  int32_t result = vlDeleteSessionComplete(slot);
  if (result == LIVE_TASK_DONE) Com_PrintToChannel(kProgress, "Session delete complete\n");
  if (result == LIVE_TASK_FAILED) Com_PrintToChannel(kNotable, "Error deleting session\n");
  if (result != LIVE_TASK_PENDING) ReleaseSlot(slot);
  else if (cancel) TaskManager_CancelTask(slot);
  return result;
}

int32_t Session_PollSearchTask(TaskSlot* slot, bool cancel) {
  int32_t count = 0;
  int32_t result = vlFindSessionsComplete(slot, &count);
  if (result == LIVE_TASK_DONE) {
    ReleaseSlot(slot);
    if (DvarOn("matchmaking_debug") && !cancel) Com_PrintToChannel(kProgress, "Matchmaking returned %i results\n", count);
  } else if (result == LIVE_TASK_FAILED) {
    ReleaseSlot(slot);
  } else if (cancel) {
    TaskManager_CancelTask(slot);
  }
  return result;
}

// The one place that maps a kind to its completion, so polling and blocking waits treat a task
// alike. A new kind needs a case here, a rule in SlotBelongsTo and a bit in the masks; an unknown
// kind is only reported and its slot left as it is.
int32_t RunCompletion(TaskSlot* slot, bool cancel) {
  switch (slot->kind) {
    case SESSION_TASK_LOCAL_CREATE: return Session_PollLocalCreateTask(slot, cancel);
    case SESSION_TASK_CREATE: return StartHostMatchmakingComplete(slot, cancel);
    case SESSION_TASK_DELETE: return Session_PollDeleteTask(slot, cancel);
    case SESSION_TASK_SEARCH: return Session_PollSearchTask(slot, cancel);
    case SESSION_TASK_MODIFY: return ModifyComplete(slot, cancel);
    default:
      Com_PrintToChannel(kNotable, "Unknown session task type %i\n", slot->kind);
      return LIVE_TASK_FAILED;
  }
}

void Session_SendDelete(SessionData* session) {
  TaskSlot* slot = TaskManager_StartTask(&s_sessionTasks, 0, SESSION_TASK_DELETE);
  // Another session may own the shared record by now; then its published mark must stay.
  if (PublishedNames(session)) MatchMakingInfo_Get()->published = 0;
  Com_PrintToChannel(kProgress, "Calling vlDeleteSession for session '%s' ID %s\n", session->name, IdText(session->id));
  if (slot) vlDeleteSession(slot, session->id);
  // Clears the matchmaking and create-started bits, so SendsDelete is false from here on and a
  // later DeleteSession sends no second delete. For example 0xbaf becomes 0x3a7.
  session->flags &= ~0x808u;
}

bool SendsDelete(const SessionData* session) {
  return (session->flags & SESSION_FLAG_MATCHMAKING) && (session->flags & SESSION_FLAG_PUBLISHED);
}

// Retires a session for good. Session_End must come before active is cleared, since it waits only
// for an active session. The second wait covers tasks begun while the members were removed, and
// the id is unregistered last, after the delete that names it.
void Session_DeleteNow(SessionData* session) {
  CheckOngoingSessionTasksBlocking(session, SESSION_MASK_PENDING, 0, false);
  Session_End(session, 0);
  Session_RemoveAllMembers(session);
  CheckOngoingSessionTasksBlocking(session, SESSION_MASK_PENDING, 0, false);
  Session_LockMembers();
  for (SessionMemberSlot& m : session->members) m.registered = 0;
  Session_UnlockMembers();
  session->active = 0;
  if (SendsDelete(session)) Session_SendDelete(session);
  vlUnregisterSecID(session->id);
}

void Session_SetGraveyardDeleteTime(SessionGraveyardEntry* entry, int32_t waitMs) {
  SessionData& s = entry->session;
  s.deleteTime = Sys_Milliseconds() + waitMs;
  int32_t registered = 0, local = 0;
  for (const SessionMemberSlot& m : s.members) {
    if (!m.registered) continue;
    ++registered;
    if (Live_IsLocalXuid(m.xuid)) ++local;
  }
  // With no remote member left there is nobody to wait for, so the time becomes 0 and the entry
  // the first candidate for reuse. One local member alone gives 1 <= 1 and qualifies, as does an
  // empty session; one local and two remote give 3 <= 1 and keep the full wait.
  if (DvarOn("session_immediateDeleteTinySessions") && registered <= local) s.deleteTime = 0;
}

// Takes the first free entry. When all are in use it deletes the one with the smallest delete
// time, and the lower index wins a tie: times 900, 400, 400 pick entry 1. The caller marks the
// entry as used.
SessionGraveyardEntry* Session_AllocGraveyardSlot() {
  for (SessionGraveyardEntry& e : s_graveyard)
    if (!e.inUse) return &e;
  int32_t soonest = 0;
  for (int32_t i = 1; i < SESSION_GRAVEYARD_SLOTS; ++i)
    if (s_graveyard[i].session.deleteTime < s_graveyard[soonest].session.deleteTime) soonest = i;
  Com_PrintToChannel(kNotable, "Out of session grave yard slots; reusing slot %i which has the soonest delete time\n",
                     soonest);
  Session_DeleteNow(&s_graveyard[soonest].session);
  s_graveyard[soonest].inUse = 0;
  return &s_graveyard[soonest];
}

SessionGraveyardEntry* Session_MoveSessionToGraveyard(SessionData* session, int32_t waitMs) {
  Session_LockMembers();
  for (const SessionMemberSlot& m : session->members)
    if (m.registered) vlClearAddrHandlePriority(&m.address);
  Session_UnlockMembers();
  // Fetched with the members section released by this function, as freeing an entry can delete an
  // old session and block on its tasks.
  SessionGraveyardEntry* entry = Session_AllocGraveyardSlot();
  entry->inUse = 1;
  Session_LockMembers();
  entry->session = *session;
  Session_UnlockMembers();
  // Must follow the copy, which overwrites the entry's whole session, including its delete time.
  Session_SetGraveyardDeleteTime(entry, waitMs);
  Com_PrintToChannel(kProgress, "Session_MoveSessionToGraveyard - Slot %i, DeleteTime = %i.\n",
                     static_cast<int32_t>(entry - s_graveyard), entry->session.deleteTime);
  return entry;
}

// Monotonic, so a change of the wall clock cannot distort the measured waits, and fractional, so
// waits below a millisecond show up.
double NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

void Session_Init() {
  static const char* const kNames[SESSION_COUNT] = {"gameSession", "partySession", "searchSession",
                                                     "partySearchSession"};
  // Starting a task needs a constructed set, so this comes before any session can be created.
  TaskManager_ConstructTaskSet(&s_sessionTasks, "Session_Init");
  for (int32_t i = 0; i < SESSION_COUNT; ++i) {
    s_sessions[i] = SessionData{};
    s_sessions[i].name = kNames[i];
    // Only gameSession and partySession are enabled; DeleteSession clears member counts on its
    // nonblocking path just for enabled sessions.
    s_sessions[i].enabled = i < 2 ? 1 : 0;
  }
  for (SessionCreateRecord& r : s_createRecords) r = SessionCreateRecord{};
  for (SessionGraveyardEntry& e : s_graveyard) e = SessionGraveyardEntry{};
  // The session_nonblocking dvar is not among those defined here, and DvarOn takes a dvar that
  // does not exist as off, which selects the blocking create and delete.
  Dvar_DefineBool("matchmaking_debug", true, 0, "Enable matchmaking debugging information");
  Dvar_DefineBool("session_modify_retry_on_failure", true, 0, "Enable session modify retry on failures.");
  Dvar_DefineFloat("search_weight_country_code", 0.9f, 0.0f, 1.0f, 0,
                   "The weight used for the country code in weighted matchmaking.");
  Dvar_DefineFloat("search_weight_asn", 0.05f, 0.0f, 1.0f, 0, "The weight used for the asn in weighted matchmaking.");
  Dvar_DefineFloat("search_weight_lat_long", 0.05f, 0.0f, 1.0f, 0,
                   "The weight used for the lat long in weighted matchmaking.");
  Dvar_DefineBool("session_immediateDeleteTinySessions", true, 0, "Whether to immediately delete sessions with 1 user");
  *MatchMakingInfo_Get() = MatchMakingInfo();
}

SessionData* Session_Get(int32_t index) { return index >= 0 && index < SESSION_COUNT ? &s_sessions[index] : nullptr; }
SessionData* Session_GetGameSession() { return &s_sessions[0]; }
TaskSet* Session_GetTaskSet() { return &s_sessionTasks; }
const SessionGraveyardEntry* Session_GetGraveyardEntry(int32_t index) {
  return index >= 0 && index < SESSION_GRAVEYARD_SLOTS ? &s_graveyard[index] : nullptr;
}

// Gives each active slot one completion attempt without blocking. The results can be dropped
// because the completions update the session and free the slot themselves.
void Session_PollTasks() {
  for (TaskSlot& slot : s_sessionTasks.slots)
    if (slot.active) RunCompletion(&slot, false);
}

void Session_Frame() {
  Session_SyncMembership(&s_sessions[0]);
  Session_RefreshMemberHandlePriorities();
}

void Session_StartCreate(SessionData* session, int32_t controller, uint32_t flags, int32_t privateSlots,
                         int32_t publicSlots) {
  // The matchmaking flag alone decides whether the service creates the session or this machine
  // makes the id locally.
  int32_t kind = (flags & SESSION_FLAG_MATCHMAKING) ? SESSION_TASK_CREATE : SESSION_TASK_LOCAL_CREATE;
  Session_Create(kind, session, controller, flags, privateSlots, 0, publicSlots, 0);
}

bool Session_Create(int32_t kind, SessionData* session, int32_t controller, uint32_t flags, int32_t privateSlots,
                    int32_t privateFilled, int32_t publicSlots, int32_t publicFilled) {
  // A busy create record belongs to a create in flight; reusing it would hand that create's
  // reply to this session, so with all of them busy the create fails.
  SessionCreateRecord* record = nullptr;
  for (SessionCreateRecord& r : s_createRecords)
    if (!r.inUse) {
      record = &r;
      break;
    }
  if (!record) {
    Com_PrintToChannel(kNotable, "Session create of %s failed: all %i create records are busy\n", session->name,
                       SESSION_CREATE_RECORDS);
    return false;
  }
  // The record found above is not marked busy until a slot exists, so a failure here leaves
  // nothing to give back.
  TaskSlot* slot = TaskManager_StartTask(&s_sessionTasks, static_cast<uint8_t>(controller), kind);
  if (!slot) {
    Live_ReportError(1, "XBOXLIVE_TOOMANYTASKS");
    return false;
  }
  *record = SessionCreateRecord{};
  record->inUse = 1;
  record->session = session;
  // Ties the slot to its session through the record; without it the waits and DeleteSession could
  // not find this create.
  slot->userData = record;
  Session_ResetMemberMasks(session);
  session->sessionMask = SESSION_ALL_SLOTS_MASK;
  session->publicSlots = publicSlots;
  session->privateSlots = privateSlots;
  session->controller = controller;
  session->active = 1;
  session->flags = flags;
  if (flags & SESSION_FLAG_MATCHMAKING) {
    // Private players beyond the private slots are counted as public: 4 filled of 2 private with 3
    // public becomes 2 private and 5 public.
    if (privateFilled > privateSlots) {
      publicFilled += privateFilled - privateSlots;
      privateFilled = privateSlots;
    }
    Com_PrintToChannel(kProgress,
                       "Calling vlCreateSession (%s [%p]) with controller %i as the host (flags are %i), %i filled of %i "
                       "public and %i of filled %i private slots\n",
                       session->name, reinterpret_cast<void*>(1), controller, static_cast<int32_t>(flags), publicFilled,
                       publicSlots, privateFilled, privateSlots);
    MatchMakingInfo_SetMaxPublic(publicSlots);
    MatchMakingInfo_SetPublicFilled(publicFilled);
    MatchMakingInfo_SetMaxPrivate(privateSlots);
    MatchMakingInfo_SetPrivateFilled(privateFilled);
    MatchMakingInfo_Get()->allowToJoin = 1;
    vlCreateSession(slot, MatchMakingInfo_Get());
    flags |= SESSION_FLAG_CREATE_STARTED;
  }
  session->flags = flags;
  // A timeout of 0 waits without limit. True therefore means that the create was started, not that
  // it succeeded: a failed one has cleared session->active by the time this returns.
  if (!DvarOn("session_nonblocking")) CheckOngoingSessionTasksBlocking(session, SESSION_MASK_PENDING, 0, false);
  return true;
}

void Session_Start(int32_t controller, SessionData* session) {
  (void)controller;
  if (!session->active) return;
  CheckOngoingSessionTasksBlocking(session, SESSION_MASK_PENDING, 0, false);
  session->started = 1;
}

void Session_End(SessionData* session, int32_t timeoutMs) {
  // Only a session that is both started and active is waited for; the started mark is dropped in
  // either case.
  if (session->started && session->active) CheckOngoingSessionTasksBlocking(session, SESSION_MASK_PENDING, timeoutMs, false);
  session->started = 0;
}

// Changes the stored slot counts and flags, and for a matchmaking session sends the update first.
// If that update fails at once, the old values stay, so Session_NeedsModify still sees the
// difference and the caller can try again.
void Session_Modify(int32_t controller, SessionData* session, uint32_t flags, int32_t publicSlots,
                    int32_t privateSlots) {
  if (!session->active) return;
  Com_PrintToChannel(kProgress, "Modifying session %s to have flags %i, %i public, and %i private slots.\n",
                     session->name, static_cast<int32_t>(flags), publicSlots, privateSlots);
  if (flags & SESSION_FLAG_MATCHMAKING) {
    MatchMakingInfo* info = MatchMakingInfo_Get();
    Com_PrintToChannel(kProgress, "g_matchmakingInfo AllowToJoin %i. %i public and %i private slots filled.\n",
                       info->allowToJoin, MatchMakingInfo_GetPublicFilled(), MatchMakingInfo_GetPrivateFilled());
    TaskSlot* slot = TaskManager_StartTask(&s_sessionTasks, static_cast<uint8_t>(controller), SESSION_TASK_MODIFY);
    if (!slot) {
      Live_ReportError(1, "XBOXLIVE_TOOMANYTASKS");
      return;
    }
    slot->userData = session;
    if (DvarOn("xblive_privatematch")) {
      MatchMakingInfo_SetMaxPrivate(privateSlots);
      MatchMakingInfo_SetMaxPublic(publicSlots);
    }
    vlUpdateSession(slot, info);
    // An inactive slot here means the update did not get under way. One that is still pending
    // passes both checks, and the new values are stored without waiting for the reply.
    if (!slot->active) return;
    if (ModifyComplete(slot, false) == LIVE_TASK_FAILED) return;
  }
  session->privateSlots = privateSlots;
  session->publicSlots = publicSlots;
  session->flags = flags;
}

void Session_ModifyFlags(int32_t controller, SessionData* session, int32_t publicSlots, int32_t privateSlots,
                         uint32_t newFlags) {
  // Modifies are kept one at a time over all sessions, hence the null session in the wait.
  if (TaskManager_IsTaskActive(&s_sessionTasks, SESSION_TASK_MODIFY))
    CheckOngoingSessionTasksBlocking(nullptr, SESSION_MASK_MODIFY, 0, false);
  // Takes only the bits under 0xf00 from newFlags and keeps the rest: 0x82f with 0x108 gives 0x02f
  // | 0x100 = 0x12f. The create-started bit 0x800 lies in that group, so it goes unless newFlags
  // carries it.
  uint32_t flags = (session->flags & ~SESSION_FLAG_MODIFY_GROUP) | (newFlags & SESSION_FLAG_MODIFY_GROUP);
  Session_Modify(controller, session, flags, publicSlots, privateSlots);
}

bool Session_NeedsModify(const SessionData* session, int32_t publicSlots, int32_t privateSlots, uint32_t flags) {
  // The XOR leaves the bits that differ, and only those under 0xf00 count: 0x12f against 0x120
  // differs by 0x00f and asks for no modify.
  return ((flags ^ session->flags) & SESSION_FLAG_MODIFY_GROUP) || privateSlots != session->privateSlots ||
         publicSlots != session->publicSlots;
}

bool Session_HasTasksInMask(const SessionData* session, uint32_t mask) {
  for (const TaskSlot& slot : s_sessionTasks.slots)
    if (Matches(slot, session, mask)) return true;
  return false;
}

bool Session_HasPendingTasks(const SessionData* session) { return Session_HasTasksInMask(session, SESSION_MASK_ALL); }

// Runs the completions of all matching tasks again and again until none is left. A timeout of 0 or
// less waits without limit; a positive one ends in a forced cancel. With cancel set, each pass
// also asks the running tasks to stop.
void CheckOngoingSessionTasksBlocking(SessionData* session, uint32_t mask, int32_t timeoutMs, bool cancel) {
  if (!Session_HasTasksInMask(session, mask)) return;
  int32_t start = Sys_Milliseconds();
  for (;;) {
    bool any = false;
    for (TaskSlot& slot : s_sessionTasks.slots) {
      if (!Matches(slot, session, mask)) continue;
      any = true;
      RunCompletion(&slot, cancel);
    }
    // Looks again after the completions, so the pass that finishes the last task returns without
    // another sleep.
    if (!any || !Session_HasTasksInMask(session, mask)) break;
    if (timeoutMs > 0 && Sys_Milliseconds() - start > timeoutMs) {
      Com_PrintToChannel(kNotable, "Canceling all tasks in CheckOngoingSessionTasksBlocking with mask %i after waiting %i ms\n",
                         static_cast<int32_t>(mask), timeoutMs);
      for (TaskSlot& slot : s_sessionTasks.slots) {
        if (!Matches(slot, session, mask)) continue;
        // Forced cancels bypass the completions, so a create's clean-up is done here: its session
        // turns inactive and its record goes back while the slot still points to it.
        if (slot.kind == SESSION_TASK_CREATE || slot.kind == SESSION_TASK_LOCAL_CREATE) {
          if (SessionCreateRecord* r = CreateRecordOf(&slot)) {
            if (r->session) r->session->active = 0;
          }
          ReleaseCreateRecord(&slot);
        }
        // The order matters: cancel while the slot still holds the task, then let the task go,
        // then clear the slot for reuse.
        TaskManager_CancelTask(&slot);
        TaskSlot_ReleaseTask(&slot);
        TaskManager_ClearTask(&slot);
      }
      break;
    }
    // The loop can hold its thread for long, so quit requests are looked at on each turn.
    Sys_CheckQuitRequest();
    Plat_Sleep(1);
  }
}

void Session_WaitForPendingTasks(SessionData* session) {
  CheckOngoingSessionTasksBlocking(session, SESSION_MASK_PENDING, 0, false);
}

// Settles the session's creates first, because their outcome decides whether there is a session to
// retire. It blocks on the session's tasks even when session_nonblocking is on; that dvar only
// chooses how the session is retired afterwards.
void DeleteSession(SessionData* session, int32_t graveyardWaitMs) {
  for (TaskSlot& slot : s_sessionTasks.slots) {
    if (!slot.active || (slot.kind != SESSION_TASK_CREATE && slot.kind != SESSION_TASK_LOCAL_CREATE)) continue;
    if (!SlotBelongsTo(slot, session)) continue;
    // A create without a task has nothing to cancel or complete: a local create is dropped
    // before it registers an id for a session that is going away.
    if (slot.task.isNull()) {
      ReleaseCreateRecord(&slot);
      TaskManager_ClearTask(&slot);
      session->active = 0;
    } else {
      RunCompletion(&slot, true);
    }
  }
  Com_PrintToChannel(kProgress, "DeleteSession requested for session %s\n", session->name);
  double t0 = NowMs();
  // This wait cancels and includes searches; after 5000 ms the remaining tasks are dropped by
  // force. The second wait lets anything still pending finish, without a limit.
  CheckOngoingSessionTasksBlocking(session, SESSION_MASK_ALL, kDeleteCancelMs, true);
  double t1 = NowMs();
  CheckOngoingSessionTasksBlocking(session, SESSION_MASK_PENDING, 0, false);
  double t2 = NowMs();
  if (t2 - t0 > 1.0)
    Com_PrintToChannel(kProgress, "DeleteSession blocked for %f ms to cancel and %f ms to complete tasks\n", t1 - t0,
                       t2 - t1);
  // False when the create was dropped, canceled or failed above; then only the blanking below is
  // left to do.
  if (session->active) {
    Com_PrintToChannel(kProgress, "Moving session %s to graveyard (handle %p, id %s, waittime %i)\n", session->name,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(session->active)), IdText(session->id),
                       graveyardWaitMs);
    if (DvarOn("session_nonblocking")) {
      if (session->enabled) {
        session->sessionMask = 0;
        for (int32_t i = 0; i < SESSION_MEMBER_SLOTS; ++i)
          if (session->members[i].registered) Session_ClearSlotCounted(session, i);
      }
      // The graveyard copy keeps its flags, active mark and registered id, so Session_DeleteNow
      // can still send the delete for it later. The copy has to be taken before the fields are
      // blanked below.
      Session_MoveSessionToGraveyard(session, graveyardWaitMs);
      if (PublishedNames(session)) MatchMakingInfo_Get()->published = 0;
    } else {
      Session_End(session, 0);
      Session_RemoveAllMembers(session);
      CheckOngoingSessionTasksBlocking(session, SESSION_MASK_PENDING, 0, false);
      session->active = 0;
      // Both calls need the flags and id of the live session, so they precede the blanking.
      if (SendsDelete(session)) Session_SendDelete(session);
      vlUnregisterSecID(session->id);
    }
  }
  // Blanks what belonged to the old session under the members section. The name and enabled mark
  // stay, as Session_Create does not set them.
  Session_LockMembers();
  memset(session->joined, 0, sizeof(session->joined));
  memset(session->members, 0, sizeof(session->members));
  Session_UnlockMembers();
  session->privateSlots = 0;
  session->publicSlots = 0;
  session->flags = 0;
  session->active = 0;
  session->created = 0;
  Session_ResetMemberMasks(session);
}

// The 0 is the time in the graveyard, not a limit on blocking: DeleteSession still waits for the
// session's tasks.
void Session_DeleteWithoutWait(SessionData* session) { DeleteSession(session, 0); }

// Once a lobby host holds the server, searches must no longer find it; the session itself
// stays, since the members the lobby host introduces register in it.
void Session_DeleteAdvertised(SessionData* session) {
  // Sending the delete also clears the matchmaking flag, so repeating this call does nothing.
  if (SendsDelete(session)) Session_SendDelete(session);
}

uint32_t Session_GetCreateFlags() {
  // 943 is 0x3af and 47 is 0x2f, so the public form adds 0x380. Both contain 0x8 and 0x1, so
  // either leads to a create through the service and a delete sent to it at the end.
  if (!DvarOn("xblive_privatematch") && (LiveStorage_GetCurrentPlaylistEntryFlags() & 1u)) return 943;
  return 47;
}
// The server's call: with no session and no task of it there is nothing to retire.
void Session_DeleteWithoutWait() {
  // The task check also counts a search, which belongs to the game session even while that session
  // is inactive.
  if (s_sessions[0].active || Session_HasPendingTasks(&s_sessions[0])) DeleteSession(&s_sessions[0], 0);
}
