#pragma once
// The client's side of the snapshots: it reads each snapshot against the snapshot it names
// as its base (or against zeros and the no-delta entity list) and keeps what it learnt, so
// that its view of the world can be compared with the server's.
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "game/shared/entity_state.h"
#include "game/shared/player_state.h"
#include "server/agent_state.h"
#include "server/client_state.h"
#include "server/snapshot_summary.h"
#include "test_client_omnvars.h"

struct NetMsg;

namespace TestClient {

// One glass piece of a snapshot's glass section: its state (1 cracked, 2 shattered, 3 gone,
// 0 intact in a full list) and, for a fresh shatter, where it was hit.
struct GlassChange {
  int32_t index = 0;
  int32_t state = 0;
  int32_t impactDir = -1;  // -1 none
  int32_t impactX = 0;
  int32_t impactY = 0;
};

struct Snapshot {
  bool valid = false;
  int32_t sequence = 0;  // the message that carried it
  int32_t serverTime = 0;
  int32_t deltaDistance = 0;
  int32_t flags = 0;
  bool playerStateFromBase = false;
  PlayerState playerState{};
  SnapshotSummaryRecord clientTable{};
  std::vector<uint8_t> omnvars;  // 8 bytes per omnvar of the snapshot list
  std::map<int32_t, EntityState> entities;
  std::map<int32_t, ClientState> clients;
  std::map<int32_t, AgentState> agents;
  std::vector<GlassChange> glass;  // the pieces the glass section names
  // The replicated scriptable part states: the slot count and four bits per slot.
  int32_t scriptableSlots = 0;
  std::array<uint32_t, 124> scriptableWords{};
};

// The glass section: false when it is damaged.
bool ReadGlassSection(NetMsg* msg, std::vector<GlassChange>* out);

class SnapshotReader {
 public:
  static constexpr int32_t kKept = 32;
  // Reads one snapshot (after its byte 6) of the message with that sequence; false when the
  // snapshot could not be read (its base is unknown, or the stream is damaged).
  bool Read(NetMsg* msg, int32_t sequence);
  const Snapshot& latest() const { return latest_; }
  int32_t snapshotsRead() const { return read_; }
  int32_t failures() const { return failures_; }
  // The definitions the omnvar list is read with (none: the definitions of this process).
  void SetOmnvars(const OmnvarTable* table) { omnvars_ = table; }

 private:
  Snapshot ring_[kKept];
  Snapshot latest_;
  // The entities of the last snapshot whose list was the no-delta baseline.
  std::map<int32_t, EntityState> noDeltaView_;
  // Its scriptable states: what a snapshot without a base and without its own no-delta list
  // is coded against.
  Snapshot noDeltaScriptables_;
  int32_t read_ = 0;
  int32_t failures_ = 0;
  const OmnvarTable* omnvars_ = nullptr;
};

}  // namespace TestClient
