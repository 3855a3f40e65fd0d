// The performance samples, the binary status record and its periodic upload.
#include "dedicated/ds_perf.h"

#include <cstring>

#include "core/common_misc.h"
#include "core/dvar.h"
#include "core/print.h"
#include "core/string_table.h"
#include "core/threads.h"
#include "database/asset_hash.h"
#include "dedicated/ds_build_number.h"
#include "dedicated/ds_command_line.h"
#include "dedicated/ds_host.h"
#include "dedicated/ds_timescale.h"
#include "live/live_task_helpers.h"
#include "net/msg.h"

namespace {

constexpr int32_t kServerFrameMs = 50;
constexpr int32_t kMinUploadIntervalSeconds = 60;
constexpr int32_t kBuildBase = 627000;

// Written by the server thread, read and reset by the main thread and the query handlers.
struct PerfRecord {
  volatile int32_t lock;
  DSPerfStats stats;
} s_perf;

const Dvar* s_eventLogging;
DSPerfUploadFn s_upload = Live_RecordEvent;

// Call with the lock held. lastUploadTime is left alone, because it paces the uploads and must
// survive the reset of an interval.
void ResetStats(int32_t now) {
  s_perf.stats.samples = 0;
  s_perf.stats.lastSampleTime = now;
  s_perf.stats.deviationSum = 0;
  s_perf.stats.deviationMin = -1;
  s_perf.stats.deviationMax = -1;
  s_perf.stats.frameTimeSum = 0;
  s_perf.stats.frameTimeMin = -1;
  s_perf.stats.frameTimeMax = -1;
}

// Gives 0, which means logging is off, until DS_StartPerformanceInterval has defined the dvar.
// Sampling and uploading therefore do nothing before that.
int32_t EventLoggingSeconds() { return s_eventLogging ? s_eventLogging->current.integer : 0; }

// Takes an unsigned value, so a negative number cast by the caller arrives as a huge one and
// becomes 255, not 0.
uint8_t Clamp255(uint64_t value) { return value > 255 ? 255 : static_cast<uint8_t>(value); }
int16_t Clamp16(int64_t value) {
  if (value > 32767) return 32767;
  if (value < -32768) return -32768;
  return static_cast<int16_t>(value);
}

// The value 255 stands for an unknown game type, which is why the last row that can be reported is
// 254. MapIndex follows the same rule.
uint8_t GameTypeRow() {
  constexpr const char* kTable = "mp/gametypesTable.csv";
  // Only a loaded table: a query must not make the database create a default one.
  if (DB_IsAssetMissingOrDefault(ASSET_TYPE_STRINGTABLE, kTable)) return 255;
  const StringTable* table = nullptr;
  StringTable_Lookup(kTable, &table);
  if (!table || table->columnCount < 1) return 255;
  int32_t row = StringTable_FindRow(table, 0, Dvar_GetStringByName("g_gametype"));
  return row < 0 || row > 254 ? 255 : static_cast<uint8_t>(row);
}

uint8_t MapIndex() {
  int32_t index = Com_GetMapIndex(Dvar_GetStringByName("ui_mapname"));
  return index < 0 || index > 254 ? 255 : static_cast<uint8_t>(index);
}

// -1 marks an empty minimum or maximum, so the values passed in must not be negative. The first
// value after a reset sets both.
void Fold(int32_t value, int32_t* min, int32_t* max) {
  if (*min == -1 || value < *min) *min = value;
  if (*max == -1 || value > *max) *max = value;
}
void Fold(int64_t value, int64_t* min, int64_t* max) {
  if (*min == -1 || value < *min) *min = value;
  if (*max == -1 || value > *max) *max = value;
}

}  // namespace

void DS_SamplePerformance(int32_t frameMicroseconds) {
  if (EventLoggingSeconds() == 0) return;
  int32_t now = DS_Env()->now();
  DS_SpinLock(&s_perf.lock);
  DSPerfStats& s = s_perf.stats;
  // The first sample after a reset only sets the time base, since a deviation needs two points in
  // time. Its frame time is left out as well.
  if (s.samples > 0) {
    // The distance from the 50 ms frame, in either direction: samples 57 ms apart give 7, samples
    // 45 ms apart give 5.
    int32_t d = now - s.lastSampleTime - kServerFrameMs;
    if (d < 0) d = -d;
    s.deviationSum += d;
    Fold(d, &s.deviationMin, &s.deviationMax);
    // A negative duration counts as 0, because -1 would be taken for the empty mark in Fold.
    int64_t frame = frameMicroseconds < 0 ? 0 : frameMicroseconds;
    s.frameTimeSum += static_cast<uint64_t>(frame);
    Fold(frame, &s.frameTimeMin, &s.frameTimeMax);
  }
  s.lastSampleTime = now;
  ++s.samples;
  DS_SpinUnlock(&s_perf.lock);
}

DSPerfStats DS_GetPerfStats() {
  DS_SpinLock(&s_perf.lock);
  // Copied under the lock, so that the sums and the sample count belong to the same moment; the
  // averages are computed later from the copy.
  DSPerfStats copy = s_perf.stats;
  DS_SpinUnlock(&s_perf.lock);
  return copy;
}

DSBinaryStatus DS_BuildBinaryStatus() {
  DSPerfStats s = DS_GetPerfStats();
  DSBinaryStatus r{};
  r.version = DS_BINARY_STATUS_VERSION;
  r.maxClients = Clamp255(static_cast<uint32_t>(Dvar_GetIntByName("sv_maxclients")));
  r.clients = Clamp255(static_cast<uint32_t>(DS_CountConnectedMembers()));
  r.gameType = GameTypeRow();
  r.map = MapIndex();
  r.dataCentreId = static_cast<int16_t>(DS_GetDcid());
  r.hardwareId = DS_GetHwid();
  r.serverId = DS_GetServerId();
  r.acquired = DS_IsAcquired() ? 1 : 0;
  r.timingCount = 4;
  // Guards the divisions: without samples both averages keep the 0 from the initialisation.
  if (s.samples > 0) {
    r.averageDeviation = Clamp255(static_cast<uint64_t>(s.deviationSum / s.samples));
    // Microseconds are rounded to the nearest millisecond. A sum of 33200 over 2 samples is 16600,
    // and adding 500 before dividing by 1000 gives 17.
    r.averageFrameTime = Clamp255((s.frameTimeSum / static_cast<uint64_t>(s.samples) + 500) / 1000);
  }
  // An empty maximum is sent as 0. Cast directly, its -1 would turn into a huge number and be sent
  // as 255.
  r.maximumDeviation = s.deviationMax < 0 ? 0 : Clamp255(static_cast<uint64_t>(s.deviationMax));
  r.maximumFrameTime = s.frameTimeMax < 0 ? 0 : Clamp255((static_cast<uint64_t>(s.frameTimeMax) + 500) / 1000);
  // Two-byte fields saturate instead of wrapping into nonsense on long intervals and uptimes.
  r.samples = Clamp16(s.samples);
  r.uptimeMinutes = Clamp16(Sys_Milliseconds() / 60000);
  int32_t build = DS_GetBuildNumber();
  // Only the distance from the base fits the two-byte field: build 627123 is sent as 123, and a
  // build at or below the base as 0.
  r.build = build > kBuildBase ? Clamp16(build - kBuildBase) : 0;
  return r;
}

// Writes field by field in the order of DSBinaryStatus. The widths add up to 27 bytes: five single
// bytes, a short, two longs, six single bytes and three shorts. A new field has to be added here,
// in the struct and in the size constant.
void DS_WriteBinaryStatus(uint8_t out[DS_BINARY_STATUS_SIZE]) {
  DSBinaryStatus r = DS_BuildBinaryStatus();
  NetMsg msg{};
  Msg_Init(&msg, out, DS_BINARY_STATUS_SIZE);
  Msg_WriteByte(&msg, r.version);
  Msg_WriteByte(&msg, r.maxClients);
  Msg_WriteByte(&msg, r.clients);
  Msg_WriteByte(&msg, r.gameType);
  Msg_WriteByte(&msg, r.map);
  Msg_WriteShort(&msg, r.dataCentreId);
  Msg_WriteLong(&msg, r.hardwareId);
  Msg_WriteLong(&msg, r.serverId);
  Msg_WriteByte(&msg, r.acquired);
  Msg_WriteByte(&msg, r.timingCount);
  Msg_WriteByte(&msg, r.averageDeviation);
  Msg_WriteByte(&msg, r.maximumDeviation);
  Msg_WriteByte(&msg, r.averageFrameTime);
  Msg_WriteByte(&msg, r.maximumFrameTime);
  Msg_WriteShort(&msg, r.samples);
  Msg_WriteShort(&msg, r.uptimeMinutes);
  Msg_WriteShort(&msg, r.build);
}

// Called each host frame and returns early until the interval has passed. A setting of 10 seconds
// is treated as 60.
void DS_CheckPerformanceUpload() {
  int32_t seconds = EventLoggingSeconds();
  if (seconds == 0) return;
  if (seconds < kMinUploadIntervalSeconds) seconds = kMinUploadIntervalSeconds;
  int32_t now = DS_Env()->now();
  // The difference is taken in 32 bits (the clock wraps); the interval in 64 (it may not fit).
  int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(s_perf.stats.lastUploadTime));
  if (static_cast<int64_t>(elapsed) < static_cast<int64_t>(seconds) * 1000) return;
  // Moved on before the upload, whose result is not looked at, so a failed upload is not tried
  // again until the next interval.
  s_perf.stats.lastUploadTime = now;
  uint8_t record[DS_BINARY_STATUS_SIZE];
  DS_WriteBinaryStatus(record);
  s_upload(record, DS_BINARY_STATUS_SIZE, DS_PERF_EVENT_CATEGORY);
  DS_SpinLock(&s_perf.lock);
  // The reset comes after the record has been built from the old statistics. The lock is taken
  // only here, so the server thread does not spin while the upload call runs.
  ResetStats(now);
  DS_SpinUnlock(&s_perf.lock);
}

void DS_StartPerformanceInterval() {
  int32_t start = static_cast<int32_t>(Sys_Microseconds() % 600);
  Com_PrintToChannel(CON_CHANNEL_DEDICATED_SERVER, "Perf Interval Startval: %d\n", start);
  int32_t now = DS_Env()->now();
  s_eventLogging = Dvar_DefineInt("ds_event_logging", 600, 0, 2147483647, 0,
                                  "Turn on dedicated server logging.  0 Means off, anything non-zero is logging "
                                  "interval in seconds.  Anything below 60 seconds is clamped to 60 seconds.");
  DS_SpinLock(&s_perf.lock);
  ResetStats(now);
  // Lies up to 599 seconds in the future, which delays the first upload by that much. With a start
  // value of 120 and an interval of 600, it happens 720 seconds from now.
  s_perf.stats.lastUploadTime = now + start * 1000;
  DS_SpinUnlock(&s_perf.lock);
}

void DS_SetPerfUploadForTest(DSPerfUploadFn upload) { s_upload = upload ? upload : Live_RecordEvent; }
