// Omnvar definitions of the test client, from the data file's rows: the forms of a row, the
// packed limit and the snapshot order, and the values as a reader shows them.
#include "test_client_omnvars.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "game/shared/player_state.h"

namespace TestClient {

namespace {

// At most this many client rows stay packed. Load turns later ones into ordinary client omnvars
// instead of dropping them.
constexpr int32_t kMaxPacked = 47;
// Counts accepted rows only; blank and dropped lines do not use up the limit.
constexpr int32_t kMaxRows = 256;
constexpr int32_t kBool = 1, kFloat = 2, kInt = 3, kTime = 4;

// Splits at every comma, with no quoting, and drops carriage returns so that a file with CRLF line
// ends leaves none in the last cell.
std::vector<std::string> SplitCells(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  for (char c : line) {
    if (c == ',') {
      cells.push_back(cell);
      cell.clear();
    } else if (c != '\r') {
      cell.push_back(c);
    }
  }
  cells.push_back(cell);
  // ParseRow indexes cells 0 to 7 without checking, so short lines are padded with empty cells:
  // "a,1" gives eight cells, six of them empty. Extra cells are kept.
  cells.resize(std::max<size_t>(cells.size(), 8));
  return cells;
}

void PutWord(uint8_t* out, uint32_t v) { std::memcpy(out, &v, 4); }

// One row into a definition; false drops the row (with the reason for string rows).
bool ParseRow(const std::vector<std::string>& c, OmnvarRow* row, std::string* why) {
  row->name = c[0];
  const std::string& def = c[5];
  switch (c[4].empty() ? '\0' : c[4][0]) {
    case 'b':
      row->type = kBool;
      row->bits = 1;
      // Only the first byte is set, which is why Format looks at the low byte alone for a bool.
      row->defaultValue[0] = !def.empty() && def[0] == '1' ? 1 : 0;
      break;
    case 'f': {
      row->type = kFloat;
      const float f = static_cast<float>(std::atof(def.c_str()));
      std::memcpy(row->defaultValue, &f, 4);
      break;
    }
    case 'i': {
      row->type = kInt;
      const int32_t value = std::atoi(def.c_str());
      const int32_t min = std::atoi(c[6].c_str());
      const int32_t max = std::atoi(c[7].c_str());
      // A ranged int is stored as its distance from the minimum. With minimum -10, maximum 100 and
      // default 5, base is -10, the span 110 needs 7 bits and the stored word is 15; Format adds
      // base back and prints 5.
      if (!c[6].empty() && !c[7].empty() && min < max) {
        row->base = min;
        row->bits = OmnvarTable::BitsOf(static_cast<int32_t>(static_cast<uint32_t>(max) - static_cast<uint32_t>(min)));
        PutWord(row->defaultValue, static_cast<uint32_t>(value) - static_cast<uint32_t>(min));
      } else {
        // With a bound missing, or a minimum not below the maximum, the value is stored unshifted
        // and base stays 0, so Format's addition changes nothing.
        row->bits = -32;
        PutWord(row->defaultValue, static_cast<uint32_t>(value));
      }
      break;
    }
    case 'p':
      // A client number -1..17 travels as number + 1 in 5 bits.
      row->type = kInt;
      row->base = -1;
      row->bits = 5;
      // The default takes the same shift as the value: -1 is stored as 0 and 17 as 18. An empty
      // cell parses as 0 and is stored as 1.
      PutWord(row->defaultValue, static_cast<uint32_t>(std::atoi(def.c_str())) + 1u);
      break;
    case 't':
      row->type = kTime;
      PutWord(row->defaultValue, static_cast<uint32_t>(std::atoi(def.c_str())));
      break;
    // The reason is what makes Load fail for the whole file; the other false returns leave it
    // empty, and Load just skips the row.
    case 's':
      *why = "string omnvar " + row->name + " needs the map's texts";
      return false;
    default:
      return false;
  }
  if (!c[1].empty() && c[1][0] == '1') row->flags |= 0x1;
  // Only a request at this point: Load clears the flag again for global rows and for client rows
  // past the packed limit.
  if (!c[2].empty() && c[2][0] == '1') row->flags |= 0x4;
  if (c[3].empty()) return false;
  if (c[3][0] == 'c') row->flags |= 0x2;
  else if (c[3][0] != 'g') return false;
  return true;
}

}  // namespace

bool OmnvarTable::Load(const std::string& csvText, std::string* why) {
  rows_.clear();
  deltaDefs_.clear();
  globals_ = clients_ = packed_ = 0;
  std::vector<std::pair<int32_t, OmnvarRow>> read;
  std::istringstream lines(csvText);
  std::string line;
  for (int32_t number = 0; std::getline(lines, line); ++number) {
    const std::vector<std::string> cells = SplitCells(line);
    if (cells[0].empty()) continue;
    if (static_cast<int32_t>(read.size()) >= kMaxRows) break;
    OmnvarRow row;
    std::string reason;
    if (!ParseRow(cells, &row, &reason)) {
      if (!reason.empty()) {
        *why = reason;
        return false;
      }
      continue;
    }
    const bool client = (row.flags & 0x2) != 0;
    if ((row.flags & 0x4) && client && packed_ < kMaxPacked) {
      ++packed_;
    } else {
      // The flag must be cleared before the sort, because rank reads it to place the row among the
      // list's entries.
      row.flags &= static_cast<uint8_t>(~0x4);
      ++(client ? clients_ : globals_);
    }
    read.emplace_back(number, row);
  }
  // Unpacked before packed, globals before client ones, then by row.
  auto rank = [](const OmnvarRow& r) { return (r.flags & 0x4) ? 2 : (r.flags & 0x2) ? 1 : 0; };
  // The stable sort keeps file order within each group. With 2 globals, 3 unpacked and 4 packed
  // client rows, indices 0-4 form the snapshot's list and 5-8 are the packed ones.
  std::stable_sort(read.begin(), read.end(), [&](const auto& a, const auto& b) { return rank(a.second) < rank(b.second); });
  for (const auto& [number, row] : read) {
    rows_.push_back(row);
    // Kept parallel to rows_, so one index serves both, and the packed definitions begin at
    // listCount().
    deltaDefs_.push_back(DeltaOmnvarDef{row.flags, row.type, row.bits});
  }
  return true;
}

std::vector<uint8_t> OmnvarTable::ListDefaults() const {
  std::vector<uint8_t> out(static_cast<size_t>(listCount()) * 8, 0);
  for (int32_t i = 0; i < listCount(); ++i) std::memcpy(out.data() + 8 * i + 4, rows_[static_cast<size_t>(i)].defaultValue, 4);
  return out;
}

// Needs a finished Load, since the packed definitions are found by skipping the first listCount()
// entries.
void OmnvarTable::InstallPackedDefs() const {
  Msg_SetPackedOmnvarDefs(packed_ > 0 ? deltaDefs_.data() + listCount() : nullptr, packed_);
}

// The index is a position in rows_, list and packed rows alike, and is not range-checked here.
std::string OmnvarTable::Format(int32_t index, const uint8_t* entry) const {
  const OmnvarRow& row = rows_[static_cast<size_t>(index)];
  int32_t time = 0;
  uint32_t word = 0;
  std::memcpy(&time, entry, 4);
  std::memcpy(&word, entry + 4, 4);
  char value[64];
  switch (row.type) {
    case kBool:
      std::snprintf(value, sizeof(value), "%d", (word & 0xFF) != 0 ? 1 : 0);
      break;
    case kFloat: {
      float f = 0;
      std::memcpy(&f, &word, 4);
      std::snprintf(value, sizeof(value), "%g", static_cast<double>(f));
      break;
    }
    case kInt:
      // Added as unsigned so that a negative base wraps to the right result: word 0 with base -1
      // prints -1.
      std::snprintf(value, sizeof(value), "%d", static_cast<int32_t>(word + static_cast<uint32_t>(row.base)));
      break;
    default:
      std::snprintf(value, sizeof(value), "%d", static_cast<int32_t>(word));
      break;
  }
  std::string out = row.name + "=" + value;
  if (row.flags & 0x1) out += " time=" + std::to_string(time);
  return out;
}

// The index counts from the first packed row, so callers holding a rows_ index subtract
// listCount() first. The result points into ps and lives no longer than it does.
const uint8_t* PackedOmnvarEntry(const PlayerState& ps, int32_t packedIndex) {
  if (packedIndex < 0 || packedIndex >= PS_PACKED_OMNVARS_MAX) return nullptr;
  return reinterpret_cast<const uint8_t*>(&ps) + PS_PACKED_OMNVARS_OFFSET + 8 * packedIndex;
}

}  // namespace TestClient
