#pragma once
// What the client prints about the state snapshots carry: omnvar values as they change, and
// the script movers' trajectories with where they put the movers at each snapshot's time.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "test_client_omnvars.h"
#include "test_client_snapshot.h"

namespace TestClient {

// "OMNVAR <name>=<value>[ time=<set time>]" for each omnvar of the snapshot (the list's and the
// packed ones of the player state) that differs from what this reader last reported, starting
// from the definitions' defaults.
class OmnvarReadout {
 public:
  std::vector<std::string> Changes(const Snapshot& snap, const OmnvarTable& table);

 private:
  std::map<int32_t, std::vector<uint8_t>> known_;
};

// For each script mover: "TRAJECTORY <entity> type=<t> start=<ms> duration=<ms> base=x,y,z
// delta=x,y,z" when its position trajectory is new or changed, then "MOVER <entity> time=<ms>
// pos=x,y,z angles=p,y,r" evaluated at the snapshot's time while it moves, and once more
// when it comes to rest.
class MoverReadout {
 public:
  std::vector<std::string> Lines(const Snapshot& snap);

 private:
  std::map<int32_t, Trajectory> known_;
  std::map<int32_t, bool> moving_;
};

// "CLIENT <client> name=<name>" when a client state of the snapshot shows a client whose name
// this reader has not reported yet or whose name changed (the name in effect, bytes 64-95 of
// the client state), and "CLIENT <client> gone" when a reported client leaves the list.
class ClientNameReadout {
 public:
  std::vector<std::string> Lines(const Snapshot& snap);

 private:
  std::map<int32_t, std::string> known_;
};

// "ENTITYSTATE <entity> kind=<k> flags=0x<state flags> words=<w21>,...,<w39>": the entity's
// state as the snapshot has it (the words whose meaning the entity's kind gives).
std::string EntityStateLine(const EntityState& e, int32_t number);

}  // namespace TestClient
