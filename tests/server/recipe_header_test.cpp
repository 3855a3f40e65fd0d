// The match-rules recipe header image: descriptor layout, limits and the CRC.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/strings.h"
#include "server/sv_recipe_header.h"

namespace {

// Reads little-endian: 44 33 22 11 gives 0x11223344. The top byte is cast before the shift because
// a value such as 0xA1 would not fit a signed int once moved up by 24.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

MatchRulesRecipeSlot Filled(uint16_t length, const char* gametype, const char* mlg, const char* name) {
  // Zeroed first, so a text shorter than its field is followed by zeros and an empty one leaves
  // the field all zero.
  MatchRulesRecipeSlot slot{};
  slot.dataLength = length;
  slot.savedTime = 0x11223344;
  slot.dataCrc = 0xA1B2C3D4;
  // Fixed fields, as the record keeps them: cut, and terminated only when there is room.
  std::memcpy(slot.gametype, gametype, strnlen(gametype, sizeof(slot.gametype)));
  std::memcpy(slot.mlgVersion, mlg, strnlen(mlg, sizeof(slot.mlgVersion)));
  std::memcpy(slot.recipeName, name, strnlen(name, sizeof(slot.recipeName)));
  return slot;
}

TEST(RecipeHeader, TenEmptySlotsGiveTheShortHeader) {
  MatchRulesRecipeHeader header{};
  // Ten empty descriptors of 2 bytes after the 8 leading bytes make 28, so this image has one data
  // byte behind its header.
  header.imageLength = 29;
  std::vector<uint8_t> image(64, 0xEE);
  ASSERT_EQ(MatchRules_WriteRecipeHeader(&header, image.data(), 31128), 1);
  EXPECT_EQ(MatchRules_RecipeHeaderSize(&header), 28u);
  EXPECT_EQ(U32(&image[4]), 4u);
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(U16(&image[8 + 2 * i]), 0) << i;
  EXPECT_EQ(image[28], 0xEE);  // past the header nothing is written
  // The CRC leaves out its own 4 bytes and runs to the end of the image: 29 - 4 = 25, data byte
  // included.
  EXPECT_EQ(U32(&image[0]), Com_Crc32(&image[4], 25));
  EXPECT_EQ(header.imageCrc, U32(&image[0]));
}

TEST(RecipeHeader, AFilledSlotIsSixtyBytesAndTextsAreCutAndZeroFilled) {
  MatchRulesRecipeHeader header{};
  // The gametype field is full (no terminator): its first 9 characters are kept.
  header.slots[0] = Filled(5, "abcdefghijkl", "mlg-1", "My Recipe");
  // The header is 8 + 60 + 9 * 2 = 86 bytes, and the 5 data bytes follow it directly.
  header.imageLength = 86 + 5;
  std::vector<uint8_t> image(header.imageLength, 0xEE);
  std::memcpy(&image[86], "DATA!", 5);
  ASSERT_EQ(MatchRules_WriteRecipeHeader(&header, image.data(), 31128), 1);
  const uint8_t* d = &image[8];
  EXPECT_EQ(U16(d), 5);
  EXPECT_EQ(U32(d + 2), 0x11223344u);
  EXPECT_EQ(U32(d + 6), 0xA1B2C3D4u);
  // The explicit length of 10 keeps the final zero in the comparison; a plain literal would stop
  // before it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 10), 10), std::string("abcdefghi\0", 10));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 20), 20), std::string("mlg-1") + std::string(15, '\0'));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 40), 20), std::string("My Recipe") + std::string(11, '\0'));
  // Slot 1 starts at 8 + 60 = 68 and slot 9 at 84, right up to the data.
  for (int32_t i = 1; i < 10; ++i) EXPECT_EQ(U16(&image[68 + 2 * (i - 1)]), 0) << i;
  EXPECT_EQ(std::memcmp(&image[86], "DATA!", 5), 0);

  // The CRC covers the data blocks too.
  const uint32_t crc = U32(&image[0]);
  // Changes one bit of the T in the data, so only the CRC can differ after the second write.
  image[88] ^= 1;
  ASSERT_EQ(MatchRules_WriteRecipeHeader(&header, image.data(), 31128), 1);
  EXPECT_NE(U32(&image[0]), crc);
  EXPECT_EQ(U32(&image[0]), Com_Crc32(&image[4], header.imageLength - 4));
}

TEST(RecipeHeader, ADescriptorMustFitTheImageAndTheBuffer) {
  // The limit bounds the whole image, not just the header: with 200 and 150 the 144-byte header
  // would fit, yet the result is -1.
  struct Case {
    const char* name;
    uint32_t imageLength;
    uint32_t limit;
    int32_t result;
  };
  // Slots 0 and 3 filled: the header is 8 + 2 * 60 + 8 * 2 = 144 bytes.
  const Case cases[] = {
      {"exactly the header", 144, 31128, 1},
      {"one byte short", 143, 31128, -1},
      {"buffer one byte short", 200, 143, -1},
      {"image past the buffer", 200, 150, -1},
      {"room to spare", 200, 200, 1},
      {"no room at all", 3, 31128, -1},
  };
  for (const Case& c : cases) {
    MatchRulesRecipeHeader header{};
    header.slots[0] = Filled(10, "war", "", "a");
    header.slots[3] = Filled(20, "dom", "", "b");
    header.imageLength = c.imageLength;
    // A marker that shows whether a refused write touched the header's CRC.
    header.imageCrc = 0x5555;
    // At least 200 bytes are allocated, so the 4-byte read below stays in bounds even for the
    // image length of 3.
    std::vector<uint8_t> image(std::max<uint32_t>(c.imageLength, 200), 0xEE);
    EXPECT_EQ(MatchRules_WriteRecipeHeader(&header, image.data(), c.limit), c.result) << c.name;
    // A refusal must leave both the stored CRC and the start of the image as they were.
    if (c.result < 0) {
      EXPECT_EQ(header.imageCrc, 0x5555u) << c.name;
      EXPECT_EQ(U32(&image[0]), 0xEEEEEEEEu) << c.name;
    }
  }
}

}  // namespace
