// Builders of xanim and xmodel descriptions from tracks and bone lists.
#include "fastfile_writer/zone_anim_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fastfile_writer/zone_layouts_models.h"

namespace {

// Copies the raw bytes of v, so T fixes the stored width; calls name it explicitly where the field
// is narrower than the expression. The caller must have sized the buffer to hold at + sizeof(T)
// bytes, and the memcpy lets a field sit at an unaligned offset.
template <class T>
void Put(std::vector<uint8_t>* bytes, size_t at, T v) {
  std::memcpy(bytes->data() + at, &v, sizeof v);
}

// Elements are laid end to end in the host's byte order. An empty input gives an empty result
// without calling memcpy, since data() of an empty vector may be null.
template <class T>
std::vector<uint8_t> AsBytes(const std::vector<T>& values) {
  std::vector<uint8_t> b(values.size() * sizeof(T));
  if (!b.empty()) std::memcpy(b.data(), values.data(), b.size());
  return b;
}

// The streams shared by all bones of one animation. Entries carry no offsets, so append order is
// the only thing that ties a value to its track: reordering any push_back shifts everything behind
// it.
struct Streams {
  std::vector<uint8_t> bytes;
  std::vector<uint16_t> shorts;
  std::vector<float> floats;
  std::vector<int16_t> keyShorts;
  std::vector<uint8_t> keyBytes;
  std::vector<uint8_t> large8;
  std::vector<uint16_t> large16;
};

// Strict increase from 0 to frameCount means at least one interval, and means every index fits a
// byte when frameCount is below 256, which the narrowing casts of the writers rely on. With a
// frame count of 30, {0, 10, 30} passes with three values and {0, 10, 10, 30} fails. A frame count
// of 0 can never be keyed.
bool CheckFrames(const std::vector<uint16_t>& frames, size_t values, uint16_t frameCount, const std::string& what,
                 std::string* error) {
  if (frames.size() < 2 || frames.size() != values || frames.front() != 0 || frames.back() != frameCount) {
    *error = what + ": keyed frames must run from 0 to the frame count, one value each";
    return false;
  }
  for (size_t i = 1; i < frames.size(); ++i) {
    if (frames[i] <= frames[i - 1]) {
      *error = what + ": keyed frames must increase";
      return false;
    }
  }
  return true;
}

// The interval count and frame indices of a keyed track, in the layout of the frame count.
void WriteFrames(Streams* s, const std::vector<uint16_t>& frames, bool boneByte, uint8_t bone, bool wordIndexed) {
  // Intervals, one fewer than the keys: frames {0, 10, 30} store 2.
  const uint32_t n = static_cast<uint32_t>(frames.size() - 1);
  s->shorts.push_back(static_cast<uint16_t>(n));
  if (boneByte) s->bytes.push_back(bone);
  if (!wordIndexed) {
    for (uint16_t f : frames) s->bytes.push_back(static_cast<uint8_t>(f));
  } else if (n <= 63) {
    // Up to 63 intervals the indices stay inline in the shorts, right behind their count.
    for (uint16_t f : frames) s->shorts.push_back(f);
  } else {
    // A long track puts its full index list in large16 and a coarse table, with every 256th index
    // plus the last one, in shorts. For n = 600 that is (599 >> 8) + 2 = 4 entries, taken from
    // positions 0, 256, 512 and 600; std::min turns the final 768 into 600. For n = 256 it is 2
    // entries, positions 0 and 256.
    const uint32_t coarse = ((n - 1) >> 8) + 2;
    for (uint32_t j = 0; j < coarse; ++j) s->shorts.push_back(frames[std::min<uint32_t>(256 * j, n)]);
    for (uint16_t f : frames) s->large16.push_back(f);
  }
}

// Translation keys quantised over the track's range.
void WriteTranslationKeys(Streams* s, const std::vector<std::array<float, 3>>& values, bool word) {
  float lo[3], hi[3];
  for (int c = 0; c < 3; ++c) {
    // Needs at least one value; the callers run CheckFrames first, which guarantees two.
    lo[c] = hi[c] = values[0][c];
    for (const auto& v : values) {
      lo[c] = std::min(lo[c], v[c]);
      hi[c] = std::max(hi[c], v[c]);
    }
  }
  const float steps = word ? 65535.0f : 255.0f;
  float size[3];
  for (int c = 0; c < 3; ++c) {
    // The step between neighbouring keys, so a value is restored as lo + key * size. With byte
    // keys over -5 to 46 the step is 51 / 255 = 0.2, and the value 5 becomes key 50.
    size[c] = (hi[c] - lo[c]) / steps;
    s->floats.push_back(lo[c]);
  }
  // A separate loop, because the stream holds all three minima before the three steps; DeltaPart
  // copies the six floats in this order.
  for (int c = 0; c < 3; ++c) s->floats.push_back(size[c]);
  for (const auto& v : values) {
    for (int c = 0; c < 3; ++c) {
      // An axis that never moves has a step of 0. Key 0 then restores lo exactly and avoids
      // dividing 0 by 0.
      const float q = size[c] != 0.0f ? std::round((v[c] - lo[c]) / size[c]) : 0.0f;
      if (word) {
        // Keys run to 65535, so they pass through uint16_t to keep their bit pattern: 65535 is
        // held as -1 in the signed stream.
        s->keyShorts.push_back(static_cast<int16_t>(static_cast<uint16_t>(q)));
      } else {
        s->keyBytes.push_back(static_cast<uint8_t>(q));
      }
    }
  }
}

// The enum values are the group order of the file and also index the first five counters in
// FFW_BuildXAnim, so renumbering FFWRotationKind changes the layout.
int RotationOrder(FFWRotationKind k) { return static_cast<int>(k); }

// One delta part record: kind 0 translation, 1 yaw, 2 full rotation.
bool DeltaPart(const FFWAnimDeltaTrack& t, int kind, uint16_t frameCount, FFWNode* out, std::string* error) {
  // An empty frame list selects the constant form, which stores its single value inside the record
  // and returns before any frame indices are written.
  const bool keyed = !t.frames.empty();
  const size_t values = kind == 0 ? t.translations.size() : t.rotations.size();
  if (keyed && !CheckFrames(t.frames, values, frameCount, "delta track", error)) return false;
  if (!keyed && values != 1) {
    *error = "delta track: a constant track holds one value";
    return false;
  }
  const unsigned n = keyed ? static_cast<unsigned>(t.frames.size() - 1) : 0;
  *out = FFW_MakeNode(FFW_XAnimPartSize(kind, n, frameCount));
  Put<uint16_t>(&out->bytes, 0, static_cast<uint16_t>(n));
  const bool wide = frameCount >= 256;
  // The frame list begins behind the fixed part of the record: a translation has six floats in
  // bytes 8 to 31 ahead of it, a rotation only the eight bytes from 8.
  const size_t framesAt = kind == 0 ? 40 : 16;
  if (kind == 0) {
    Put<uint8_t>(&out->bytes, 2, t.smallKeys ? 1 : 0);
    if (!keyed) {
      for (int c = 0; c < 3; ++c) Put<float>(&out->bytes, 8 + 4 * c, t.translations[0][c]);
      return true;
    }
    Streams s;
    WriteTranslationKeys(&s, t.translations, !t.smallKeys);
    for (int c = 0; c < 6; ++c) Put<float>(&out->bytes, 8 + 4 * c, s.floats[c]);
    FFW_NodeBytes(out, FFW_XANIM_TRANSLATION_KEYS, t.smallKeys ? s.keyBytes : AsBytes(s.keyShorts));
  } else {
    const int comps = kind == 1 ? 2 : 4;
    std::vector<int16_t> keys;
    for (const auto& r : t.rotations) {
      // Yaw keeps the last two components, z and w (c starts at 4 - 2 = 2); a full rotation starts
      // at 0 and keeps all four.
      for (int c = 4 - comps; c < 4; ++c) keys.push_back(r[c]);
    }
    if (!keyed) {
      for (int c = 0; c < comps; ++c) Put<int16_t>(&out->bytes, 8 + 2 * c, keys[c]);
      return true;
    }
    FFW_NodeBytes(out, FFW_XANIM_ROTATION_KEYS, AsBytes(keys));
  }
  for (size_t i = 0; i < t.frames.size(); ++i) {
    if (wide) {
      Put<uint16_t>(&out->bytes, framesAt + 2 * i, t.frames[i]);
    } else {
      Put<uint8_t>(&out->bytes, framesAt + i, static_cast<uint8_t>(t.frames[i]));
    }
  }
  return true;
}

}  // namespace

// Sorts the bones by rotation kind, fills the streams with all rotations and then all
// translations, and lastly writes the header from the stream sizes. Bone track errors return
// before *header is touched, but a delta track error leaves it partly filled, so use it only when
// the result is true.
bool FFW_BuildXAnim(const FFWAnimDescription& anim, FFWNode* header, std::string* error) {
  // Bone indices, both totals and the group counters are single bytes.
  if (anim.bones.size() > 255 || anim.notes.size() > 255) {
    *error = anim.name + ": at most 255 bones and notes";
    return false;
  }
  // Animation bones follow the rotation groups.
  std::vector<size_t> order(anim.bones.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Stable, so bones of one group keep the order of the description. Rotation data carries no bone
  // index; a bone's place in this order is what links it to its data.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return RotationOrder(anim.bones[a].rotation) < RotationOrder(anim.bones[b].rotation);
  });
  // The inverse of order: description index to animation index. If bones A, B, C are full keyed,
  // none and yaw keyed, order is B, C, A and animIndex is 2, 0, 1. Translation records name their
  // bone by this number.
  std::vector<uint8_t> animIndex(anim.bones.size());
  for (size_t i = 0; i < order.size(); ++i) animIndex[order[i]] = static_cast<uint8_t>(i);

  // 255 is the last frame count whose indices all fit a byte. The choice holds for the whole
  // animation, not for each track.
  const bool wordIndexed = anim.frameCount >= 256;
  Streams s;
  // Entries 0 to 4 count bones by rotation kind, 5 to 8 by translation group.
  uint8_t counts[9] = {};
  for (size_t i : order) {
    const FFWAnimBoneTrack& b = anim.bones[i];
    // Counted before the early continue below, so bones without rotation are included in group 0.
    ++counts[b.rotation];
    const bool keyed = b.rotation == FFW_ROT_YAW_KEYED || b.rotation == FFW_ROT_FULL_KEYED;
    const bool yaw = b.rotation == FFW_ROT_YAW_KEYED || b.rotation == FFW_ROT_YAW_FIXED;
    if (b.rotation == FFW_ROT_NONE) continue;
    if (keyed) {
      if (!CheckFrames(b.rotationFrames, b.rotations.size(), anim.frameCount, anim.name + " " + b.bone, error)) return false;
      WriteFrames(&s, b.rotationFrames, false, 0, wordIndexed);
      for (const auto& r : b.rotations) {
        for (int c = yaw ? 2 : 0; c < 4; ++c) s.keyShorts.push_back(r[c]);
      }
    } else {
      if (b.rotations.size() != 1) {
        *error = anim.name + " " + b.bone + ": a fixed rotation holds one value";
        return false;
      }
      // Fixed rotations go to shorts, while keyed values go to keyShorts.
      for (int c = yaw ? 2 : 0; c < 4; ++c) s.shorts.push_back(static_cast<uint16_t>(b.rotations[0][c]));
    }
  }
  // FFW_POS_ABSENT is left out on purpose of the grouping: such a bone matches no pass and gets
  // neither a record nor a count. FFW_POS_NONE is counted and writes its bone byte.
  const FFWTranslationKind posOrder[4] = {FFW_POS_BYTE_KEYED, FFW_POS_WORD_KEYED, FFW_POS_FIXED, FFW_POS_NONE};
  for (int g = 0; g < 4; ++g) {
    // Each pass walks the sorted order, so bone bytes ascend within a translation group.
    for (size_t i : order) {
      const FFWAnimBoneTrack& b = anim.bones[i];
      if (b.translation != posOrder[g]) continue;
      ++counts[5 + g];
      const uint8_t bone = animIndex[i];
      if (g < 2) {
        if (!CheckFrames(b.translationFrames, b.translations.size(), anim.frameCount, anim.name + " " + b.bone, error)) {
          return false;
        }
        // Word-indexed animations keep only the bone bytes in the byte stream; WriteFrames
        // places the frame indices in the 16-bit streams then.
        WriteFrames(&s, b.translationFrames, true, bone, wordIndexed);
        WriteTranslationKeys(&s, b.translations, g == 1);
      } else if (g == 2) {
        if (b.translations.size() != 1) {
          *error = anim.name + " " + b.bone + ": a fixed translation holds one value";
          return false;
        }
        s.bytes.push_back(bone);
        for (int c = 0; c < 3; ++c) s.floats.push_back(b.translations[0][c]);
      } else {
        s.bytes.push_back(bone);
      }
    }
  }

  *header = FFW_MakeNode(FFW_XANIM_SIZE);
  FFWNode& h = *header;
  FFW_NodeString(&h, 0, anim.name.c_str());
  // Sizes are in elements of each stream, not bytes: ten floats store 10, not 40. The keyShorts
  // and index sizes further down have 32-bit fields.
  Put<uint16_t>(&h.bytes, 8, static_cast<uint16_t>(s.bytes.size()));
  Put<uint16_t>(&h.bytes, 10, static_cast<uint16_t>(s.shorts.size()));
  Put<uint16_t>(&h.bytes, 12, static_cast<uint16_t>(s.floats.size()));
  Put<uint16_t>(&h.bytes, 14, static_cast<uint16_t>(s.keyBytes.size()));
  Put<uint16_t>(&h.bytes, 16, 0);
  Put<uint16_t>(&h.bytes, 18, anim.frameCount);
  Put<uint8_t>(&h.bytes, 20, anim.flags);
  for (int g = 0; g < 9; ++g) Put<uint8_t>(&h.bytes, 21 + static_cast<size_t>(g), counts[g]);
  Put<uint8_t>(&h.bytes, 30, static_cast<uint8_t>(anim.bones.size()));
  Put<uint8_t>(&h.bytes, 31, static_cast<uint8_t>(anim.notes.size()));
  Put<uint8_t>(&h.bytes, 33, anim.ikFlags);
  Put<uint32_t>(&h.bytes, 36, static_cast<uint32_t>(s.keyShorts.size()));
  Put<uint32_t>(&h.bytes, 40, static_cast<uint32_t>(wordIndexed ? s.large16.size() : s.large8.size()));
  Put<float>(&h.bytes, 44, anim.frameRate);
  // Full plays per second when not given: 30 frames a second over 60 frames gives 0.5. A frame
  // count of 0 gives 0 instead of a division by zero.
  const float frequency =
      anim.frequency != 0.0f ? anim.frequency : (anim.frameCount ? anim.frameRate / anim.frameCount : 0.0f);
  Put<float>(&h.bytes, 48, frequency);
  if (!anim.bones.empty()) {
    FFWField& names = FFW_NodeField(&h, 56);
    // Names must follow the sorted order, since the bone bytes and group counts refer to it.
    for (size_t i : order) names.scriptStrings.push_back(anim.bones[i].bone);
  }
  if (!s.bytes.empty()) FFW_NodeBytes(&h, 64, s.bytes);
  if (!s.shorts.empty()) FFW_NodeBytes(&h, 72, AsBytes(s.shorts));
  if (!s.floats.empty()) FFW_NodeBytes(&h, 80, AsBytes(s.floats));
  if (!s.keyShorts.empty()) FFW_NodeBytes(&h, 88, AsBytes(s.keyShorts));
  if (!s.keyBytes.empty()) FFW_NodeBytes(&h, 96, s.keyBytes);
  if (wordIndexed && !s.large16.empty()) FFW_NodeBytes(&h, 112, AsBytes(s.large16));
  if (!anim.notes.empty()) {
    FFWField& notes = FFW_NodeField(&h, 120);
    for (const FFWAnimNote& note : anim.notes) {
      FFWNode r = FFW_MakeNode(FFW_XANIM_NOTIFY_SIZE);
      r.scriptStrings[0] = note.name;
      Put<float>(&r.bytes, 4, note.time);
      notes.records.push_back(r);
    }
  }
  if (anim.hasDelta) {
    FFWNode delta = FFW_MakeNode(FFW_XANIM_DELTA_SIZE);
    // The index k into these parallel arrays is also the kind DeltaPart expects and the slot in
    // the delta record: translation at 0, yaw at 8, full rotation at 16.
    const bool present[3] = {anim.deltaTranslation, anim.deltaYaw, anim.deltaFull};
    const FFWAnimDeltaTrack* tracks[3] = {&anim.deltaTrans, &anim.deltaYawTrack, &anim.deltaFullTrack};
    for (int k = 0; k < 3; ++k) {
      if (!present[k]) continue;
      FFWNode part;
      if (!DeltaPart(*tracks[k], k, anim.frameCount, &part, error)) return false;
      FFW_NodeRecord(&delta, static_cast<uint32_t>(8 * k), part);
    }
    FFW_NodeRecord(&h, 128, delta);
  }
  return true;
}

namespace {

using Quat = std::array<float, 4>;
using Vec = std::array<float, 3>;

// Quaternion product with components in x, y, z, w order. Mul(a, b) rotates by b first and then by
// a, so a parent goes on the left.
Quat Mul(const Quat& a, const Quat& b) {
  return {a[3] * b[0] + b[3] * a[0] + (a[1] * b[2] - a[2] * b[1]),
          a[3] * b[1] + b[3] * a[1] + (a[2] * b[0] - a[0] * b[2]),
          a[3] * b[2] + b[3] * a[2] + (a[0] * b[1] - a[1] * b[0]),
          a[3] * b[3] - (a[0] * b[0] + a[1] * b[1] + a[2] * b[2])};
}

// Rotates v by q, where s must be 2 divided by the squared length of q; with that, q need not be
// of unit length. For q = (0, 0, 1, 1), s is 1 and (1, 0, 0) turns into (0, 1, 0), a quarter turn
// about z.
Vec Rotate(const Quat& q, float s, const Vec& v) {
  const float xx = s * q[0] * q[0], yy = s * q[1] * q[1], zz = s * q[2] * q[2];
  const float xy = s * q[0] * q[1], xz = s * q[0] * q[2], yz = s * q[1] * q[2];
  const float wx = s * q[3] * q[0], wy = s * q[3] * q[1], wz = s * q[3] * q[2];
  return {(1.0f - (yy + zz)) * v[0] + (xy - wz) * v[1] + (xz + wy) * v[2],
          (xy + wz) * v[0] + (1.0f - (xx + zz)) * v[1] + (yz - wx) * v[2],
          (xz - wy) * v[0] + (yz + wx) * v[1] + (1.0f - (xx + yy)) * v[2]};
}

// Bits count from the top of each 32-bit word: bone 0 is 0x80000000 of word 0 and bone 33 is
// 0x40000000 of word 1. The bone must be non-negative and inside the mask; the level masks here
// are 32 bytes, room for 256 bones.
void SetMaskBit(uint8_t* mask, int32_t bone) {
  uint32_t word;
  std::memcpy(&word, mask + 4 * (bone / 32), 4);
  word |= 0x80000000u >> (bone % 32);
  std::memcpy(mask + 4 * (bone / 32), &word, 4);
}

// A surface over one collision group, with one collision entry and an optional tree.
FFWNode CollisionSurface(const FFWModelCollisionGroup& g) {
  FFWNode surface = FFW_MakeNode(FFW_XSURFACE_SIZE);
  Put<uint16_t>(&surface.bytes, 2, static_cast<uint16_t>(g.vertices.size()));
  Put<uint16_t>(&surface.bytes, 4, static_cast<uint16_t>(g.triangles.size()));
  Put<uint8_t>(&surface.bytes, 6, 1);
  // Each vertex takes 32 bytes: the position in the first 12 and a packed normal at 24, with the
  // rest left zero.
  std::vector<uint8_t> verts(32 * g.vertices.size(), 0);
  for (size_t i = 0; i < g.vertices.size(); ++i) {
    std::memcpy(verts.data() + 32 * i, g.vertices[i].data(), 12);
    // Three 10-bit fields with x and y at mid-range and z at its maximum, so all vertices share an
    // upward normal.
    const uint32_t upNormal = 511u | (511u << 10) | (1023u << 20);
    std::memcpy(verts.data() + 32 * i + 24, &upNormal, 4);
  }
  FFW_NodeBytes(&surface, 24, verts);
  std::vector<uint8_t> tris(6 * g.triangles.size());
  for (size_t i = 0; i < g.triangles.size(); ++i) std::memcpy(tris.data() + 6 * i, g.triangles[i].data(), 6);
  FFW_NodeBytes(&surface, 32, tris);
  FFWNode entry = FFW_MakeNode(FFW_XSURFACE_TREE_SIZE);
  Put<uint16_t>(&entry.bytes, 4, 0);
  // The single entry spans the whole group, from triangle 0 through the last.
  Put<uint16_t>(&entry.bytes, 6, static_cast<uint16_t>(g.triangles.size()));
  if (g.tree && !g.triangles.empty()) {
    // Quantised over the group's box: the root node holds one leaf per pair of triangles.
    float lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
      // A tree needs vertices; triangles must only hold indices into g.vertices, which nothing
      // here checks.
      lo[c] = hi[c] = g.vertices[0][c];
      for (const auto& v : g.vertices) {
        lo[c] = std::min(lo[c], v[c]);
        hi[c] = std::max(hi[c], v[c]);
      }
    }
    float offset[3], scale[3];
    for (int c = 0; c < 3; ++c) {
      offset[c] = -lo[c];
      // Maps the box to 0 to 65000, which leaves room below 65535 for rounding up. For an axis
      // from -10 to 90 the offset is 10 and the scale 650, so 40 becomes 32500. A flat axis takes
      // scale 1 to avoid dividing by zero.
      scale[c] = hi[c] > lo[c] ? 65000.0f / (hi[c] - lo[c]) : 1.0f;
    }
    auto quant = [&](float v, int c, bool up) {
      const float q = scale[c] * (v + offset[c]);
      // Minima round down and maxima round up, so a quantised box does not shrink below the real
      // one and miss a triangle at its edge.
      const float r = up ? std::ceil(q) : std::floor(q);
      return static_cast<uint16_t>(std::clamp(r, 0.0f, 65535.0f));
    };
    // Rounded up, so an odd last triangle gets a leaf of its own: 5 triangles make 3 leaves and 4
    // nodes with the root.
    const size_t leaves = (g.triangles.size() + 1) / 2;
    std::vector<uint8_t> nodes(16 * (1 + leaves), 0);
    std::vector<uint16_t> leafList;
    // A node is eight 16-bit values: three minima, three maxima, then first and count.
    auto putNode = [&](size_t index, const float* mn, const float* mx, uint16_t first, uint16_t count) {
      uint8_t* n = nodes.data() + 16 * index;
      for (int c = 0; c < 3; ++c) {
        const uint16_t a = quant(mn[c], c, false), b = quant(mx[c], c, true);
        std::memcpy(n + 2 * c, &a, 2);
        std::memcpy(n + 6 + 2 * c, &b, 2);
      }
      std::memcpy(n + 12, &first, 2);
      std::memcpy(n + 14, &count, 2);
    };
    // The root's children are the nodes from index 1 on; the leaves are written there in order.
    putNode(0, lo, hi, 1, static_cast<uint16_t>(leaves));
    for (size_t l = 0; l < leaves; ++l) {
      const size_t t0 = 2 * l;
      const bool pair = t0 + 1 < g.triangles.size();
      float mn[3], mx[3];
      for (int c = 0; c < 3; ++c) {
        // Inverted bounds, so the first vertex replaces both ends.
        mn[c] = 1e30f;
        mx[c] = -1e30f;
      }
      for (size_t t = t0; t < t0 + (pair ? 2 : 1); ++t) {
        for (uint16_t vi : g.triangles[t]) {
          for (int c = 0; c < 3; ++c) {
            mn[c] = std::min(mn[c], g.vertices[vi][c]);
            mx[c] = std::max(mx[c], g.vertices[vi][c]);
          }
        }
      }
      // For a leaf, first is a position in leafList, not a node index, and the high bit in the
      // count sets it apart from the root's plain child count. It has to be read before the
      // push_back below grows the list.
      putNode(1 + l, mn, mx, static_cast<uint16_t>(leafList.size()), 0x8001);
      // The high bit marks an entry covering two triangles. Five triangles give 0x8000, 0x8002 and
      // 4.
      leafList.push_back(pair ? static_cast<uint16_t>(0x8000 + t0) : static_cast<uint16_t>(t0));
    }
    FFWNode tree = FFW_MakeNode(FFW_XSURFACE_LEAF_SIZE);
    for (int c = 0; c < 3; ++c) {
      Put<float>(&tree.bytes, 4 * static_cast<size_t>(c), offset[c]);
      Put<float>(&tree.bytes, 12 + 4 * static_cast<size_t>(c), scale[c]);
    }
    Put<uint32_t>(&tree.bytes, 24, static_cast<uint32_t>(1 + leaves));
    Put<uint32_t>(&tree.bytes, 40, static_cast<uint32_t>(leafList.size()));
    FFW_NodeBytes(&tree, 32, nodes);
    FFW_NodeBytes(&tree, 48, AsBytes(leafList));
    FFW_NodeRecord(&entry, 8, tree);
  }
  FFW_NodeField(&surface, 64).records.push_back(entry);
  return surface;
}

}  // namespace

// Validates the hierarchy first, because the bind pose loop reads a parent's finished pose by
// index. A collision map error at the end returns false with *header already filled, so the result
// must be checked before using it.
bool FFW_BuildXModel(const FFWModelDescription& model, FFWNode* header, std::string* error) {
  const size_t bones = model.bones.size();
  if (bones == 0 || bones > 254 || model.lods.size() > 6) {
    *error = model.name + ": 1 to 254 bones and at most 6 levels of detail";
    return false;
  }
  // Only the leading run of parentless bones counts as roots; one found later is rejected by the
  // next loop, as is a first bone that names a parent.
  size_t roots = 0;
  while (roots < bones && model.bones[roots].parent < 0) ++roots;
  for (size_t i = roots; i < bones; ++i) {
    const int32_t p = model.bones[i].parent;
    if (p < 0 || p >= static_cast<int32_t>(i) || i - static_cast<size_t>(p) > 255) {
      *error = model.name + ": roots come first and every parent is an earlier bone";
      return false;
    }
  }
  *header = FFW_MakeNode(FFW_XMODEL_SIZE);
  FFWNode& h = *header;
  FFW_NodeString(&h, 0, model.name.c_str());
  Put<uint8_t>(&h.bytes, 8, static_cast<uint8_t>(bones));
  Put<uint8_t>(&h.bytes, 9, static_cast<uint8_t>(roots));
  Put<float>(&h.bytes, 16, model.translationScale);
  for (size_t i = 0; i < bones; ++i) {
    if (model.bones[i].unscaledTranslation) SetMaskBit(h.bytes.data() + 20, static_cast<int32_t>(i));
  }
  FFWField& names = FFW_NodeField(&h, 56);
  for (const FFWModelBone& b : model.bones) names.scriptStrings.push_back(b.name);

  // Bind pose: stored local rotations (16-bit) and translations, and the model-space base.
  std::vector<Quat> q(bones);
  std::vector<Vec> t(bones);
  std::vector<float> s(bones);
  // parents, rotations and translations have entries for non-root bones only, so their element 0
  // belongs to bone number roots. classes, base and hits have one entry per bone.
  std::vector<uint8_t> parents, rotations, translations, classes(bones), base(32 * bones), hits(28 * bones, 0);
  for (size_t i = 0; i < bones; ++i) {
    const FFWModelBone& b = model.bones[i];
    classes[i] = b.partClass;
    if (i < roots) {
      // A root is the origin of the bind pose: its described rotation and translation are not
      // used, and no local record is written for it.
      q[i] = {0.0f, 0.0f, 0.0f, 1.0f};
      t[i] = {0.0f, 0.0f, 0.0f};
    } else {
      // Stored as the distance back to the parent, not its index: bone 4 with parent 1 stores 3.
      parents.push_back(static_cast<uint8_t>(i - static_cast<size_t>(b.parent)));
      Quat local;
      for (int c = 0; c < 4; ++c) {
        // Components must lie within -1 to 1 to fit 16 bits.
        const int16_t v = static_cast<int16_t>(std::lround(b.rotation[c] * 32767.0f));
        rotations.push_back(static_cast<uint8_t>(v & 0xFF));
        rotations.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        // Rebuilt from the rounded value (the factor is 1 / 32767), so the base pose agrees with
        // the stored rotation rather than the exact input: 0.5 is stored as 16384 and read as
        // about 0.500015.
        local[c] = static_cast<float>(v) * 0.00003051851f;
      }
      for (int c = 0; c < 3; ++c) {
        uint8_t f[4];
        std::memcpy(f, &b.translation[c], 4);
        translations.insert(translations.end(), f, f + 4);
      }
      const size_t p = static_cast<size_t>(b.parent);
      // The parent's q, s and t are complete here, because parents always come earlier.
      q[i] = Mul(q[p], local);
      const Vec r = Rotate(q[p], s[p], b.translation);
      for (int c = 0; c < 3; ++c) t[i][c] = r[c] + t[p][c];
    }
    const float n = q[i][0] * q[i][0] + q[i][1] * q[i][1] + q[i][2] * q[i][2] + q[i][3] * q[i][3];
    // The factor Rotate needs. Rounding leaves q slightly off unit length, so it is computed per
    // bone, kept for the children and stored as the last float of the base record.
    s[i] = 2.0f / n;
    std::memcpy(base.data() + 32 * i, q[i].data(), 16);
    std::memcpy(base.data() + 32 * i + 16, t[i].data(), 12);
    std::memcpy(base.data() + 32 * i + 28, &s[i], 4);
    if (b.hitBox) {
      const float dx = b.hitHalf[0], dy = b.hitHalf[1], dz = b.hitHalf[2];
      // Squared distance from the box centre to a corner: half sizes 8, 10, 10 give 264. Bones
      // without a hit box keep an all-zero record.
      const float r2 = dx * dx + dy * dy + dz * dz;
      std::memcpy(hits.data() + 28 * i, b.hitMid.data(), 12);
      std::memcpy(hits.data() + 28 * i + 12, b.hitHalf.data(), 12);
      std::memcpy(hits.data() + 28 * i + 24, &r2, 4);
    }
  }
  if (!parents.empty()) {
    FFW_NodeBytes(&h, 64, parents);
    FFW_NodeBytes(&h, 72, rotations);
    FFW_NodeBytes(&h, 80, translations);
  }
  FFW_NodeBytes(&h, 88, classes);
  FFW_NodeBytes(&h, 96, base);

  // Levels of detail; level 0's surfaces carry the collision groups.
  for (size_t l = 0; l < model.lods.size(); ++l) {
    const size_t at = FFW_XMODEL_LOD_OFFSET + FFW_XMODEL_LOD_SIZE * l;
    Put<float>(&h.bytes, at, model.lods[l].distance);
    for (int32_t b : model.lods[l].bones) SetMaskBit(h.bytes.data() + at + 16, b);
    if (l == 0 && !model.collision.empty()) {
      FFWNode surfs = FFW_MakeNode(FFW_XMODELSURFS_SIZE);
      FFW_NodeString(&surfs, 0, (model.name + "_lod0").c_str());
      Put<uint16_t>(&surfs.bytes, 16, static_cast<uint16_t>(model.collision.size()));
      // Copies the level's 32-byte bone mask, so it must follow the loop that sets those bits.
      std::memcpy(surfs.bytes.data() + 20, h.bytes.data() + at + 16, 32);
      FFWField& list = FFW_NodeField(&surfs, 8);
      for (const FFWModelCollisionGroup& g : model.collision) list.records.push_back(CollisionSurface(g));
      Put<uint16_t>(&h.bytes, at + 4, static_cast<uint16_t>(model.collision.size()));
      FFW_NodeField(&h, static_cast<uint32_t>(at + 8)).records.push_back(surfs);
    }
  }
  Put<int8_t>(&h.bytes, 456, model.firstLod);
  Put<int8_t>(&h.bytes, 457, static_cast<int8_t>(model.lods.size()));
  // The level that holds collision, -1 for none.
  Put<int8_t>(&h.bytes, 458, model.collision.empty() ? int8_t{-1} : int8_t{0});
  if (!model.collision.empty()) {
    Put<int32_t>(&h.bytes, 460, static_cast<int32_t>(model.collision.size()));
    // Each 36-byte entry holds the box centre, the half sizes, then bone, contents and surface
    // flags. Bounds of -4 to 10 on an axis give centre 3 and half size 7.
    std::vector<uint8_t> entries(36 * model.collision.size(), 0);
    for (size_t i = 0; i < model.collision.size(); ++i) {
      const FFWModelCollisionGroup& g = model.collision[i];
      float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
      for (const auto& v : g.vertices) {
        for (int c = 0; c < 3; ++c) {
          lo[c] = std::min(lo[c], v[c]);
          hi[c] = std::max(hi[c], v[c]);
        }
      }
      for (int c = 0; c < 3; ++c) {
        const float mid = (lo[c] + hi[c]) * 0.5f, half = (hi[c] - lo[c]) * 0.5f;
        std::memcpy(entries.data() + 36 * i + 4 * c, &mid, 4);
        std::memcpy(entries.data() + 36 * i + 12 + 4 * c, &half, 4);
      }
      std::memcpy(entries.data() + 36 * i + 24, &g.bone, 4);
      std::memcpy(entries.data() + 36 * i + 28, &g.contents, 4);
      std::memcpy(entries.data() + 36 * i + 32, &g.surfaceFlags, 4);
    }
    FFW_NodeBytes(&h, 464, entries);
  }
  Put<uint32_t>(&h.bytes, 472, model.contents);
  FFW_NodeBytes(&h, 480, hits);
  Put<float>(&h.bytes, 488, model.radius);
  for (int c = 0; c < 3; ++c) {
    Put<float>(&h.bytes, 492 + 4 * static_cast<size_t>(c), model.boundsMid[c]);
    Put<float>(&h.bytes, 504 + 4 * static_cast<size_t>(c), model.boundsHalf[c]);
  }
  if (!model.physCollmap.parts.empty()) {
    FFWNode collmap;
    if (!FFW_BuildPhysCollmap(model.physCollmap, &collmap, error)) return false;
    FFW_NodeField(&h, 536).records = {collmap};
  }
  return true;
}

// Rotations stay at identity, so bind positions are sums of translations: with the root at 0,
// j_spine4 lies at z 20 and j_head at 34. Parents are indices into the list, so inserting a bone
// means renumbering them.
FFWModelDescription FFW_SamplePlayerModel(const std::string& name) {
  // Hit locations of the hit-location table: head 2, upper torso 4, lower torso 5, upper legs
  // 12 and 13.
  auto bone = [](const char* n, int32_t parent, float z, float y, uint8_t part, std::array<float, 3> half) {
    // The offset along z comes before y in the arguments, and x is always 0. hitMid stays zero,
    // which centres each box on its bone.
    FFWModelBone b;
    b.name = n;
    b.parent = parent;
    b.translation = {0.0f, y, z};
    b.partClass = part;
    b.hitBox = true;
    b.hitHalf = half;
    return b;
  };
  FFWModelDescription m;
  m.name = name;
  m.bones = {
      bone("j_mainroot", -1, 36.0f, 0.0f, 5, {8.0f, 10.0f, 10.0f}),
      bone("j_spine4", 0, 20.0f, 0.0f, 4, {8.0f, 11.0f, 10.0f}),
      bone("j_head", 1, 14.0f, 0.0f, 2, {5.0f, 5.0f, 6.0f}),
      bone("j_hip_le", 0, -18.0f, 5.0f, 13, {5.0f, 4.0f, 18.0f}),
      bone("j_hip_ri", 0, -18.0f, -5.0f, 12, {5.0f, 4.0f, 18.0f}),
  };
  FFWModelLod lod;
  // The one level uses every bone. With no collision groups, no surfaces are written for it.
  for (size_t i = 0; i < m.bones.size(); ++i) lod.bones.push_back(static_cast<int32_t>(i));
  m.lods.push_back(lod);
  m.radius = 40.0f;
  // Centre 36 and half size 36 span z from 0 to 72.
  m.boundsMid = {0.0f, 0.0f, 36.0f};
  m.boundsHalf = {16.0f, 16.0f, 36.0f};
  return m;
}
