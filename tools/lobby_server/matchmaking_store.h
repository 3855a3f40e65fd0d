#pragma once
// The lobby server's matchmaking service (service 21): create (task 1) publishes a session
// record and answers a new 8-byte session id, update (task 2) replaces the record of an id,
// delete (task 3) removes it; an unknown id answers error 2101. Records are parsed from the
// wire form on their own, so the test checks the client's encoding.
#include <cstdint>
#include <map>
#include <vector>

#include "lobby_server/lobby_wire.h"

namespace lobby_server {

struct PublishedSession {
  lobby_wire::Bytes sessionID;
  lobby_wire::Bytes hostAddress;
  uint32_t gameMode = 0, maxPublic = 0;
  int32_t parkList = 0, playlistVersion = 0, buildNumber = 0, reserved1 = 0, reserved2 = 0, reserved3 = 0;
  uint32_t reserved4 = 0, reserved5 = 0;
  float reserved6 = 0, reserved7 = 0;
  int32_t maxPrivate = 0, privateFilled = 0;
  lobby_wire::Bytes sessionKey, reservedBlob;
  uint32_t dataCentreId = 0, reserved8 = 0;
  int updates = 0;  // update tasks received for it
};

// Reads the 19 values of a published record; false at the first missing or mistyped one.
bool ReadSessionRecord(lobby_wire::Reader* r, PublishedSession* out);

constexpr uint32_t MATCHMAKING_NO_ENTRY = 2101;

class MatchmakingStore {
 public:
  // Handles one task: fills the reply's error and results section; false for a task id
  // the service does not have.
  bool handle(uint8_t task, const lobby_wire::Bytes& parameters, uint32_t* error, lobby_wire::Bytes* results);
  std::vector<PublishedSession> sessions() const;
  int deletes() const { return m_deletes; }

 private:
  std::map<lobby_wire::Bytes, PublishedSession> m_sessions;
  uint64_t m_nextId = 0x5E55000000000001ull;
  int m_deletes = 0;
};

}  // namespace lobby_server
