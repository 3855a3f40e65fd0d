#pragma once
// The matchmaking record the server publishes with its session, its wire form for the
// matchmaking service's create and update tasks, the update schedule, and the task helpers
// of the session module.
#include <cstdint>

#include "online/qvLobby/qvMatchMaking/qvMatchMakingInfo.h"

struct TaskSlot;

class MatchMakingInfo : public qvMatchMakingInfo {
 public:
  MatchMakingInfo();
  MatchMakingInfo(const MatchMakingInfo& other) = default;
  MatchMakingInfo& operator=(const MatchMakingInfo& other) = default;
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return 392; }
  bool serialize(qvByteBuffer& buffer) const override;

  int32_t parkList;
  int32_t playlistVersion;
  int32_t buildNumber;
  int32_t reserved1, reserved2, reserved3;
  uint32_t reserved4, reserved5;
  float reserved6, reserved7;
  int32_t maxPrivate;
  int32_t privateFilled;
  uint8_t reservedBlob[16];
  uint32_t dataCentreId;
  uint32_t reserved8;
  qvSecurityKey sessionKey;
  uint8_t allowToJoin;
  uint8_t dirty;
  uint8_t published;
  uint32_t updateTimer;
  uint8_t allPublic;         // every slot offered as public
  uint8_t allPublicChanged;  // the all-public flag was changed
};
static_assert(sizeof(MatchMakingInfo) == 392, "matchmaking record layout");

// The one published record (g_matchmakingInfo in log lines).
MatchMakingInfo* MatchMakingInfo_Get();

void MatchMakingInfo_SetMaxPrivate(int32_t n);
void MatchMakingInfo_SetMaxPublic(int32_t n);
void MatchMakingInfo_SetPrivateFilled(int32_t n);
void MatchMakingInfo_SetPublicFilled(int32_t n);
void MatchMakingInfo_SetParkList(int32_t n);
void MatchMakingInfo_SetSessionID(const qvSecurityID& id);
void MatchMakingInfo_SetSessionKey(const qvSecurityKey& key);
int32_t MatchMakingInfo_GetPrivateFilled();
int32_t MatchMakingInfo_GetPublicFilled();
int32_t MatchMakingInfo_GetFreePrivate();
int32_t MatchMakingInfo_GetFreePublic();
qvSecurityID MatchMakingInfo_GetSessionID();
// Dirty records go out at most every minIntervalMsec; published ones every refreshMsec.
bool MatchMakingInfo_IsUpdateDue(uint32_t frameMsec, uint32_t minIntervalMsec, uint32_t refreshMsec);
void Live_SetPlaylistVersion(int32_t controller);

// Matchmaking tasks in session task slots; the polls answer 0 pending, 1 done, 2 failed.
void vlCreateSession(TaskSlot* slot, MatchMakingInfo* record);
int32_t vlCreateSessionComplete(TaskSlot* slot, int32_t* error);
void vlUpdateSession(TaskSlot* slot, MatchMakingInfo* record);
int32_t vlUpdateSessionComplete(TaskSlot* slot);
void vlDeleteSession(TaskSlot* slot, const qvSecurityID& id);
int32_t vlDeleteSessionComplete(TaskSlot* slot);
int32_t vlFindSessionsComplete(TaskSlot* slot, int32_t* count);

// One search result: the session, its host and its key.
struct SessionSearchResult {
  uint8_t sessionID[8];
  uint8_t hostAddress[37];
  uint8_t sessionKey[16];
};
static_assert(sizeof(SessionSearchResult) == 61, "search result layout");
constexpr int32_t SESSION_SEARCH_MAX_RESULTS = 50;
const SessionSearchResult* const* Live_GetSessionSearchResults(int32_t* count);
