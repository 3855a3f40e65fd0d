// The stats client's reads and writes against the test lobby server: the input is the
// server's answer to one request, in any of the forms the server can answer.
//
// Input: byte 0 (bits 0-1 the request: by entity ids, by rank, by pivot, a write; bits 2-4
// the answer's form), byte 1 the number of rows asked for (0-8), 4 bytes the error code of
// an error answer, then the answer's results section.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "online/qvLobby/qvStats/qvStats.h"
#include "lobby_support.h"

namespace {
using lobby_server::Reply;

constexpr uint8_t kService = 4;
constexpr uint32_t kMaxRows = 8;

const Reply::Kind kKinds[8] = {Reply::RESULT, Reply::ERROR,  Reply::ASYNC,  Reply::ASYNC_EARLY,
                               Reply::SILENT, Reply::LSG,    Reply::RESULT, Reply::RESULT};

// Pumps until the task ends, for at most about the given milliseconds.
void Finish(fuzzsupport::LobbySetup& setup, const qvReference<qvRemoteTask>& task, int milliseconds) {
  for (int i = 0; i < milliseconds && task->getStatus() == QV_PENDING; ++i) {
    setup.service.pump();
    Plat_Sleep(1);  // the server's answer is on its way over loopback
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzsupport::LobbySetup* setup = new fuzzsupport::LobbySetup();
  if (size < 6 || size > 8192) return 0;
  if (!setup->ready()) return 0;
  fuzzsupport::Input in{data, size};
  const uint8_t options = in.u8();
  const uint32_t rows = in.u8() % (kMaxRows + 1);
  const uint32_t error = in.u32();
  Reply reply;
  reply.kind = kKinds[(options >> 2) & 7];
  reply.error = error;
  reply.results = in.bytes(size);

  qvStats* stats = setup->service.getStats();
  if (stats == nullptr) abort();
  static qvStatsInfo results[kMaxRows + 1];
  for (qvStatsInfo& r : results) r = qvStatsInfo();
  qvReference<qvRemoteTask> task;
  uint64_t entities[kMaxRows];
  for (uint32_t i = 0; i < kMaxRows; ++i) entities[i] = 100 + i;
  switch (options & 3) {
    case 0:
      setup->server.script(kService, 3, reply);
      stats->readStatsByEntityID(task, 7, entities, rows, results);
      break;
    case 1:
      setup->server.script(kService, 4, reply);
      stats->readStatsByRank(task, 7, 1, results, rows);
      break;
    case 2:
      setup->server.script(kService, 5, reply);
      stats->readStatsByPivot(task, 7, entities[0], results, rows);
      break;
    default: {
      setup->server.script(kService, 1, reply);
      qvStatsInfo* write[kMaxRows];
      for (uint32_t i = 0; i < rows; ++i) {
        results[i].leaderboardID = 7;
        results[i].entityID = entities[i];
        results[i].rating = static_cast<int64_t>(i) * 10;
        write[i] = &results[i];
      }
      stats->writeStats(task, write, rows);
      break;
    }
  }
  if (!task) return 0;
  // Tasks have no time-out of their own: one the server leaves unanswered (or answers in a
  // form meant for other tasks) waits until the caller gives up. Every other answer ends it.
  const bool answered = reply.kind != Reply::SILENT && reply.kind != Reply::LSG;
  Finish(*setup, task, answered ? 3000 : 20);
  if (task->getStatus() == QV_PENDING) {
    if (answered) abort();
    task->cancel();
    setup->service.disconnect();  // the next input starts on a fresh connection
    setup->connected = false;
  }
  if (task->getNumResults() > rows) abort();
  for (const qvStatsInfo& r : results) {
    if (r.entityName[64] != 0) abort();
  }
  return 0;
}
