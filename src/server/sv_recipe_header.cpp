// The match-rules recipe header writer.
#include "server/sv_recipe_header.h"

#include <algorithm>
#include <cstring>

#include "core/strings.h"  // Com_Crc32

namespace {

void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A text field: at most size - 1 characters, terminated, zero-filled after the text.
// The slot's field may be full without a terminator: nothing past its size is read.
void PutText(uint8_t* p, const char* text, int32_t size) {
  std::memset(p, 0, static_cast<size_t>(size));
  const void* end = std::memchr(text, 0, static_cast<size_t>(size));
  size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - text) : static_cast<size_t>(size);
  std::memcpy(p, text, std::min(length, static_cast<size_t>(size - 1)));
}

}  // namespace

uint32_t MatchRules_RecipeHeaderSize(const MatchRulesRecipeHeader* header) {
  uint32_t size = 8;
  for (const MatchRulesRecipeSlot& slot : header->slots)
    size += slot.dataLength ? RECIPE_FILLED_DESCRIPTOR_SIZE : RECIPE_EMPTY_DESCRIPTOR_SIZE;
  return size;
}

int32_t MatchRules_WriteRecipeHeader(MatchRulesRecipeHeader* header, uint8_t* image, uint32_t bufferLimit) {
  PutU32(image + 4, RECIPE_IMAGE_VERSION);
  uint32_t position = 8;
  const uint32_t room = std::min(header->imageLength, bufferLimit);
  for (const MatchRulesRecipeSlot& slot : header->slots) {
    uint32_t need = slot.dataLength ? RECIPE_FILLED_DESCRIPTOR_SIZE : RECIPE_EMPTY_DESCRIPTOR_SIZE;
    // A header that fills the whole image is accepted: the descriptor may end exactly at room.
    if (position + need > room) return -1;
    uint8_t* d = image + position;
    PutU16(d, slot.dataLength);
    if (slot.dataLength) {
      PutU32(d + 2, slot.savedTime);
      PutU32(d + 6, slot.dataCrc);
      PutText(d + 10, slot.gametype, RECIPE_GAMETYPE_SIZE);
      PutText(d + 20, slot.mlgVersion, RECIPE_MLG_VERSION_SIZE);
      PutText(d + 40, slot.recipeName, RECIPE_NAME_SIZE);
    }
    position += need;
  }
  // The CRC covers the whole image, which must lie in the buffer.
  if (header->imageLength > bufferLimit) return -1;
  uint32_t crc = Com_Crc32(image + 4, header->imageLength - 4);
  PutU32(image, crc);
  header->imageCrc = crc;
  return 1;
}
