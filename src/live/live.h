#pragma once
// The Live layer: the game's single entry into the online back end. Start-up, the frame pump
// that services every online module in a fixed order, and the queries the program asks.
#include <cstdint>

// Core start-up and frame.
void Live_InstallOnlineMemoryHooks();
void LiveStorage_Init();
void Live_Init();
void Live_Frame(int32_t frameMsec);
void Live_Shutdown();
void LiveStorage_InitStatsGroups();
void LiveStats_ReleaseProfileResults();
void LiveStats_ReleaseResults();
void LiveStats_ClearPendingAfterError();
void Squads_CancelTasks();

// Queries (main thread).
bool Live_IsInitialized();
bool Live_IsOnline();
bool Live_IsOnlineAndNetworkStarted();
bool Live_IsNetworkStarted();
bool Live_IsNetworkUnavailable();
bool Live_IsUserSignedIn();
// Code 9 and false while the online prerequisites are not met.
bool Live_CheckOnlinePlayAllowed(int32_t* code);
uint64_t Live_GetXuid(int32_t controller);
int32_t Live_GetControllerForXuid(uint64_t xuid);
bool Live_IsLocalXuid(uint64_t xuid);
const char* Live_GetLocalPlayerName();
int32_t Live_GetNATType();
// The 37-byte serialised local common address, or 37 zero bytes without one.
const uint8_t* Live_GetLocalCommonAddrBytes();
int32_t Live_GetUploadBandwidth();
bool Live_IsClientIdle();
bool Live_IsLoginComplete();
void Live_MarkBandwidthTestDone();

// The Live task set ("Live_Init"): kind 1 slots hold a probe batch (their user data is its
// vlQoSMultiProbeListener), kind 3 slots run the bandwidth test.
struct TaskSet;
struct TaskSlot;
TaskSet* Live_GetLiveTaskSet();
// Kilobits per second times 1000 of a test record (bytes in the low 29 bits; durations
// below 2 ms count as 1 ms).
int32_t Live_BandwidthFigure(uint32_t bytes, uint32_t durationMs);
// The early-out check of a kind-1 slot: 0 waiting, 1 complete or ended early, 2 more answers
// than probes; the listener is reset and the slot cleared unless 0.
int32_t Live_CheckQoSProbeEarlyOut(TaskSlot* slot);
// Tests: the early-out bookkeeping back to no reply seen.
void Live_ResetQoSEarlyOutForTest();
// One step of the test of a kind-3 slot: 0 running, 1 finished or failed (slot cleared).
int32_t Live_PumpBandwidthTest(TaskSlot* slot);
void Live_CheckBandwidthTestRetry();
