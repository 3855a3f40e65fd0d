#pragma once
// The server's performance record: frame samples taken by the server thread, and the binary
// status record that the query port answers with and that is uploaded to the back end's
// event log at an interval.
#include <cstdint>

// The binary status record, version 6, as it goes on the wire (little-endian fields).
struct __attribute__((packed)) DSBinaryStatus {
  uint8_t version;
  uint8_t maxClients;
  uint8_t clients;
  uint8_t gameType;
  uint8_t map;
  int16_t dataCentreId;
  int32_t hardwareId;
  int32_t serverId;
  uint8_t acquired;
  uint8_t timingCount;
  uint8_t averageDeviation;
  uint8_t maximumDeviation;
  uint8_t averageFrameTime;
  uint8_t maximumFrameTime;
  int16_t samples;
  int16_t uptimeMinutes;
  int16_t build;
};
constexpr int32_t DS_BINARY_STATUS_SIZE = 27;
static_assert(sizeof(DSBinaryStatus) == DS_BINARY_STATUS_SIZE, "binary status record v6");
constexpr int32_t DS_BINARY_STATUS_VERSION = 6;
constexpr uint32_t DS_PERF_EVENT_CATEGORY = 6;

// The interval's statistics (a snapshot; -1 = none for minima and maxima).
struct DSPerfStats {
  int32_t samples;
  int32_t lastSampleTime;
  int64_t deviationSum;
  int32_t deviationMin;
  int32_t deviationMax;
  uint64_t frameTimeSum;  // µs
  int64_t frameTimeMin;
  int64_t frameTimeMax;
  int32_t lastUploadTime;
};

// Server thread, once per server frame: the µs spent in the frame's work.
void DS_SamplePerformance(int32_t frameMicroseconds);
// Host frame: uploads the record when the interval has passed.
void DS_CheckPerformanceUpload();
// Once at host set-up: the first upload's offset, ds_event_logging and fresh statistics.
void DS_StartPerformanceInterval();
DSPerfStats DS_GetPerfStats();

// The record as it stands now.
DSBinaryStatus DS_BuildBinaryStatus();
// The record's 27 bytes.
void DS_WriteBinaryStatus(uint8_t out[DS_BINARY_STATUS_SIZE]);

// Where the upload goes (tests: a recorder; null restores the online event log).
using DSPerfUploadFn = bool (*)(const void* data, uint32_t size, uint32_t category);
void DS_SetPerfUploadForTest(DSPerfUploadFn upload);
