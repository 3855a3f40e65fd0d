// Hand inverse kinematics: the pre-pass that finds the arm and widens the requested bones, the
// IK weight of the playing animations, and the post-pass that bends and swings the arm.
#include "anim/hand_ik.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim/anim_records.h"
#include "anim/skeleton.h"
#include "core/strings.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace {

// Prepare fills a per-object state from the one shared definition in s_def: it finds the four
// bones, blends an IK strength from the animation tree and, if that strength is above zero, adds
// the bones the solver needs to the requested mask. Apply must run after those bones are posed,
// because the solver reads their finished matrices. The solver bends the elbow until the wrist is
// as far from the shoulder as the target, swings the whole arm onto the target, then places and
// turns the hand. Each rotation is solved at full strength and only then faded towards the
// identity.
XAnimHandIKDef s_def;

constexpr float kIdentity[4] = {0.0f, 0.0f, 0.0f, 1.0f};

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void Sub3(const float* a, const float* b, float* out) {
  for (int k = 0; k < 3; ++k) out[k] = a[k] - b[k];
}
void Cross3(const float* a, const float* b, float* out) {
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}
// The vector must not be zero: the reciprocal root of 0 is infinite, and 0 times infinity is NaN.
// On x64 the length comes out only close to 1, which is why later cosines are clamped.
void Normalize3(float* v) {
  const float r = Anim_ApproxRsqrt(Dot3(v, v));
  for (int k = 0; k < 3; ++k) v[k] *= r;
}
void Normalize4(float* q) {
  const float r = Anim_ApproxRsqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (int k = 0; k < 4; ++k) q[k] *= r;
}

// Rotation of v by a unit quaternion.
void RotateUnit(const float* q, const float* v, float* out) {
  // q has to be of unit length already, since transWeight is the fixed 2 here and is not derived
  // from q.
  DObjBoneMatrix m{};
  std::memcpy(m.quat, q, 16);
  m.transWeight = 2.0f;
  DObjBoneMatrix_Rotate(m, v, out);
}

// q blended from the identity by w, normalised.
void BlendFromIdentity(const float* q, float w, float* out) {
  // q and -q are the same rotation, so a negative w component flips the sign and the blend takes
  // the short way. For q = (0, 0, 0, -1) and w = 0.5 the result is 0.5 + 0.5 = 1, the identity,
  // where an unflipped sum would be a zero quaternion.
  const float s = q[3] < 0.0f ? -w : w;
  for (int k = 0; k < 4; ++k) out[k] = s * q[k] + (1.0f - w) * kIdentity[k];
  Normalize4(out);
}

// Returns -1 when the note is absent, so callers test for >= 0. A zero name leaves early and
// cannot match an unnamed notify.
float NoteTime(const XAnim* anim, ScrStringId name) {
  float t = -1.0f;
  if (!name) return t;
  for (int32_t i = 0; i < anim->notifyCount; ++i) {
    if (anim->notify[i].name == name) t = anim->notify[i].time;  // the last one counts
  }
  return t;
}

}  // namespace

// The x64 path is an estimate and the other path a full-precision root, so poses can differ
// slightly between platforms.
float Anim_ApproxRsqrt(float x) {
#if defined(__x86_64__) || defined(_M_X64)
  return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
#else
  return 1.0f / std::sqrt(x);
#endif
}

float Anim_ApproxRecip(float x) {
#if defined(__x86_64__) || defined(_M_X64)
  return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
#else
  return 1.0f / x;
#endif
}

float Anim_SinTurns(float turns) {
  // The polynomial is used only within a quarter turn, so the input is reduced to half a turn and
  // then mirrored. For 0.6 turns, floor(1.1) = 1 gives -0.4, which mirrors to -0.1; both have the
  // sine -0.588.
  float x = turns - std::floor(turns + 0.5f);  // [-0.5, 0.5)
  if (x > 0.25f) x = 0.5f - x;
  if (x < -0.25f) x = -0.5f - x;
  const float x2 = x * x;
  return x * (6.283185f + x2 * (-41.341675f + x2 * (81.60223f + x2 * (-76.57496f + x2 * 39.71066f))));
}

void XAnim_InitHandIK() {
  // 2.7925267 radians is 160 degrees, the widest elbow angle allowed, so the solver never
  // straightens the arm completely. A maximum cosine of 1 leaves folding unlimited.
  const float minCos = std::cos(2.7925267f);
  for (int k = 0; k < 4; ++k) {
    s_def.minCos[k] = minCos;
    s_def.maxCos[k] = 1.0f;
  }
  // A non-null sideName is also the sign that the definition is set up; prepare and apply both do
  // nothing without it.
  s_def.sideName = "left_hand";
  s_def.shoulderName = ScrStr_FromText("j_shoulder_le", 0);
  s_def.elbowName = ScrStr_FromText("j_elbow_le", 0);
  s_def.wristName = ScrStr_FromText("j_wrist_le", 0);
  s_def.targetName = ScrStr_FromText("tag_ik_target", 0);
  s_def.separateHand = 1;
  char note[32];
  const char* prefixes[4] = {"ik_in_start_", "ik_in_end_", "ik_out_start_", "ik_out_end_"};
  ScrStringId* notes[4] = {&s_def.inStartNote, &s_def.inEndNote, &s_def.outStartNote, &s_def.outEndNote};
  for (int i = 0; i < 4; ++i) {
    // Builds names such as ik_in_start_left_hand. A note id of zero counts as absent in NoteTime.
    std::snprintf(note, sizeof note, "%s%s", prefixes[i], s_def.sideName);
    *notes[i] = ScrStr_FindText(note);
  }
}

// Releases just the four bone names, the ones taken with ScrStr_FromText. The memset then nulls
// sideName, which switches the IK off, and zeroes the ids, so a second call releases nothing.
void XAnim_ClearHandIK() {
  const ScrStringId held[4] = {s_def.shoulderName, s_def.elbowName, s_def.wristName, s_def.targetName};
  for (ScrStringId id : held) {
    if (id) ScrStr_ReleaseReference(id);
  }
  std::memset(&s_def, 0, sizeof s_def);
}

const XAnimHandIKDef* XAnim_GetHandIKDef() { return &s_def; }

// state->def must be set beforehand. Bone numbers run on across the object's models, so bone is
// not reset per model, and when several models have a bone of the same name the last one is taken.
// The IK is enabled only if all four bones exist.
void DObj_FindHandIKBones(const DObj* obj, XAnimHandIKState* state) {
  state->weight = 0.0f;
  BoneMask_Zero(state->upperArmMask);
  BoneMask_Zero(state->lowerArmMask);
  BoneMask_Zero(state->handMask);
  state->shoulderBone = state->elbowBone = state->wristBone = state->targetBone = BONE_INDEX_NONE;
  const XAnimHandIKDef* def = state->def;
  uint32_t bone = 0;
  for (int32_t m = 0; m < obj->modelCount; ++m) {
    const XModel* model = DObj_GetModel(obj, m);
    for (int32_t k = 0; k < model->numBones; ++k, ++bone) {
      const ScrStringId name = model->boneNames[k];
      if (name == def->shoulderName) state->shoulderBone = bone;
      if (name == def->elbowName) state->elbowBone = bone;
      if (name == def->wristName) state->wristBone = bone;
      if (name == def->targetName) state->targetBone = bone;
    }
  }
  state->enabled = state->shoulderBone != BONE_INDEX_NONE && state->elbowBone != BONE_INDEX_NONE &&
                   state->wristBone != BONE_INDEX_NONE && state->targetBone != BONE_INDEX_NONE;
  if (!state->enabled) state->weight = 0.0f;
}

// Works on a leaf animation. value is how strongly it wants the IK and weight its share in the
// parent's average; value is left alone on some paths, so the caller must initialise it.
void XAnim_GetHandIKWeight(const XAnimInfo* info, const XAnimHandIKState* state, float* value, float* weight) {
  const auto* mask = reinterpret_cast<const uint32_t*>(Anim_RecordBytes(info->boneMap));
  const uint32_t bones[4] = {state->shoulderBone, state->elbowBone, state->wristBone, state->targetBone};
  bool touches = false;
  // The mask has 256 bits, so the range check keeps a larger index from reading past it.
  for (uint32_t b : bones) touches = touches || (b < 256 && BoneMask_Test(mask, b));
  if (!touches) {
    *weight = 0.0f;
    return;
  }
  *weight = info->state.weight;
  const XAnim* anim = info->animation.animation;
  // The weight is already written at this point, so an animation that moves the arm without asking
  // for IK still counts with value 0 and pulls the average down.
  if (!(anim->ikFlags & 1)) return;
  *value = 1.0f;
  if (!anim->notifyCount) return;
  const XAnimHandIKDef* def = state->def;
  const float iS = NoteTime(anim, def->inStartNote);
  const float iE = NoteTime(anim, def->inEndNote);
  const float oS = NoteTime(anim, def->outStartNote);
  const float oE = NoteTime(anim, def->outEndNote);
  const float t = info->state.time;
  // t lies in [oS, oE) here, so the divisor is positive. With oS = 0.8, oE = 0.9 and t = 0.85 the
  // value is 0.5. A missing end note is -1, which fails t < oE and skips the fade.
  if (oS >= 0.0f && oS <= t && t < oE) {
    *value = 1.0f - (t - oS) / (oE - oS);
  } else if (iS >= 0.0f && iS <= t && t < iE) {
    *value = (t - iS) / (iE - iS);
  } else if (iS < 0.0f && oS < 0.0f) {
    // neither: the value stays
  } else if (oS < 0.0f) {
    if (t < iS) *value = 0.0f;
  } else if (iS < 0.0f) {
    if (t > oE) *value = 0.0f;
  } else if (iS <= oS) {
    // With the fade-in first, the IK holds between the two fades and is off outside them. In the
    // opposite order, as in the next branch, the hand is let go only between them: with oE = 0.3
    // and iS = 0.6, t = 0.45 gives 0, while t = 0.1 before the fade-out keeps 1.
    if (t < iS || t > oE) *value = 0.0f;
  } else if (t > oE && t < iS) {
    *value = 0.0f;
  }
}

// A node with a bone map is a leaf; any other node averages its children recursively. Both outputs
// are added to, so they must start at zero.
void XAnimInfo_GetHandIKWeight(const DObj* obj, const XAnimInfo* info, const XAnimHandIKState* state, float* value,
                               float* weight) {
  if (info->boneMap) {
    XAnim_GetHandIKWeight(info, state, value, weight);
    return;
  }
  // Slots for 32 children: further children take no part in the weight.
  constexpr int32_t kSlots = 32;
  float values[kSlots];
  float weights[kSlots];
  int32_t used = 0;
  for (uint16_t c = info->firstChild; c && used < kSlots; c = XAnimInfo_Get(c)->next) {
    const XAnimInfo* child = XAnimInfo_Get(c);
    // The node flags are read only when there is no bone map, as a leaf keeps an animation in that
    // place. A skipped additive node uses up no slot.
    if (!child->boneMap && (child->animation.node.flags & XANIM_NODE_ADDITIVE)) continue;
    values[used] = 0.0f;
    weights[used] = 0.0f;
    XAnimInfo_GetHandIKWeight(obj, child, state, &values[used], &weights[used]);
    ++used;
  }
  float sum = 0.0f;
  for (int32_t i = 0; i < used; ++i) sum += weights[i];
  // Children that touch none of the four bones have weight 0 and do not dilute the result: weights
  // 0.75 and 0.25 with values 1 and 0 give 0.75. If no child counts, this node reports no weight
  // to its own parent either, and the division by zero is avoided.
  if (sum > 0.0f) {
    for (int32_t i = 0; i < used; ++i) *value += weights[i] / sum * values[i];
    *weight += info->state.weight;
  }
}

// Marks the bones below start, within its model, in both masks; start itself is not marked. With a
// stop bone in the same model, that bone and what hangs below it are left out; a stop outside the
// model means no limit. out is cleared even when start belongs to no model.
void DObj_MarkDescendantBones(const DObj* obj, uint32_t start, uint32_t stop, uint32_t* requested, uint32_t* out) {
  BoneMask_Zero(out);
  int32_t base;
  const int32_t m = DObj_ModelOfBone(obj, static_cast<int32_t>(start), &base);
  if (m < 0) return;
  const XModel* model = DObj_GetModel(obj, m);
  const int32_t s = static_cast<int32_t>(start) - base;
  const bool limited = stop != BONE_INDEX_UNSET && static_cast<int32_t>(stop) - base >= 0 &&
                       static_cast<int32_t>(stop) - base < model->numBones;
  const int32_t t = limited ? static_cast<int32_t>(stop) - base : -1;
  const int32_t p = limited ? XModel_GetParentBone(model, t) : 0x7FFFFFFF;
  int32_t last = s;
  for (int32_t k = s + 1; k < model->numBones; ++k) {
    const int32_t pk = XModel_GetParentBone(model, k);
    if (limited && last > t && pk > p + 1) return;
    // Relies on parents having lower indices than their children. With shoulder 5, elbow 6, wrist
    // 7, a finger 8 under 7 and a twist bone 9 under 6, the stop at 7 gives p = 6: bones 6 and 9
    // are marked, 7 is the stop and 8 is skipped because its parent 7 is above 6.
    if (pk > p) continue;
    if (!XModel_IsDescendant(model, s, k)) continue;
    last = k;
    if (k == t) continue;
    BoneMask_Set(out, static_cast<uint32_t>(base + k));
    BoneMask_Set(requested, static_cast<uint32_t>(base + k));
  }
}

void DObj_PrepareHandIK(DObj* obj, XAnimHandIKState* state, uint32_t* mask) {
  std::memset(state, 0, sizeof *state);
  state->def = &s_def;
  if (!s_def.sideName) return;
  DObj_FindHandIKBones(obj, state);
  if (!state->enabled) return;
  float value = 0.0f;
  float weight = 0.0f;
  if (obj->tree && obj->tree->rootInfo) XAnimInfo_GetHandIKWeight(obj, XAnimInfo_Get(obj->tree->rootInfo), state, &value, &weight);
  state->weight = value;
  if (!(state->weight > 0.0f)) return;
  const uint32_t bones[4] = {state->shoulderBone, state->elbowBone, state->wristBone, state->targetBone};
  bool wanted = false;
  for (uint32_t b : bones) wanted = wanted || (BoneMask_Test(mask, b) && !BoneMask_Test(obj->setBones, b));
  if (!wanted) return;
  // The solver reads the matrices of all four bones, so a request for one brings in the others and
  // their ancestors.
  for (uint32_t b : bones) BoneMask_Set(mask, b);
  DObj_AddAncestorBones(obj, mask);
  if (s_def.separateHand) {
    uint32_t descendants[8];
    // The upper arm mask also contains the elbow and forearm, so they follow the shoulder's swing.
    // Wrist and fingers are in neither arm mask, because the solver moves them separately.
    DObj_MarkDescendantBones(obj, state->shoulderBone, state->wristBone, mask, state->upperArmMask);
    DObj_MarkDescendantBones(obj, state->elbowBone, state->wristBone, mask, state->lowerArmMask);
    DObj_MarkDescendantBones(obj, state->wristBone, BONE_INDEX_UNSET, mask, descendants);
    // DObj_MarkDescendantBones leaves out its start bone, so the wrist is added here; without it
    // the hand translation would miss the wrist.
    BoneMask_Set(state->handMask, state->wristBone);
    for (int w = 0; w < 8; ++w) state->handMask[w] |= descendants[w];
  } else {
    DObj_MarkDescendantBones(obj, state->shoulderBone, BONE_INDEX_UNSET, mask, state->upperArmMask);
    DObj_MarkDescendantBones(obj, state->elbowBone, BONE_INDEX_UNSET, mask, state->lowerArmMask);
  }
}

void DObj_ApplyHandIK(DObj* obj, const XAnimHandIKState* state, const uint32_t* mask) {
  const XAnimHandIKDef* def = state->def;
  if (!def || !def->sideName || !std::isfinite(state->weight) || !(state->weight > 0.0f) || !state->enabled) return;
  if (!BoneMask_Test(mask, state->shoulderBone) || !BoneMask_Test(mask, state->targetBone)) return;
  DObj_SolveHandIK(obj, obj->boneMatrices, def, state);
}

void XAnim_SolveElbowBend(const DObj*, const XAnimHandIKDef* def, const float* shoulder, const float* elbow,
                          const float* wrist, const float* target, float* bend) {
  float upper[3], lower[3], reach[3];
  Sub3(elbow, shoulder, upper);
  Sub3(wrist, elbow, lower);
  Sub3(target, shoulder, reach);
  const float upperLen = std::sqrt(Dot3(upper, upper));
  const float lowerLen = std::sqrt(Dot3(lower, lower));
  // Law of cosines for the angle at the elbow. With both bones 10 long and a squared reach of 200,
  // c is 0 and the angle 90 degrees. A target 25 away gives c = -2.125, which is clamped to the
  // 160 degree limit, so the arm points at the target without reaching it. Neither bone may have
  // zero length.
  float c = (Dot3(lower, lower) + Dot3(upper, upper) - Dot3(reach, reach)) / (2.0f * lowerLen * upperLen);
  if (c < def->minCos[0]) c = def->minCos[0];
  if (c > def->maxCos[0]) c = def->maxCos[0];
  const float wanted = std::acos(c);
  float u[3], l[3];
  for (int k = 0; k < 3; ++k) {
    // Both vectors point away from the elbow, so the angle between them is the inner elbow angle
    // that wanted is compared with.
    u[k] = -upper[k] / upperLen;
    l[k] = lower[k] / lowerLen;
  }
  float d = Dot3(l, u);
  // Rounding can push the dot product just past 1, where acos returns NaN.
  d = d < -1.0f ? -1.0f : (d > 1.0f ? 1.0f : d);
  const float current = std::acos(d);
  float axis[3];
  Cross3(u, l, axis);
  // With upper arm and forearm in line, the cross product gives no usable axis. Both replacements
  // are perpendicular to l, and the sign test picks the one whose first component adds magnitudes
  // instead of cancelling, so the axis cannot become zero.
  if (Dot3(axis, axis) <= 0.000001f) {
    // A straight arm: any axis across the forearm.
    if ((l[1] >= 0.0f) == (l[2] >= 0.0f)) {
      axis[0] = l[1] + l[2];
      axis[1] = -l[0];
      axis[2] = -l[0];
    } else {
      axis[0] = l[1] - l[2];
      axis[1] = -l[0];
      axis[2] = l[0];
    }
  }
  Normalize3(axis);
  // Half the angle, as a quaternion needs, converted from radians to turns. From 150 to 90 degrees
  // is -60, so h is -30 degrees or -0.0833 turns, giving s = -0.5 and co = 0.866. A positive angle
  // about u x l opens the elbow.
  const float h = (wanted - current) * 0.5f * 0.15915494f;
  const float s = Anim_SinTurns(h);
  const float co = Anim_SinTurns(h + 0.25f);
  for (int k = 0; k < 3; ++k) bend[k] = axis[k] * s;
  bend[3] = co;
  Normalize4(bend);
}

// Turns the bone in place and carries the masked bones after it around its position. The loop
// starts behind the bone, so its own mask bit does not matter and it is not turned twice.
void DObj_RotateBoneSubtree(DObj* obj, DObjBoneMatrix* matrices, uint32_t bone, uint32_t boneCount,
                            const uint32_t* mask, const float* rotation) {
  DObjBoneMatrix& b = matrices[bone];
  float q[4];
  Quat_Multiply(rotation, b.quat, q);
  std::memcpy(b.quat, q, 16);
  BoneMask_Set(obj->setBones, bone);
  for (uint32_t i = bone + 1; i < boneCount; ++i) {
    if (!BoneMask_Test(mask, i)) continue;
    DObjBoneMatrix& m = matrices[i];
    float rel[3], r[3];
    Sub3(m.trans, b.trans, rel);
    RotateUnit(rotation, rel, r);
    for (int k = 0; k < 3; ++k) m.trans[k] = b.trans[k] + r[k];
    Quat_Multiply(rotation, m.quat, q);
    std::memcpy(m.quat, q, 16);
    BoneMask_Set(obj->setBones, i);
  }
}

// Unlike the rotation, this includes the first bone, provided that its mask bit is set.
void DObj_TranslateBoneSubtree(DObj* obj, DObjBoneMatrix* matrices, uint32_t first, const uint32_t* mask,
                               const float* delta) {
  for (uint32_t i = first; i < obj->boneCount; ++i) {
    if (!BoneMask_Test(mask, i)) continue;
    for (int k = 0; k < 3; ++k) matrices[i].trans[k] += delta[k];
  }
}

void DObj_SolveHandIK(DObj* obj, DObjBoneMatrix* matrices, const XAnimHandIKDef* def, const XAnimHandIKState* state) {
  float S[3], E[3], W[3], T[3], qW[4], qT[4];
  // Copies are taken because the rotations below overwrite the matrices, while the hand step still
  // needs the original positions and the wrist's orientation.
  std::memcpy(S, matrices[state->shoulderBone].trans, 12);
  std::memcpy(E, matrices[state->elbowBone].trans, 12);
  std::memcpy(W, matrices[state->wristBone].trans, 12);
  std::memcpy(T, matrices[state->targetBone].trans, 12);
  std::memcpy(qW, matrices[state->wristBone].quat, 16);
  std::memcpy(qT, matrices[state->targetBone].quat, 16);
  Normalize4(qW);
  Normalize4(qT);

  float bend[4];
  XAnim_SolveElbowBend(obj, def, S, E, W, T, bend);

  float lower[3], bentLower[3], A[3], B[3];
  Sub3(W, E, lower);
  RotateUnit(bend, lower, bentLower);
  // The direction from the shoulder to where the wrist would be after the full bend; the swing has
  // to turn this onto the target direction.
  for (int k = 0; k < 3; ++k) A[k] = E[k] + bentLower[k] - S[k];
  Normalize3(A);
  Sub3(T, S, B);
  Normalize3(B);
  float dot = Dot3(A, B) + 1.0f;
  dot = dot < 0.0f ? 0.0f : (dot > 2.0f ? 2.0f : dot);
  // k is the cosine of half the angle between A and B, and the cross product scaled by 0.5 / k has
  // the length of the half-angle sine. At 90 degrees both are 0.7071. Opposite directions give k =
  // 0 and no axis, and nearly equal ones need no turn, so swing stays the identity in both cases.
  const float k = std::sqrt(dot * 0.5f);
  float swing[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float cross[3];
  Cross3(A, B, cross);
  if (k > 0.0f) {
    for (int c = 0; c < 3; ++c) cross[c] *= 0.5f / k;
    if (Dot3(cross, cross) > 0.000001f) {
      std::memcpy(swing, cross, 12);
      swing[3] = k;
      Normalize4(swing);
    }
  }

  const float w = state->weight;
  float wBend[4], wSwing[4];
  BlendFromIdentity(bend, w, wBend);
  BlendFromIdentity(swing, w, wSwing);
  // The elbow goes first, because its bend was solved in the unswung pose; the shoulder rotation
  // then carries the bent forearm along.
  DObj_RotateBoneSubtree(obj, matrices, state->elbowBone, obj->boneCount, state->lowerArmMask, wBend);
  DObj_RotateBoneSubtree(obj, matrices, state->shoulderBone, obj->boneCount, state->upperArmMask, wSwing);
  // Without a separate hand, the wrist and its descendants are in the arm masks and have already
  // moved; the hand is then not turned to match the target.
  if (!def->separateHand) return;
  float arm[3], bent[3], swung[3], delta[3];
  // Recomputes the wrist position with the faded rotations, since the earlier one assumed full
  // strength. The difference from the original wrist keeps the hand attached to the forearm.
  RotateUnit(wBend, lower, bent);
  for (int c = 0; c < 3; ++c) arm[c] = E[c] - S[c] + bent[c];
  RotateUnit(wSwing, arm, swung);
  for (int c = 0; c < 3; ++c) delta[c] = S[c] + swung[c] - W[c];
  DObj_TranslateBoneSubtree(obj, matrices, state->wristBone, state->handMask, delta);
  // For a unit quaternion the conjugate is the inverse, so d turns the wrist's orientation into
  // the target's. At weight 1 the hand takes on the target's orientation.
  const float conjW[4] = {-qW[0], -qW[1], -qW[2], qW[3]};
  float d[4], wd[4];
  Quat_Multiply(qT, conjW, d);
  BlendFromIdentity(d, w, wd);
  DObj_RotateBoneSubtree(obj, matrices, state->wristBone, obj->boneCount, state->handMask, wd);
}
