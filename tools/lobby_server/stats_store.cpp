/*
 * Holds ranked boards and running counters in memory and answers the tasks that write and read
 * them. Writes merge into rows keyed by board and entity; ranks are not stored but come from
 * sorting a copy of the board for each read. The read tasks differ only in how they pick rows,
 * then share one reply encoder at the end.
 */
#include "lobby_server/stats_store.h"

#include <algorithm>

namespace lobby_server {

using lobby_wire::Bytes;
using lobby_wire::Reader;
using lobby_wire::Writer;

namespace {
constexpr uint32_t kBadParameters = 103;

}  // namespace

bool ParseStatsWrite(const Bytes& parameters, std::vector<WrittenRow>* rows) {
  Reader r(parameters.data(), parameters.size());
  uint8_t tag = 0;
  // Rows carry no count: one starts at each UInt32 tag, and any other tag or the end of the data
  // finishes the list. Empty parameters therefore succeed with no rows.
  while (r.peekTag(&tag) && tag == lobby_wire::TAG_UINT32) {
    WrittenRow row;
    if (!r.u32(&row.board) || !r.u64(&row.entity) || !r.u8(&row.writeType) || !r.i64(&row.value)) return false;
    // A column without a value travels as the NaN tag.
    while (r.peekTag(&tag) && (tag == lobby_wire::TAG_INT32 || tag == lobby_wire::TAG_NAN)) {
      int32_t c = 0;
      // A NaN column is stored as 0x7FFFFFFF rather than skipped, which keeps the columns after it
      // at their own index.
      if (!r.i32OrNan(&c)) return false;
      row.columns.push_back(c);
    }
    rows->push_back(row);
  }
  return true;
}

void StatsStore::putRow(uint32_t board, const StoredRow& row) { m_boards[board][row.entity] = row; }

void StatsStore::sorted(uint32_t board, std::vector<StoredRow>* rows) const {
  auto it = m_boards.find(board);
  if (it == m_boards.end()) return;
  // The map yields rows by ascending entity id and the stable sort keeps that order for equal
  // values, so of entities 5 and 9 with the same value, 5 ranks first.
  for (const auto& [id, row] : it->second) rows->push_back(row);
  std::stable_sort(rows->begin(), rows->end(), [](const StoredRow& a, const StoredRow& b) { return a.value > b.value; });
}

std::vector<StoredRow> StatsStore::board(uint32_t board) const {
  std::vector<StoredRow> rows;
  sorted(board, &rows);
  return rows;
}

int64_t StatsStore::counterTotal(uint32_t id) const {
  // Uses find rather than [] so that asking for an unknown counter does not create it.
  auto it = m_counters.find(id);
  return it == m_counters.end() ? 0 : it->second;
}

// Returns false for an unknown service or task; malformed parameters return true with *error set
// and leave *results as it was.
bool StatsStore::handle(uint8_t service, uint8_t task, const Bytes& parameters, uint32_t* error, Bytes* results) {
  *error = 0;
  Reader r(parameters.data(), parameters.size());
  if (service == COUNTER_SERVICE) {
    if (task == 1) {
      uint32_t id = 0;
      int64_t amount = 0;
      uint8_t tag = 0;
      // A zero tag ends the list just as the end of the data does.
      while (r.peekTag(&tag) && tag != 0) {
        if (!r.u32(&id) || !r.i64(&amount)) {
          *error = kBadParameters;
          return true;
        }
        m_counters[id] += amount;
      }
      Writer w;
      w.u32(0);
      *results = w.bytes();
      return true;
    }
    if (task == 2) {
      std::vector<uint32_t> ids;
      uint32_t id = 0;
      uint8_t tag = 0;
      while (r.peekTag(&tag) && tag != 0 && r.u32(&id)) ids.push_back(id);
      Writer records;
      // Totals follow the order of the request; a repeated id is answered again and an unknown one
      // gives 0.
      for (uint32_t each : ids) records.u32(each).i64(counterTotal(each));
      Writer w;
      w.u32(static_cast<uint32_t>(ids.size()));
      if (!ids.empty()) w.u32(static_cast<uint32_t>(ids.size())).append(records.bytes());
      *results = w.bytes();
      return true;
    }
    return false;
  }
  if (service != STATS_SERVICE) return false;
  std::vector<StoredRow> answer;
  std::vector<uint64_t> ranks;
  uint32_t total = 0;
  if (task == 1) {
    std::vector<WrittenRow> rows;
    if (!ParseStatsWrite(parameters, &rows)) {
      *error = kBadParameters;
      return true;
    }
    for (const WrittenRow& w : rows) {
      // Creates a zeroed row for a new entity. The name is not part of a write, so one set through
      // putRow survives.
      StoredRow& row = m_boards[w.board][w.entity];
      row.entity = w.entity;
      // With 40 stored and 30 written, type 1 gives 70, type 2 keeps 40 and any other type gives
      // 30.
      if (w.writeType == 1) {
        row.value += w.value;
      } else if (w.writeType == 2) {
        row.value = std::max(row.value, w.value);
      } else {
        row.value = w.value;
      }
      // Columns beyond the tenth are dropped, and those the write does not reach keep their stored
      // value.
      for (size_t i = 0; i < w.columns.size() && i < STATS_COLUMNS; ++i) {
        if (w.writeType == 1) {
          row.columns[i] += w.columns[i];
        } else if (w.writeType == 2) {
          row.columns[i] = std::max(row.columns[i], w.columns[i]);
        } else {
          row.columns[i] = w.columns[i];
        }
      }
    }
    Writer w;
    w.u32(0);
    *results = w.bytes();
    return true;
  }
  uint32_t boardId = 0;
  if (!r.u32(&boardId)) {
    *error = kBadParameters;
    return true;
  }
  std::vector<StoredRow> board;
  sorted(boardId, &board);
  total = static_cast<uint32_t>(board.size());
  if (task == 3) {
    uint64_t id = 0;
    uint8_t tag = 0;
    while (r.peekTag(&tag) && tag != 0 && r.u64(&id)) {
      // Entities that are not on the board are left out, so the reply can hold fewer rows than
      // were requested.
      for (size_t i = 0; i < board.size(); ++i) {
        if (board[i].entity == id) {
          answer.push_back(board[i]);
          ranks.push_back(i + 1);
        }
      }
    }
  } else if (task == 4 || task == 5) {
    uint64_t value = 0;
    uint32_t max = 0;
    if (!r.u64(&value) || !r.u32(&max)) {
      *error = kBadParameters;
      return true;
    }
    size_t first = 0;
    if (task == 4) {
      // Ranks on the wire start at 1, so rank 3 begins at index 2; rank 0 is treated as rank 1.
      first = value > 0 ? static_cast<size_t>(value - 1) : 0;
    } else {
      // board.size() marks a pivot that was not found, in which case the window starts at the top
      // of the board.
      size_t pivot = board.size();
      for (size_t i = 0; i < board.size(); ++i) {
        if (board[i].entity == value) pivot = i;
      }
      if (pivot == board.size()) pivot = 0;
      // Places the pivot in the middle: index 7 with max 5 starts at 5 and answers ranks 6 to 10.
      // The comparison avoids unsigned wrap near the top, where index 1 with max 5 starts at 0.
      first = pivot >= max / 2 ? pivot - max / 2 : 0;
    }
    // A window that runs past the last row is cut short, not moved up.
    for (size_t i = first; i < board.size() && answer.size() < max; ++i) {
      answer.push_back(board[i]);
      ranks.push_back(i + 1);
    }
  } else {
    return false;
  }
  Writer records;
  for (size_t i = 0; i < answer.size(); ++i) {
    records.u64(answer[i].entity).i64(answer[i].value).u64(ranks[i]).str(answer[i].name).u32(0);
    for (int32_t c : answer[i].columns) records.i32(c);
  }
  Writer w;
  w.u32(static_cast<uint32_t>(answer.size()));
  // total is the size of the whole board, not of the answer: 10 rows from a board of 200 send 10,
  // then 200. An empty answer is the single value 0.
  if (!answer.empty()) w.u32(total).append(records.bytes());
  *results = w.bytes();
  return true;
}

}  // namespace lobby_server
