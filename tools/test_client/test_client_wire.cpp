// The test client's protocol side.
#include "test_client_wire.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/huffman.h"
#include "net/msg.h"

namespace TestClient {

namespace {

constexpr uint32_t kFragmentBit = 0x80000000u;
constexpr int32_t kFragmentSize = 1247;
constexpr int32_t kMessageSize = 131072;
constexpr int32_t kUserCmdShortCheck = 3;
constexpr int32_t kUserCmdLongCheck = 6;

// Flag bit 0 (sent XORed with the key's bit 0), the pitch and yaw, the forward and right moves.
void WriteCommonPart(NetMsg* body, uint32_t k, uint32_t flag0, int16_t pitch, int16_t yaw, int8_t forward,
                     int8_t right) {
  // Only the lowest bit of k matters here, while the angles below use its low 16 bits and the
  // moves its low 8. An angle of -1 is 0xFFFF, so with k = 0x1234 it goes out as 0xEDCB.
  Msg_WriteBits(body, static_cast<int32_t>((flag0 ^ k) & 1u), 1);
  // Every value is sent, so a command means the same whatever base the server holds.
  for (int16_t angle : {pitch, yaw}) {
    Msg_WriteBits(body, 1, 1);
    Msg_WriteShort(body, static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(angle)) ^ k) & 0xFFFFu));
  }
  for (int8_t move : {forward, right}) {
    Msg_WriteBits(body, 1, 1);
    Msg_WriteByte(body, static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(move)) ^ k) & 0xFFu));
  }
}

// The bytes are copied out because the message's buffer is a local array of the caller.
std::vector<uint8_t> Finish(const NetMsg& msg) { return std::vector<uint8_t>(msg.data, msg.data + msg.curSize); }

std::string ReadString(NetMsg* msg) {
  std::string out;
  for (;;) {
    // A zero or a negative value ends the string. The reader is then just behind the terminator,
    // where binary fields may follow.
    int32_t c = Msg_ReadByte(msg);
    if (c <= 0) break;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

}  // namespace

// Stops at the length or at the terminating zero, whichever comes first. The sum is unsigned so
// that it may wrap. For "a" it is 119 * 97 = 11543, and 11 ^ 0 ^ 11543 gives 11548.
int32_t HashCommandText(const char* text, int32_t length) {
  uint32_t a = 0;
  for (int32_t i = 0; i < length && text[i]; ++i)
    a += static_cast<uint32_t>(119 + i) * static_cast<uint32_t>(static_cast<int8_t>(text[i]));
  return static_cast<int32_t>((a >> 10) ^ (a >> 20) ^ a);
}

// Nothing is escaped, so a backslash inside a key or value would read as a separator, and a double
// quote would end the quoted argument that Connect builds.
std::string Userinfo(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) out += "\\" + key + "\\" + value;
  return out;
}

std::vector<uint8_t> Wire::OutOfBand(const std::string& text) {
  // Sized once and copied into: the -1 marker, the text and its terminating zero.
  std::vector<uint8_t> out(4 + text.size() + 1, 0xFF);
  // The fill value has already put the four 0xFF bytes in front, so only the text and the last
  // byte need writing. "hi" becomes FF FF FF FF 68 69 00.
  std::copy(text.begin(), text.end(), out.begin() + 4);
  out.back() = 0;
  return out;
}

// The streamed-part block of the connect response: an in-sync bit; then the wait bits (18),
// and per part kind its capacity (5 bits), a byte count and the ids in the kind's width (13, 7,
// 4), each arms id followed by its alternate bit. Printed as "off" or
// "wait=<hex> heads=<ids> bodies=<ids> arms=<id>:<alternate>,...".
static std::string ReadStreamSync(NetMsg* msg) {
  if (Msg_ReadBit(msg) != 1) return "off";
  static const int32_t kBits[3] = {13, 7, 4};
  static const char* const kNames[3] = {"heads", "bodies", "arms"};
  char text[64];
  std::snprintf(text, sizeof(text), "wait=%x", Msg_ReadBits(msg, 18));
  std::string out = text;
  for (int32_t kind = 0; kind < 3; ++kind) {
    // The capacity is not reported, but its bits must be consumed to reach the count.
    Msg_ReadBits(msg, 5);
    const int32_t count = Msg_ReadByte(msg);
    out += std::string(" ") + kNames[kind] + "=";
    // The overflow test ends the loop early when the count promises more ids than the message
    // holds; the whole text is then replaced by "malformed".
    for (int32_t i = 0; i < count && !msg->overflowed; ++i) {
      if (i) out += ",";
      out += std::to_string(Msg_ReadBits(msg, kBits[kind]));
      if (kind == 2) out += ":" + std::to_string(Msg_ReadBit(msg));
    }
  }
  return msg->overflowed ? "malformed" : out;
}

std::vector<uint8_t> Wire::GetChallenge(const std::string& guid) { return OutOfBand("getchallenge 0 " + guid); }

std::vector<uint8_t> Wire::Connect(const std::string& guid, const std::string& userinfo) {
  return OutOfBand("connect " + guid + " \"" + userinfo + "\"");
}

ServerEvent Wire::Receive(const uint8_t* bytes, int32_t length) {
  // Other is also what the caller gets for a packet that yields no message: too short, old or
  // repeated, an unfinished fragment, or a body that fails to parse.
  ServerEvent event{ServerEvent::Other, 0, {}};
  // This test has to come before the sequence is looked at, since four 0xFF bytes would also read
  // as a sequence with the fragment bit set.
  if (length >= 4 && bytes[0] == 0xFF && bytes[1] == 0xFF && bytes[2] == 0xFF && bytes[3] == 0xFF) {
    NetMsg msg{};
    Msg_InitReadOnly(&msg, bytes + 4, length - 4);
    Msg_ResetReadPosition(&msg);
    std::string word = ReadString(&msg);
    // The two responses carry binary data behind the string's zero, so the whole word is compared.
    // The replies below keep their text inside the string and are matched by prefix.
    if (word == "challengeResponse") {
      event.kind = ServerEvent::Challenge;
      event.challenge = Msg_ReadLong(&msg);
    } else if (word == "connectResponse") {
      event.kind = ServerEvent::ConnectResponse;
      event.text = ReadStreamSync(&msg);
    } else if (word.rfind("error\n", 0) == 0) {
      event.kind = ServerEvent::Error;
      event.text = word.substr(6);
    } else if (word.rfind("disconnect", 0) == 0) {
      event.kind = ServerEvent::Disconnect;
      // Skips the ten letters and one separator: "disconnect bye" gives "bye".
      event.text = word.size() > 11 ? word.substr(11) : "";
    } else if (word.rfind("loadingnewmap", 0) == 0) {
      event.kind = ServerEvent::LoadingNewMap;
      event.text = word;
    } else if (word.rfind("voicefail", 0) == 0) {
      event.kind = ServerEvent::VoiceFail;
      event.text = word;
    } else {
      event.text = word;
    }
    return event;
  }
  if (length < 4) return event;
  uint32_t sequence;
  std::memcpy(&sequence, bytes, 4);
  const uint8_t* payload = bytes + 4;
  int32_t payloadLength = length - 4;
  if (sequence & kFragmentBit) {
    // A fragment's header takes ten bytes: the sequence (4), the start offset (4) and the byte
    // count (2).
    if (length < 10) return event;
    uint32_t start;
    uint16_t count;
    std::memcpy(&start, bytes + 4, 4);
    std::memcpy(&count, bytes + 8, 2);
    sequence &= ~kFragmentBit;
    if (start == 0) fragments_.clear();
    // Fragments are taken strictly in order: the start must equal what has been collected, so a
    // repeated piece or one after a gap is dropped, and the message can then complete only once
    // the expected piece arrives.
    if (start != fragments_.size() || count > length - 10) return event;
    fragments_.insert(fragments_.end(), bytes + 10, bytes + 10 + count);
    // A full piece means more follows, and a shorter one ends the message. 2500 bytes come as
    // 1247, 1247 and 6 at starts 0, 1247 and 2494; a length that is an exact multiple of 1247
    // needs a closing piece with count 0.
    if (count == kFragmentSize) return event;
    payload = fragments_.data();
    payloadLength = static_cast<int32_t>(fragments_.size());
  }
  // Checked only once a message is complete, so the pieces of one message, which share its
  // sequence, do not shut each other out.
  if (static_cast<int32_t>(sequence) <= incomingSequence_) return event;
  // Set before parsing because ParseMessage stores a snapshot under this number. The acknowledged
  // number below goes into the next packet's header and into the key of its user commands.
  incomingSequence_ = static_cast<int32_t>(sequence);
  messageAcked_ = frozenMessageAcked >= 0 ? frozenMessageAcked : incomingSequence_;
  std::vector<uint8_t> copy(payload, payload + payloadLength);
  if (ParseMessage(copy.data(), payloadLength)) {
    event.kind = ServerEvent::Message;
    ++messagesReceived_;
  }
  return event;
}

// "d <index> <text>": a configstring changed while in the game. The server id is one of them: a
// fast restart counts it on, and the server takes user commands only under the current one.
void Wire::ApplyConfigstringChange(const std::string& command) {
  if (command.size() < 3 || command[0] != 'd' || command[1] != ' ') return;
  char* end = nullptr;
  const long index = std::strtol(command.c_str() + 2, &end, 10);
  // Refuses a missing or negative number and one followed by anything but a space or the end, such
  // as "d 5x".
  if (end == command.c_str() + 2 || index < 0 || (*end != ' ' && *end != '\0')) return;
  const std::string text = *end == ' ' ? std::string(end + 1) : std::string();
  gameState_.configstrings[static_cast<int32_t>(index)] = text;
  // Only the low 8 bits are kept, as BuildPacket sends the id in one byte: "d 3 300" gives 44.
  if (index == 3) serverId = static_cast<uint8_t>(std::atoi(text.c_str()));
}

// Unpacks the body, then runs through its operations until the end mark 7. The top bit of the
// first four bytes selects zlib, otherwise the body is Huffman coded. An unknown operation, an
// overflow or an unreadable snapshot gives false, but whatever was stored before that point stays.
bool Wire::ParseMessage(const uint8_t* bytes, int32_t length) {
  if (length < 4) return false;
  uint32_t header;
  std::memcpy(&header, bytes, 4);
  std::vector<uint8_t> body(kMessageSize);
  int32_t bodyLength;
  lastMessageZlib_ = (header & kFragmentBit) != 0;
  if (header & kFragmentBit) {
    // Goes in as the room available and comes out as the bytes produced; a body that inflates
    // beyond kMessageSize makes uncompress fail.
    uLongf out = body.size();
    if (uncompress(body.data(), &out, bytes + 4, static_cast<uLong>(length - 4)) != Z_OK) return false;
    bodyLength = static_cast<int32_t>(out);
  } else {
    bodyLength = Msg_HuffmanDecodeBytes(bytes + 4, body.data(), length - 4, kMessageSize);
    if (bodyLength < 0) return false;
  }
  NetMsg msg{};
  Msg_InitReadOnly(&msg, body.data(), bodyLength);
  Msg_ResetReadPosition(&msg);
  Msg_ResetEntityIndexBase(&msg);
  for (;;) {
    int32_t op = Msg_ReadByte(&msg);
    // Tested before the operation is used, so a body without its end mark ends the loop.
    if (msg.overflowed) return false;
    if (op == 7) return true;
    if (op == 2) {
      int32_t number = Msg_ReadLong(&msg);
      serverCommands_[number] = ReadString(&msg);
      // A command can arrive more than once. Its text is stored again, but a configstring change
      // is applied only for a number above the last one, so a repeat cannot put an old value back.
      if (number > serverCmdAcked_) {
        serverCmdAcked_ = number;
        ApplyConfigstringChange(serverCommands_[number]);
      }
    } else if (op == 3) {
      int32_t number = Msg_ReadLong(&msg);
      int32_t size = Msg_ReadShort(&msg);
      // This form has an explicit size and may contain zero bytes, which ReadString would stop at.
      // It is acknowledged like a text command but never applied as a configstring change.
      std::string data(static_cast<size_t>(size > 0 ? size : 0), '\0');
      if (size > 0) Msg_ReadData(&msg, data.data(), size);
      serverCommands_[number] = data;
      if (number > serverCmdAcked_) serverCmdAcked_ = number;
    } else if (op == 0) {
      GameState& gs = gameState_;
      // Starting from an empty state drops the former configstrings, and received stays false
      // until every field has been read.
      gs = GameState{};
      gs.serverCmdSeq = Msg_ReadLong(&msg);
      gs.mapName = ReadString(&msg);
      gs.mapChecksum = Msg_ReadLong(&msg);
      gs.gameType = ReadString(&msg);
      Msg_ReadLong(&msg);  // net constant string set checksum
      if (Msg_ReadByte(&msg) != 1) return false;
      int32_t count = Msg_ReadShort(&msg);
      int32_t index = -1;
      for (int32_t i = 0; i < count && !msg.overflowed; ++i) {
        // A set bit means the index after the previous one, otherwise 12 bits give it outright.
        // Starting from -1, a leading set bit means index 0; an explicit 3 followed by two set
        // bits names 3, 4 and 5.
        if (Msg_ReadBit(&msg) == 1) ++index;
        else index = Msg_ReadBits(&msg, 12);
        gs.configstrings[index] = ReadString(&msg);
      }
      if (Msg_ReadByte(&msg) != 7) return false;
      gs.clientNum = Msg_ReadLong(&msg);
      gs.checksumFeed = Msg_ReadLong(&msg);
      if (msg.overflowed) return false;
      gs.received = true;
      if (gs.configstrings.count(3)) serverId = static_cast<uint8_t>(std::atoi(gs.configstrings[3].c_str()));
      // Assigned even if it is lower than before: command numbers are compared with the game
      // state's own sequence from here on.
      serverCmdAcked_ = gs.serverCmdSeq;
    } else if (op == 6) {
      if (!snapshots_.Read(&msg, incomingSequence_)) return false;
    } else {
      return false;
    }
  }
}

// The number is raised first, so the first command is 1.
void Wire::QueueReliableCommand(const std::string& text) { reliable_.emplace_back(++reliableSequence_, text); }

std::vector<uint8_t> Wire::BuildPacket(const std::vector<UserCommand>& commands, bool deltaValid) {
  uint8_t bodyBuffer[2048];
  NetMsg body;
  Msg_Init(&body, bodyBuffer, sizeof(bodyBuffer));
  for (const auto& [number, text] : reliable_) {
    Msg_WriteBits(&body, 2, 3);
    Msg_WriteLong(&body, number + forcedClientCmdSeqGap);
    Msg_WriteString(&body, text.c_str());
  }
  // A queued command goes into one packet only; if that packet is lost, nothing here sends it
  // again.
  reliable_.clear();
  Msg_WriteBits(&body, deltaValid ? 0 : 1, 3);
  if (!commands.empty()) {
    // The count is a single byte, so a packet can announce at most 255 commands.
    Msg_WriteByte(&body, static_cast<int32_t>(commands.size()));
    auto it = serverCommands_.find(serverCmdAcked_);
    std::string keyText = it == serverCommands_.end() ? "" : it->second;
    // The key mixes the acknowledged message, the game state's checksum feed and the first 32
    // characters of the last acknowledged server command. Both acknowledged numbers travel in the
    // packet header, so a receiver with the same feed and command text can form the same key.
    uint32_t key = static_cast<uint32_t>(messageAcked_ ^ gameState_.checksumFeed ^
                                         HashCommandText(keyText.c_str(), 32));
    for (const UserCommand& cmd : commands) {
      Msg_WriteBits(&body, 0, 1);  // the time in full
      Msg_WriteLong(&body, cmd.serverTime);
      Msg_WriteBits(&body, 0, 1);  // no change of the 18-bit word
      Msg_WriteBits(&body, 0, 1);  // no change of the weapon block
      // The flag is XORed with the key's lowest bit, so a 1 goes out as 0 when that bit is set.
      // The time is not part of the key yet.
      Msg_WriteBits(&body, static_cast<int32_t>((key & 1u) ^ 1u), 1);  // changed
      const uint32_t time = static_cast<uint32_t>(cmd.serverTime);
      if (!cmd.full) {
        Msg_WriteBits(&body, static_cast<int32_t>(key & 1u), 1);  // the short form
        uint32_t k = key ^ time;
        // The short form sends pitch, right move and button bit 0 as zeros, whatever cmd holds,
        // and keys the common part with the time mixed in.
        WriteCommonPart(&body, k, 0, 0, cmd.yaw, cmd.forward, 0);
        Msg_WriteBits(&body, kUserCmdShortCheck, 3);
        continue;
      }
      Msg_WriteBits(&body, static_cast<int32_t>((key & 1u) ^ 1u), 1);  // the long form
      // Unlike in the short form, the common part is keyed here without the time; only the buttons
      // and the weapon after it use k.
      WriteCommonPart(&body, key, cmd.buttons & 1u, cmd.pitch, cmd.yaw, cmd.forward, cmd.right);
      uint32_t k = key ^ time;
      Msg_WriteBits(&body, 0, 1);  // roll unchanged
      Msg_WriteBits(&body, 1, 1);
      // Bit 0 already went with the common part, so bits 1 to 29 are sent here. Buttons 0x5 send a
      // 1 there and the value 2 here, each before keying.
      Msg_WriteBits(&body, static_cast<int32_t>(((cmd.buttons >> 1) ^ k) & 0x1FFFFFFFu), 29);
      Msg_WriteBits(&body, cmd.hasWeapon ? 1 : 0, 1);
      if (cmd.hasWeapon) Msg_WriteLong(&body, static_cast<int32_t>(cmd.weapon ^ k));
      Msg_WriteBits(&body, 0, 1);  // offhand unchanged
      // The blocks that follow certain buttons: nothing in them changes.
      if (cmd.buttons & 0x10000u)
        for (int32_t i = 0; i < 3; ++i) Msg_WriteBits(&body, 0, 1);
      if (cmd.buttons & 0x100000u)
        for (int32_t i = 0; i < 5; ++i) Msg_WriteBits(&body, 0, 1);
      if (cmd.buttons & 4u) {
        Msg_WriteBits(&body, 0, 1);
        Msg_WriteBits(&body, 0, 1);
      }
      if (cmd.buttons & 0x8000000u) Msg_WriteBits(&body, 0, 1);
      Msg_WriteBits(&body, kUserCmdLongCheck, 3);
    }
    for (int32_t i = 0; i < 4; ++i) Msg_WriteLong(&body, 0);  // no predicted origin
    Msg_WriteBits(&body, 0, 1);
  }
  uint8_t coded[4096];
  int32_t codedLength = Msg_HuffmanEncodeBytes(body.data, coded, body.curSize, sizeof(coded));
  uint8_t packetBuffer[4200];
  NetMsg packet;
  Msg_Init(&packet, packetBuffer, sizeof(packetBuffer));
  // The 13 header bytes stay uncoded in front of the Huffman body: sequence, server id and the two
  // acknowledged numbers. With at most 4096 coded bytes the packet fits its 4200-byte buffer.
  Msg_WriteLong(&packet, outgoingSequence_++);
  Msg_WriteByte(&packet, serverId);
  Msg_WriteLong(&packet, messageAcked_);
  Msg_WriteLong(&packet, serverCmdAcked_);
  if (codedLength > 0) Msg_WriteData(&packet, coded, codedLength);
  return Finish(packet);
}

}  // namespace TestClient
