// The test lobby host's message coder.
#include "lobby_host/lobby_host_wire.h"

namespace LobbyHost {

// The tag and its terminating zero take bytes 0 to 5, and the id takes the low five bits of byte
// 6. The three bits left there go to the next Bits call, even when whole bytes were written in
// between.
Writer::Writer(int32_t id) {
  String("dspre");
  Bits(static_cast<uint32_t>(id), 5);
}

// Bits fill the byte that the last bit went into, wherever whole bytes went since; a full
// (or no) bit byte opens a new one at the end.
void Writer::Bits(uint32_t value, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (open_ < 0 || bit_ == 8) {
      bytes_.push_back(0);
      open_ = static_cast<int32_t>(bytes_.size()) - 1;
      bit_ = 0;
    }
    // open_ is an index because push_back may move the buffer. Bits of value above count are
    // dropped.
    bytes_[open_] |= static_cast<uint8_t>(((value >> i) & 1u) << bit_);
    ++bit_;
  }
}

// Appends at the end and leaves open_ and bit_ alone, so a partly filled bit byte stays open:
// Short(0x1234) adds 34 then 12 in hex.
void Writer::Bytes(uint32_t v, int32_t count) {
  for (int32_t i = 0; i < count; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Writer::Int64(uint64_t v) {
  Long(static_cast<int32_t>(v));
  Long(static_cast<int32_t>(v >> 32));
}

// The zero ends the string for the reader, so text with a zero inside would be cut short there.
void Writer::String(const std::string& s) {
  for (char c : s) Byte(static_cast<uint8_t>(c));
  Byte(0);
}

void Writer::Data(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) Byte(p[i]);
}

// Seven bytes are the six of the tag plus the one holding the id. Only a reference to the bytes is
// kept, so the vector must outlive the Reader.
Reader::Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {
  if (bytes.size() < 7 || std::string(reinterpret_cast<const char*>(bytes.data()), 6) != std::string("dspre\0", 6)) return;
  at_ = 6;
  id_ = static_cast<int32_t>(Bits(5));
}

// Mirrors Writer::Bits: a new bit byte is taken from the current read position only when the last
// is used up. Fields must therefore be read in the order they were written, bits and bytes alike.
uint32_t Reader::Bits(int32_t count) {
  uint32_t v = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (bit_ == 8) {
      if (at_ >= bytes_.size()) {
        overflowed_ = true;
        return 0;
      }
      bitByte_ = static_cast<int32_t>(at_++);
      bit_ = 0;
    }
    v |= static_cast<uint32_t>((bytes_[bitByte_] >> bit_) & 1) << i;
    ++bit_;
  }
  return v;
}

uint32_t Reader::Bytes(int32_t count) {
  // A failed read consumes nothing, so a shorter one after it may still succeed; with two bytes
  // left, Long fails but Short works. The overflow flag stays set, which is why callers can test
  // it once after several reads.
  if (at_ + count > bytes_.size()) {
    overflowed_ = true;
    return 0;
  }
  uint32_t v = 0;
  for (int32_t i = 0; i < count; ++i) v |= static_cast<uint32_t>(bytes_[at_++]) << (8 * i);
  return v;
}

uint64_t Reader::Int64() {
  // The casts to 32 bits unsigned stop a low half with its top bit set from sign-extending over
  // the high half.
  uint64_t low = static_cast<uint32_t>(Long());
  uint64_t high = static_cast<uint32_t>(Long());
  return low | high << 32;
}

std::vector<uint8_t> AcquireRequest(int32_t ffotd, int32_t seed, int32_t playlistVersion, int32_t build, int32_t migration) {
  Writer w(kAcquireServerRequest);
  w.Short(ffotd);
  w.Long(seed);
  w.Long(playlistVersion);
  w.Long(build);
  // These two bits land in bits 5 and 6 of byte 6, beside the id, although they are written last;
  // the message is 21 bytes long.
  w.Bits(static_cast<uint32_t>(migration), 2);
  return w.bytes();
}

std::vector<uint8_t> StartGameRequest(int32_t playlist, int32_t entry, int32_t hostClient, const std::string& map,
                                      const std::vector<Member>& members) {
  Writer w(kStartServerGameRequest);
  w.Byte(playlist);
  w.Byte(entry);
  w.Byte(hostClient);
  w.String(map);
  // The count travels as one byte, so a list of more than 255 members would be miscounted.
  w.Byte(static_cast<int32_t>(members.size()));
  for (const Member& m : members) {
    w.Byte(m.slot);
    w.Byte(m.team);
    w.Int64(m.xuid);
    // The first member's three bits here fill up the id's byte; later members' bits continue in
    // whichever bit byte is open.
    w.Bits(static_cast<uint32_t>(m.privateSlot), 1);
    w.Bits(static_cast<uint32_t>(m.natType), 2);
    w.Data(m.privateSessionId, 8);
    w.Bits(static_cast<uint32_t>(m.body), 13);
    w.Bits(static_cast<uint32_t>(m.head), 7);
    w.Bits(static_cast<uint32_t>(m.third), 4);
  }
  return w.bytes();
}

std::vector<uint8_t> IntroRequest(uint32_t challenge, const std::vector<std::pair<int32_t, uint64_t>>& records) {
  Writer w(kMemberIntroRequest);
  w.Long(static_cast<int32_t>(challenge));
  for (const auto& r : records) {
    w.Byte(r.first);
    w.Int64(r.second);
  }
  // A list shorter than two is closed with 0xFF in place of a slot; two records go out without an
  // end mark.
  if (records.size() < 2) w.Byte(0xFF);
  return w.bytes();
}

std::vector<uint8_t> KeepAlive(bool fromHost, uint32_t challenge) {
  Writer w(fromHost ? kHostKeepAlive : kClientKeepAlive);
  // The host's form is the bare id, and its challenge argument is ignored.
  if (!fromHost) w.Long(static_cast<int32_t>(challenge));
  return w.bytes();
}

std::vector<uint8_t> FirstSnapshot(const std::vector<int32_t>& slots) {
  Writer w(kFirstSnapshotEvent);
  for (int32_t s : slots) w.Byte(s);
  if (slots.size() < 2) w.Byte(0xFF);
  return w.bytes();
}

std::vector<uint8_t> MemberLeft(int32_t slot, int32_t reason, const std::string& text) {
  Writer w(kMemberLeftEvent);
  w.Byte(slot);
  // Three bits exactly fill the id's byte: id 13 with reason 2 makes it 0x4D.
  w.Bits(static_cast<uint32_t>(reason), 3);
  w.String(text);
  return w.bytes();
}

std::vector<uint8_t> Release() { return Writer(kReleaseServerRequest).bytes(); }

std::vector<uint8_t> MigrationStarted(int32_t migrationIndex) {
  Writer w(kMigrationStartedEvent);
  w.Bits(static_cast<uint32_t>(migrationIndex), 2);
  return w.bytes();
}

std::vector<uint8_t> MigrationEnded(int32_t migrationIndex, uint32_t challenge, int32_t newHostSlot) {
  Writer w(kMigrationEndedEvent);
  w.Bits(static_cast<uint32_t>(migrationIndex), 2);
  w.Long(static_cast<int32_t>(challenge));
  w.Byte(newHostSlot);
  return w.bytes();
}

bool ReadAcquireResponse(const std::vector<uint8_t>& bytes, AcquireResponse* out) {
  Reader r(bytes);
  if (r.id() != kAcquireServerResponse) return false;
  // Three of the four bits come from the id's byte and the fourth opens byte 7, so the server id
  // starts at byte 8.
  out->refused = r.Bits(4) != 0;
  out->serverId = r.Long();
  out->buildNumber = r.Long();
  // The challenge is optional: overflow up to here means a broken message, while overflow on the
  // next read only clears hasChallenge.
  if (r.overflowed()) return false;
  out->challenge = static_cast<uint32_t>(r.Long());
  out->hasChallenge = !r.overflowed();
  return true;
}

bool ReadIntroResponse(const std::vector<uint8_t>& bytes, std::vector<std::pair<int32_t, int32_t>>* out) {
  Reader r(bytes);
  if (r.id() != kMemberIntroResponse) return false;
  int32_t n = r.Byte();
  out->clear();
  // The overflow test ends the loop early when the count promises more than the message holds. The
  // last pair may then contain zeros, so the list counts only when true is returned.
  for (int32_t i = 0; i < n && !r.overflowed(); ++i) {
    int32_t slot = r.Byte();
    int32_t status = r.Byte();
    out->push_back({slot, status});
  }
  return !r.overflowed();
}

bool ReadGameEnded(const std::vector<uint8_t>& bytes, std::vector<Result>* out) {
  Reader r(bytes);
  if (r.id() != kServerGameEndedEvent) return false;
  out->clear();
  // Seven bytes are the tag and id alone; reading a count from them would overflow and report
  // failure.
  if (bytes.size() == 7) return true;  // no results for this console
  int32_t n = r.Byte();
  for (int32_t i = 0; i < n && !r.overflowed(); ++i) {
    Result result;
    result.slot = r.Byte();
    result.score = r.Long();
    result.deaths = r.Short();
    out->push_back(result);
  }
  return !r.overflowed();
}

}  // namespace LobbyHost
