// Stream readers of effect definitions, impact and surface effect tables, tracers, vector
// fields and particle simulation animations. An element's type byte chooses the shape of its
// visuals and of its extension.
#include <cstring>

#include "database/assets/effects.h"
#include "database/db_link.h"
#include "database/load/layouts.h"
#include "database/load/layout_walk.h"

using namespace dbload;

namespace {

// An effect named by a text in the stream.
void Load_FxByName(uint8_t* record, size_t at) {
  String(record, at);
  DB_ResolveFxByName(reinterpret_cast<XAssetHeader*>(record + at));
}

// One 8-byte visual entry by element type.
void Load_FxVisual(uint8_t* visual, uint8_t type) {
  switch (type) {
    case FX_ELEM_TYPE_PARTICLE_SIM_ANIMATION:
      Asset(ASSET_TYPE_PARTICLESIMANIMATION, visual, 0);
      break;
    case FX_ELEM_TYPE_MODEL:
      Asset(ASSET_TYPE_XMODEL, visual, 0);
      break;
    case FX_ELEM_TYPE_OMNI_LIGHT:
      break;
    case FX_ELEM_TYPE_SPOT_LIGHT:
      Asset(ASSET_TYPE_LIGHTDEF, visual, 0);
      break;
    case FX_ELEM_TYPE_SOUND:
    case FX_ELEM_TYPE_NAMED:
      String(visual, 0);
      break;
    case FX_ELEM_TYPE_RUNNER:
      Load_FxByName(visual, 0);
      break;
    default:
      Asset(ASSET_TYPE_MATERIAL, visual, 0);
      break;
  }
}

void Load_FxElemVisuals(uint8_t* elem) {
  uint8_t type = U8(elem, 180);
  uint8_t count = U8(elem, 182);
  uint8_t* field = elem + 208;
  if (type == FX_ELEM_TYPE_DECAL) {
    uint8_t* marks = InlineArray(field, 4, count, 24);
    EachRecord(marks, count, 24, [](uint8_t* mark) { Assets(ASSET_TYPE_MATERIAL, mark, 3); });
  } else if (count > 1) {
    uint8_t* visuals = InlineArray(field, 4, count, 8);
    EachRecord(visuals, count, 8, [type](uint8_t* visual) { Load_FxVisual(visual, type); });
  } else {
    Load_FxVisual(field, type);
  }
}

void Load_FxElemExtension(uint8_t* elem) {
  uint8_t* field = elem + 280;
  switch (U8(elem, 180)) {
    case FX_ELEM_TYPE_TRAIL: {
      uint8_t* trail = InlineOrOffsetArray(field, 4, 1, 48);
      if (!trail) break;
      InlineArray(trail + 24, 4, S32(trail, 20), 24);
      InlineArray(trail + 40, 2, S32(trail, 32), 2);
      break;
    }
    case FX_ELEM_TYPE_FLARE: {
      uint8_t* fountain = InlineOrOffsetArray(field, 4, 1, 112);
      if (!fountain) break;
      for (size_t i = 0; i < 4; ++i) {
        InlineArray(fountain + 80 + 8 * i, 4, int64_t{U32(fountain, 64 + 4 * i)} + 1, 4);
      }
      break;
    }
    case FX_ELEM_TYPE_SPARK_FOUNTAIN:
      InlineOrOffsetArray(field, 4, 1, 52);
      break;
    case FX_ELEM_TYPE_SPOT_LIGHT:
      InlineOrOffsetArray(field, 4, 1, 24);
      break;
    default:
      InlineArray(field, 1, 1, 1);
      break;
  }
}

void Load_FxElemDef(uint8_t* elem) {  // fx/1, 312 bytes
  InlineArray(elem + 192, 4, int64_t{U8(elem, 183)} + 1, 96);
  InlineArray(elem + 200, 4, int64_t{U8(elem, 184)} + 1, 80);
  Load_FxElemVisuals(elem);
  Load_FxByName(elem, 240);
  Load_FxByName(elem, 248);
  Load_FxByName(elem, 256);
  Load_FxElemExtension(elem);
}

// A header whose nested data is one always-inline block of effect references.
void Load_FxTableHeader(void* header, bool atStreamStart, uint64_t headerSize, int64_t references) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, headerSize);
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  Assets(ASSET_TYPE_FX, InlineArray(h + 8, 4, references, 8), references);
  DB_StreamLeaveBlock();
}

}  // namespace

void Load_FxEffectDefHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(FxEffectDef));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  int64_t count = int64_t{U32(h, 20)} + U32(h, 24) + U32(h, 28);
  uint8_t* elems = InlineArray(h + offsetof(FxEffectDef, elemDefs), 4, count, sizeof(FxElemDef));
  EachRecord(elems, count, sizeof(FxElemDef), Load_FxElemDef);
  DB_StreamLeaveBlock();
}

void Load_FxImpactTableHeader(void* header, bool atStreamStart) {
  Load_FxTableHeader(header, atStreamStart, sizeof(FxImpactTable), FX_IMPACT_TABLE_REFERENCES);
}

void Load_SurfaceFxTableHeader(void* header, bool atStreamStart) {
  Load_FxTableHeader(header, atStreamStart, sizeof(SurfaceFxTable), FX_SURFACE_TABLE_REFERENCES);
}

void Load_TracerDefHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(TracerDef));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  Asset(ASSET_TYPE_MATERIAL, h, offsetof(TracerDef, material));
  DB_StreamLeaveBlock();
}

void Load_VectorFieldHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(VectorField));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  uint8_t* cells = h + offsetof(VectorField, cells);
  if (U64(cells, 0)) {
    // The product is checked step by step so that it cannot wrap.
    auto count = static_cast<int64_t>(DB_StreamArraySize(U32(h, 52), U32(h, 56)));
    count = static_cast<int64_t>(DB_StreamArraySize(count, U32(h, 60)));
    InlineOrOffsetArray(cells, 4, count, 16);
  }
  DB_StreamLeaveBlock();
}

void Load_ParticleSimAnimationHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(ParticleSimAnimation));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  Asset(ASSET_TYPE_MATERIAL, h, offsetof(ParticleSimAnimation, material));
  InlineArray(h + 72, 32, U32(h, 64), 32);
  InlineArray(h + 80, 4, U32(h, 24), 8);
  InlineArray(h + 88, 4, U32(h, 60), 16);
  DB_StreamLeaveBlock();
}

namespace {

// One visual by element type: models, light definitions and particle animations are followed;
// materials never are, and effects named by text were looked up when they loaded.
int32_t Mark_FxVisual(const uint8_t* visual, uint8_t type) {
  switch (type) {
    case FX_ELEM_TYPE_PARTICLE_SIM_ANIMATION:
      return MarkAsset(ASSET_TYPE_PARTICLESIMANIMATION, visual, 0);
    case FX_ELEM_TYPE_MODEL:
      return MarkAsset(ASSET_TYPE_XMODEL, visual, 0);
    case FX_ELEM_TYPE_SPOT_LIGHT:
      return MarkAsset(ASSET_TYPE_LIGHTDEF, visual, 0);
    default:
      return 1;
  }
}

int32_t Mark_FxTable(XAssetHeader header, int64_t references) {
  return MarkAssets(ASSET_TYPE_FX, Ptr(HeaderBytes(header), 8), references);
}

}  // namespace

int32_t Mark_FxEffectDef(XAssetHeader header) {
  const uint8_t* h = HeaderBytes(header);
  int64_t count = int64_t{U32(h, 20)} + U32(h, 24) + U32(h, 28);
  return MarkEach(Ptr(h, offsetof(FxEffectDef, elemDefs)), count, sizeof(FxElemDef), [](const uint8_t* elem) -> int32_t {
    uint8_t type = U8(elem, 180);
    uint8_t visuals = U8(elem, 182);
    if (type == FX_ELEM_TYPE_DECAL) return 1;
    if (visuals > 1) {
      return MarkEach(Ptr(elem, 208), visuals, 8, [type](const uint8_t* visual) { return Mark_FxVisual(visual, type); });
    }
    return Mark_FxVisual(elem + 208, type);
  });
}

int32_t Mark_FxImpactTable(XAssetHeader header) { return Mark_FxTable(header, FX_IMPACT_TABLE_REFERENCES); }
int32_t Mark_SurfaceFxTable(XAssetHeader header) { return Mark_FxTable(header, FX_SURFACE_TABLE_REFERENCES); }
