#pragma once
// Helpers shared by the decoders of key streams: the fast reciprocal square root of the blend
// steps and the search of a track's frame indices.
#include <cstdint>
#include <cstring>

#include "core/math.h"

// The blend steps' reciprocal square root.
inline float FastRsqrt(float x) { return Math_FastInvSqrt(x); }

template <class Keys>
uint32_t XAnim_BisectKeys(Keys K, uint32_t lo, uint32_t hi, uint32_t frame) {
  // K[lo] <= frame < K[hi]
  while (hi - lo > 1) {
    const uint32_t mid = (lo + hi) / 2;
    if (K[mid] <= frame) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// The interval k with K[k] <= frame < K[k+1] of n intervals, searched from the place
// proportional to t. K is a pointer or anything indexed like one.
template <class Keys>
uint32_t XAnim_SearchKeys(Keys K, uint32_t n, float t, uint32_t frame) {
  uint32_t k0 = static_cast<uint32_t>(static_cast<float>(n) * t);
  if (k0 >= n) k0 = n - 1;
  if (frame < K[k0]) return XAnim_BisectKeys(K, 0, k0, frame);
  if (frame < K[k0 + 1] || k0 + 1 >= n) return k0;
  return XAnim_BisectKeys(K, k0 + 1, n, frame);
}
