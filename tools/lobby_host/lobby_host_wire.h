#pragma once
// The test lobby host's lobby messages: the "dspre" tag, a 5-bit id and the fields, built
// from the message formats alone. It writes what a lobby host and a member console send and
// reads what the dedicated server answers.
#include <cstdint>
#include <string>
#include <vector>

namespace LobbyHost {

enum Id : int32_t {
  kAcquireServerRequest = 0,
  kReleaseServerRequest = 1,
  kStartServerGameRequest = 2,
  kHostKeepAlive = 3,
  kClientKeepAlive = 4,
  kMemberIntroRequest = 5,
  kAcquireServerResponse = 6,
  kKeepAliveResponse = 7,
  kMemberIntroResponse = 8,
  kServerReleasedEvent = 9,
  kMemberIntroEvent = 10,
  kMemberConnectedEvent = 11,
  kMemberJoinedEvent = 12,
  kMemberLeftEvent = 13,
  kServerGameStartedEvent = 14,
  kServerGameEndedEvent = 15,
  kMigrationStartedEvent = 16,
  kMigrationEndedEvent = 17,
  kFirstSnapshotEvent = 19,
  kDataEvent = 20,
};

struct Member {
  int32_t slot;
  int32_t team;
  uint64_t xuid;
  int32_t privateSlot;  // 1 bit
  int32_t natType;      // 2 bits
  uint8_t privateSessionId[8];
  int32_t body, head, third;  // 13, 7 and 4 bits
};

// Little-endian bytes and least-significant-first bits, as the game's message coders pack them.
class Writer {
 public:
  explicit Writer(int32_t id);
  void Bits(uint32_t value, int32_t count);
  void Byte(int32_t v) { Bytes(static_cast<uint32_t>(v), 1); }
  void Short(int32_t v) { Bytes(static_cast<uint32_t>(v), 2); }
  void Long(int32_t v) { Bytes(static_cast<uint32_t>(v), 4); }
  void Int64(uint64_t v);
  void String(const std::string& s);
  void Data(const uint8_t* p, size_t n);
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void Bytes(uint32_t v, int32_t count);
  std::vector<uint8_t> bytes_;
  int32_t open_ = -1;  // the byte that takes the next bits
  int32_t bit_ = 8;
};

class Reader {
 public:
  // Checks the tag; id() is -1 when the bytes are not a lobby message.
  explicit Reader(const std::vector<uint8_t>& bytes);
  int32_t id() const { return id_; }
  uint32_t Bits(int32_t count);
  int32_t Byte() { return static_cast<int32_t>(Bytes(1)); }
  int32_t Short() { return static_cast<int16_t>(Bytes(2)); }
  int32_t Long() { return static_cast<int32_t>(Bytes(4)); }
  uint64_t Int64();
  bool overflowed() const { return overflowed_; }

 private:
  uint32_t Bytes(int32_t count);
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
  int32_t bitByte_ = -1;
  int32_t bit_ = 8;
  int32_t id_ = -1;
  bool overflowed_ = false;
};

std::vector<uint8_t> AcquireRequest(int32_t ffotd, int32_t seed, int32_t playlistVersion, int32_t build, int32_t migration);
std::vector<uint8_t> StartGameRequest(int32_t playlist, int32_t entry, int32_t hostClient, const std::string& map,
                                      const std::vector<Member>& members);
std::vector<uint8_t> IntroRequest(uint32_t challenge, const std::vector<std::pair<int32_t, uint64_t>>& records);
std::vector<uint8_t> KeepAlive(bool fromHost, uint32_t challenge);
std::vector<uint8_t> FirstSnapshot(const std::vector<int32_t>& slots);
std::vector<uint8_t> MemberLeft(int32_t slot, int32_t reason, const std::string& text);
std::vector<uint8_t> Release();
// The lobby host's start of a migration and the new lobby host's end of it (2-bit index).
std::vector<uint8_t> MigrationStarted(int32_t migrationIndex);
std::vector<uint8_t> MigrationEnded(int32_t migrationIndex, uint32_t challenge, int32_t newHostSlot);

struct AcquireResponse {
  bool refused;
  int32_t serverId;
  int32_t buildNumber;
  bool hasChallenge;
  uint32_t challenge;
};
bool ReadAcquireResponse(const std::vector<uint8_t>& bytes, AcquireResponse* out);
// slot → status pairs of a MemberIntroResponse.
bool ReadIntroResponse(const std::vector<uint8_t>& bytes, std::vector<std::pair<int32_t, int32_t>>* out);
struct Result {
  int32_t slot, score, deaths;
};
// The results of a ServerGameEndedEvent (empty for a console other than the lobby host's).
bool ReadGameEnded(const std::vector<uint8_t>& bytes, std::vector<Result>* out);

}  // namespace LobbyHost
