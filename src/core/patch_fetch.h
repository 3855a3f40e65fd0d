#pragma once
// The patch fastfile of the day: after a lobby host acquires the server it names a patch
// version, and the server downloads that patch from the back end's publisher storage into a
// fixed buffer, from which the asset database loads the zone "ffotd_mp".
//
// File layout (little-endian): u16 version; when version >= 32 a u16 header length h and h
// header bytes; then the zone data (a fastfile).
#include <cstdint>

#include "live/live_tasks.h"

constexpr int32_t FFOTD_BUFFER_SIZE = 128000;
constexpr int32_t FFOTD_NOT_FETCHED_VERSION = 0x7FFF;
constexpr int32_t FFOTD_NOT_FETCHED_REPORTED_VERSION = 0x7FFE;
constexpr int32_t FFOTD_HEADER_MIN_VERSION = 32;
// The channel value every message of the fetch prints on.
constexpr int32_t FFOTD_PRINT_CHANNEL = 0x8010;

struct FFotDState {
  bool pending;          // a fetch is wanted and not given up
  bool fetched;          // the buffer holds a complete, accepted file
  int32_t wantedVersion; // 0: none
  int32_t buildId;       // the lobby's build number (second number of the file name)
  int32_t fetchedBytes;
  int32_t attempts;      // fetches started since the last reset
  int32_t lastAttempt;   // Sys_Milliseconds of the last start
  int32_t checksumSeed;
  uint8_t buffer[FFOTD_BUFFER_SIZE];
  LiveStorageRequest request;
};

// What the fetch asks of the online layer; the live layer's functions by default.
struct FFotDOnlineOps {
  bool (*isTaskActive)(int32_t kind);
  int32_t (*startTask)(int32_t kind, int32_t controller);
  int32_t (*taskController)(int32_t slot);
  void (*clearTask)(int32_t slot);
  bool (*isOnline)();
  int32_t (*connectState)();
  int32_t (*lobbyServiceStatus)(int32_t controller);
  void (*startDownload)(int32_t slot, LiveStorageRequest* request);
  int32_t (*pollTask)(int32_t slot, LiveStorageRequest* request);
};
// null restores the live layer's functions (tests install their own).
void Com_SetFFotDOnlineOps(const FFotDOnlineOps* ops);

// Registers com_ffotdAllowUnsigned (start-up only; default off): a downloaded patch must be
// a signed fastfile unless it is set.
void Com_RegisterPatchFetchDvars();
bool Com_IsUnsignedFFotDAllowed();

void Com_SetFFotDVersion(int32_t version, int32_t buildId);
void Com_SetTableChecksumSeed(int32_t value);
int32_t Com_GetTableChecksumSeed();
// false while a fetch is pending and incomplete; else starts over (same version), true.
bool Com_ResetFFotDFetch();
void Com_PollFFotD(int32_t controller);
// The poll at a given time (Com_PollFFotD passes Sys_Milliseconds).
void Com_PollFFotDAt(int32_t controller, int32_t now);
// The patch task's step: 0 while it runs, else its result (1 done, 2 failed).
int32_t Com_OnFFotDSegment(int32_t slot);
bool Com_IsFFotDResolved();
const uint8_t* Com_GetFFotDData(int32_t* size);
const uint8_t* Com_GetFFotDHeader(int32_t* size);
bool Com_HasFFotDHeader();
int32_t Com_GetFFotDVersion();
int32_t Com_GetFFotDVersionReported();
void Com_ConstructFFotDRequest();
void Com_DestroyFFotDRequest();

// The wait before the next attempt in milliseconds: min(2^attempts, 60) seconds.
int32_t Com_GetFFotDRetryDelay(int32_t attempts);
// Tests: the state, and a return to the initial state.
FFotDState* Com_GetFFotDState();
void Com_ResetFFotDStateForTest();
