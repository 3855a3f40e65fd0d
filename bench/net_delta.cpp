// One server frame of entity deltas: for each of 18 clients, a snapshot of 256 entity states
// written against that client's baselines (about 20% of the fields changed) and read back.
// Each client has baselines of its own (as each acknowledged a snapshot of its own), so the
// frame touches 18 sets of records, not one set 18 times. The "budget" counter is the
// frame's share of the 50 ms server frame (target: below 0.02).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "game/shared/entity_state.h"
#include "net/delta_entity.h"
#include "net/delta_tables.h"
#include "net/msg.h"

namespace {

constexpr int32_t kClients = 18;
constexpr int32_t kEntities = 256;
constexpr int32_t kTime = 100000;

void SetWord(uint8_t* r, int32_t offset, uint32_t v) { std::memcpy(r + offset, &v, 4); }

uint32_t FloatBits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// A value typical of the field's code.
void FieldValue(std::mt19937& rng, const DeltaField& f, uint8_t* r) {
  uint32_t x = rng();
  switch (f.code) {
    case DF_LINKED_REL_X: case DF_LINKED_REL_Y: case DF_LINKED_REL_Z:
    case DF_POS_X: case DF_POS_Y: case DF_POS_Z: case DF_LINKED_FLOAT: case DF_FLOAT:
      SetWord(r, f.offset, FloatBits(static_cast<float>(static_cast<int32_t>(x % 8000) - 4000) + 0.25f));
      break;
    case DF_LINKED_ANGLE: case DF_ANGLE:
      SetWord(r, f.offset, FloatBits(static_cast<float>(x % 360)));
      break;
    case DF_EVENT:
      SetWord(r, f.offset, x % DELTA_EVENT_COUNT);
      SetWord(r, f.offset + 4, rng() & 0xFF);
      break;
    case DF_TIME: case DF_TIME_72: case DF_TIME_74: case DF_EVENT_TIME:
      SetWord(r, f.offset, kTime - x % 400);
      break;
    case DF_TYPE_BYTE:
      break;
    default:
      SetWord(r, f.offset, f.code > 0 && f.code < 32 ? x & ((1u << f.code) - 1u) : x & 0xFFFF);
      break;
  }
}

// One client's snapshot: its baselines and the states sent against them.
struct Frame {
  int32_t changedFields = 0;
  std::vector<EntityState> baselines = std::vector<EntityState>(kEntities);
  std::vector<EntityState> states = std::vector<EntityState>(kEntities);
  explicit Frame(uint32_t seed) {
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < kEntities; ++i) {
      EntityState& b = baselines[i];
      std::memset(&b, 0, sizeof(b));
      b.entityNum = 18 + i * 7;
      b.kind = static_cast<int32_t>(rng() % 21);
      const DeltaFieldTable& t = Msg_GetEntityFieldTable(b.kind);
      uint8_t* r = reinterpret_cast<uint8_t*>(&b);
      for (int32_t k = 0; k < t.count; ++k) FieldValue(rng, t.fields[k], r);
      SetWord(r, 220, 0);
      SetWord(r, 8, 0);
      EntityState& s = states[i];
      s = b;
      uint8_t* n = reinterpret_cast<uint8_t*>(&s);
      for (int32_t k = 0; k < t.count; ++k) {
        if (rng() % 5 == 0) FieldValue(rng, t.fields[k], n);
        if (std::memcmp(r + t.fields[k].offset, n + t.fields[k].offset, 4) != 0) ++changedFields;
      }
      SetWord(n, 220, 0);
      SetWord(n, 8, 0);
    }
  }
};

std::vector<Frame> MakeFrames() {
  std::vector<Frame> frames;
  for (int32_t client = 0; client < kClients; ++client) frames.emplace_back(static_cast<uint32_t>(client + 1));
  return frames;
}

int32_t WriteSnapshot(const Frame& frame, int32_t client, std::vector<uint8_t>& buffer) {
  NetMsg msg;
  Msg_Init(&msg, buffer.data(), static_cast<int32_t>(buffer.size()));
  Msg_ResetEntityIndexBase(&msg);
  DeltaWriteContext context{};
  context.clientIndex = client;
  context.hasBase = 1;
  for (int32_t i = 0; i < kEntities; ++i) {
    Msg_WriteEntityStateDelta(&context, &msg, 0, 0, kTime, &frame.baselines[i], &frame.states[i], false);
  }
  // The list ends with entity index 2047 in the index code (which the reader takes as the end).
  Msg_WriteEntityIndex(&msg, 2047, ENTITY_INDEX_BITS);
  return msg.overflowed ? -1 : msg.curSize;
}

// The entities read; -1 when the stream did not read back cleanly to its end.
int32_t ReadSnapshot(const Frame& frame, const std::vector<uint8_t>& buffer, int32_t length,
                     std::vector<EntityState>& decoded) {
  NetMsg in{};
  Msg_InitReadOnly(&in, buffer.data(), length);
  Msg_ResetReadPosition(&in);
  Msg_ResetEntityIndexBase(&in);
  int32_t slot = 0;
  int32_t read = 0;
  for (;;) {
    int32_t index = Msg_ReadEntityIndex(&in, ENTITY_INDEX_BITS);
    if (index == 2047 || index < 0 || in.overflowed) break;
    while (slot < kEntities && frame.baselines[slot].entityNum != index) ++slot;
    if (slot == kEntities) return -1;
    Msg_ReadEntityStateDelta(&in, kTime, &frame.baselines[slot], &decoded[slot], index, nullptr);
    ++read;
  }
  return in.overflowed || in.readCount != length ? -1 : read;
}

// Outside the timing: every snapshot reads back to its end, and the fields whose codes carry
// these values exactly (plain integers, longs, times, floats) come back as sent.
bool CheckFrames(const std::vector<Frame>& frames, std::string* error) {
  std::vector<uint8_t> buffer(256 * 1024);
  for (int32_t client = 0; client < kClients; ++client) {
    const Frame& frame = frames[client];
    std::vector<EntityState> decoded = frame.baselines;
    int32_t length = WriteSnapshot(frame, client, buffer);
    int32_t read = length < 0 ? -1 : ReadSnapshot(frame, buffer, length, decoded);
    if (read < 0) {
      *error = "snapshot " + std::to_string(client) + " does not read back";
      return false;
    }
    for (int32_t i = 0; i < kEntities; ++i) {
      const DeltaFieldTable& t = Msg_GetEntityFieldTable(frame.states[i].kind);
      for (int32_t k = 0; k < t.count; ++k) {
        const DeltaField& f = t.fields[k];
        bool exact = (f.code >= 1 && f.code <= 32) || f.code == DF_LONG || f.code == DF_LINKED_LONG_80 ||
                     f.code == DF_LINKED_LONG_78 || f.code == DF_TIME || f.code == DF_TIME_72 ||
                     f.code == DF_TIME_74 || f.code == DF_FLOAT || f.code == DF_LINKED_FLOAT;
        if (!exact) continue;
        const uint8_t* sent = reinterpret_cast<const uint8_t*>(&frame.states[i]) + f.offset;
        const uint8_t* got = reinterpret_cast<const uint8_t*>(&decoded[i]) + f.offset;
        if (std::memcmp(sent, got, 4) != 0) {
          *error = "entity " + std::to_string(i) + " field " + std::to_string(k) + " differs";
          return false;
        }
      }
    }
  }
  return true;
}

void BM_EntitySnapshotFrame(benchmark::State& state) {
  std::vector<Frame> frames = MakeFrames();
  std::string error;
  if (!CheckFrames(frames, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<uint8_t> buffer(256 * 1024);
  std::vector<EntityState> decoded(kEntities);
  int64_t bytes = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int32_t client = 0; client < kClients; ++client) {
      int32_t length = WriteSnapshot(frames[client], client, buffer);
      bytes += length;
      benchmark::DoNotOptimize(ReadSnapshot(frames[client], buffer, length, decoded));
      benchmark::DoNotOptimize(decoded.data());
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  int64_t changed = 0;
  for (const Frame& f : frames) changed += f.changedFields;
  state.counters["bytes_per_client"] =
      benchmark::Counter(static_cast<double>(bytes) / (static_cast<double>(state.iterations()) * kClients));
  state.counters["fields_per_entity"] =
      benchmark::Counter(static_cast<double>(changed) / (static_cast<double>(kEntities) * kClients));
  state.counters["budget"] = benchmark::Counter(seconds / static_cast<double>(state.iterations()) / 0.050);
}
BENCHMARK(BM_EntitySnapshotFrame)->Unit(benchmark::kMillisecond);

// The server's own share: writing the 18 snapshots only.
void BM_EntitySnapshotWriteOnly(benchmark::State& state) {
  std::vector<Frame> frames = MakeFrames();
  std::vector<uint8_t> buffer(256 * 1024);
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int32_t client = 0; client < kClients; ++client) {
      benchmark::DoNotOptimize(WriteSnapshot(frames[client], client, buffer));
      benchmark::DoNotOptimize(buffer.data());
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["budget"] = benchmark::Counter(seconds / static_cast<double>(state.iterations()) / 0.050);
}
BENCHMARK(BM_EntitySnapshotWriteOnly)->Unit(benchmark::kMillisecond);

}  // namespace
