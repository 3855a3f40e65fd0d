#pragma once
// What the core's patch fetch and content packs need of the online integration: the task
// set, the connection state, the lobby service and publisher-storage downloads.
#include <cstdint>

// A download from the back end's publisher storage into a caller buffer.
struct LiveStorageRequest {
  char fileName[64];
  void* fileRecord;  // the online library's records, owned by the request
  void* slotRecord;
  struct {
    uint8_t* destination;
    int32_t capacity;
  } blob;
  char tag[16];
  int32_t bytesReceived;  // when the task is done
  int32_t errorCode;      // when the task failed (1000: no such file)
};

constexpr int32_t LIVE_TASK_FFOTD = 14;
constexpr int32_t LIVE_CONNECT_STATE_CONNECTED = 2;
constexpr int32_t LIVE_LOBBY_STATUS_CONNECTED = 2;
constexpr int32_t LIVE_ERROR_NO_SUCH_FILE = 1000;

bool TaskManager_IsTaskActive(int32_t kind);
// A task slot of that kind for the controller, or -1 when none is free.
int32_t TaskManager_StartTask(int32_t kind, int32_t controller);
int32_t TaskManager_GetTaskController(int32_t slot);
void TaskManager_ClearTask(int32_t slot);
bool Live_IsOnline();
int32_t Live_GetConnectState();
// The status of the controller's lobby service, or -1 when it does not exist.
int32_t Live_GetLobbyServiceStatus(int32_t controller);
void Live_StartPublisherFileDownload(int32_t slot, LiveStorageRequest* request);
// 0 running, 1 done (bytesReceived set), 2 failed (errorCode set).
int32_t Live_PollTask(int32_t slot, LiveStorageRequest* request);
void Live_ConstructStorageRequest(LiveStorageRequest* request);
void Live_DestroyStorageRequest(LiveStorageRequest* request);
bool Live_HasSocialConfig();
// Whether the storage layer has fetched what the host waits for before it advertises a
// session (playlists, the server time and the social configuration).
bool LiveStorage_IsReadyForHost();
// The flags of the current playlist entry.
uint32_t LiveStorage_GetCurrentPlaylistEntryFlags();
