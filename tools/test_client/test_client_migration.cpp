// The member's side of a host migration.
#include "test_client_migration.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "net/msg.h"

namespace TestClient {

namespace {

// Byte offsets into the header that mhead brings. The length drives Body and the checksum is
// compared in WriteArchive; version and count are only printed.
constexpr int32_t kOffsetVersion = 0;
constexpr int32_t kOffsetChecksum = 8;
constexpr int32_t kOffsetCount = 12;
constexpr int32_t kOffsetLength = 996;
// No history state comes near this; a chunk index beyond it is garbage.
constexpr int64_t kMaxBody = 64 << 20;
// Both intervals are in milliseconds, measured on the clock passed to Poll.
constexpr int64_t kReportInterval = 200;
constexpr int64_t kRelayReadInterval = 20;

// Little-endian. The top byte is widened to unsigned first, because shifting a value of 128 or
// more by 24 would not fit an int. Four 0xFF bytes give -1, the prefix Handle looks for.
int32_t Le32(const uint8_t* p) {
  return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof(text), "%08x", v);
  return text;
}

// The coded groups of one segment: the first five decoded bytes and the decoded count.
bool DecodeGroups(const uint8_t* coded, size_t length, uint8_t marker[5], uint64_t* decoded, std::string* why) {
  // Only the marker bytes are kept; the rest are merely counted, so a long run of zeros costs no
  // memory.
  uint64_t out = 0;
  size_t at = 0;
  auto put = [&](uint8_t b) {
    if (out < 5) marker[out] = b;
    ++out;
  };
  while (at < length) {
    const uint8_t c = coded[at++];
    // A control byte below 64 announces c + 1 literals and no zeros: 4 means five literals.
    // Otherwise the top two bits count one to three literals and the low six bits the zeros less
    // one: 0x85 means two literals, then six zeros.
    const size_t literals = c < 64 ? c + 1u : c >> 6;
    const int32_t zeros = c < 64 ? 0 : (c & 63) + 1;
    if (literals > length - at) {
      *why = "a group runs past its segment";
      return false;
    }
    for (size_t i = 0; i < literals; ++i) put(coded[at + i]);
    at += literals;
    for (int32_t i = 0; i < zeros; ++i) put(0);
  }
  *decoded = out;
  return true;
}

// Inflates a zlib stream piece by piece, appending to out. Success needs the stream's own end:
// input that stops early ends the loop with another result and is refused.
bool Inflate(const uint8_t* data, size_t length, std::vector<uint8_t>* out, std::string* why) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    *why = "inflate cannot start";
    return false;
  }
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(length);
  uint8_t buffer[16384];
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof(buffer);
    result = inflate(&z, Z_NO_FLUSH);
    out->insert(out->end(), buffer, buffer + (sizeof(buffer) - z.avail_out));
    if (result == Z_BUF_ERROR && z.avail_in == 0) break;
    // Bounds the growth: output passes the limit by at most one buffer. Leaving while the stream
    // still has more keeps result at Z_OK, which counts as failure below.
    if (out->size() > static_cast<size_t>(kMaxBody)) break;
  }
  // Released before the result is judged, so both outcomes free zlib's state.
  inflateEnd(&z);
  if (result != Z_STREAM_END) {
    *why = "a deflated segment does not inflate";
    return false;
  }
  return true;
}

}  // namespace

// Both sums are reduced at each step, so they cannot overflow whatever the length. The single byte
// 97 gives a = 98 and b = 98, hence 00620062; no bytes at all give 1.
uint32_t Adler32(const uint8_t* data, size_t length) {
  uint32_t a = 1, b = 0;
  for (size_t i = 0; i < length; ++i) {
    a = (a + data[i]) % 65521u;
    b = (b + a) % 65521u;
  }
  return b << 16 | a;
}

// Walks the segments by their length fields, unpacking each one just far enough to check its
// marker and count its bytes. An empty body succeeds with no segments. On failure, out keeps the
// segments read before the bad one.
bool ReadArchiveSegments(const uint8_t* body, size_t length, std::vector<ArchiveSegment>* out, std::string* why) {
  out->clear();
  size_t at = 0;
  while (at < length) {
    if (length - at < 4) {
      *why = "a segment's length field is cut off at byte " + std::to_string(at);
      return false;
    }
    ArchiveSegment s;
    s.length = static_cast<uint32_t>(Le32(body + at));
    // The length includes its own four bytes. Anything smaller would wrap codedLength below, and a
    // zero would never move the walk forward.
    if (s.length < 4 || s.length > length - at) {
      *why = "segment " + std::to_string(out->size()) + " states " + std::to_string(s.length) + " bytes where " +
             std::to_string(length - at) + " are left";
      return false;
    }
    const uint8_t* coded = body + at + 4;
    size_t codedLength = s.length - 4;
    std::vector<uint8_t> inflated;
    // Recognises a zlib header: first byte 0x78, and the first two bytes as a big-endian number
    // divisible by 31. For example 78 9C is 30876, which is 31 * 996.
    s.deflated = codedLength >= 2 && coded[0] == 0x78 && ((coded[0] << 8) | coded[1]) % 31 == 0;
    if (s.deflated) {
      if (!Inflate(coded, codedLength, &inflated, why)) return false;
      // From here coded points into inflated, which is why that vector is declared outside this
      // block.
      coded = inflated.data();
      codedLength = inflated.size();
    }
    uint8_t marker[5] = {};
    if (!DecodeGroups(coded, codedLength, marker, &s.decoded, why)) return false;
    if (s.decoded < 5 || marker[0] != 'X' || marker[1] != 'X' || marker[3] != 'X' || marker[4] != 'X') {
      *why = "segment " + std::to_string(out->size()) + " has no marker";
      return false;
    }
    // The marker is two X, a raw index byte, two X; the index is taken as found and not compared
    // with the segment's position.
    s.index = marker[2];
    out->push_back(s);
    at += s.length;
  }
  return true;
}

// The 0xFF fill leaves the first four bytes as the -1 prefix, and the name is copied with its
// terminator: "mhack" makes 10 bytes.
std::vector<uint8_t> Migration::Message(const char* name) {
  const size_t length = std::strlen(name) + 1;
  std::vector<uint8_t> p(4 + length, 0xFF);
  std::memcpy(p.data() + 4, name, length);
  return p;
}

bool Migration::Handle(const std::vector<uint8_t>& packet, std::vector<std::vector<uint8_t>>* replies,
                       std::vector<std::string>* lines) {
  // False means the packet is not one of the migration messages. A known name returns true even
  // when its fields are cut short, and then nothing is answered.
  if (packet.size() < 5 || Le32(packet.data()) != -1) return false;
  const char* names[] = {"mstart", "mbndstrt", "mstate", "mhead", "mdata", "0migrateto"};
  const uint8_t* text = packet.data() + 4;
  const size_t textLength = packet.size() - 4;
  const size_t nameLength = strnlen(reinterpret_cast<const char*>(text), textLength);
  // No terminator was found inside the packet, so there is no name to read.
  if (nameLength == textLength) return false;
  const std::string name(reinterpret_cast<const char*>(text), nameLength);
  bool known = false;
  for (const char* n : names) known = known || name == n;
  if (!known) return false;

  NetMsg msg{};
  Msg_InitReadOnly(&msg, text + nameLength + 1, static_cast<int32_t>(textLength - nameLength - 1));
  Msg_ResetReadPosition(&msg);
  if (name == "mstart") {
    const int32_t backOut = Msg_ReadBits(&msg, 1);
    if (msg.overflowed) return true;
    if (!started_) lines->push_back("MIGRATION start backout=" + std::to_string(backOut));
    started_ = true;
    // Without a rate the start is noted but not answered. answered_ then stays false, which also
    // keeps Poll silent.
    if (options_.rate <= 0) return true;
    // Every start is answered: the server asks again until it hears.
    uint8_t buffer[64];
    NetMsg reply;
    Msg_Init(&reply, buffer, sizeof(buffer));
    Msg_WriteLong(&reply, -1);
    Msg_WriteString(&reply, "mrate");
    Msg_WriteLong(&reply, options_.rate);
    Msg_WriteLong(&reply, options_.reachMask);
    replies->emplace_back(reply.data, reply.data + reply.curSize);
    if (!answered_) lines->push_back("MIGRATION rate " + std::to_string(options_.rate));
    answered_ = true;
  } else if (name == "mbndstrt") {
    const int32_t generation = Msg_ReadShort(&msg);
    if (msg.overflowed) return true;
    // A repeated test message of the same generation is noted once. The entry also tells Poll that
    // this client took that test itself.
    if (!testedGenerations_[generation]) {
      testedGenerations_[generation] = true;
      lines->push_back("MIGRATION bandwidth test generation=" + std::to_string(generation));
      if (!options_.relay.empty()) {
        // Written whole, then renamed, so a reader never sees half of it.
        const std::string temporary = options_.relay + ".tmp";
        std::ofstream(temporary) << generation << "\n";
        std::error_code error;
        std::filesystem::rename(temporary, options_.relay, error);
      }
    }
  } else if (name == "mstate") {
    const int32_t kind = Msg_ReadByte(&msg);
    const int32_t value = Msg_ReadLong(&msg);
    if (msg.overflowed) return true;
    // Only changes are printed, while the last kind is kept because Poll stops on it.
    if (kind != lastKind_ || value != lastValue_)
      lines->push_back("MIGRATION state kind=" + std::to_string(kind) + " value=" + std::to_string(value));
    lastKind_ = kind;
    lastValue_ = value;
  } else if (name == "mhead") {
    std::vector<uint8_t> header(kHeaderSize);
    Msg_ReadData(&msg, header.data(), kHeaderSize);
    if (msg.overflowed) {
      lines->push_back("ERROR a short migration header");
      return true;
    }
    if (header_.empty())
      lines->push_back("MIGRATION header version=" + std::to_string(Le32(header.data() + kOffsetVersion)) +
                       " length=" + std::to_string(Le32(header.data() + kOffsetLength)) +
                       " count=" + std::to_string(Le32(header.data() + kOffsetCount)) +
                       " adler=" + Hex(static_cast<uint32_t>(Le32(header.data() + kOffsetChecksum))));
    else if (header != header_)
      lines->push_back("ERROR the migration header changed");
    header_ = header;
    // Acknowledged on every arrival, also when the header is a repeat, since an earlier
    // acknowledgement may have been lost.
    replies->push_back(Message("mhack"));
  } else if (name == "mdata") {
    const int32_t index = Msg_ReadShort(&msg);
    const int32_t size = Msg_ReadShort(&msg);
    // Dropped without an acknowledgement. The product is taken in 64 bits so that a large index
    // cannot overflow before it meets the limit.
    if (msg.overflowed || index < 0 || size <= 0 || size > kChunkSize ||
        static_cast<int64_t>(index) * kChunkSize >= kMaxBody)
      return true;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    Msg_ReadData(&msg, bytes.data(), size);
    const uint32_t sum = static_cast<uint32_t>(Msg_ReadLong(&msg));
    if (msg.overflowed) return true;
    if (sum != Adler32(bytes.data(), bytes.size())) {
      // Not acknowledged: the server sends it again.
      lines->push_back("MIGRATION bad chunk " + std::to_string(index));
      return true;
    }
    // A chunk that comes again is acknowledged again. If its bytes differ, that is reported and
    // the newer bytes replace the old.
    auto it = chunks_.find(index);
    if (it != chunks_.end() && it->second != bytes) lines->push_back("ERROR chunk " + std::to_string(index) + " changed");
    chunks_[index] = bytes;
    uint8_t buffer[32];
    NetMsg reply;
    Msg_Init(&reply, buffer, sizeof(buffer));
    Msg_WriteLong(&reply, -1);
    Msg_WriteString(&reply, "mack");
    Msg_WriteShort(&reply, index);
    replies->emplace_back(reply.data, reply.data + reply.curSize);
    std::vector<uint8_t> body;
    std::string why;
    // Chunks may come in any order; Body fails until the header and every chunk are there, so the
    // line appears once, on the chunk that fills the last gap.
    if (!complete_ && Body(&body, &why)) {
      complete_ = true;
      lines->push_back("MIGRATION data complete chunks=" + std::to_string(chunks_.size()) +
                       " bytes=" + std::to_string(body.size()));
    }
  } else {
    // The reads must keep this order and these widths: 15 bits of small fields stand before the
    // xuid.
    const int32_t index = Msg_ReadBits(&msg, 2);
    const int32_t lobbyHost = Msg_ReadBits(&msg, 5);
    const int32_t newHost = Msg_ReadBits(&msg, 5);
    const int32_t flags = Msg_ReadBits(&msg, 2);
    const int32_t one = Msg_ReadBits(&msg, 1);
    const uint64_t xuid = static_cast<uint64_t>(Msg_ReadInt64(&msg));
    if (msg.overflowed) return true;
    if (!handedOver_) {
      char line[160];
      std::snprintf(line, sizeof(line), "MIGRATETO index=%d lobbyhost=%d newhost=%d flags=%d bit=%d xuid=%llu", index,
                    lobbyHost, newHost, flags, one, static_cast<unsigned long long>(xuid));
      lines->push_back(line);
    }
    // Repeats are acknowledged but printed once; the flag also ends the reports in Poll.
    handedOver_ = true;
    replies->push_back(Message("mtoack"));
  }
  return true;
}

void Migration::Poll(int64_t nowMs, int32_t ownSlot, std::vector<std::vector<uint8_t>>* replies,
                     std::vector<std::string>* lines) {
  // Reports belong to the test: once the header is out (state kind 2 on), they are over.
  if (!answered_ || options_.relay.empty() || ownSlot < 0 || lastKind_ >= 2 || handedOver_) return;
  if (nowMs - lastRelayReadMs_ < kRelayReadInterval) return;
  lastRelayReadMs_ = nowMs;
  std::ifstream in(options_.relay);
  int32_t generation = -1;
  // A missing or empty relay file fails the read. Handle writes this client's own tests to that
  // same file, so a generation it was tested for is skipped: only another client's test is
  // reported.
  if (!(in >> generation) || generation < 0 || testedGenerations_.count(generation)) return;
  // A new generation is reported at once; the same one is repeated no sooner than 200 ms after the
  // last report.
  if (generation == reportedGeneration_ && nowMs - lastReportMs_ < kReportInterval) return;
  if (generation != reportedGeneration_)
    lines->push_back("MIGRATION report generation=" + std::to_string(generation) +
                     " bytes=" + std::to_string(options_.reportBytes));
  reportedGeneration_ = generation;
  lastReportMs_ = nowMs;
  uint8_t buffer[32];
  NetMsg reply;
  Msg_Init(&reply, buffer, sizeof(buffer));
  Msg_WriteLong(&reply, -1);
  Msg_WriteString(&reply, "mbndres");
  Msg_WriteByte(&reply, ownSlot);
  // Only the low byte travels: generation 300 goes out as 44.
  Msg_WriteByte(&reply, generation & 0xFF);
  Msg_WriteLong(&reply, options_.reportBytes);
  replies->emplace_back(reply.data, reply.data + reply.curSize);
}

// Joins the chunks in index order into the body whose length the header states. When it returns
// false after a gap, out may hold the chunks before it.
bool Migration::Body(std::vector<uint8_t>* out, std::string* why) const {
  if (header_.empty()) {
    *why = "no header came";
    return false;
  }
  const int32_t length = Le32(header_.data() + kOffsetLength);
  if (length <= 0 || length > kMaxBody) {
    *why = "the header states a body of " + std::to_string(length) + " bytes";
    return false;
  }
  out->clear();
  // Rounds up, so one byte beyond a full chunk needs a second. The limit on length above keeps the
  // sum from overflowing.
  const int32_t chunks = (length + kChunkSize - 1) / kChunkSize;
  for (int32_t i = 0; i < chunks; ++i) {
    auto it = chunks_.find(i);
    if (it == chunks_.end()) {
      *why = "chunk " + std::to_string(i) + " of " + std::to_string(chunks) + " is missing";
      return false;
    }
    // Every chunk but the last must be full; a body of kChunkSize + 1 bytes expects a last chunk
    // of one byte.
    const size_t expected = static_cast<size_t>(std::min(kChunkSize, length - i * kChunkSize));
    if (it->second.size() != expected) {
      *why = "chunk " + std::to_string(i) + " holds " + std::to_string(it->second.size()) + " bytes, not " +
             std::to_string(expected);
      return false;
    }
    out->insert(out->end(), it->second.begin(), it->second.end());
  }
  return true;
}

// The body is assembled, its checksum compared and its segments walked before the file is opened,
// so a failed check leaves an existing file at path as it was.
bool Migration::WriteArchive(const std::string& path, std::vector<std::string>* lines, std::string* why) const {
  std::vector<uint8_t> body;
  if (!Body(&body, why)) return false;
  const uint32_t sum = Adler32(body.data(), body.size());
  const uint32_t stated = static_cast<uint32_t>(Le32(header_.data() + kOffsetChecksum));
  if (sum != stated) {
    *why = "the body's Adler-32 is " + Hex(sum) + ", the header says " + Hex(stated);
    return false;
  }
  std::vector<ArchiveSegment> segments;
  if (!ReadArchiveSegments(body.data(), body.size(), &segments, why)) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(header_.data()), static_cast<std::streamsize>(header_.size()));
  file.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
  // Closing flushes the buffered bytes, so the test after it also catches a write that fails only
  // then.
  file.close();
  if (!file) {
    *why = "the file cannot be written";
    return false;
  }
  lines->push_back("ARCHIVE bytes=" + std::to_string(body.size()) + " adler=" + Hex(sum) + " ok");
  for (const ArchiveSegment& s : segments)
    lines->push_back("SEGMENT " + std::to_string(s.index) + " length=" + std::to_string(s.length) +
                     (s.deflated ? " deflated" : " plain") + " decoded=" + std::to_string(s.decoded));
  lines->push_back("ENDARCHIVE segments=" + std::to_string(segments.size()));
  return true;
}

}  // namespace TestClient
