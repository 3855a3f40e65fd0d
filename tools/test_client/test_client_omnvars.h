#pragma once
// The client's omnvar definitions, read from the same data file the server's zones carry
// (name, time-travels flag, packed flag, scope, type letter, default, minimum, maximum), in the
// order the snapshots use: globals, then unpacked client omnvars, then the packed ones that
// travel inside the player state.
#include <cstdint>
#include <string>
#include <vector>

#include "net/delta_player.h"

struct PlayerState;

namespace TestClient {

struct OmnvarRow {
  std::string name;
  uint8_t flags = 0;  // 0x1 timed, 0x2 client scope, 0x4 packed
  int32_t type = 0;   // 1 bool, 2 float, 3 int, 4 time, 5 string
  int32_t base = 0;   // added back to a stored int
  int32_t bits = 0;
  uint8_t defaultValue[4] = {};
};

class OmnvarTable {
 public:
  // False with a reason for a file that cannot be read or a row the client cannot decode
  // (string omnvars index the map's texts, which this client does not know).
  bool Load(const std::string& csvText, std::string* why);
  int32_t globalCount() const { return globals_; }
  int32_t clientCount() const { return clients_; }
  int32_t packedCount() const { return packed_; }
  // Globals plus unpacked client omnvars: the snapshot's list.
  int32_t listCount() const { return globals_ + clients_; }
  int32_t listIndexBits() const { return BitsOf(listCount()); }
  const std::vector<OmnvarRow>& rows() const { return rows_; }
  const DeltaOmnvarDef* deltaDefs() const { return deltaDefs_.empty() ? nullptr : deltaDefs_.data(); }
  // The list's default entries (8 bytes each: time 0, value).
  std::vector<uint8_t> ListDefaults() const;
  // Hands the packed definitions to the player-state reader.
  void InstallPackedDefs() const;
  // "<name>=<value>" of row i read from an 8-byte entry.
  std::string Format(int32_t row, const uint8_t* entry) const;

  static int32_t BitsOf(int32_t n) { return n <= 0 ? 0 : 32 - __builtin_clz(static_cast<uint32_t>(n)); }

 private:
  std::vector<OmnvarRow> rows_;
  std::vector<DeltaOmnvarDef> deltaDefs_;
  int32_t globals_ = 0;
  int32_t clients_ = 0;
  int32_t packed_ = 0;
};

// The 8-byte entry of a packed omnvar in the player state, or null past the packed area.
const uint8_t* PackedOmnvarEntry(const PlayerState& ps, int32_t packedIndex);

}  // namespace TestClient
