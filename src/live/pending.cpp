// Placeholders for the online integration, which is not built yet.
#include "live/live.h"

// not built yet
void LiveStats_ReleaseResults() {}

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

#include "live/live_storage_zones.h"


#include "live/live_lobby.h"
#include "live/live_stats_layer.h"

#include "live/live_storage.h"

#include "live/live_storage_modules.h"

#include "live/live_session.h"

// not built yet: the session keeps no registered-party table, so no player is in a party.
bool Session_GetPartyEntry(int32_t index, uint64_t* party, bool* host) {
  *party = 0;
  *host = false;
  return false;
}
