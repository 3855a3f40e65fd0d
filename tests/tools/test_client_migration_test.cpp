// The test client's side of a host migration: its answers on the wire (read back byte by
// byte, not with the coder that wrote them), the archive it reassembles from chunks, and its
// own walk of a memory file's segments, checked against the engine's memory-file writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/memfile.h"
#include "platform/process.h"
#include "test_client/test_client_migration.h"

namespace {

using Bytes = std::vector<uint8_t>;
using TestClient::Migration;

void Put32(Bytes* b, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(Bytes* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// An out-of-band packet from the server: -1, the name and its zero, then the fields.
Bytes Oob(const std::string& name, const Bytes& fields = {}) {
  Bytes p(4 + name.size() + 1, 0xFF);
  std::copy(name.begin(), name.end(), p.begin() + 4);
  p[4 + name.size()] = 0;
  p.insert(p.end(), fields.begin(), fields.end());
  return p;
}

Bytes Chunk(int32_t index, const Bytes& data, uint32_t sum) {
  Bytes f;
  Put16(&f, static_cast<uint32_t>(index));
  Put16(&f, static_cast<uint32_t>(data.size()));
  f.insert(f.end(), data.begin(), data.end());
  Put32(&f, sum);
  return Oob("mdata", f);
}

// A memory file of five segments as the engine's writer lays it out: mostly zeros, some text.
Bytes MemoryFile(bool compressed) {
  Bytes buffer(1 << 16);
  MemFile file;
  MemFile_InitForWriting(&file, buffer.size(), buffer.data(), true, compressed);
  for (int32_t segment = 1; segment <= 4; ++segment) {
    MemFile_StartSegment(&file, segment);
    // Runs of zeros between literals, and enough literals that the body spans several chunks.
    Bytes record(700 * segment, 0);
    for (size_t i = 0; i < record.size(); ++i)
      if (i % 9 < 6) record[i] = static_cast<uint8_t>(i * 31 + segment) | 1u;
    MemFile_WriteData(&file, static_cast<int32_t>(record.size()), record.data());
    MemFile_WriteString(&file, "a name the segment carries");
  }
  MemFile_StartSegment(&file, -1);
  EXPECT_FALSE(file.error);
  buffer.resize(file.size);
  return buffer;
}

// The 1,024-byte header that the body travels behind: version, Adler-32, count, length.
Bytes Header(const Bytes& body, uint32_t sum) {
  Bytes h(Migration::kHeaderSize, 0);
  h[0] = 41;
  std::memcpy(h.data() + 8, &sum, 4);
  h[12] = 2;
  const uint32_t length = static_cast<uint32_t>(body.size());
  std::memcpy(h.data() + 996, &length, 4);
  return h;
}

struct Peer {
  Migration migration{TestClient::MigrationOptions{}};
  std::vector<Bytes> replies;
  std::vector<std::string> lines;
  explicit Peer(TestClient::MigrationOptions options = {}) : migration(options) {}
  bool Take(const Bytes& packet) {
    replies.clear();
    return migration.Handle(packet, &replies, &lines);
  }
  void Send(const Bytes& body, const std::vector<int32_t>& order) {
    Take(Oob("mhead", Header(body, TestClient::Adler32(body.data(), body.size()))));
    for (int32_t i : order) {
      const size_t from = static_cast<size_t>(i) * Migration::kChunkSize;
      const Bytes data(body.begin() + static_cast<long>(from),
                       body.begin() + static_cast<long>(std::min(body.size(), from + Migration::kChunkSize)));
      Take(Chunk(i, data, TestClient::Adler32(data.data(), data.size())));
    }
  }
  bool Has(const std::string& text) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
};

TEST(TestClientMigration, AdlerIsTheChecksumOfTheZlibFormat) {
  EXPECT_EQ(TestClient::Adler32(nullptr, 0), 1u);
  const std::string wiki = "Wikipedia";
  EXPECT_EQ(TestClient::Adler32(reinterpret_cast<const uint8_t*>(wiki.data()), wiki.size()), 0x11E60398u);
  // Long enough that both sums wrap many times.
  Bytes ff(100000, 0xFF);
  EXPECT_EQ(TestClient::Adler32(ff.data(), ff.size()), 0x149A302Cu);
}

TEST(TestClientMigration, AnswersAreTheWireFormatsOfTheirMessages) {
  TestClient::MigrationOptions options;
  options.rate = 250000;
  options.reachMask = 0x5;
  Peer peer(options);
  // Other out-of-band packets are not the migration's.
  EXPECT_FALSE(peer.Take(Oob("challengeResponse", {1, 2, 3, 4})));
  EXPECT_FALSE(peer.Take({0xFF, 0xFF, 0xFF, 0xFF, 'm', 's', 't'}));

  ASSERT_TRUE(peer.Take(Oob("mstart", {0x01})));
  ASSERT_EQ(peer.replies.size(), 1u);
  Bytes rate = Oob("mrate");
  Put32(&rate, 250000);
  Put32(&rate, 0x5);
  EXPECT_EQ(peer.replies[0], rate);
  EXPECT_TRUE(peer.Has("MIGRATION start backout=1"));

  Bytes header(Migration::kHeaderSize, 0);
  ASSERT_TRUE(peer.Take(Oob("mhead", header)));
  ASSERT_EQ(peer.replies.size(), 1u);
  EXPECT_EQ(peer.replies[0], Oob("mhack"));
  // A header cut short is no header and gets no acknowledgement.
  Peer other;
  EXPECT_TRUE(other.Take(Oob("mhead", Bytes(100, 0))));
  EXPECT_TRUE(other.replies.empty());

  const Bytes data = {9, 8, 7};
  ASSERT_TRUE(peer.Take(Chunk(300, data, TestClient::Adler32(data.data(), data.size()))));
  ASSERT_EQ(peer.replies.size(), 1u);
  Bytes ack = Oob("mack");
  Put16(&ack, 300);
  EXPECT_EQ(peer.replies[0], ack);
  // A chunk whose checksum does not hold is left for the server to send again.
  ASSERT_TRUE(peer.Take(Chunk(301, data, 0x1234)));
  EXPECT_TRUE(peer.replies.empty());
  EXPECT_TRUE(peer.Has("MIGRATION bad chunk 301"));

  // migrateto: 2 bits index, 5 lobby host, 5 new host, 2 flags, 1 bit, then the 8-byte xuid.
  const uint32_t bits = 3u | 17u << 2 | 4u << 7 | 2u << 12 | 1u << 14;
  Bytes fields = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8)};
  Put32(&fields, 0x000003EAu);
  Put32(&fields, 0x00000001u);
  ASSERT_TRUE(peer.Take(Oob("0migrateto", fields)));
  ASSERT_EQ(peer.replies.size(), 1u);
  EXPECT_EQ(peer.replies[0], Oob("mtoack"));
  EXPECT_TRUE(peer.Has("MIGRATETO index=3 lobbyhost=17 newhost=4 flags=2 bit=1 xuid=4294968298")) << [&] {
    std::string all;
    for (const auto& l : peer.lines) all += l + "\n";
    return all;
  }();
}

TEST(TestClientMigration, AMemberThatIsNotUnderTestReportsTheSharedGeneration) {
  const std::filesystem::path relay =
      std::filesystem::temp_directory_path() / ("qz_bandwidth_relay_" + std::to_string(Plat_GetProcessId()));
  std::filesystem::remove(relay);
  TestClient::MigrationOptions options;
  options.rate = 100;
  options.reportBytes = 70000;
  options.relay = relay.string();
  Peer candidate(options), member(options);
  ASSERT_TRUE(candidate.Take(Oob("mstart", {0})));
  ASSERT_TRUE(member.Take(Oob("mstart", {0})));
  member.replies.clear();
  member.migration.Poll(1000, 3, &member.replies, &member.lines);
  EXPECT_TRUE(member.replies.empty());  // no test yet

  ASSERT_TRUE(candidate.Take(Oob("mbndstrt", {0x07, 0x01})));
  EXPECT_TRUE(candidate.Has("MIGRATION bandwidth test generation=263"));
  member.migration.Poll(1100, 3, &member.replies, &member.lines);
  ASSERT_EQ(member.replies.size(), 1u);
  Bytes report = Oob("mbndres");
  report.push_back(3);     // its own slot
  report.push_back(0x07);  // the generation's low byte
  Put32(&report, 70000);
  EXPECT_EQ(member.replies[0], report);
  // The candidate never reports its own test.
  candidate.replies.clear();
  candidate.migration.Poll(1100, 1, &candidate.replies, &candidate.lines);
  EXPECT_TRUE(candidate.replies.empty());
  // Repeated while the test may still run, not on every poll; over once the header is out.
  member.replies.clear();
  member.migration.Poll(1150, 3, &member.replies, &member.lines);
  EXPECT_TRUE(member.replies.empty());
  member.migration.Poll(1400, 3, &member.replies, &member.lines);
  EXPECT_EQ(member.replies.size(), 1u);
  Bytes state = {2};
  Put32(&state, 1 | 100 << 5);
  ASSERT_TRUE(member.Take(Oob("mstate", state)));
  EXPECT_TRUE(member.Has("MIGRATION state kind=2 value=3201"));
  member.migration.Poll(2000, 3, &member.replies, &member.lines);
  EXPECT_TRUE(member.replies.empty());
  std::filesystem::remove(relay);
}

TEST(TestClientMigration, TheSegmentWalkAgreesWithTheMemoryFileWriter) {
  for (bool compressed : {false, true}) {
    const Bytes body = MemoryFile(compressed);
    std::vector<TestClient::ArchiveSegment> segments;
    std::string why;
    ASSERT_TRUE(TestClient::ReadArchiveSegments(body.data(), body.size(), &segments, &why)) << why;
    ASSERT_EQ(segments.size(), 5u);
    MemFile file;
    file.size = body.size();
    file.data = const_cast<uint8_t*>(body.data());
    for (int32_t i = 0; i < 5; ++i) {
      EXPECT_EQ(segments[i].index, i);
      EXPECT_EQ(segments[i].deflated, compressed);
      // The writer's own account: what lies behind the first i and i + 1 segments.
      EXPECT_EQ(segments[i].length, MemFile_CopyTail(&file, i, nullptr) - MemFile_CopyTail(&file, i + 1, nullptr));
    }
    // Segment 4 holds 2,800 record bytes, the string's code, text and terminator, and the marker.
    EXPECT_EQ(segments[4].decoded, 5u + 2800u + 2u + 27u);
  }
}

TEST(TestClientMigration, DamagedMemoryFilesAreNamedNotWalked) {
  const Bytes good = MemoryFile(false);
  const uint32_t first = Get32(good.data());
  struct Case {
    const char* name;
    Bytes body;
  } cases[] = {
      {"cut inside a length field", Bytes(good.begin(), good.begin() + first + 2)},
      {"cut inside a segment", Bytes(good.begin(), good.end() - 10)},
      {"a length below its own field", [&] {
         Bytes b = good;
         b[0] = 3, b[1] = b[2] = b[3] = 0;
         return b;
       }()},
      {"a broken marker", [&] {
         Bytes b = good;
         b[first + 5] = 'Y';  // the first byte of segment 1's marker, behind its control byte
         return b;
       }()},
      {"a deflated segment that does not inflate", [&] {
         Bytes b = MemoryFile(true);
         b[Get32(b.data()) + 12] ^= 0xFF;
         return b;
       }()},
  };
  for (const Case& c : cases) {
    std::vector<TestClient::ArchiveSegment> segments;
    std::string why;
    EXPECT_FALSE(TestClient::ReadArchiveSegments(c.body.data(), c.body.size(), &segments, &why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
  }
}

TEST(TestClientMigration, TheArchiveIsReassembledFromChunksInAnyOrder) {
  const Bytes body = MemoryFile(false);
  ASSERT_GT(body.size(), 3u * Migration::kChunkSize);
  const int32_t chunks = static_cast<int32_t>((body.size() + Migration::kChunkSize - 1) / Migration::kChunkSize);
  std::vector<int32_t> order;
  for (int32_t i = chunks - 1; i >= 0; --i) order.push_back(i);
  order.push_back(1);  // a resend
  Peer peer;
  peer.Send(body, order);
  EXPECT_TRUE(peer.Has("MIGRATION data complete chunks=" + std::to_string(chunks)));
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("qz_migration_archive_" + std::to_string(Plat_GetProcessId()));
  std::string why;
  std::vector<std::string> lines;
  ASSERT_TRUE(peer.migration.WriteArchive(path.string(), &lines, &why)) << why;
  std::ifstream in(path, std::ios::binary);
  const Bytes written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  Bytes expected = Header(body, TestClient::Adler32(body.data(), body.size()));
  expected.insert(expected.end(), body.begin(), body.end());
  EXPECT_EQ(written, expected);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines.front().rfind("ARCHIVE bytes=" + std::to_string(body.size()) + " adler=", 0), 0u);
  EXPECT_EQ(lines[1].rfind("SEGMENT 0 length=", 0), 0u);
  EXPECT_EQ(lines[5].rfind("SEGMENT 4 length=", 0), 0u);
  EXPECT_EQ(lines.back(), "ENDARCHIVE segments=5");
}

TEST(TestClientMigration, AnIncompleteOrMismatchedArchiveIsNotWritten) {
  const Bytes body = MemoryFile(false);
  const int32_t chunks = static_cast<int32_t>((body.size() + Migration::kChunkSize - 1) / Migration::kChunkSize);
  std::vector<int32_t> all;
  for (int32_t i = 0; i < chunks; ++i) all.push_back(i);
  std::vector<int32_t> noLast(all.begin(), all.end() - 1);
  const std::string path = (std::filesystem::temp_directory_path() / "qz_migration_never_written").string();
  std::filesystem::remove(path);

  Peer missing;
  missing.Send(body, noLast);
  Peer noHeader;
  noHeader.Take(Chunk(0, Bytes(10, 1), TestClient::Adler32(Bytes(10, 1).data(), 10)));
  // The header claims a checksum the body does not have.
  Peer mismatched;
  mismatched.Take(Oob("mhead", Header(body, 12345)));
  for (int32_t i : all) {
    const size_t from = static_cast<size_t>(i) * Migration::kChunkSize;
    const Bytes data(body.begin() + static_cast<long>(from),
                     body.begin() + static_cast<long>(std::min(body.size(), from + Migration::kChunkSize)));
    mismatched.Take(Chunk(i, data, TestClient::Adler32(data.data(), data.size())));
  }
  // The last chunk came longer than the header's length leaves for it.
  Peer overlong;
  Bytes longer = body;
  longer.resize(body.size() + 5, 0);
  overlong.Take(Oob("mhead", Header(body, TestClient::Adler32(body.data(), body.size()))));
  for (int32_t i : all) {
    const size_t from = static_cast<size_t>(i) * Migration::kChunkSize;
    const Bytes data(longer.begin() + static_cast<long>(from),
                     longer.begin() + static_cast<long>(std::min(longer.size(), from + Migration::kChunkSize)));
    overlong.Take(Chunk(i, data, TestClient::Adler32(data.data(), data.size())));
  }
  const struct {
    Peer* peer;
    const char* why;
  } cases[] = {
      {&missing, "is missing"},
      {&noHeader, "no header"},
      {&mismatched, "the header says 00003039"},
      {&overlong, "bytes, not"},
  };
  for (const auto& c : cases) {
    std::string why;
    std::vector<std::string> lines;
    EXPECT_FALSE(c.peer->migration.WriteArchive(path, &lines, &why)) << c.why;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

}  // namespace
