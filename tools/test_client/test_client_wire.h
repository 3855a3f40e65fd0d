#pragma once
// A game client as far as the server's connection protocol goes, written from the wire
// formats: out-of-band requests and their replies, the client's channel packets (reliable
// commands and key-coded user commands), and the server's messages (reliable commands and
// the game state). It holds no transport of its own: callers hand it the packets.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "test_client_snapshot.h"

namespace TestClient {

// One reply or message of the server, as the client understood it.
struct ServerEvent {
  enum Kind { Challenge, ConnectResponse, Error, Disconnect, LoadingNewMap, VoiceFail, Other, Message } kind;
  int32_t challenge = 0;
  std::string text;  // error text, disconnect reason, or the out-of-band line
};

struct GameState {
  bool received = false;
  int32_t serverCmdSeq = 0;
  std::string mapName;
  int32_t mapChecksum = 0;
  std::string gameType;
  int32_t clientNum = -1;
  int32_t checksumFeed = 0;
  std::map<int32_t, std::string> configstrings;
};

struct UserCommand {
  int32_t serverTime = 0;
  int16_t yaw = 0;      // 16-bit angle units
  int8_t forward = 0;   // forward move
  // With full set the command goes in the long form, which carries these too.
  bool full = false;
  int16_t pitch = 0;
  int8_t right = 0;
  uint32_t buttons = 0;  // bits 0-29
  bool hasWeapon = false;
  uint32_t weapon = 0;
};

class Wire {
 public:
  // Out-of-band requests (the payload after the -1 marker is built here too).
  static std::vector<uint8_t> GetChallenge(const std::string& guid);
  static std::vector<uint8_t> Connect(const std::string& guid, const std::string& userinfo);
  static std::vector<uint8_t> OutOfBand(const std::string& text);

  // A packet from the server (trailer already removed).
  ServerEvent Receive(const uint8_t* bytes, int32_t length);

  // The next channel packet: the pending reliable commands, then the user commands.
  std::vector<uint8_t> BuildPacket(const std::vector<UserCommand>& commands, bool deltaValid = true);
  void QueueReliableCommand(const std::string& text);

  const GameState& gameState() const { return gameState_; }
  // The server commands received, by number.
  const std::map<int32_t, std::string>& serverCommands() const { return serverCommands_; }
  int32_t messagesReceived() const { return messagesReceived_; }
  const SnapshotReader& snapshots() const { return snapshots_; }
  // The omnvar definitions snapshots are read with (kept by the caller).
  void SetOmnvars(const OmnvarTable* table) { snapshots_.SetOmnvars(table); }
  // Whether the last message from the server came zlib-compressed.
  bool lastMessageZlib() const { return lastMessageZlib_; }
  // Tests of lost acknowledgements: the acknowledged message stays at this value when set.
  int32_t frozenMessageAcked = -1;
  uint8_t serverId = 0;
  // Overrides for tests of the server's checks.
  int32_t forcedClientCmdSeqGap = 0;

 private:
  bool ParseMessage(const uint8_t* bytes, int32_t length);
  void ApplyConfigstringChange(const std::string& command);

  int32_t outgoingSequence_ = 1;
  int32_t incomingSequence_ = 0;
  int32_t reliableSequence_ = 0;
  std::vector<std::pair<int32_t, std::string>> reliable_;
  int32_t serverCmdAcked_ = 0;
  int32_t messageAcked_ = 0;
  int32_t messagesReceived_ = 0;
  std::map<int32_t, std::string> serverCommands_;
  GameState gameState_;
  std::vector<uint8_t> fragments_;
  SnapshotReader snapshots_;
  bool lastMessageZlib_ = false;
};

// The hash that keys user commands: a sum of (119 + position) times each character (signed
// bytes), folded as (a >> 10) ^ (a >> 20) ^ a.
int32_t HashCommandText(const char* text, int32_t length);

// "\key\value" pairs.
std::string Userinfo(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace TestClient
