#pragma once
// Public profile records: each player's 64-byte public profile, uploaded and read for up to 20
// users at a time into a per-controller cache of 100 entries.
#include <cstdint>

#include "online/qvLobby/qvProfiles/qvProfileInfo.h"

constexpr uint32_t LIVE_PROFILE_BLOB_SIZE = 64;
constexpr int32_t LIVE_PROFILE_REQUESTS = 20;
constexpr int32_t LIVE_PROFILE_CACHE = 100;

class PublicProfileInfo : public qvProfileInfo {
 public:
  PublicProfileInfo() : extra(0) {
    for (uint8_t& b : blob) b = 0;
  }
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) const override;

  uint8_t blob[LIVE_PROFILE_BLOB_SIZE];
  uint8_t extra;
};

struct CachedProfile {
  uint8_t valid;
  uint64_t userId;
  uint8_t blob[LIVE_PROFILE_BLOB_SIZE];
  uint8_t extra;
  int32_t timeStored;  // 0: a free entry
};

enum LiveProfilePumpState : int32_t {
  LIVE_PROFILE_START = 0,
  LIVE_PROFILE_PENDING = 1,
  LIVE_PROFILE_FINISHED = 2,
};

void Live_InitProfiles();
void Live_PumpProfiles(int32_t controller);
void Live_PumpProfileUpload(int32_t controller);
void Live_PumpProfileDownload(int32_t controller);
void Live_ReleaseProfileTasks();
void Live_StoreCachedProfile(int32_t controller, uint64_t userId, const PublicProfileInfo* profile);
const CachedProfile* Live_GetCachedProfile(int32_t controller, int32_t index);

// Front-end requests (none on the server): the ids to read, the profile to publish.
void Live_RequestProfiles(int32_t controller, const uint64_t* ids, int32_t count);
void Live_RequestProfileUpload(int32_t controller, const uint8_t* blob);
int32_t Live_GetProfileUploadState(int32_t controller);
int32_t Live_GetProfileDownloadState(int32_t controller);
int32_t Live_GetProfileDownloadNextAttempt(int32_t controller);
