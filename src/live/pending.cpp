// Placeholders for the online integration, which is not built yet.
#include "live/live.h"

// not built yet
void LiveStats_ReleaseProfileResults() {}

// not built yet
void LiveStats_ReleaseResults() {}

// not built yet
void LiveStats_ClearPendingAfterError() {}

// not built yet
void Squads_CancelTasks() {}

// ---- Patch fetch and content packs (core/patch_fetch.cpp, core/content_packs.cpp) ----
#include "live/live_tasks.h"

// not built yet: nothing is downloaded.
void Live_StartPublisherFileDownload(int32_t slot, LiveStorageRequest* request) {}

// not built yet: every task fails as if the file did not exist.
int32_t Live_PollTask(int32_t slot, LiveStorageRequest* request) {
  request->errorCode = LIVE_ERROR_NO_SUCH_FILE;
  return 2;
}

// not built yet
void Live_ConstructStorageRequest(LiveStorageRequest* request) {
  request->fileRecord = nullptr;
  request->slotRecord = nullptr;
}

// not built yet
void Live_DestroyStorageRequest(LiveStorageRequest* request) {}

// not built yet: the social configuration never arrives.
bool Live_HasSocialConfig() { return false; }

#include "live/live_storage_zones.h"


#include "live/live_lobby.h"
#include "live/live_stats_layer.h"

#include "live/live_storage.h"

// not built yet: the stats layer's tasks are not built, so leaving the service drops the live
// storage tasks and destroys the lobby service.
void Live_DisconnectFromService(int32_t controller) {
  LiveStorage_CancelControllerTasks(controller);
  Live_DestroyLobbyService(controller);
}

// not built yet: the figures are accepted and dropped.
bool Live_RecordBandwidth(int32_t download, int32_t upload) { return true; }

#include "core/print.h"

// not built yet: the key is only printed.
void Live_ReportError(int32_t kind, const char* key) { Com_PrintToChannel(32793, "Live error: %s\n", key); }

#include "live/live_storage_modules.h"

// not built yet: the social configuration is never fetched, so nothing retries.
void Live_OnSocialConfigFetchFailed(int32_t controller) {}

// not built yet: a fetched social configuration is not applied.
void Live_ApplyFetchedSocialConfig(int32_t controller) {}

// not built yet: there are no squad ratings.
void Squad_CheckOwnRating(int32_t controller) {}

// not built yet: the server shows no popups.
void Live_RefreshDataPopups() {}


#include "live/live_session.h"

// not built yet: the session keeps no registered-party table, so no player is in a party.
bool Session_GetPartyEntry(int32_t index, uint64_t* party, bool* host) {
  *party = 0;
  *host = false;
  return false;
}
