#pragma once
// The header of a match-rules recipe collection image: ten slot descriptors and a CRC-32 over
// the image after its first four bytes.
#include <cstdint>

constexpr int32_t RECIPE_SLOTS = 10;
constexpr uint32_t RECIPE_IMAGE_VERSION = 4;
constexpr int32_t RECIPE_GAMETYPE_SIZE = 10;
constexpr int32_t RECIPE_MLG_VERSION_SIZE = 20;
constexpr int32_t RECIPE_NAME_SIZE = 20;
constexpr int32_t RECIPE_EMPTY_DESCRIPTOR_SIZE = 2;
constexpr int32_t RECIPE_FILLED_DESCRIPTOR_SIZE = 60;

struct MatchRulesRecipeSlot {
  uint16_t dataLength;  // 0: empty slot
  const uint8_t* data;  // the slot's data block in the image; not stored in the file
  uint32_t savedTime;   // seconds since 1970-01-01 UTC
  uint32_t dataCrc;
  char gametype[RECIPE_GAMETYPE_SIZE];
  char mlgVersion[RECIPE_MLG_VERSION_SIZE];
  char recipeName[RECIPE_NAME_SIZE];
};

struct MatchRulesRecipeHeader {
  uint32_t imageCrc;
  uint32_t version;
  uint32_t imageLength;  // header and data blocks
  MatchRulesRecipeSlot slots[RECIPE_SLOTS];
};

// Writes the header image at the start of the buffer; the data blocks already follow where
// the header ends. 1 when written, -1 when a slot descriptor does not end before the end of
// the image (or of the buffer); the descriptors before it stay and no CRC is written.
int32_t MatchRules_WriteRecipeHeader(MatchRulesRecipeHeader* header, uint8_t* image, uint32_t bufferLimit);
// The header's length for its slots: 8, 2 per empty slot, 60 per filled one.
uint32_t MatchRules_RecipeHeaderSize(const MatchRulesRecipeHeader* header);
