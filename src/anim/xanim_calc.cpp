// Animation evaluation: key streams decoded at each playing primitive's time, blended by the
// tree's weights with additive layers on top, into local bone poses.
#include <cmath>
#include <cstring>

#include "anim/anim_records.h"
#include "anim/skeleton.h"
#include "anim/xanim_keys.h"

namespace {

constexpr float kRotScale = 0.00003051851f;  // 1 / 32767

bool Skipped(const XAnimWorkArea* work, uint32_t bone) { return BoneMask_Test(work->skipMask, bone); }

// Frame indices of one keyed track: bytes, or 16-bit values with an optional coarse table.
struct Track {
  uint32_t n;                 // intervals; n + 1 keys
  const uint8_t* byteIndex;   // byte-indexed animations
  const uint16_t* wordIndex;  // word-indexed animations
  const uint16_t* coarse;     // word-indexed with n > 63
};

struct KeyPos {
  uint32_t k;
  float fraction;
};

KeyPos FindKey(const Track& tr, float t, float f, uint32_t frame) {
  if (tr.n == 0) return {0, 0.0f};
  uint32_t k;
  uint32_t lo, hi;
  if (tr.byteIndex) {
    k = XAnim_SearchKeys(tr.byteIndex, tr.n, t, frame);
    lo = tr.byteIndex[k];
    hi = tr.byteIndex[k + 1];
  } else if (!tr.coarse) {
    k = XAnim_SearchKeys(tr.wordIndex, tr.n, t, frame);
    lo = tr.wordIndex[k];
    hi = tr.wordIndex[k + 1];
  } else {
    const uint32_t m = ((tr.n - 1) >> 8) + 1;
    const uint32_t j = XAnim_SearchKeys(tr.coarse, m, t, frame);
    const float span = static_cast<float>(tr.coarse[j + 1] - tr.coarse[j]);
    const uint32_t mj = tr.n - 256 * j < 256 ? tr.n - 256 * j : 256;
    const float local = (f - static_cast<float>(tr.coarse[j])) / span;
    k = 256 * j + XAnim_SearchKeys(tr.wordIndex + 256 * j, mj, local, frame);
    lo = tr.wordIndex[k];
    hi = tr.wordIndex[k + 1];
  }
  return {k, (f - static_cast<float>(lo)) / static_cast<float>(hi - lo)};
}

// Reads the streams of one animation in group order. Every read is checked against the stream
// sizes the asset declares, so a damaged animation stops decoding instead of reading past them.
struct StreamCursor {
  const XAnim* anim;
  bool wordIndexed;
  const uint8_t* bytes;
  const uint16_t* shorts;
  const float* floats;
  const int16_t* keyShorts;
  const uint8_t* keyBytes;
  const uint16_t* large16;
  const uint8_t* bytesEnd;
  const uint16_t* shortsEnd;
  const float* floatsEnd;
  const int16_t* keyShortsEnd;
  const uint8_t* keyBytesEnd;
  const uint16_t* large16End;
  bool ok = true;

  explicit StreamCursor(const XAnim* a)
      : anim(a),
        wordIndexed(a->numframes >= 256),
        bytes(a->dataByte),
        shorts(reinterpret_cast<const uint16_t*>(a->dataShort)),
        floats(reinterpret_cast<const float*>(a->dataInt)),
        keyShorts(a->randomDataShort),
        keyBytes(a->randomDataByte),
        large16(reinterpret_cast<const uint16_t*>(a->indices)),
        bytesEnd(bytes ? bytes + a->dataByteCount : nullptr),
        shortsEnd(shorts ? shorts + a->dataShortCount : nullptr),
        floatsEnd(floats ? floats + a->dataIntCount : nullptr),
        keyShortsEnd(keyShorts ? keyShorts + a->randomDataShortCount : nullptr),
        keyBytesEnd(keyBytes ? keyBytes + a->randomDataByteCount : nullptr),
        large16End(large16 && a->numframes >= 256 ? large16 + a->indexCount : nullptr) {}

  // True when count more elements are left in the stream (else the cursor turns bad).
  template <class T>
  bool Has(const T* at, const T* end, size_t count) {
    if (!ok || !at || static_cast<size_t>(end - at) < count) ok = false;
    return ok;
  }

  // A keyed track's interval count and frame indices (the bone byte, if any, read before).
  bool ReadTrack(bool boneByte, uint8_t* bone, Track* tr) {
    *tr = Track{};
    if (!Has(shorts, shortsEnd, 1)) return false;
    tr->n = *shorts++;
    if (boneByte) {
      if (!Has(bytes, bytesEnd, 1)) return false;
      *bone = *bytes++;
    }
    if (!wordIndexed) {
      if (!Has(bytes, bytesEnd, tr->n + 1)) return false;
      tr->byteIndex = bytes;
      bytes += tr->n + 1;
    } else if (tr->n <= 63) {
      if (!Has(shorts, shortsEnd, tr->n + 1)) return false;
      tr->wordIndex = shorts;
      shorts += tr->n + 1;
    } else {
      const size_t coarse = ((tr->n - 1) >> 8) + 2;
      if (!Has(shorts, shortsEnd, coarse) || !Has(large16, large16End, tr->n + 1)) return false;
      tr->coarse = shorts;
      shorts += coarse;
      tr->wordIndex = large16;
      large16 += tr->n + 1;
    }
    return true;
  }
};

// How keyed tracks are sampled: at a time (interpolated) or at their last key.
struct Sampler {
  bool last;
  float t;
  float f;
  uint32_t frame;
  KeyPos At(const Track& tr) const { return last ? KeyPos{tr.n, 0.0f} : FindKey(tr, t, f, frame); }
};

void AddRotation(DObjBoneMatrix* d, const float* q, float weight) {
  for (int c = 0; c < 4; ++c) d->quat[c] += weight * q[c];
}

void Decode(const XAnim* anim, const uint8_t* map, const Sampler& s, float weight, DObjBoneMatrix* dest,
            const XAnimWorkArea* work) {
  StreamCursor cur(anim);
  uint32_t bone = 0;
  for (uint32_t i = 0; i < anim->rotNoneCount; ++i, ++bone) {
    if (bone >= anim->boneCount) return;
    const uint8_t b = map[bone];
    if (!Skipped(work, b)) dest[b].quat[3] += weight;
  }
  const uint32_t keyed[2] = {anim->rotYawKeyCount, anim->rotFullKeyCount};
  for (int full = 0; full < 2; ++full) {
    const int comps = full ? 4 : 2;
    for (uint32_t i = 0; i < keyed[full]; ++i, ++bone) {
      Track tr;
      if (bone >= anim->boneCount || !cur.ReadTrack(false, nullptr, &tr) ||
          !cur.Has(cur.keyShorts, cur.keyShortsEnd, (tr.n + 1) * comps)) {
        return;
      }
      const int16_t* keys = cur.keyShorts;
      cur.keyShorts += (tr.n + 1) * comps;
      const uint8_t b = map[bone];
      if (Skipped(work, b)) continue;
      const KeyPos p = s.At(tr);
      float q[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      for (int c = 0; c < comps; ++c) {
        const float v0 = keys[p.k * comps + c];
        const float v = p.fraction != 0.0f ? v0 + (keys[(p.k + 1) * comps + c] - v0) * p.fraction : v0;
        q[4 - comps + c] = v * kRotScale;
      }
      AddRotation(&dest[b], q, weight);
    }
  }
  const uint32_t fixed[2] = {anim->rotYawFixedCount, anim->rotFullFixedCount};
  for (int full = 0; full < 2; ++full) {
    const int comps = full ? 4 : 2;
    for (uint32_t i = 0; i < fixed[full]; ++i, ++bone) {
      if (bone >= anim->boneCount || !cur.Has(cur.shorts, cur.shortsEnd, static_cast<size_t>(comps))) return;
      const auto* v = reinterpret_cast<const int16_t*>(cur.shorts);
      cur.shorts += comps;
      const uint8_t b = map[bone];
      if (Skipped(work, b)) continue;
      float q[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      for (int c = 0; c < comps; ++c) q[4 - comps + c] = static_cast<float>(v[c]) * kRotScale;
      AddRotation(&dest[b], q, weight);
    }
  }
  const uint32_t posKeyed[2] = {anim->posByteKeyCount, anim->posWordKeyCount};
  for (int word = 0; word < 2; ++word) {
    for (uint32_t i = 0; i < posKeyed[word]; ++i) {
      uint8_t animBone = 0;
      Track tr;
      if (!cur.ReadTrack(true, &animBone, &tr) || !cur.Has(cur.floats, cur.floatsEnd, 6)) return;
      if (word ? !cur.Has(cur.keyShorts, cur.keyShortsEnd, (tr.n + 1) * 3)
               : !cur.Has(cur.keyBytes, cur.keyBytesEnd, (tr.n + 1) * 3)) {
        return;
      }
      const float* minSize = cur.floats;
      cur.floats += 6;
      const uint8_t* kb = cur.keyBytes;
      const auto* ks = reinterpret_cast<const uint16_t*>(cur.keyShorts);
      if (word) {
        cur.keyShorts += (tr.n + 1) * 3;
      } else {
        cur.keyBytes += (tr.n + 1) * 3;
      }
      const uint8_t b = animBone < anim->boneCount ? map[animBone] : XANIM_BONE_MISSING;
      if (Skipped(work, b)) continue;
      const KeyPos p = s.At(tr);
      for (int c = 0; c < 3; ++c) {
        const float v0 = word ? ks[p.k * 3 + c] : kb[p.k * 3 + c];
        float v = v0;
        if (p.fraction != 0.0f) v = v0 + ((word ? ks[(p.k + 1) * 3 + c] : kb[(p.k + 1) * 3 + c]) - v0) * p.fraction;
        dest[b].trans[c] += weight * (minSize[c] + minSize[3 + c] * v);
      }
      dest[b].transWeight += weight;
    }
  }
  for (uint32_t i = 0; i < anim->posFixedCount; ++i) {
    if (!cur.Has(cur.bytes, cur.bytesEnd, 1) || !cur.Has(cur.floats, cur.floatsEnd, 3)) return;
    const uint8_t animBone = *cur.bytes++;
    const float* v = cur.floats;
    cur.floats += 3;
    const uint8_t b = animBone < anim->boneCount ? map[animBone] : XANIM_BONE_MISSING;
    if (Skipped(work, b)) continue;
    for (int c = 0; c < 3; ++c) dest[b].trans[c] += weight * v[c];
    dest[b].transWeight += weight;
  }
  for (uint32_t i = 0; i < anim->posNoneCount; ++i) {
    if (!cur.Has(cur.bytes, cur.bytesEnd, 1)) return;
    const uint8_t animBone = *cur.bytes++;
    const uint8_t b = animBone < anim->boneCount ? map[animBone] : XANIM_BONE_MISSING;
    if (!Skipped(work, b)) dest[b].transWeight += weight;
  }
}

void ClearPoses(const DObj* obj, DObjBoneMatrix* dest, const XAnimWorkArea* work) {
  for (uint32_t b = 0; b < obj->boneCount; ++b) {
    if (!Skipped(work, b)) std::memset(&dest[b], 0, sizeof dest[b]);
  }
}

void CalcPrimitive(const XAnimInfo* info, float weight, DObjBoneMatrix* dest, XAnimWorkArea* work) {
  const uint8_t* map = Anim_RecordBytes(info->boneMap);
  const auto* mask = reinterpret_cast<const uint32_t*>(map);
  for (int w = 0; w < 8; ++w) work->doneMask[w] |= mask[w] & ~work->skipMask[w];
  const XAnim* anim = info->animation.animation;
  const float t = info->state.time;
  Sampler s{};
  if (t != 1.0f && anim->numframes != 0) {
    s.t = t;
    s.f = static_cast<float>(anim->numframes) * t;
    s.frame = static_cast<uint32_t>(s.f);
  } else {
    s.last = true;
  }
  Decode(anim, map + 33, s, weight, dest, work);
}

void DividePosesByWeight(const DObj* obj, DObjBoneMatrix* d, const XAnimWorkArea* work) {
  for (uint32_t b = 0; b < obj->boneCount; ++b) {
    if (Skipped(work, b) || d[b].transWeight == 0.0f) continue;
    const float s = d[b].transWeight;
    for (int c = 0; c < 4; ++c) d[b].quat[c] /= s;
    for (int c = 0; c < 3; ++c) d[b].trans[c] /= s;
  }
}

float QuatLengthSq(const float* q) { return q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]; }

void NormalizeScaledPoses(const DObj* obj, DObjBoneMatrix* d, float w, const XAnimWorkArea* work) {
  for (uint32_t b = 0; b < obj->boneCount; ++b) {
    if (Skipped(work, b)) continue;
    const float n = QuatLengthSq(d[b].quat);
    if (n != 0.0f) {
      const float k = w * FastRsqrt(n);
      for (int c = 0; c < 4; ++c) d[b].quat[c] *= k;
    }
    if (d[b].transWeight != 0.0f) {
      const float k = w / d[b].transWeight;
      for (int c = 0; c < 3; ++c) d[b].trans[c] *= k;
      d[b].transWeight = w;
    }
  }
}

void AddNormalizedPoses(const DObj* obj, const DObjBoneMatrix* t, DObjBoneMatrix* d, float w, const XAnimWorkArea* work) {
  for (uint32_t b = 0; b < obj->boneCount; ++b) {
    if (Skipped(work, b)) continue;
    const float n = QuatLengthSq(t[b].quat);
    if (n != 0.0f) {
      const float k = w * FastRsqrt(n);
      for (int c = 0; c < 4; ++c) d[b].quat[c] += t[b].quat[c] * k;
    }
    if (t[b].transWeight != 0.0f) {
      const float k = w / t[b].transWeight;
      for (int c = 0; c < 3; ++c) d[b].trans[c] += t[b].trans[c] * k;
      d[b].transWeight += w;
    }
  }
}

void ApplyAdditivePoses(const DObj* obj, DObjBoneMatrix* d, const DObjBoneMatrix* a, float w, const XAnimWorkArea* work) {
  for (uint32_t b = 0; b < obj->boneCount; ++b) {
    if (Skipped(work, b)) continue;
    const float n = QuatLengthSq(a[b].quat);
    if (n != 0.0f) {
      const float l = std::sqrt(n);
      float u[4];
      for (int c = 0; c < 4; ++c) u[c] = a[b].quat[c] / l;
      const float k = l * w;
      const float add[4] = {k * u[0], k * u[1], k * u[2], 1.0f + k * (u[3] - 1.0f)};
      float q[4];
      Quat_Multiply(d[b].quat, add, q);
      std::memcpy(d[b].quat, q, sizeof q);
    }
    for (int c = 0; c < 3; ++c) d[b].trans[c] += w * a[b].trans[c];
  }
}

bool IsAdditiveNode(const XAnimInfo* info) {
  return !info->boneMap && (info->animation.node.flags & XANIM_NODE_ADDITIVE) != 0;
}

uint16_t NextWeighted(uint16_t c) {
  while (c && XAnimInfo_Get(c)->state.weight == 0.0f) c = XAnimInfo_Get(c)->next;
  return c;
}

}  // namespace

void XAnim_CalcNode(const DObj* obj, const XAnimInfo* info, float weight, bool clear, bool nested,
                    XAnimWorkArea* work, int32_t slot, DObjBoneMatrix* dest);

void XAnim_CalcNode(const DObj* obj, const XAnimInfo* info, float weight, bool clear, bool nested,
                    XAnimWorkArea* work, int32_t slot, DObjBoneMatrix* dest) {
  if (info->boneMap) {
    if (clear) ClearPoses(obj, dest, work);
    CalcPrimitive(info, weight, dest, work);
    return;
  }
  const uint16_t first = NextWeighted(info->firstChild);
  if (!first || IsAdditiveNode(XAnimInfo_Get(first))) {
    if (clear) ClearPoses(obj, dest, work);
    return;
  }
  // The normal group: weighted children up to the first weighted additive node.
  uint16_t additive = 0;
  int32_t groupSize = 0;
  for (uint16_t c = first; c; c = NextWeighted(XAnimInfo_Get(c)->next)) {
    if (IsAdditiveNode(XAnimInfo_Get(c))) {
      additive = c;
      break;
    }
    ++groupSize;
  }
  const int32_t bones = obj->boneCount;
  DObjBoneMatrix* scratch = nullptr;
  int32_t next = slot;
  if (groupSize == 1) {
    XAnim_CalcNode(obj, XAnimInfo_Get(first), weight, clear, nested, work, slot, dest);
  } else {
    DObjBoneMatrix* target = dest;
    if (!clear) {
      if (slot + bones > XANIM_WORK_POSES) return;
      scratch = work->poses + slot;
      target = scratch;
      next = slot + bones;
    }
    bool firstMember = true;
    for (uint16_t c = first; c != additive; c = NextWeighted(XAnimInfo_Get(c)->next)) {
      const XAnimInfo* member = XAnimInfo_Get(c);
      XAnim_CalcNode(obj, member, member->state.weight, firstMember, true, work, next, target);
      firstMember = false;
    }
    if (!nested) {
      DividePosesByWeight(obj, dest, work);
    } else if (clear) {
      NormalizeScaledPoses(obj, dest, weight, work);
    } else {
      AddNormalizedPoses(obj, scratch, dest, weight, work);
    }
  }
  if (!additive) return;
  if (!scratch) {
    if (slot + bones > XANIM_WORK_POSES) return;
    scratch = work->poses + slot;
    next = slot + bones;
  }
  bool firstLayer = true;
  for (uint16_t c = additive; c; c = NextWeighted(XAnimInfo_Get(c)->next)) {
    const XAnimInfo* layer = XAnimInfo_Get(c);
    XAnim_CalcNode(obj, layer, layer->state.weight, firstLayer, true, work, next, scratch);
    firstLayer = false;
  }
  ApplyAdditivePoses(obj, dest, scratch, weight, work);
}

void XAnim_CalcLocalPoses(DObj* obj, const uint32_t* requested, XAnimWorkArea* work) {
  uint32_t all = 0xFFFFFFFFu;
  for (int w = 0; w < 8; ++w) {
    work->skipMask[w] = ~requested[w] | obj->setBones[w];
    all &= work->skipMask[w];
  }
  if (all == 0xFFFFFFFFu) return;
  for (int w = 0; w < 8; ++w) {
    obj->setBones[w] |= requested[w];
    work->doneMask[w] = work->skipMask[w];
  }
  DObjBoneMatrix* dest = obj->boneMatrices;
  if (obj->tree && obj->tree->rootInfo) {
    BoneMask_Set(work->skipMask, XANIM_BONE_MISSING);
    XAnim_CalcNode(obj, XAnimInfo_Get(obj->tree->rootInfo), 1.0f, true, false, work, 0, dest);
  }
  int32_t base = 0;
  for (int32_t m = 0; m < obj->modelCount; ++m) {
    const XModel* model = DObj_GetModel(obj, m);
    for (int32_t local = 0; local < model->numBones; ++local) {
      const uint32_t b = static_cast<uint32_t>(base + local);
      if (BoneMask_Test(work->doneMask, b)) continue;
      DObjBoneMatrix& d = dest[b];
      std::memset(&d, 0, sizeof d);
      if (local < model->numRootBones) {
        d.quat[3] = 1.0f;
      } else {
        XModel_GetRestRotation(model, local, d.quat);
      }
    }
    base += model->numBones;
  }
}
