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

// not built yet: no online service objects.
void LiveStorage_EnsureServiceObjects() {}
// not built yet
void LiveStorage_ResetForZoneLoad() {}

#include "live/live_lobby.h"
#include "live/live_stats_layer.h"

#include "live/live_storage.h"

#include "live/live_storage_modules.h"

// not built yet: challenges are not rotated, so their ids stay as they are.
void LiveStorage_ResetChallengeIds(int32_t controller) {}

// not built yet
void LiveStorage_UpdateChallenges(int32_t controller) {}

