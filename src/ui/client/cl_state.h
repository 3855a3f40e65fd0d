#pragma once
// Client-side state the rest of the program asks about: connection and sign-in, the
// player-state history, the frame's bone-matrix buffer and the menu screen placements.
#include <cstdint>

struct DObj;
struct DObjBoneMatrix;

bool CL_ControllerToLocalClient(int32_t controller, int32_t* localClient);
const char* CL_GetPlayerName(int32_t localClient);
bool CL_IsActive(int32_t localClient);
int32_t CL_GetSignInState();
// The client's connection state (0 on the server: it never connects anywhere).
int32_t CL_GetConnectionState();
void CL_SetConnectionState(int32_t state);
// Runs the online storage's reset when the set of zones changes.
void CL_OnZonesChanged();

struct ClientConnectionInfo {
  int32_t state;
  int32_t value;
  char serverName[1024];
  char text[1024];
};
void CL_GetConnectionInfo(ClientConnectionInfo* info);
bool CL_GetClientInfoText(int32_t localClient, int32_t clientNum, char* out, int32_t size);

// Player-state history: 256 entries of 35 words (server time, group A words, one spare word,
// group B words), then the index of the next entry to write.
constexpr int32_t CL_HISTORY_ENTRIES = 256;
constexpr int32_t CL_HISTORY_ENTRY_WORDS = 35;
struct ClientStateHistory {
  int32_t entries[CL_HISTORY_ENTRIES][CL_HISTORY_ENTRY_WORDS];
  int32_t next;
};
// From the newest entry back, the first at or before the server time fills player-state words
// 7..12, 6 and 42 (group A) or 48..72 (group B, written from the area's start).
bool CL_GetHistoryGroupA(const ClientStateHistory* history, int32_t serverTime, int32_t* playerStateWords);
bool CL_GetHistoryGroupB(const ClientStateHistory* history, int32_t serverTime, int32_t* groupBWords);

// The frame's bone buffer: 262,128 bytes handed out in 16-byte steps.
constexpr uint32_t CL_FRAME_BONE_BYTES = 0x3fff0;
void* CL_AllocFrameBoneMemory(uint32_t bytes);
// Starts a frame: the buffer is empty again and the stamp advances.
void CL_BeginFrameBones();
int32_t CL_GetFrameStamp();
uint32_t CL_GetFrameBoneBytesUsed();
// The model's matrices for this frame: true when every bone of the 256-bit mask is already
// calculated; false when a fresh buffer was attached and bones remain to calculate.
bool CL_GetSkeletonMatrices(DObj* model, const uint32_t* boneMask, DObjBoneMatrix** matrices);
