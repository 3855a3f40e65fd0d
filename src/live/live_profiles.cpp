// Public profile records: the record class, the upload and download pumps with their retry
// schedules, and the profile cache.
#include "live/live_profiles.h"

#include <cstring>

#include "core/dvar.h"
#include "core/threads.h"
#include "live/live.h"
#include "live/live_lobby.h"
#include "live/live_social_config.h"
#include "live/live_tasks.h"
#include "online/qvLobby/qvProfiles/qvProfiles.h"

namespace {

// Sends each controller's public profile and reads other users' profiles into a cache, through two
// small state machines per controller. A request fills the controller's record and sets a pump to
// LIVE_PROFILE_START; Live_PumpProfiles, called repeatedly, then starts the task, waits for it and
// either finishes or schedules a retry. Downloaded results are matched to the requested ids and
// stored by Live_StoreCachedProfile, which also records the ids that brought no profile.
// Live_InitProfiles has to run first, since zeroed pumps would stand at LIVE_PROFILE_START.
constexpr int32_t kControllers = 4;
constexpr int32_t kNoProfileInfo = 800;

// One transfer's progress. nextAttempt is a Sys_Milliseconds time and matters only in
// LIVE_PROFILE_START.
struct ProfilePump {
  int32_t state;
  qvReference<qvRemoteTask> task;
  uint32_t attempts;
  int32_t nextAttempt;
};

// The service is handed local, requests and results directly, so they live here and not on a
// pump's stack.
struct ControllerProfiles {
  PublicProfileInfo local;
  uint64_t requests[LIVE_PROFILE_REQUESTS];
  int32_t requestCount;
  PublicProfileInfo results[LIVE_PROFILE_REQUESTS];
  CachedProfile cache[LIVE_PROFILE_CACHE];
  ProfilePump upload;
  ProfilePump download;
};

ControllerProfiles s_profiles[kControllers];

bool Valid(int32_t c) { return c >= 0 && c < kControllers; }

void ScheduleRetry(ProfilePump* pump, const char* stepName, const char* maxName) {
  int64_t step = Dvar_GetIntByName(stepName);
  int64_t max = Dvar_GetIntByName(maxName);
  // The first retry already waits two steps.
  ++pump->attempts;
  // The shift is capped at 30 to keep it in range. With a step of 1000 and a maximum of 10000, the
  // waits are 2000, 4000, 8000 and then 10000 ms.
  uint32_t shift = pump->attempts < 30 ? pump->attempts : 30;
  int64_t delay = step << shift;
  if (delay > max || delay < 0) delay = max;
  pump->nextAttempt = Sys_Milliseconds() + static_cast<int32_t>(delay);
  pump->state = LIVE_PROFILE_START;
}

bool Due(const ProfilePump& pump) { return Sys_Milliseconds() - pump.nextAttempt >= 0; }

}  // namespace

// The base class reads its own part first, so the blob must be read after it, from where that part
// ends.
bool PublicProfileInfo::deserialize(qvReference<qvByteBuffer> buffer) {
  if (!qvProfileInfo::deserialize(buffer)) return false;
  uint32_t length = 0;
  return qvReadBlobCut(*buffer, blob, LIVE_PROFILE_BLOB_SIZE, &length);
}

// Writes the blob alone, at its full 64 bytes; neither the base class's part nor extra goes out
// here.
bool PublicProfileInfo::serialize(qvByteBuffer& buffer) const { return buffer.writeBlob(blob, LIVE_PROFILE_BLOB_SIZE); }

void Live_InitProfiles() {
  for (ControllerProfiles& p : s_profiles) {
    p.upload.task.release();
    p.download.task.release();
    // LIVE_PROFILE_FINISHED is the idle state: nothing is sent or read until a request sets the
    // pump to start.
    p.upload = ProfilePump{LIVE_PROFILE_FINISHED, {}, 0, 0};
    p.download = ProfilePump{LIVE_PROFILE_FINISHED, {}, 0, 0};
    p.requestCount = 0;
    // A timeStored of 0 marks an entry free, so clearing the bytes empties the cache.
    std::memset(p.cache, 0, sizeof(p.cache));
  }
}

void Live_PumpProfiles(int32_t controller) {
  if (!Valid(controller) || !Live_HasSocialConfig() || !Live_IsOnline() || Live_GetLobbyServiceStatus(controller) != 2)
    return;
  Live_PumpProfileUpload(controller);
  Live_PumpProfileDownload(controller);
}

// Takes at most one step per call. It indexes s_profiles without a range check, so a direct caller
// must pass a controller from 0 to 3.
void Live_PumpProfileUpload(int32_t controller) {
  ControllerProfiles& p = s_profiles[controller];
  ProfilePump& pump = p.upload;
  if (pump.state == LIVE_PROFILE_START) {
    qvProfiles* service = Live_GetProfilesService(controller);
    if (!service || !Due(pump)) return;
    service->setPublicInfo(pump.task, p.local);
    // A task that is not pending right after the call counts as a failed start and goes to the
    // retry schedule.
    if (pump.task.isValid() && pump.task->getStatus() == QV_PENDING) {
      pump.state = LIVE_PROFILE_PENDING;
      return;
    }
    ScheduleRetry(&pump, "playercard_cache_upload_retry_step", "playercard_cache_upload_max_retry_time");
  } else if (pump.state == LIVE_PROFILE_PENDING) {
    if (pump.task.isNull() || pump.task->getStatus() == QV_PENDING) return;
    if (pump.task->getStatus() == QV_DONE && pump.task->getErrorCode() == 0) {
      pump.state = LIVE_PROFILE_FINISHED;
      return;
    }
    ScheduleRetry(&pump, "playercard_cache_upload_retry_step", "playercard_cache_upload_max_retry_time");
  }
}

void Live_PumpProfileDownload(int32_t controller) {
  ControllerProfiles& p = s_profiles[controller];
  ProfilePump& pump = p.download;
  if (pump.state == LIVE_PROFILE_START) {
    qvProfiles* service = Live_GetProfilesService(controller);
    if (!service || !Due(pump)) return;
    service->getPublicInfos(pump.task, p.requests, p.results, static_cast<uint32_t>(p.requestCount));
    if (pump.task.isValid() && pump.task->getStatus() == QV_PENDING) {
      pump.state = LIVE_PROFILE_PENDING;
      return;
    }
    ScheduleRetry(&pump, "playercard_cache_download_retry_step", "playercard_cache_download_max_retry_time");
  } else if (pump.state == LIVE_PROFILE_PENDING) {
    if (pump.task.isNull() || pump.task->getStatus() == QV_PENDING) return;
    int32_t error = static_cast<int32_t>(pump.task->getErrorCode());
    bool done = pump.task->getStatus() == QV_DONE && error == 0;
    // kNoProfileInfo is taken as a final answer with no results, not as a failure, so it is not
    // retried.
    if (!done && error != kNoProfileInfo) {
      ScheduleRetry(&pump, "playercard_cache_download_retry_step", "playercard_cache_download_max_retry_time");
      return;
    }
    uint32_t received = done ? pump.task->getNumResults() : 0;
    // Keeps the loop below within the results that were asked for, whatever count the task
    // reports.
    if (received > static_cast<uint32_t>(p.requestCount)) received = static_cast<uint32_t>(p.requestCount);
    for (int32_t i = 0; i < p.requestCount; ++i) {
      const PublicProfileInfo* found = nullptr;
      for (uint32_t r = 0; r < received; ++r) {
        if (p.results[r].userID == p.requests[i]) found = &p.results[r];
      }
      // Results are matched by user id, not by position. With three ids asked for and two profiles
      // received, the third is stored with a null profile, which marks it as looked up but not
      // valid.
      Live_StoreCachedProfile(controller, p.requests[i], found);
    }
    p.requestCount = 0;
    pump.state = LIVE_PROFILE_FINISHED;
  }
}

void Live_ReleaseProfileTasks() {
  for (ControllerProfiles& p : s_profiles) {
    p.upload.task.release();
    p.download.task.release();
  }
}

void LiveStats_ReleaseProfileResults() { Live_ReleaseProfileTasks(); }

void Live_StoreCachedProfile(int32_t controller, uint64_t userId, const PublicProfileInfo* profile) {
  if (!Valid(controller)) return;
  CachedProfile* cache = s_profiles[controller].cache;
  CachedProfile* chosen = nullptr;
  CachedProfile* oldest = &cache[0];
  for (int32_t i = 0; i < LIVE_PROFILE_CACHE; ++i) {
    // Entries fill from the front and are never freed singly, so the first free one proves that
    // the user has no entry further on.
    if ((cache[i].timeStored != 0 && cache[i].userId == userId) || cache[i].timeStored == 0) {
      chosen = &cache[i];
      break;
    }
    if (cache[i].timeStored <= oldest->timeStored) oldest = &cache[i];
  }
  // With the cache full and the user not in it, the entry stored longest ago is replaced.
  if (!chosen) chosen = oldest;
  chosen->userId = userId;
  int32_t now = Sys_Milliseconds();
  // 0 would mark the entry free, so a clock reading of 0 is stored as 1.
  chosen->timeStored = now != 0 ? now : 1;
  if (profile) {
    chosen->valid = 1;
    std::memcpy(chosen->blob, profile->blob, LIVE_PROFILE_BLOB_SIZE);
    chosen->extra = profile->extra;
  } else {
    // The old blob stays in the entry, so readers must check valid before using it.
    chosen->valid = 0;
  }
}

// The index is a position in the cache, not a user. Free entries are returned too, and a later
// store may overwrite the entry pointed to.
const CachedProfile* Live_GetCachedProfile(int32_t controller, int32_t index) {
  if (!Valid(controller) || index < 0 || index >= LIVE_PROFILE_CACHE) return nullptr;
  return &s_profiles[controller].cache[index];
}

void Live_RequestProfiles(int32_t controller, const uint64_t* ids, int32_t count) {
  if (!Valid(controller) || !ids || count < 0) return;
  ControllerProfiles& p = s_profiles[controller];
  // Replaces the previous list and cuts longer ones: of 25 ids the first 20 are read.
  p.requestCount = count > LIVE_PROFILE_REQUESTS ? LIVE_PROFILE_REQUESTS : count;
  for (int32_t i = 0; i < p.requestCount; ++i) p.requests[i] = ids[i];
  // nextAttempt is left alone, so a wait set by an earlier failure still holds.
  p.download.state = LIVE_PROFILE_START;
}

void Live_RequestProfileUpload(int32_t controller, const uint8_t* blob) {
  if (!Valid(controller) || !blob) return;
  // Reads a full 64 bytes from the caller, whose buffer is free again once this returns.
  std::memcpy(s_profiles[controller].local.blob, blob, LIVE_PROFILE_BLOB_SIZE);
  s_profiles[controller].upload.state = LIVE_PROFILE_START;
}

// The 0 for a controller out of range is also the value of LIVE_PROFILE_START.
int32_t Live_GetProfileUploadState(int32_t controller) { return Valid(controller) ? s_profiles[controller].upload.state : 0; }

int32_t Live_GetProfileDownloadState(int32_t controller) {
  return Valid(controller) ? s_profiles[controller].download.state : 0;
}

int32_t Live_GetProfileDownloadNextAttempt(int32_t controller) {
  return Valid(controller) ? s_profiles[controller].download.nextAttempt : 0;
}
