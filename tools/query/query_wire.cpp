/*
 * Builds request datagrams for the query port and turns reply datagrams into printable text. A
 * request starts with a name that CommandFromName maps to a command byte, which BuildRequest puts
 * behind four FF bytes and in front of the access word. A reply goes through DecodeReply, which
 * checks the header and picks a payload decoder by kind, and then through FormatReply. The
 * decoders share one Reply: each fills its own part and reports failure in the error text, which
 * FormatReply prints in place of the fields.
 */
#include "query_wire.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace query_tool {

namespace {

// The index is the command number, so the order must match the Command enum; a reply kind minus
// 100 indexes the same table.
const char* const kNames[6] = {"info", "status", "players", "ping", "binary", "ids"};
// Five single bytes, a 16-bit and two 32-bit numbers, six single bytes and three 16-bit numbers: 5
// + 2 + 8 + 6 + 6 = 27.
constexpr size_t kBinarySize = 27;

// These readers move the caller's pointer past what they read and check no bounds, so the caller
// must have checked the length first.
uint32_t U8(const uint8_t*& p) { return *p++; }
int32_t S16(const uint8_t*& p) {
  // Low byte first, and the cast brings the sign back: FE FF reads as -2.
  int16_t v = static_cast<int16_t>(p[0] | p[1] << 8);
  p += 2;
  return v;
}
int32_t S32(const uint8_t*& p) {
  // The top byte is widened to unsigned before the shift, because shifting it as an int could run
  // into the sign bit.
  uint32_t v = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
  p += 4;
  return static_cast<int32_t>(v);
}

bool DecodeInfo(const std::vector<uint8_t>& payload, Reply* r) {
  // The final zero also makes sure the string built from the raw pointer below ends inside the
  // payload.
  if (payload.empty() || payload.back() != 0) {
    r->error = "info string without its final zero";
    return false;
  }
  std::string text(reinterpret_cast<const char*>(payload.data()));
  if (!text.empty() && text[0] != '\\') {
    r->error = "info string not starting with a backslash";
    return false;
  }
  // Skips the leading backslash. For "\a\1\b\2" the first turn finds the key end at 2 and the
  // value end at 4, stores a = 1 and goes on at 5.
  size_t at = text.empty() ? 0 : 1;
  while (at < text.size()) {
    size_t keyEnd = text.find('\\', at);
    if (keyEnd == std::string::npos) {
      r->error = "key without value";
      return false;
    }
    size_t valueEnd = text.find('\\', keyEnd + 1);
    // The last value has no backslash after it and runs to the end; the next start then lies past
    // the size, which ends the loop.
    if (valueEnd == std::string::npos) valueEnd = text.size();
    r->keys.emplace_back(text.substr(at, keyEnd - at), text.substr(keyEnd + 1, valueEnd - keyEnd - 1));
    at = valueEnd + 1;
  }
  return true;
}

bool DecodePlayers(const std::vector<uint8_t>& payload, Reply* r) {
  std::string text(payload.begin(), payload.end());
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      r->error = "player line without its line break";
      return false;
    }
    std::string line = text.substr(at, end - at);
    at = end + 1;
    Player p{};
    // Taking the first and the last quote lets a name contain quotes itself.
    size_t open = line.find('"');
    size_t close = line.rfind('"');
    if (open == std::string::npos || close == open) {
      r->error = "player line without a quoted name";
      return false;
    }
    int n = std::sscanf(line.c_str(), "%d %d %d %d %d %d %d", &p.team, &p.field1, &p.score, &p.field3, &p.field4,
                        &p.deaths, &p.ping);
    if (n != 7) {
      r->error = "player line without its seven numbers";
      return false;
    }
    p.name = line.substr(open + 1, close - open - 1);
    r->players.push_back(p);
  }
  return true;
}

bool DecodeBinary(const std::vector<uint8_t>& payload, Reply* r) {
  if (payload.size() != kBinarySize) {
    r->error = "binary status of " + std::to_string(payload.size()) + " bytes, not 27";
    return false;
  }
  const uint8_t* p = payload.data();
  // The order of the reads below is the record's layout; moving one shifts every field after it.
  BinaryStatus& b = r->binary;
  b.version = U8(p);
  b.maxClients = U8(p);
  b.clients = U8(p);
  b.gameType = U8(p);
  b.map = U8(p);
  b.dataCentreId = S16(p);
  b.hardwareId = S32(p);
  b.serverId = S32(p);
  b.acquired = U8(p);
  b.timingCount = U8(p);
  b.averageDeviation = U8(p);
  b.maximumDeviation = U8(p);
  b.averageFrameTime = U8(p);
  b.maximumFrameTime = U8(p);
  b.samples = S16(p);
  b.uptimeMinutes = S16(p);
  b.build = S16(p);
  if (b.version != 6) {
    r->error = "binary status version " + std::to_string(b.version) + ", not 6";
    return false;
  }
  return true;
}

bool DecodeIds(const std::vector<uint8_t>& payload, Reply* r) {
  if (payload.size() % 8 != 0) {
    r->error = "client ids of " + std::to_string(payload.size()) + " bytes, not a multiple of 8";
    return false;
  }
  for (size_t i = 0; i < payload.size(); i += 8) {
    uint64_t id = 0;
    // Starts at the highest byte because the id is little-endian: 01 02 followed by six zeros
    // becomes 0x201.
    for (int b = 7; b >= 0; --b) id = id << 8 | payload[i + static_cast<size_t>(b)];
    r->ids.push_back(id);
  }
  return true;
}

void Line(std::string* out, const char* name, long long value) {
  *out += "  ";
  *out += name;
  *out += " = " + std::to_string(value) + "\n";
}

}  // namespace

bool CommandFromName(const std::string& name, int32_t* command) {
  for (int32_t i = 0; i < 6; ++i)
    if (name == kNames[i]) {
      *command = i;
      return true;
    }
  if (name.rfind("raw:", 0) == 0 && name.size() > 4) {
    char* end = nullptr;
    long v = std::strtol(name.c_str() + 4, &end, 10);
    // A nonzero *end means text was left over, as in "raw:7x", or no digits were found.
    if (*end || v < 0 || v > 255) return false;
    *command = static_cast<int32_t>(v);
    return true;
  }
  return false;
}

// The range check matters for FormatReply, which passes kind - 100: kind 99 arrives here as -1.
const char* CommandName(int32_t command) { return command >= 0 && command < 6 ? kNames[command] : "raw"; }

std::vector<uint8_t> BuildRequest(int32_t command, const std::string& word, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> r = {0xFF, 0xFF, 0xFF, 0xFF, static_cast<uint8_t>(command)};
  // Always adds eight bytes, padding a short word and cutting a long one, so the payload starts at
  // offset 13.
  for (size_t i = 0; i < 8; ++i) r.push_back(i < word.size() ? static_cast<uint8_t>(word[i]) : 0);
  r.insert(r.end(), payload.begin(), payload.end());
  return r;
}

Reply DecodeReply(const uint8_t* bytes, size_t length) {
  Reply r;
  if (length < 5 || bytes[0] != 0xFF || bytes[1] != 0xFF || bytes[2] != 0xFF || bytes[3] != 0xFF) {
    r.error = "not a query reply";
    return r;
  }
  // Only the header is vouched for here; a reply can be valid and still carry an error about its
  // payload.
  r.valid = true;
  r.kind = bytes[4];
  r.payload.assign(bytes + 5, bytes + length);
  switch (r.kind) {
    case 100:
    case 101: DecodeInfo(r.payload, &r); break;
    case 102: DecodePlayers(r.payload, &r); break;
    case 103:
      if (r.payload.size() != 4) r.error = "ping echo of " + std::to_string(r.payload.size()) + " bytes, not 4";
      break;
    case 104: DecodeBinary(r.payload, &r); break;
    case 105: DecodeIds(r.payload, &r); break;
    default: r.error = "unknown reply kind " + std::to_string(r.kind); break;
  }
  return r;
}

std::string FormatReply(const Reply& r) {
  if (!r.valid) return "BAD " + r.error + "\n";
  std::string out = std::string("REPLY ") + CommandName(r.kind - 100) + " kind=" + std::to_string(r.kind) +
                    " bytes=" + std::to_string(r.payload.size()) + "\n";
  // Must come before the switch: the ping case indexes four payload bytes and relies on a wrong
  // size having left an error.
  if (!r.error.empty()) return out + "  error = " + r.error + "\n";
  switch (r.kind) {
    case 100:
    case 101:
      for (const auto& kv : r.keys) out += "  " + kv.first + " = " + kv.second + "\n";
      break;
    case 102:
      for (const Player& p : r.players) {
        char line[256];
        std::snprintf(line, sizeof(line), "  player team=%d score=%d deaths=%d ping=%d name=\"%s\"\n", p.team, p.score,
                      p.deaths, p.ping, p.name.c_str());
        out += line;
      }
      break;
    case 103: {
      char line[64];
      std::snprintf(line, sizeof(line), "  echo = %02x %02x %02x %02x\n", r.payload[0], r.payload[1], r.payload[2],
                    r.payload[3]);
      out += line;
      break;
    }
    case 104: {
      const BinaryStatus& b = r.binary;
      Line(&out, "version", b.version);
      Line(&out, "max_clients", b.maxClients);
      Line(&out, "clients", b.clients);
      Line(&out, "game_type", b.gameType);
      Line(&out, "map", b.map);
      Line(&out, "data_centre_id", b.dataCentreId);
      Line(&out, "hardware_id", b.hardwareId);
      Line(&out, "server_id", b.serverId);
      Line(&out, "acquired", b.acquired);
      Line(&out, "timing_count", b.timingCount);
      Line(&out, "average_deviation_ms", b.averageDeviation);
      Line(&out, "maximum_deviation_ms", b.maximumDeviation);
      Line(&out, "average_frame_ms", b.averageFrameTime);
      Line(&out, "maximum_frame_ms", b.maximumFrameTime);
      Line(&out, "samples", b.samples);
      Line(&out, "uptime_minutes", b.uptimeMinutes);
      Line(&out, "build", b.build);
      break;
    }
    case 105:
      for (uint64_t id : r.ids) {
        char line[64];
        std::snprintf(line, sizeof(line), "  id = 0x%016llx\n", static_cast<unsigned long long>(id));
        out += line;
      }
      break;
    default: break;
  }
  return out;
}

}  // namespace query_tool
