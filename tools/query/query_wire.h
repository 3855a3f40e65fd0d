#pragma once
// The query port's wire format as a server monitor sees it.
//   request: FF FF FF FF, command byte, 8-byte access word (zero-padded), payload
//   reply:   FF FF FF FF, kind byte (100 + command), payload
// Payloads of the replies: 100 and 101 an info string "\key\value..." with a final zero;
// 102 lines `team 1 score 0 0 deaths ping "name"`; 103 the 4 bytes of the request; 104 the
// 27-byte binary status record (version 6, little-endian); 105 8-byte player ids.
#include <cstdint>
#include <string>
#include <vector>

namespace query_tool {

enum Command : int32_t { kInfo = 0, kStatus = 1, kPlayers = 2, kPing = 3, kBinary = 4, kClientIds = 5 };

// "info", "status", "players", "ping", "binary", "ids"; or "raw:N" for any command byte.
// False for another name.
bool CommandFromName(const std::string& name, int32_t* command);
const char* CommandName(int32_t command);

std::vector<uint8_t> BuildRequest(int32_t command, const std::string& word, const std::vector<uint8_t>& payload);

struct BinaryStatus {
  uint32_t version, maxClients, clients, gameType, map;
  int32_t dataCentreId, hardwareId, serverId;
  uint32_t acquired, timingCount, averageDeviation, maximumDeviation, averageFrameTime, maximumFrameTime;
  int32_t samples, uptimeMinutes, build;
};

struct Player {
  int32_t team, field1, score, field3, field4, deaths, ping;
  std::string name;
};

struct Reply {
  bool valid = false;  // starts with FF FF FF FF and has a kind byte
  int32_t kind = -1;
  std::vector<uint8_t> payload;
  std::string error;  // why a payload did not decode as its kind says
  std::vector<std::pair<std::string, std::string>> keys;  // 100, 101
  std::vector<Player> players;                            // 102
  BinaryStatus binary{};                                  // 104
  std::vector<uint64_t> ids;                              // 105
};

Reply DecodeReply(const uint8_t* bytes, size_t length);
// The decoded reply as indented "name = value" lines, after a header line
// "REPLY <command> kind=<k> bytes=<n>".
std::string FormatReply(const Reply& reply);

}  // namespace query_tool
