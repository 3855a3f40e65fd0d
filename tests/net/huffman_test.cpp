// The static Huffman code of client messages: exact codes, round trips and bounded decoding.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "net/huffman.h"
#include "net/msg.h"

namespace {

// Encodes into a buffer sized by the library's bound and trims it to the length returned. A
// negative result fails the expectation and yields an empty vector, so resize never gets a
// negative size.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& input) {
  std::vector<uint8_t> out(Msg_HuffmanEncodedBound(static_cast<int32_t>(input.size())) + 1, 0xCC);
  int32_t n = Msg_HuffmanEncodeBytes(input.data(), out.data(), static_cast<int32_t>(input.size()),
                                     static_cast<int32_t>(out.size()));
  EXPECT_GE(n, 0);
  out.resize(n < 0 ? 0 : n);
  return out;
}

TEST(Huffman, CodeLengthsAndExactExamples) {
  int32_t lengthCount[12] = {};
  double kraft = 0;
  // The low five bits of a table word hold its code length. In units of 1/2048 the lengths add up
  // to 2047, so exactly one 11-bit pattern belongs to no code; BoundedInputAndOutput feeds that
  // pattern to the decoder.
  for (uint32_t word : g_huffmanCodes) {
    ++lengthCount[word & 31];
    kraft += 1.0 / (1 << (word & 31));
  }
  EXPECT_EQ(lengthCount[3], 1);
  EXPECT_EQ(lengthCount[5], 2);
  EXPECT_EQ(lengthCount[6], 9);
  EXPECT_EQ(lengthCount[7], 11);
  EXPECT_EQ(lengthCount[8], 74);
  EXPECT_EQ(lengthCount[9], 145);
  EXPECT_EQ(lengthCount[10], 13);
  EXPECT_EQ(lengthCount[11], 1);
  EXPECT_LT(kraft, 1.0);

  // Byte 0 is coded as three 1 bits, filled from the low end, so one zero gives 0x07 and three
  // zeros give nine 1 bits, 0xFF 0x01.
  EXPECT_EQ(Encode({0}), (std::vector<uint8_t>{0x07}));
  EXPECT_EQ(Encode({255}), (std::vector<uint8_t>{0x00}));
  EXPECT_EQ(Encode({0, 0, 0}), (std::vector<uint8_t>{0xFF, 0x01}));
  EXPECT_EQ(Encode({'h', 'e', 'l', 'l', 'o'}), (std::vector<uint8_t>{0x5B, 0xE5, 0xEC, 0xED, 0x6D, 0x01}));
}

TEST(Huffman, PaddingBitsDecodeAsExtraBytes) {
  const uint8_t coded[1] = {0x07};
  uint8_t out[8];
  // 3 bits of byte 0, then the 5 zero bits decode as byte 255.
  ASSERT_EQ(Msg_HuffmanDecodeBytes(coded, out, 1, sizeof(out)), 2);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 255);
  EXPECT_EQ(Msg_HuffmanDecodeBytes(coded, out, 0, sizeof(out)), 0);
}

TEST(Huffman, RoundTripsEveryByteAndRandomData) {
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  std::mt19937 rng(7);
  std::vector<std::vector<uint8_t>> inputs = {all};
  for (int n : {1, 2, 17, 300, 1400}) {
    std::vector<uint8_t> v(n);
    // Six of seven bytes on average are 0 to 3 and the rest are arbitrary, which mixes frequent
    // and rare values.
    for (auto& b : v) b = static_cast<uint8_t>(rng() % 7 == 0 ? rng() : rng() % 4);
    inputs.push_back(v);
  }
  for (const auto& input : inputs) {
    std::vector<uint8_t> coded = Encode(input);
    std::vector<uint8_t> out(Msg_HuffmanDecodedBound(static_cast<int32_t>(coded.size())));
    int32_t n = Msg_HuffmanDecodeBytes(coded.data(), out.data(), static_cast<int32_t>(coded.size()),
                                       static_cast<int32_t>(out.size()));
    // Padding can decode as additional bytes, so the output may be longer than the input and only
    // the leading part is compared.
    ASSERT_GE(n, static_cast<int32_t>(input.size()));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + input.size()), input);
  }
}

TEST(Huffman, BoundedInputAndOutput) {
  // Encoding refuses a too small output.
  uint8_t tiny[1];
  const uint8_t three[3] = {0, 0, 0};
  // Three zeros take nine bits, one more than the single output byte holds.
  EXPECT_EQ(Msg_HuffmanEncodeBytes(three, tiny, 3, 1), -1);

  // A capped output is reported, not overrun.
  const uint8_t zeros[4] = {};
  uint8_t out[16];
  std::memset(out, 0xCC, sizeof(out));
  EXPECT_EQ(Msg_HuffmanDecodeBytes(zeros, out, 4, 3), -1);
  EXPECT_EQ(out[3], 0xCC);
  // Six 5-bit codes use 30 bits, and the two left over, completed with zeros, decode as a seventh
  // byte. That is why the limit of 3 above fails.
  EXPECT_EQ(Msg_HuffmanDecodeBytes(zeros, out, 4, 16), 7);  // 32 bits of 5-bit codes

  // The one 11-bit pattern that is no code.
  const uint8_t bad[2] = {0x19, 0x00};
  EXPECT_EQ(Msg_HuffmanDecodeBytes(bad, out, 2, 16), -1);

  // A long code in the last byte reads its missing bits as 0 (no read past the input).
  std::vector<uint8_t> last = {0xFF};
  // A heap block of exactly one byte lets a memory checker notice a read beyond it. Six of the 1
  // bits are two codes for byte 0; the last two start a code that continues past the input.
  uint8_t* heap = new uint8_t[1]{0xFF};
  EXPECT_GE(Msg_HuffmanDecodeBytes(heap, out, 1, 16), 1);
  delete[] heap;
}

TEST(Huffman, ExpandMessageKeepsHeaderAndMarksOverrunsCorrupt) {
  std::vector<uint8_t> payload = {'a', 'b', 0, 0, 7};
  std::vector<uint8_t> coded = Encode(payload);
  std::vector<uint8_t> packet = {0x01, 0x02, 0x03, 0x04};
  packet.insert(packet.end(), coded.begin(), coded.end());

  NetMsg msg{};
  Msg_InitReadOnly(&msg, packet.data(), static_cast<int32_t>(packet.size()));
  Msg_ResetReadPosition(&msg);
  // Reading the plain four-byte header first puts the read position at the payload, and the reads
  // after expansion carry on from there.
  Msg_ReadLong(&msg);
  uint8_t buffer[64];
  ASSERT_TRUE(Msg_HuffmanExpandMessage(&msg, 4, buffer, sizeof(buffer)));
  EXPECT_EQ(Msg_ReadByte(&msg), 'a');
  EXPECT_EQ(Msg_ReadByte(&msg), 'b');
  EXPECT_EQ(Msg_ReadShort(&msg), 0);
  EXPECT_EQ(Msg_ReadByte(&msg), 7);
  EXPECT_EQ(buffer[0], 0x01);

  NetMsg small{};
  Msg_InitReadOnly(&small, packet.data(), static_cast<int32_t>(packet.size()));
  Msg_ResetReadPosition(&small);
  // Six bytes hold the header and only two of the five payload bytes, so expansion fails and later
  // reads return -1.
  EXPECT_FALSE(Msg_HuffmanExpandMessage(&small, 4, buffer, 6));
  EXPECT_TRUE(small.overflowed);
  EXPECT_EQ(Msg_ReadByte(&small), -1);
}

}  // namespace
