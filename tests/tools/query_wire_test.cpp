// The query tool's reading of replies: what it decodes, and the replies it flags as broken
// instead of printing nonsense about a server.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "query/query_wire.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Filling with 0xFF first leaves the four marker bytes in place; byte 4 then takes the kind and
// the payload starts at 5. The payload's own size is used, so zeros inside it are kept.
Bytes Reply(uint8_t kind, const std::string& payload) {
  Bytes r(5 + payload.size(), 0xFF);
  r[4] = kind;
  std::memcpy(r.data() + 5, payload.data(), payload.size());
  return r;
}

TEST(QueryWireTest, RequestsCarryTheZeroPaddedWord) {
  // The word fills eight bytes, "abc" and five zeros, and the extra bytes follow directly.
  Bytes r = query_tool::BuildRequest(4, "abc", {1, 2});
  EXPECT_EQ(r, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 4, 'a', 'b', 'c', 0, 0, 0, 0, 0, 1, 2}));
  int32_t command = -1;
  EXPECT_TRUE(query_tool::CommandFromName("raw:17", &command));
  EXPECT_EQ(command, 17);
  // The command travels as one byte, so 255 is the largest number that fits.
  EXPECT_FALSE(query_tool::CommandFromName("raw:256", &command));
  EXPECT_FALSE(query_tool::CommandFromName("everything", &command));
}

TEST(QueryWireTest, DecodesEachKindAndFlagsBrokenPayloads) {
  // 27 bytes with multi-byte numbers little-endian: 105, 0 is the data centre, 77 and 42 each take
  // four bytes, and the 2 near the end is the uptime.
  std::string binary = {6, 18, 2, 1, 9, 105, 0, 77, 0, 0, 0, 42, 0, 0, 0, 1, 4, 1, 3, 67, 127, 4, 0, 2, 0, 0, 0};
  std::string binaryV5 = binary;
  binaryV5[0] = 5;
  struct Case {
    Bytes datagram;
    const char* expected;  // a line of the formatted reply
  };
  // A plain literal ends at its first zero byte, so a payload that needs one appends '\0' or gives
  // its length. The eight id bytes read little-endian, from 02 up to 01, as 0x0110000100000002.
  const Case cases[] = {
      {Reply(100, std::string("\\a\\1\\b\\two") + '\0'), "  b = two\n"},
      {Reply(100, "\\a\\1"), "  error = info string without its final zero\n"},
      {Reply(101, std::string("\\lonely") + '\0'), "  error = key without value\n"},
      {Reply(102, "2 1 1500 0 0 7 33 \"al \"pha\"\n"), "  player team=2 score=1500 deaths=7 ping=33 name=\"al \"pha\"\n"},
      {Reply(102, "2 1 1500 0 0 7 33 alpha\n"), "  error = player line without a quoted name\n"},
      {Reply(102, "2 1 \"x\""), "  error = player line without its line break\n"},
      {Reply(103, "abcd"), "  echo = 61 62 63 64\n"},
      {Reply(103, "abc"), "  error = ping echo of 3 bytes, not 4\n"},
      {Reply(104, binary), "  maximum_frame_ms = 127\n"},
      {Reply(104, binary.substr(0, 26)), "  error = binary status of 26 bytes, not 27\n"},
      {Reply(104, binaryV5), "  error = binary status version 5, not 6\n"},
      {Reply(105, std::string("\x02\0\0\0\x01\0\x10\x01", 8)), "  id = 0x0110000100000002\n"},
      {Reply(105, "1234567"), "  error = client ids of 7 bytes, not a multiple of 8\n"},
      {Reply(99, ""), "  error = unknown reply kind 99\n"},
      {Bytes({0xFF, 0xFF, 0xFF}), "BAD not a query reply\n"},
  };
  for (const Case& c : cases) {
    // The expected text includes the line break, and mostly the indent, so a longer value cannot
    // pass for the right one.
    std::string text = query_tool::FormatReply(query_tool::DecodeReply(c.datagram.data(), c.datagram.size()));
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
  }
  // The temporary datagram lives until the end of this statement, long enough for the decoding.
  // Its size is the payload plus the five bytes Reply puts in front, 32 in all.
  query_tool::Reply r = query_tool::DecodeReply(Reply(104, binary).data(), binary.size() + 5);
  EXPECT_EQ(r.binary.dataCentreId, 105);
  EXPECT_EQ(r.binary.hardwareId, 77);
  EXPECT_EQ(r.binary.serverId, 42);
  EXPECT_EQ(r.binary.samples, 4);
  EXPECT_EQ(r.binary.uptimeMinutes, 2);
}

}  // namespace
