// The omnvar and mover read-outs of the test client.
#include "test_client_readouts.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "test_client_trajectory.h"

namespace TestClient {

namespace {

constexpr int32_t kKindScriptMover = 6;

std::string Vec(const float v[3]) {
  char text[96];
  std::snprintf(text, sizeof(text), "%.3f,%.3f,%.3f", static_cast<double>(v[0]), static_cast<double>(v[1]),
                static_cast<double>(v[2]));
  return text;
}

// Compares bytes, not numbers: 0.0 and -0.0 count as different, while a NaN with the same bits
// counts as unchanged.
bool SameTrajectory(const Trajectory& a, const Trajectory& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

}  // namespace

// Walks the table's rows in order, taking list entries from the snapshot's omnvars and packed ones
// from its player state. known_ holds only entries that have been reported.
std::vector<std::string> OmnvarReadout::Changes(const Snapshot& snap, const OmnvarTable& table) {
  std::vector<std::string> out;
  const int32_t list = table.listCount();
  // A list of another size was not read with this table's layout, so nothing is reported and
  // known_ stays as it was.
  if (static_cast<int32_t>(snap.omnvars.size()) != list * 8) return out;
  const std::vector<uint8_t> defaults = table.ListDefaults();
  const int32_t all = list + table.packedCount();
  for (int32_t i = 0; i < all; ++i) {
    const uint8_t* entry = i < list ? snap.omnvars.data() + 8 * i : PackedOmnvarEntry(snap.playerState, i - list);
    if (!entry) break;
    auto it = known_.find(i);
    std::vector<uint8_t> was(8, 0);
    // The comparison starts from the last report, or else from the default with time 0.
    // ListDefaults covers only the list, so a packed row's default is taken from the table.
    if (it != known_.end()) was = it->second;
    else if (i < list) was.assign(defaults.begin() + 8 * i, defaults.begin() + 8 * i + 8);
    else std::memcpy(was.data() + 4, table.rows()[static_cast<size_t>(i)].defaultValue, 4);
    // The time is compared along with the value, so setting an omnvar to the same value at a new
    // time gives another line.
    if (std::memcmp(was.data(), entry, 8) == 0) continue;
    known_[i].assign(entry, entry + 8);
    out.push_back("OMNVAR " + table.Format(i, entry));
  }
  return out;
}

std::vector<std::string> MoverReadout::Lines(const Snapshot& snap) {
  std::vector<std::string> out;
  for (const auto& [number, e] : snap.entities) {
    if (e.kind != kKindScriptMover) continue;
    const Trajectory& tr = e.positionTrajectory;
    auto it = known_.find(number);
    // Only the position trajectory is compared; a change in the angles alone prints no TRAJECTORY
    // line. Entries are not removed when a mover leaves the snapshot, so one that returns
    // unchanged is not announced again.
    if (it == known_.end() || !SameTrajectory(it->second, tr)) {
      known_[number] = tr;
      out.push_back("TRAJECTORY " + std::to_string(number) + " type=" + std::to_string(tr.type) +
                    " start=" + std::to_string(tr.startTime) + " duration=" + std::to_string(tr.duration) +
                    " base=" + Vec(tr.base) + " delta=" + Vec(tr.delta));
    }
    const bool moves = !IsStationaryType(tr.type) || !IsStationaryType(e.angleTrajectory.type);
    // A mover seen for the first time starts as not moving, so one at rest gets no MOVER line.
    // Seen as moving, moving, resting, resting, it gets three: the third gives its final place.
    bool& wasMoving = moving_[number];
    if (moves || wasMoving) {
      float pos[3], angles[3];
      EvaluateTrajectory(tr, snap.serverTime, pos);
      EvaluateTrajectory(e.angleTrajectory, snap.serverTime, angles);
      out.push_back("MOVER " + std::to_string(number) + " time=" + std::to_string(snap.serverTime) + " pos=" + Vec(pos) +
                    " angles=" + Vec(angles));
    }
    wasMoving = moves;
  }
  return out;
}

std::vector<std::string> ClientNameReadout::Lines(const Snapshot& snap) {
  constexpr size_t kNameOffset = 64, kNameSize = 32;
  std::vector<std::string> out;
  for (const auto& [number, c] : snap.clients) {
    const char* raw = reinterpret_cast<const char*>(&c) + kNameOffset;
    // The sender terminates the name; a record without a terminator is cut at its end.
    const void* end = std::memchr(raw, 0, kNameSize);
    std::string name(raw, end ? static_cast<size_t>(static_cast<const char*>(end) - raw) : kNameSize);
    // Replaces control and non-ASCII bytes one by one, which keeps each report on a single line.
    // The replaced form is what is stored and compared, so names differing only in such bytes
    // count as the same.
    for (char& ch : name)
      if (static_cast<unsigned char>(ch) < 32 || static_cast<unsigned char>(ch) >= 127) ch = '?';
    auto it = known_.find(number);
    if (it != known_.end() && it->second == name) continue;
    known_[number] = name;
    out.push_back("CLIENT " + std::to_string(number) + " name=" + name);
  }
  // Forgetting a client that left means its name is reported again if it returns. erase hands back
  // the next iterator, so only the kept entries advance it themselves.
  for (auto it = known_.begin(); it != known_.end();) {
    if (snap.clients.count(it->first)) {
      ++it;
      continue;
    }
    out.push_back("CLIENT " + std::to_string(it->first) + " gone");
    it = known_.erase(it);
  }
  return out;
}

std::string EntityStateLine(const EntityState& e, int32_t number) {
  char head[96];
  std::snprintf(head, sizeof(head), "ENTITYSTATE %d kind=%d flags=0x%x words=", number, e.kind, e.stateFlags);
  std::string out = head;
  // The count comes from the array itself, so the line follows the size of typeWords.
  for (size_t i = 0; i < std::size(e.typeWords); ++i) {
    if (i) out += ",";
    out += std::to_string(e.typeWords[i]);
  }
  return out;
}

}  // namespace TestClient
