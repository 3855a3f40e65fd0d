// Movement deltas: the translation, yaw and full-rotation tracks of an animation's delta part,
// read at a time or between two times, and blended over a tree; the tree is never changed.
#include <cstring>

#include "anim/dobj.h"
#include "anim/xanim_keys.h"
#include "anim/xanim_play.h"

namespace {

// Rotation keys stay in signed 16-bit units, where 32767 stands for 1.0. The readers below hand
// out raw values and the Add functions divide: once for a single rotation, by the square for a
// product of two.
constexpr float kRawOne = 32767.0f;

// Copying the bytes allows a read at any alignment, which the packed tracks need; T has to be
// trivially copyable.
template <class T>
T Read(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The first two bytes of a track hold its interval count n, which is also the index of the last
// key, since n intervals have n + 1 keys. A count of 0 marks a constant track whose value is
// stored inline.
uint16_t IntervalsOf(const uint8_t* track) { return Read<uint16_t>(track); }

// Key k and the fraction to key k + 1 at time t; false for the last key (t = 1, no frames,
// or a single key).
bool FindDeltaKey(const uint8_t* frames, uint32_t n, uint16_t frameCount, float t, uint32_t* k, float* fraction) {
  // On false, k and fraction are left untouched, so callers read key n instead. This also keeps t
  // = 1 from reaching the code below, which reads the index after k.
  if (n == 0 || t == 1.0f || frameCount == 0) return false;
  const float f = static_cast<float>(frameCount) * t;
  const auto frame = static_cast<uint32_t>(f);
  uint32_t lo, hi;
  // The width of the frame indices follows from the animation's frame count, not from a mark in
  // the track: below 256 frames each index is one byte.
  if (frameCount < 256) {
    *k = XAnim_SearchKeys(frames, n, t, frame);
    lo = frames[*k];
    hi = frames[*k + 1];
  } else {
    // 16-bit indices on any byte boundary of the record: read by copy.
    struct Words {
      const uint8_t* p;
      uint16_t operator[](uint32_t i) const { return Read<uint16_t>(p + 2 * i); }
    } K{frames};
    *k = XAnim_SearchKeys(K, n, t, frame);
    lo = K[*k];
    hi = K[*k + 1];
  }
  *fraction = (f - static_cast<float>(lo)) / static_cast<float>(hi - lo);
  return true;
}

// Translation at a time: min + size × the interpolated key, or the track's single position.
void TransAt(const XAnim* anim, float t, float* out) {
  const uint8_t* track = anim->deltaPart ? anim->deltaPart->trans : nullptr;
  if (!track) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  // Track layout in bytes: interval count at 0, small flag at 2, three floats of min at 8, three
  // of size at 20, key pointer at 32, frame indices from 40. In a constant track the floats at 8
  // are the position itself.
  const uint32_t n = IntervalsOf(track);
  if (n == 0) {
    for (int c = 0; c < 3; ++c) out[c] = Read<float>(track + 8 + 4 * c);
    return;
  }
  // Small tracks use one unsigned byte per component, others two. The y of key 2 is component 3 *
  // 2 + 1 = 7, so it is byte 7 in a small track and bytes 14 and 15 in a wide one.
  const bool small = track[2] != 0;
  const uint8_t* keys = Read<const uint8_t*>(track + 32);
  auto key = [&](uint32_t i, int c) {
    return small ? static_cast<float>(keys[3 * i + c]) : static_cast<float>(Read<uint16_t>(keys + 2 * (3 * i + c)));
  };
  uint32_t k = n;
  float fr = 0.0f;
  const bool between = FindDeltaKey(track + 40, n, anim->numframes, t, &k, &fr);
  for (int c = 0; c < 3; ++c) {
    const float v = between ? key(k, c) + (key(k + 1, c) - key(k, c)) * fr : key(n, c);
    // Size is the step per raw unit: with min 10, size 0.5 and raw keys 20 and 40 at fraction
    // 0.25, v is 25 and the result 22.5.
    out[c] = Read<float>(track + 8 + 4 * c) + Read<float>(track + 20 + 4 * c) * v;
  }
}

// The raw rotation keys (comps of 2 or 4) of a rotation track at a time.
void RotAt(const uint8_t* track, int comps, uint16_t frameCount, float t, float* out) {
  // Rotation tracks are laid out differently from translation ones: the inline value or the key
  // pointer is at 8 and the frame indices start at 16. Components are interpolated one by one
  // without renormalising, so a result between two keys can be shorter than kRawOne.
  const uint32_t n = IntervalsOf(track);
  if (n == 0) {
    for (int c = 0; c < comps; ++c) out[c] = static_cast<float>(Read<int16_t>(track + 8 + 2 * c));
    return;
  }
  const uint8_t* keys = Read<const uint8_t*>(track + 8);
  auto key = [&](uint32_t i, int c) { return static_cast<float>(Read<int16_t>(keys + 2 * (comps * i + c))); };
  uint32_t k = n;
  float fr = 0.0f;
  const bool between = FindDeltaKey(track + 16, n, frameCount, t, &k, &fr);
  for (int c = 0; c < comps; ++c) out[c] = between ? key(k, c) + (key(k + 1, c) - key(k, c)) * fr : key(n, c);
}

void YawAt(const XAnim* anim, float t, float* zw) {
  const uint8_t* track = anim->deltaPart ? anim->deltaPart->quat2 : nullptr;
  if (!track) {
    // Without a track the yaw is the identity in raw units, (z, w) = (0, 32767), so the callers'
    // divisions by kRawOne still fit.
    zw[0] = 0.0f;
    zw[1] = kRawOne;
    return;
  }
  RotAt(track, 2, anim->numframes, t, zw);
}

void FullAt(const XAnim* anim, float t, float* q) {
  const uint8_t* track = anim->deltaPart ? anim->deltaPart->quat : nullptr;
  if (!track) {
    q[0] = q[1] = q[2] = 0.0f;
    q[3] = kRawOne;
    return;
  }
  RotAt(track, 4, anim->numframes, t, q);
}

// Where both flags are set, the Add functions test yaw first, so the yaw track is the one used.
bool HasYaw(const XAnim* anim) { return (anim->flags & XANIM_FLAG_DELTA_YAW) != 0; }
bool HasFull(const XAnim* anim) { return (anim->flags & XANIM_FLAG_DELTA_ROTATION) != 0; }

// Translation gained over one whole cycle (last key minus first), for a step that wrapped.
void CycleTrans(const XAnim* anim, float* out) {
  out[0] = out[1] = out[2] = 0.0f;
  const uint8_t* track = anim->deltaPart ? anim->deltaPart->trans : nullptr;
  // A missing or constant track gains nothing over a cycle, so the zeros stand.
  if (!track || IntervalsOf(track) == 0) return;
  float first[3], last[3];
  TransAt(anim, 0.0f, first);
  TransAt(anim, 1.0f, last);
  for (int c = 0; c < 3; ++c) out[c] = last[c] - first[c];
}

// For a unit quaternion this is the inverse. A raw one keeps its raw length, so a product with it
// still has to be scaled down.
void Conjugate(const float* q, float* out) {
  out[0] = -q[0];
  out[1] = -q[1];
  out[2] = -q[2];
  out[3] = q[3];
}

// Hamilton product a * b. The inputs are read after out is first written, so out must not overlap
// a or b.
void Multiply(const float* a, const float* b, float* out) {
  out[0] = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
  out[1] = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
  out[2] = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
  out[3] = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
}

// v rotated by the quaternion q (taken as a unit one).
void Rotate(const float* q, const float* v, float* out) {
  const float tx = 2.0f * (q[1] * v[2] - q[2] * v[1]);
  const float ty = 2.0f * (q[2] * v[0] - q[0] * v[2]);
  const float tz = 2.0f * (q[0] * v[1] - q[1] * v[0]);
  out[0] = v[0] + q[3] * tx + (q[1] * tz - q[2] * ty);
  out[1] = v[1] + q[3] * ty + (q[2] * tx - q[0] * tz);
  out[2] = v[2] + q[3] * tz + (q[0] * ty - q[1] * tx);
}

// An all-zero quaternion means that nothing has been accumulated; ResultQuat and ResultYaw test
// for exactly that.
void Zero(XAnimDelta* d) { std::memset(d, 0, sizeof *d); }

void StepTranslation(const XAnim* anim, float t1, float t2, float* p1, float* p2) {
  TransAt(anim, t1, p1);
  TransAt(anim, t2, p2);
  // On a looping animation t1 > t2 is taken as one wrap past the end. If x runs from 0 to 100, a
  // step from 0.9 to 0.1 reads 90 and 10; adding the cycle's 100 makes it 110, a step of 20
  // forward instead of 80 back.
  if ((anim->flags & XANIM_FLAG_LOOPING) && t1 > t2) {
    float cycle[3];
    CycleTrans(anim, cycle);
    for (int c = 0; c < 3; ++c) p2[c] += cycle[c];
  }
}

void ResultQuat(const XAnimDelta& d, float* quat) {
  if (d.quat[0] * d.quat[0] + d.quat[1] * d.quat[1] + d.quat[2] * d.quat[2] + d.quat[3] * d.quat[3] != 0.0f) {
    // The sum is copied as it is, not normalised, so its length still depends on the weights
    // blended in.
    std::memcpy(quat, d.quat, sizeof d.quat);
  } else {
    quat[0] = quat[1] = quat[2] = 0.0f;
    quat[3] = 1.0f;
  }
}

void ResultYaw(const XAnimDelta& d, float* yaw) {
  // Yaw is accumulated in the z and w slots of the same quaternion, so both kinds of animation can
  // add to one delta.
  if (d.quat[2] != 0.0f || d.quat[3] != 0.0f) {
    yaw[0] = d.quat[2];
    yaw[1] = d.quat[3];
  } else {
    yaw[0] = 0.0f;
    yaw[1] = 1.0f;
  }
}

// The result of a delta: its rotation (identity, or yaw (0, 1), when nothing turned) and
// translation.
void Output(const XAnimDelta& d, bool yaw, float* rot, float* trans) {
  if (yaw) {
    ResultYaw(d, rot);
  } else {
    ResultQuat(d, rot);
  }
  std::memcpy(trans, d.trans, sizeof d.trans);
}

const XAnim* PrimitiveAnim(const XAnimSet* set, uint16_t animIndex) {
  const XAnimSetEntry& e = set->entries[animIndex];
  // childCount tells which member of parts applies: an entry with children is a blend node and has
  // no animation to read.
  return e.childCount ? nullptr : e.parts.animation;
}

float WeightOf(const XAnimInfo* info, uint32_t mode) {
  return (mode & XANIM_DELTA_GOAL_WEIGHTS) ? info->state.goalWeight : info->state.weight;
}

const XAnimInfo* FindInfo(const DObj* obj, uint16_t animIndex) {
  if (!obj->tree || !obj->tree->rootInfo) return nullptr;
  // Index 0 stands for no info, here and in the child and sibling links.
  const uint16_t index = XAnimInfo_Find(obj->tree, animIndex, obj->tree->rootInfo);
  return index ? XAnimInfo_Get(index) : nullptr;
}

bool TreeDelta(const DObj* obj, uint16_t animIndex, uint32_t mode, bool full, XAnimDelta* d) {
  // Clearing first gives the callers a valid delta even when no info is found: Output then yields
  // the identity and no translation.
  Zero(d);
  const XAnimInfo* info = FindInfo(obj, animIndex);
  if (!info) return false;
  XAnimInfo_CalcDelta(obj, info, 1.0f, mode, d, full);
  return true;
}

}  // namespace

// rot receives four raw components, with 32767 for 1.0, unlike the functions that go through
// Output and return scaled ones.
void XAnim_GetDeltaFull(const XAnim* anim, float time, float* rot, float* trans) {
  FullAt(anim, time, rot);
  TransAt(anim, time, trans);
}

// rot receives two raw values, z then w.
void XAnim_GetDeltaYaw(const XAnim* anim, float time, float* rot, float* trans) {
  YawAt(anim, time, rot);
  TransAt(anim, time, trans);
}

void XAnim_AddDeltaAt(const XAnim* anim, float weight, float time, XAnimDelta* delta) {
  const float s = weight / kRawOne;
  if (HasYaw(anim)) {
    float zw[2];
    YawAt(anim, time, zw);
    delta->quat[2] += s * zw[0];
    delta->quat[3] += s * zw[1];
  } else if (HasFull(anim)) {
    float q[4];
    FullAt(anim, time, q);
    for (int c = 0; c < 4; ++c) delta->quat[c] += s * q[c];
  } else {
    return;  // no rotation kind: the animation carries no movement
  }
  float p[3];
  TransAt(anim, time, p);
  // Translation is summed as weight times position, and the weights are summed beside it, so that
  // a blend node can later divide one by the other to get the average.
  delta->weight += weight;
  for (int c = 0; c < 3; ++c) delta->trans[c] += weight * p[c];
}

void XAnim_AddYawDeltaBetween(const XAnim* anim, float weight, float t1, float t2, XAnimDelta* delta,
                              int32_t frameChoice) {
  if (!HasYaw(anim) && !HasFull(anim)) return;
  // Only the yaw track counts here: a full-rotation animation has none and turns nothing.
  float a[2], b[2];
  YawAt(anim, t1, a);
  YawAt(anim, t2, b);
  const float s = weight / (kRawOne * kRawOne);
  // This is the turn from a to b: conjugate(a) * b reduced to z and w. Both factors are raw, hence
  // the division by kRawOne squared in s. From (0, 1) to (0.5, 0.866) in unit terms it gives z =
  // 0.5 and w = 0.866, a turn of 60 degrees.
  delta->quat[3] += (a[0] * b[0] + a[1] * b[1]) * s;
  delta->quat[2] += (b[0] * a[1] - b[1] * a[0]) * s;
  float p1[3], p2[3];
  StepTranslation(anim, t1, t2, p1, p2);
  float d[3];
  for (int c = 0; c < 3; ++c) d[c] = (p2[c] - p1[c]) * weight;
  // The step is expressed relative to the facing at its end when frameChoice is nonzero, else to
  // the facing at its start.
  const float* yaw = frameChoice ? b : a;
  const float z = yaw[0], w = yaw[1];
  const float B = z * z + w * w;
  if (B != 0.0f) {
    // Double-angle formulas turn the half-angle pair into cosine and sine; dividing by B cancels
    // the raw scale and any shortening from interpolation. The rotation is by minus the yaw: with
    // z = w, a facing of 90 degrees, the step (0, 10) becomes (10, 0).
    const float cosine = 1.0f - 2.0f * z * z / B;
    const float sine = 2.0f * z * w / B;
    const float x = d[0];
    d[0] = cosine * x + sine * d[1];
    d[1] = cosine * d[1] - sine * x;
  }
  delta->weight += weight;
  for (int c = 0; c < 3; ++c) delta->trans[c] += d[c];
}

void XAnim_AddDeltaBetween(const XAnim* anim, float weight, float t1, float t2, XAnimDelta* delta,
                           int32_t frameChoice) {
  if (HasYaw(anim)) {
    XAnim_AddYawDeltaBetween(anim, weight, t1, t2, delta, frameChoice);
    return;
  }
  if (!HasFull(anim)) return;
  float q1[4], q2[4], c1[4], r[4];
  FullAt(anim, t1, q1);
  FullAt(anim, t2, q2);
  Conjugate(q1, c1);
  // conjugate(q1) * q2 is the turn from the first rotation to the second, seen from the first.
  Multiply(c1, q2, r);
  const float s = weight / (kRawOne * kRawOne);
  for (int c = 0; c < 4; ++c) delta->quat[c] += r[c] * s;
  float p1[3], p2[3];
  StepTranslation(anim, t1, t2, p1, p2);
  float d[3];
  for (int c = 0; c < 3; ++c) d[c] = (p2[c] - p1[c]) * weight;
  const float* qc = frameChoice ? q2 : q1;
  // Rotate expects a unit quaternion, so the conjugate is brought down from raw units here.
  const float inverse[4] = {-qc[0] / kRawOne, -qc[1] / kRawOne, -qc[2] / kRawOne, qc[3] / kRawOne};
  float rotated[3];
  Rotate(inverse, d, rotated);
  delta->weight += weight;
  for (int c = 0; c < 3; ++c) delta->trans[c] += rotated[c];
}

void XAnim_GetDeltaAtTime(const XAnimSet* set, uint16_t animIndex, float* quat, float* trans, float time) {
  XAnimDelta d;
  Zero(&d);
  // An entry with children leaves d empty, so the caller gets the identity and zero translation.
  if (const XAnim* anim = PrimitiveAnim(set, animIndex)) XAnim_AddDeltaAt(anim, 1.0f, time, &d);
  Output(d, false, quat, trans);
}

void XAnim_GetDeltaBetween(const XAnimSet* set, uint16_t animIndex, float* quat, float* trans, float t1, float t2) {
  XAnimDelta d;
  Zero(&d);
  // The final 0 expresses the step in the frame at t1, whereas the tree walk in
  // XAnimInfo_CalcDelta passes 1 for the frame at the current time.
  if (const XAnim* anim = PrimitiveAnim(set, animIndex)) XAnim_AddDeltaBetween(anim, 1.0f, t1, t2, &d, 0);
  Output(d, false, quat, trans);
}

void XAnim_GetYawDeltaBetween(const XAnimSet* set, uint16_t animIndex, float* yaw, float* trans, float t1, float t2) {
  XAnimDelta d;
  Zero(&d);
  if (const XAnim* anim = PrimitiveAnim(set, animIndex)) XAnim_AddYawDeltaBetween(anim, 1.0f, t1, t2, &d, 0);
  Output(d, true, yaw, trans);
}

// Adds the movement below info to delta, counted with weight w. CLEAR empties delta first; NESTED
// marks a call made for a parent node, whose result has to be brought to weight w so that it can
// be summed with its siblings.
void XAnimInfo_CalcDelta(const DObj* obj, const XAnimInfo* info, float w, uint32_t mode, XAnimDelta* delta,
                         bool full) {
  const XAnimSetEntry& e = obj->tree->anims->entries[info->animIndex];
  if (!e.childCount) {
    if (mode & XANIM_DELTA_CLEAR) Zero(delta);
    const XAnim* anim = e.parts.animation;
    if (mode & XANIM_DELTA_AT_TIME) {
      XAnim_AddDeltaAt(anim, w, info->state.time, delta);
    } else if (full) {
      XAnim_AddDeltaBetween(anim, w, info->state.oldTime, info->state.time, delta, 1);
    } else {
      XAnim_AddYawDeltaBetween(anim, w, info->state.oldTime, info->state.time, delta, 1);
    }
    return;
  }
  // It is enough to know whether none, one or several children have weight, so the search stops at
  // two.
  const XAnimInfo* weighted[2] = {};
  int32_t count = 0;
  for (uint16_t c = info->firstChild; c && count < 2; c = XAnimInfo_Get(c)->next) {
    if (WeightOf(XAnimInfo_Get(c), mode) != 0.0f) weighted[count++] = XAnimInfo_Get(c);
  }
  if (count == 0) {
    // The parent gives CLEAR to its first weighted child alone, so that child has to empty the
    // delta even when it has nothing to add.
    if (mode & XANIM_DELTA_CLEAR) Zero(delta);
    return;
  }
  if (count == 1) {
    // A lone child takes the node's weight w in place of its own and inherits the mode unchanged:
    // with weight 0.2 it still counts in full.
    XAnimInfo_CalcDelta(obj, weighted[0], w, mode, delta, full);
    return;
  }
  const bool clear = (mode & XANIM_DELTA_CLEAR) != 0;
  const bool nested = (mode & XANIM_DELTA_NESTED) != 0;
  const uint32_t keep = mode & (XANIM_DELTA_AT_TIME | XANIM_DELTA_GOAL_WEIGHTS);
  XAnimDelta temp;
  // With CLEAR the children can sum straight into delta. Otherwise delta already holds earlier
  // siblings, which the rescaling below must not touch, so this node sums in temp.
  XAnimDelta* target = clear ? delta : &temp;
  bool first = true;
  for (uint16_t c = info->firstChild; c; c = XAnimInfo_Get(c)->next) {
    const XAnimInfo* child = XAnimInfo_Get(c);
    const float cw = WeightOf(child, mode);
    if (cw == 0.0f) continue;
    // The first weighted child carries CLEAR; temp is uninitialised until then.
    XAnimInfo_CalcDelta(obj, child, cw, keep | XANIM_DELTA_NESTED | (first ? XANIM_DELTA_CLEAR : 0), target, full);
    first = false;
  }
  if (!nested) {
    // The outermost node turns the weighted sum into an average: x steps of 8 and 4 with weights 1
    // and 3 sum to 20, and 20 / 4 = 5. A total of 0 means no child carried movement.
    if (target->weight != 0.0f) {
      for (float& t : target->trans) t /= target->weight;
    }
    return;
  }
  if (clear) {
    const float q = delta->quat[0] * delta->quat[0] + delta->quat[1] * delta->quat[1] +
                    delta->quat[2] * delta->quat[2] + delta->quat[3] * delta->quat[3];
    // The summed rotation is scaled to length w, so this subtree counts by its own weight in the
    // parent and not by the sum of its children's.
    const float scale = w * FastRsqrt(q);
    for (float& v : delta->quat) v *= scale;
    if (delta->weight != 0.0f) {
      for (float& t : delta->trans) t *= w / delta->weight;
    }
    delta->weight = w;
    return;
  }
  const float q = temp.quat[0] * temp.quat[0] + temp.quat[1] * temp.quat[1] + temp.quat[2] * temp.quat[2] +
                  temp.quat[3] * temp.quat[3];
  const float scale = w * FastRsqrt(q);
  for (int c = 0; c < 4; ++c) delta->quat[c] += temp.quat[c] * scale;
  if (temp.weight != 0.0f) {
    // Averages the children's translation and weights it by w: a sum of 20 at total weight 4 with
    // w = 0.5 adds 2.5.
    for (int c = 0; c < 3; ++c) delta->trans[c] += temp.trans[c] * w / temp.weight;
    delta->weight = w + delta->weight;
  }
}

void DObj_CalcAnimDelta(const DObj* obj, uint16_t animIndex, float* quat, float* trans) {
  XAnimDelta d;
  // Samples the position at each info's current time, weighted by goals rather than by the weights
  // reached so far.
  TreeDelta(obj, animIndex, XANIM_DELTA_CLEAR | XANIM_DELTA_AT_TIME | XANIM_DELTA_GOAL_WEIGHTS, true, &d);
  Output(d, false, quat, trans);
}

void DObj_CalcAnimDeltaBetween(const DObj* obj, uint16_t animIndex, float* quat, float* trans, bool useGoalWeights) {
  XAnimDelta d;
  // Without AT_TIME the walk measures the step from each info's oldTime to its time.
  TreeDelta(obj, animIndex, XANIM_DELTA_CLEAR | (useGoalWeights ? XANIM_DELTA_GOAL_WEIGHTS : 0), true, &d);
  Output(d, false, quat, trans);
}

void DObj_CalcAnimYawDeltaBetween(const DObj* obj, uint16_t animIndex, float* yaw, float* trans,
                                  bool useGoalWeights) {
  XAnimDelta d;
  TreeDelta(obj, animIndex, XANIM_DELTA_CLEAR | (useGoalWeights ? XANIM_DELTA_GOAL_WEIGHTS : 0), false, &d);
  Output(d, true, yaw, trans);
}
