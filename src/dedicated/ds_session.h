#pragma once
// The host's steps on the server's online session: readiness of the back end, the published
// matchmaking record, create, withdraw and delete.
#include <cstdint>

// The server type the host publishes in the record's build-number field.
constexpr int32_t DS_SESSION_SERVER_TYPE = 15215;

// The back end is logged on and the storage layer has what the host needs.
bool DS_OnlineServicesReady();
// Park list, server type and data-centre id (low 16 bits) into the published record.
void DSSession_FillMatchmakingRecord(int32_t parkList, int32_t dataCentreId);
// Drops the old session's security id and its addresses, then creates the session.
void DSSession_StartCreate(uint32_t flags, int32_t privateSlots, int32_t publicSlots);
// A game's slot counts into the published record and the session (public counts are 8 bits).
void DSSession_SetSlotCounts(int32_t privateSlots, int32_t publicSlots);
void DSSession_DeleteAdvertised();
void DSSession_DeleteWithoutWait();
void DSSession_WaitForPendingTasks();

// The online layer's side of the steps above; tests of the host install their own.
struct DSSessionOps {
  bool (*onlineReady)();
  void (*startCreate)(uint32_t flags, int32_t privateSlots, int32_t publicSlots);
  void (*deleteAdvertised)();
  void (*deleteWithoutWait)();
  void (*waitForPendingTasks)();
};
// Null restores the online layer's.
void DS_SetSessionOpsForTest(const DSSessionOps* ops);
