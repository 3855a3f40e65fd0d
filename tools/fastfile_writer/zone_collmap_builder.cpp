// The physics collision map of a model, laid out as its records are.
#include "fastfile_writer/zone_collmap_builder.h"

#include <cstring>

#include "fastfile_writer/zone_layouts_models.h"

namespace {

void PutFloats(FFWNode* node, size_t at, const float* v, size_t count) {
  std::memcpy(node->bytes.data() + at, v, sizeof(float) * count);
}

template <class T>
void Put(FFWNode* node, size_t at, T v) {
  std::memcpy(node->bytes.data() + at, &v, sizeof(v));
}

// A box brush: the six axial faces, each bounded by the four faces of the other two axes,
// listed clockwise about its outward normal (face 2a is the minimum of axis a, 2a + 1 its
// maximum).
FFWNode BoxBrushGeometry(const FFWCollmapPart& part) {
  FFWNode g = FFW_MakeNode(FFW_COLLMAP_GEOMETRY_SIZE);
  PutFloats(&g, 0, part.boundsMid.data(), 3);
  PutFloats(&g, 12, part.boundsHalf.data(), 3);
  std::vector<uint8_t> adjacency;
  for (int32_t face = 0; face < 6; ++face) {
    const int32_t a = face >> 1, b = (a + 1) % 3, c = (a + 2) % 3;
    // u x v is the outward normal: (b, c) for the maximum face, (c, b) for the minimum.
    const int32_t u = face & 1 ? b : c, v = face & 1 ? c : b;
    for (const int32_t f : {2 * u + 1, 2 * v, 2 * u, 2 * v + 1}) adjacency.push_back(static_cast<uint8_t>(f));
    const size_t side = face & 1, axis = static_cast<size_t>(a);
    Put<uint16_t>(&g, 24 + 24 + 2 * (3 * side + axis), part.material);
    Put<uint8_t>(&g, 24 + 36 + 3 * side + axis, static_cast<uint8_t>(4 * face));
    Put<uint8_t>(&g, 24 + 42 + 3 * side + axis, 4);
  }
  Put<int32_t>(&g, 72, static_cast<int32_t>(adjacency.size()));
  FFW_NodeBytes(&g, 24 + 16, adjacency);
  return g;
}

}  // namespace

bool FFW_BuildPhysCollmap(const FFWCollmapDescription& collmap, FFWNode* header, std::string* error) {
  if (collmap.parts.empty()) {
    *error = "collision map '" + collmap.name + "' has no parts";
    return false;
  }
  FFWNode h = FFW_MakeNode(FFW_PHYS_COLLMAP_SIZE);
  FFW_NodeString(&h, 0, collmap.name.c_str());
  Put<uint32_t>(&h, 8, static_cast<uint32_t>(collmap.parts.size()));
  PutFloats(&h, 24, collmap.centreOfMass.data(), 3);
  PutFloats(&h, 36, collmap.inertiaDiag.data(), 3);
  PutFloats(&h, 48, collmap.inertiaProducts.data(), 3);
  FFWField& parts = FFW_NodeField(&h, 16);
  for (size_t i = 0; i < collmap.parts.size(); ++i) {
    const FFWCollmapPart& p = collmap.parts[i];
    const std::array<float, 3>& size = p.brush ? p.boundsHalf : p.sizes;
    if (!(size[0] > 0.0f && size[1] > 0.0f && size[2] > 0.0f)) {
      *error = "part " + std::to_string(i) + " of collision map '" + collmap.name + "' needs positive sizes";
      return false;
    }
    FFWNode part = FFW_MakeNode(FFW_COLLMAP_PART_SIZE);
    Put<int32_t>(&part, 8, p.shapeType);
    for (size_t r = 0; r < 3; ++r) PutFloats(&part, 12 + 12 * r, p.orientation[r].data(), 3);
    PutFloats(&part, 48, (p.brush ? p.boundsMid : p.centre).data(), 3);
    PutFloats(&part, 60, size.data(), 3);
    if (p.brush) FFW_NodeRecord(&part, 0, BoxBrushGeometry(p));
    parts.records.push_back(part);
  }
  *header = h;
  return true;
}
