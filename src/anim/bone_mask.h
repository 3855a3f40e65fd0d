#pragma once
// 256-bit bone sets: bone b is bit 31 - b % 32 of word b / 32 (the top bit of word 0 is bone 0).
#include <cstdint>

constexpr int32_t DOBJ_MAX_BONES = 254;
constexpr uint8_t BONE_INDEX_UNSET = 254;   // a caller's cache not looked up yet
constexpr uint8_t BONE_INDEX_NONE = 255;    // absent

inline uint32_t BoneBit(uint32_t bone) { return 0x80000000u >> (bone & 31); }
inline bool BoneMask_Test(const uint32_t* mask, uint32_t bone) { return (mask[bone >> 5] & BoneBit(bone)) != 0; }
inline void BoneMask_Set(uint32_t* mask, uint32_t bone) { mask[bone >> 5] |= BoneBit(bone); }
inline void BoneMask_Clear(uint32_t* mask, uint32_t bone) { mask[bone >> 5] &= ~BoneBit(bone); }
inline void BoneMask_Zero(uint32_t* mask) {
  for (int i = 0; i < 8; ++i) mask[i] = 0;
}
inline bool BoneMask_IsZero(const uint32_t* mask) {
  uint32_t any = 0;
  for (int i = 0; i < 8; ++i) any |= mask[i];
  return any == 0;
}
