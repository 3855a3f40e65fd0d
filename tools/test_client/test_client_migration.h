#pragma once
// The member's side of a host migration, written from the wire formats: it answers the
// server's rate question, reports a bandwidth test, acknowledges the archive's header and
// chunks and the final hand-over, and as the chosen host reassembles the archive (the
// 1,024-byte header and the body the chunks carry) into a file.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace TestClient {

struct MigrationOptions {
  // The rate the member answers the start with; 0 leaves it out of the migration.
  int32_t rate = 0;
  // The slots it reaches, bit i for slot i (-1: no mask).
  int32_t reachMask = -1;
  // The bytes a bandwidth report says came in from the candidate during the test's 500 ms.
  int32_t reportBytes = 1000000;
  // The candidate's test traffic to the other members is stood in for by a file they share:
  // the candidate writes the generation it was asked to test into it, and the other members
  // report that generation. Empty: no reports.
  std::string relay;
};

// One segment of a history state's memory file as a reader finds it.
struct ArchiveSegment {
  int32_t index = 0;     // from its marker
  uint32_t length = 0;   // bytes, its length field included
  bool deflated = false;
  uint64_t decoded = 0;  // bytes its groups decode to, marker included
};

// Adler-32 (RFC 1950).
uint32_t Adler32(const uint8_t* data, size_t length);

// Walks the segments of a memory file: each a 4-byte length, then zero-run coded groups (or a
// zlib stream of them) starting with the marker 'X','X',index,'X','X'. False with a reason
// when a segment is damaged or the lengths do not add up to the body.
bool ReadArchiveSegments(const uint8_t* body, size_t length, std::vector<ArchiveSegment>* out, std::string* why);

class Migration {
 public:
  static constexpr int32_t kHeaderSize = 1024;
  static constexpr int32_t kChunkSize = 1200;

  explicit Migration(MigrationOptions options) : options_(std::move(options)) {}

  // A packet from the server (trailer removed): when it is a migration message, it is handled,
  // its answers are appended to replies (whole out-of-band packets) and what it printed to
  // lines, and the result is true.
  bool Handle(const std::vector<uint8_t>& packet, std::vector<std::vector<uint8_t>>* replies,
              std::vector<std::string>* lines);
  // Between packets: a member that is not under test reports the generation the candidate shares.
  void Poll(int64_t nowMs, int32_t ownSlot, std::vector<std::vector<uint8_t>>* replies,
            std::vector<std::string>* lines);
  // The received header and body as one file; the body must be whole (every chunk up to the
  // header's length) and match the header's Adler-32. Prints the archive and its segments.
  bool WriteArchive(const std::string& path, std::vector<std::string>* lines, std::string* why) const;

  // The body as far as the header's length, when every chunk of it came.
  bool Body(std::vector<uint8_t>* out, std::string* why) const;
  const std::vector<uint8_t>& header() const { return header_; }

 private:
  static std::vector<uint8_t> Message(const char* name);

  MigrationOptions options_;
  bool started_ = false;
  bool answered_ = false;
  int32_t lastKind_ = -1;
  int32_t lastValue_ = 0;
  // Bandwidth tests: the generations this member was the candidate of, and its reports.
  std::map<int32_t, bool> testedGenerations_;
  int32_t reportedGeneration_ = -1;
  int64_t lastReportMs_ = 0;
  int64_t lastRelayReadMs_ = 0;
  std::vector<uint8_t> header_;
  std::map<int32_t, std::vector<uint8_t>> chunks_;
  bool complete_ = false;
  bool handedOver_ = false;
};

}  // namespace TestClient
