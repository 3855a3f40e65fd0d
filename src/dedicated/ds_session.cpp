// The host's steps on the server's online session.
#include "dedicated/ds_session.h"

#include "live/live.h"
#include "live/live_matchmaking_info.h"
#include "live/live_session.h"
#include "live/live_tasks.h"
#include "live/vl_net.h"

namespace {

bool OnlineReady() { return Live_IsOnlineAndNetworkStarted() && LiveStorage_IsReadyForHost(); }

void StartCreate(uint32_t flags, int32_t privateSlots, int32_t publicSlots) {
  SessionData* session = Session_GetGameSession();
  // Peers still tied to the previous session's id must not reach the new one.
  vlUnregisterSecID(session->id);
  Session_StartCreate(session, 0, flags, privateSlots, publicSlots);
}

void DeleteAdvertised() { Session_DeleteAdvertised(Session_GetGameSession()); }
void DeleteWithoutWait() { Session_DeleteWithoutWait(); }
void WaitForPendingTasks() { Session_WaitForPendingTasks(Session_GetGameSession()); }

// The entries are matched by position, so their order has to follow the fields of DSSessionOps.
const DSSessionOps kLiveOps = {OnlineReady, StartCreate, DeleteAdvertised, DeleteWithoutWait, WaitForPendingTasks};
// Never null, because the setter falls back to kLiveOps; the steps below call through it
// unchecked.
const DSSessionOps* s_ops = &kLiveOps;

}  // namespace

// Keeps the pointer, not a copy: the table must outlive its use.
void DS_SetSessionOpsForTest(const DSSessionOps* ops) { s_ops = ops ? ops : &kLiveOps; }

bool DS_OnlineServicesReady() { return s_ops->onlineReady(); }

// The data-centre id is cut to its low 16 bits, so 70000 is published as 4464. The dirty mark is
// set once the fields hold their new values.
void DSSession_FillMatchmakingRecord(int32_t parkList, int32_t dataCentreId) {
  MatchMakingInfo_SetParkList(parkList);
  MatchMakingInfo* info = MatchMakingInfo_Get();
  info->buildNumber = DS_SESSION_SERVER_TYPE;
  info->dataCentreId = static_cast<uint32_t>(dataCentreId) & 0xffffu;
  info->dirty = 1;
}

void DSSession_StartCreate(uint32_t flags, int32_t privateSlots, int32_t publicSlots) {
  s_ops->startCreate(flags, privateSlots, publicSlots);
}
// The public count is masked once and the same value goes to the record and the session, so the
// two agree: 300 becomes 44 in both. The private count is passed on unmasked.
void DSSession_SetSlotCounts(int32_t privateSlots, int32_t publicSlots) {
  const int32_t publicCount = publicSlots & 0xff;
  MatchMakingInfo_SetMaxPublic(publicCount);
  MatchMakingInfo_SetMaxPrivate(privateSlots);
  SessionData* session = Session_GetGameSession();
  session->privateSlots = privateSlots;
  session->publicSlots = publicCount;
}

void DSSession_DeleteAdvertised() { s_ops->deleteAdvertised(); }
void DSSession_DeleteWithoutWait() { s_ops->deleteWithoutWait(); }
void DSSession_WaitForPendingTasks() { s_ops->waitForPendingTasks(); }
