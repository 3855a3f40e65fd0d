#pragma once
// The effects' marks in the renderer: the one place where the effects' records of a mark and the
// renderer's records of the same mark are turned into each other.
//
// Draw key (FxMarkKey, 200 bytes) and the fragment clipper's surface info (MarkSurfaceInfo, 200
// bytes) hold the same fields in two orders:
//
//   key byte   key field      surface info field   meaning
//   0          kind           source               owner kind: 0 world, 1 layered world, 2 static
//                                                  model (world space), 3 an entity's brush model,
//                                                  4 bone of an animated model, 5 glass piece
//   1          bone           subIndex             model number in bits 0-4 (bit 7 special class,
//                                                  bits 5-6 the class); a static model's surface
//   2..3       owner          sourceIndex          entity, static model or glass piece number
//   4          sortA          flags                reflection probe byte (a glass piece's byte
//                                                  override lands here)
//   5          sortB          surfaceType          surface type; an animated model's bone
//   6..7       data[0..1]     value                the surface's value, a static model's light
//                                                  set (a glass piece's lighting slot overrides it)
//   8..199     data[2..193]   layers[8]            the layered material's eight layer records
//
// Mark mesh info (what a mark mesh draw surface takes) from the key: kind = kind, flags = sortA
// (bit 7 set for the special class's bone marks, which the second mark list draws), value = the
// 16-bit value, parameters = the layer records, bytes = surface type and sub-index, copied value
// = owner. An animated model's bone in the key counts across the instance's models.
//
// Vertices: the clipper's MarkVertex becomes the effects' stored FxMarkVertex (position, normal,
// surface texture pair; the first layer's scale as the second world format's fourth word, then
// the first layer's texture pair and the first four blend bytes as the further data). The effects
// write their 32-, 44- or 56-byte formats; the renderer's mark vertex space holds 144-byte
// records (MarkMeshVertex), filled from those formats when the writing pass ends.
#include <cstddef>
#include <cstdint>

#include "fx/fx_marks.h"
#include "renderer/scene/r_mark_meshes.h"
#include "renderer/scene/r_marks.h"

// The 144-byte record of the mark vertex space: every field of the effects' formats at one place.
struct MarkMeshVertex {
  float position[4];
  uint32_t color;
  float st[2];
  float texCoord2[2];  // zero for the compact format
  uint32_t normal;     // packed 10:10:10:2
  uint32_t tangent;
  uint8_t further[12];  // the second world format's further data, else zero
  uint8_t unused[88];   // zero
};
static_assert(sizeof(MarkMeshVertex) == R_MARK_VERTEX_SIZE && offsetof(MarkMeshVertex, further) == 44);

void R_MarkKeyFromSurfaceInfo(const MarkSurfaceInfo* info, FxMarkKey* key);
void R_MarkMeshInfoFromKey(const FxMarkKey* key, MarkMeshInfo* info);
void R_FxMarkVertexFromFragment(const MarkVertex* in, FxMarkVertex* out);
// One effects vertex of stride 32, 44 or 56 bytes into a record; false for another stride.
bool R_MarkMeshVertexFromFx(const uint8_t* in, uint32_t stride, MarkMeshVertex* out);
