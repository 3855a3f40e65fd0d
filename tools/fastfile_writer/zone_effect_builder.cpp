/*
 * Builds effects, and tables of effects by surface, as trees of nodes in memory; no zone is
 * touched here. Plain values are copied into a record's bytes at fixed offsets, while whatever
 * sits behind a pointer becomes a field of the node. An effect gathers its element nodes under one
 * header, and a surface table nests complete effects built the same way.
 */
#include "fastfile_writer/zone_effect_builder.h"

#include <cstring>

#include "fastfile_writer/zone_layouts_effects.h"
#include "fastfile_writer/zone_layouts_materials.h"

namespace {

// The type argument decides how many bytes are written, so callers spell it out. The offset is not
// checked: at plus the size of T must lie inside the node.
template <class T>
void Put(FFWNode* n, size_t at, T value) {
  std::memcpy(n->bytes.data() + at, &value, sizeof(value));
}

template <size_t N>
std::vector<uint8_t> Samples(const std::vector<std::array<float, N>>& samples) {
  std::vector<uint8_t> out(samples.size() * N * sizeof(float));
  if (!samples.empty()) std::memcpy(out.data(), samples.data(), out.size());
  return out;
}

FFWNode Element(const FFWEffectElem& e) {
  FFWNode r = FFW_MakeNode(FFW_FX_ELEMENT_SIZE);
  Put<uint32_t>(&r, 0, e.flags);
  Put<int32_t>(&r, 8, e.spawn[0]);
  Put<int32_t>(&r, 12, e.spawn[1]);
  Put<int32_t>(&r, 44, e.delayMsec[0]);
  Put<int32_t>(&r, 48, e.delayMsec[1]);
  Put<int32_t>(&r, 52, e.lifeMsec[0]);
  Put<int32_t>(&r, 56, e.lifeMsec[1]);
  for (int a = 0; a < 3; ++a) {
    Put<float>(&r, 60 + 8 * a, e.spawnOrigin[a][0]);
    Put<float>(&r, 64 + 8 * a, e.spawnOrigin[a][1]);
  }
  Put<float>(&r, 156, e.gravity[0]);
  Put<float>(&r, 160, e.gravity[1]);
  Put<float>(&r, 164, e.reflection[0]);
  Put<float>(&r, 168, e.reflection[1]);
  Put<uint8_t>(&r, 180, e.kind);
  // Sample counts are interval counts: one sample more than intervals, at least one interval.
  const size_t velocity = e.velocity.size() >= 2 ? e.velocity.size() : 0;
  const size_t visual = e.visual.size() >= 2 ? e.visual.size() : 0;
  // Five velocity samples store 4 here and 5 x 96 = 480 bytes behind the pointer at 192. A single
  // sample spans no interval, so it is left out and the count stays 0. The count is one byte,
  // which covers up to 256 samples.
  Put<uint8_t>(&r, 183, static_cast<uint8_t>(velocity ? velocity - 1 : 0));
  Put<uint8_t>(&r, 184, static_cast<uint8_t>(visual ? visual - 1 : 0));
  if (velocity) FFW_NodeBytes(&r, 192, Samples(e.velocity));
  if (visual) FFW_NodeBytes(&r, 200, Samples(e.visual));
  std::memcpy(r.bytes.data() + 216, e.collisionBounds, sizeof(e.collisionBounds));
  // The extension field is set on every element; without extension bytes it holds a single zero
  // byte.
  FFW_NodeBytes(&r, 280, e.extension.empty() ? std::vector<uint8_t>(1, 0) : e.extension);
  Put<uint8_t>(&r, 288, e.sortOrder);
  Put<uint8_t>(&r, 291, e.markFade);
  Put<uint32_t>(&r, 292, e.seedOffset);
  for (int i = 0; i < 4; ++i) Put<float>(&r, 24 + 4 * i, e.fadeRanges[i]);
  std::memcpy(r.bytes.data() + 172, e.atlas.data(), e.atlas.size());
  Put<uint8_t>(&r, 181, e.lightingMode);
  Put<float>(&r, 300, e.lightSampleRate);
  // The visual count at 182 and the one record at 208 are set together. The material record
  // carries nothing but its name.
  if (!e.material.empty()) {
    Put<uint8_t>(&r, 182, 1);
    FFWNode material = FFW_MakeNode(FFW_MATERIAL_SIZE);
    FFW_NodeString(&material, 0, e.material.c_str());
    FFW_NodeField(&r, 208).records.push_back(material);
  }
  return r;
}

}  // namespace

FFWNode FFW_BuildEffect(const FFWEffect& effect) {
  FFWNode h = FFW_MakeNode(FFW_FX_SIZE);
  FFW_NodeString(&h, 0, effect.name.c_str());
  Put<uint32_t>(&h, 8, effect.flags);
  Put<int32_t>(&h, 12, effect.loopingLifeMsec);
  Put<uint32_t>(&h, 20, static_cast<uint32_t>(effect.looping.size()));
  Put<uint32_t>(&h, 24, static_cast<uint32_t>(effect.oneShot.size()));
  std::vector<FFWNode> elems;
  // Both kinds share one array, split by the counts at 20 and 24, so looping elements must come
  // first. With 2 looping and 3 one-shot elements, records 0 and 1 are looping and 2 to 4
  // one-shot.
  for (const FFWEffectElem& e : effect.looping) elems.push_back(Element(e));
  for (const FFWEffectElem& e : effect.oneShot) elems.push_back(Element(e));
  if (!elems.empty()) FFW_NodeField(&h, 56).records = elems;
  return h;
}

bool FFW_BuildSurfaceEffectTable(const std::string& name, const std::vector<FFWSurfaceEffect>& entries, FFWNode* out,
                                 std::string* error) {
  constexpr uint32_t kRows = 6, kSurfaces = 31, kRowBytes = kSurfaces * 8;
  static_assert(kRows * kRowBytes == FFW_SURFACEFX_TABLE_SIZE, "surface effect table size");
  FFWNode table = FFW_MakeNode(FFW_SURFACEFX_TABLE_SIZE);
  for (const FFWSurfaceEffect& e : entries) {
    if (e.row >= kRows || e.surface >= kSurfaces) {
      *error = "surface effect " + e.effect.name + ": row " + std::to_string(e.row) + " surface " +
               std::to_string(e.surface) + " is outside the table";
      return false;
    }
    // Row 2, surface 5 lies at 2 * 248 + 5 * 8 = 536. The last entry, row 5 and surface 30, starts
    // at 1480 and ends at 1488, the table's size.
    const uint32_t at = e.row * kRowBytes + e.surface * 8;
    // The field map doubles as the set of entries taken. This test must come before FFW_NodeField,
    // which creates the field.
    if (table.fields.count(at)) {
      *error = "surface effect " + e.effect.name + ": its entry is given twice";
      return false;
    }
    FFW_NodeField(&table, at).records.push_back(FFW_BuildEffect(e.effect));
  }
  *out = FFW_MakeNode(FFW_SURFACEFX_SIZE);
  FFW_NodeString(out, 0, name.c_str());
  FFW_NodeRecord(out, 8, table);
  return true;
}
