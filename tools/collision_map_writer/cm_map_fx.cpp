// The effects-side records of a compiled map: its dynamic props and its fx_map with the panes
// of the glass brushes.
#include <cmath>
#include <cstring>
#include <map>

#include "collision_map_writer/cm_map_zone.h"
#include "core/math.h"
#include "fastfile_writer/fastfile_container_writer.h"
#include "fastfile_writer/zone_layouts_models.h"
#include "fastfile_writer/zone_layouts_world.h"

namespace {

// Copies exactly sizeof(T) bytes to offset `at`, so the type given at the call sets the width of
// the field: Put<uint16_t>(&r, 40, v) fills bytes 40 and 41 only. The node must already be at
// least at + sizeof(T) long, since nothing here grows it.
template <class T>
void Put(FFWNode* n, size_t at, T value) {
  std::memcpy(n->bytes.data() + at, &value, sizeof(value));
}

constexpr uint32_t kDynEntClutter = 1;
constexpr uint32_t kSolid = 1;
constexpr uint32_t kGlassPieceLimit = 32;  // pieces a shattered pane may be cut into
constexpr float kGlassThickness = 0.25f;

FFWNode DynEntRecord(const CmsDynEnt& prop) {
  FFWNode r = FFW_MakeNode(FFW_COL_MAP_MODEL_SIZE);
  Put<uint32_t>(&r, 0, kDynEntClutter);
  Put<float>(&r, 16, 1.0f);  // the identity orientation's w
  std::memcpy(r.bytes.data() + 20, prop.origin, sizeof(prop.origin));
  // A prop with a model name gets a child model record holding only that name; without one, the
  // field at 32 gets no record.
  if (!prop.xmodel.empty()) {
    FFWNode model = FFW_MakeNode(FFW_XMODEL_SIZE);
    FFW_NodeString(&model, 0, prop.xmodel.c_str());
    FFW_NodeField(&r, 32).records.push_back(model);
  }
  Put<uint16_t>(&r, 40, prop.brushModel);
  Put<uint32_t>(&r, 92, kSolid);
  return r;
}

// The pane's frame: its local z is the normal of the brush's thinnest side.
void PaneQuat(const Bounds& bounds, float* quat) {
  // The strict comparison keeps the lowest axis on a tie. For half sizes 32, 0.5, 48 the thin axis
  // is y: local z becomes +y, local x becomes +z, and their cross product makes local y +x, a
  // right-handed frame.
  int thin = 0;
  for (int a = 1; a < 3; ++a)
    if (bounds.halfSize[a] < bounds.halfSize[thin]) thin = a;
  Axis3 axis = {};
  axis[2][thin] = 1.0f;
  axis[0][(thin + 1) % 3] = 1.0f;
  Math_Vec3Cross(axis[2], axis[0], axis[1]);
  Math_AxisToQuat(axis, quat);
}

}  // namespace

bool CMS_AddDynEnts(FFWNode* h, const CmsMap& map, std::string* error) {
  for (int list = 0; list < 2; ++list) {
    const std::vector<CmsDynEnt>& props = map.dynEnts[list];
    // The header stores each count in 16 bits.
    if (props.size() > 65535) return *error = "too many dynamic props", false;
    Put<uint16_t>(h, 392 + 2 * list, static_cast<uint16_t>(props.size()));
    std::vector<FFWNode> records;
    for (const CmsDynEnt& prop : props) {
      // The upper bound can be checked only now that the inline models exist. Model 0 is the
      // world, so two "model" lines give three models and allow the numbers 1 and 2.
      if (list == 1 && prop.brushModel >= map.models.size())
        return *error = "a brush dynent names inline model " + std::to_string(prop.brushModel) + " the map lacks", false;
      records.push_back(DynEntRecord(prop));
    }
    if (records.empty()) continue;
    FFW_NodeField(h, 400 + 8 * list).records = records;
    // Poses, client states and tree entries: zeroed space the load makes.
    const uint32_t runtime[][2] = {{416, 32}, {432, 40}, {448, 20}};
    for (const auto& [at, size] : runtime)
      FFW_NodeBytes(h, at + 8 * list, std::vector<uint8_t>(props.size() * size, 0));
  }
  return true;
}

bool CMS_AddFxMapToZone(FFWZone* zone, const CmsMap& map, std::string* error) {
  // The order of the keys matters, as the last one gives the pane count. When brushes share a
  // glass word, emplace keeps the first.
  std::map<uint16_t, const CmsBrush*> panes;  // by glass word
  for (const CmsBrush& brush : map.brushes)
    if (brush.glass) panes.emplace(brush.glass, &brush);
  if (panes.empty()) return true;
  // The highest word, not the number of glass brushes: words 1 and 4 make four panes, and panes 2
  // and 3 keep the identity frame at the origin.
  const uint32_t paneCount = panes.rbegin()->first;
  FFWNode h = FFW_MakeNode(FFW_FX_MAP_SIZE);
  FFW_NodeString(&h, 0, map.name.c_str());
  const uint32_t b = 8;
  Put<uint32_t>(&h, b + 8, 1);
  FFWNode def = FFW_MakeNode(FFW_FX_MAP_ENTRY_SIZE);
  Put<float>(&def, 0, kGlassThickness);
  FFW_NodeField(&h, b + 48).records.push_back(def);
  Put<uint32_t>(&h, b + 12, kGlassPieceLimit);
  Put<uint32_t>(&h, b + 16, (kGlassPieceLimit + 31) / 32);
  Put<uint32_t>(&h, b + 20, paneCount);
  std::vector<uint8_t> panePieces(paneCount * 2, 0);
  std::vector<uint8_t> paneRecords(paneCount * 56, 0);
  for (uint32_t i = 0; i < paneCount; ++i) {
    float quat[4] = {0, 0, 0, 1};
    float origin[3] = {0, 0, 0};
    // Glass words count from 1 and panes from 0.
    auto found = panes.find(static_cast<uint16_t>(i + 1));
    if (found != panes.end()) {
      PaneQuat(found->second->bounds, quat);
      std::memcpy(origin, found->second->bounds.midPoint, sizeof(origin));
    }
    std::memcpy(paneRecords.data() + 56 * i, quat, sizeof(quat));
    std::memcpy(paneRecords.data() + 56 * i + 16, origin, sizeof(origin));
  }
  // The piece state the glass job keeps: zeroed space the load makes.
  const uint32_t n = kGlassPieceLimit;
  // Offsets are relative to b. With 32 pieces the last four sizes come to 4, 32, 384 and 128
  // bytes.
  const uint32_t runtime[][2] = {{56, 32 * n}, {64, 32 * n}, {72, 48 * n}, {88, 4 * ((n + 31) / 32)},
                                 {104, (n + 15) & ~15u}, {112, 12 * n}, {120, 16 * ((n + 3) >> 2)}};
  for (const auto& [at, size] : runtime) FFW_NodeBytes(&h, b + at, std::vector<uint8_t>(size, 0));
  FFW_NodeBytes(&h, b + 128, panePieces);
  FFW_NodeBytes(&h, b + 136, paneRecords);
  return FFW_AddDescribedAsset(zone, ASSET_TYPE_FX_MAP, h, error);
}
