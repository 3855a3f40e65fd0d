#pragma once
// Global counters: amounts added to named title-wide counters are batched and uploaded every
// counterUploadInterval minutes; totals are downloaded when a script asked for one.
#include <cstdint>

constexpr int32_t LIVE_COUNTER_MAX_ENTRIES = 63;
constexpr int64_t LIVE_COUNTER_UPLOAD_CAP = 50000;

void LiveCounter_Init();
int32_t LiveCounter_FindId(const char* name);
void LiveCounter_Add(int32_t id, int64_t amount);
// 0 before the table is loaded; -1 while the total of the counter is unknown.
int64_t LiveCounter_GetTotal(int32_t id);
void LiveCounter_Frame(int32_t controller);
bool LiveCounter_Upload(int32_t controller);
bool LiveCounter_Download(int32_t controller);
void LiveCounter_ClearTasks(int32_t controller);
// The amount waiting for the next upload of the counter (tests and the console).
int64_t LiveCounter_GetPending(int32_t id);
bool LiveCounter_IsLoaded();

void LiveCounter_ResetForTest();
// Moves the upload and download times ms earlier, as if that much time had passed.
void LiveCounter_AdvanceForTest(int32_t ms);
