#pragma once
// The lobby server's stats (service 4) and counters (service 23). Stats: task 1 writes rows
// (each row: UInt32 board, UInt64 entity, UInt8 write type, Int64 value, then Int32 columns),
// task 3 reads rows of listed entities, task 4 reads by rank, task 5 reads around a pivot
// entity; a board ranks its rows by value, highest first. Replies carry the entity, value,
// rank, name, a zero word and ten Int32 columns (unwritten ones 0). Write types: 0 replaces,
// 1 adds, 2 keeps the maximum. Counters: task 1 adds UInt32 id / Int64 amount pairs, task 2
// answers the totals of the listed ids.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lobby_server/lobby_wire.h"

namespace lobby_server {

constexpr uint8_t STATS_SERVICE = 4;
constexpr uint8_t COUNTER_SERVICE = 23;
constexpr int STATS_COLUMNS = 10;

struct StoredRow {
  uint64_t entity = 0;
  int64_t value = 0;
  std::string name;
  int32_t columns[STATS_COLUMNS] = {};
};

struct WrittenRow {
  uint32_t board = 0;
  uint64_t entity = 0;
  uint8_t writeType = 0;
  int64_t value = 0;
  std::vector<int32_t> columns;
};

// Parses the rows of a write task's parameters; false on a malformed row.
bool ParseStatsWrite(const lobby_wire::Bytes& parameters, std::vector<WrittenRow>* rows);

class StatsStore {
 public:
  void putRow(uint32_t board, const StoredRow& row);
  std::vector<StoredRow> board(uint32_t board) const;  // by rank
  int64_t counterTotal(uint32_t id) const;
  void setCounterTotal(uint32_t id, int64_t total) { m_counters[id] = total; }
  bool handle(uint8_t service, uint8_t task, const lobby_wire::Bytes& parameters, uint32_t* error,
              lobby_wire::Bytes* results);

 private:
  void sorted(uint32_t board, std::vector<StoredRow>* rows) const;
  std::map<uint32_t, std::map<uint64_t, StoredRow>> m_boards;
  std::map<uint32_t, int64_t> m_counters;
};

}  // namespace lobby_server
