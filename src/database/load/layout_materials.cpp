// Stream readers of materials, shader programs, vertex declarations, technique sets, images,
// light definitions, fonts and colour grading. The server draws nothing: every resource hook
// does nothing, but each layout's bytes are consumed exactly.
#include <cstddef>
#include <cstring>

#include "database/assets/materials.h"
#include "database/db_link.h"
#include "database/load/layouts.h"
#include "database/load/layout_walk.h"

using namespace dbload;

namespace {

// Two sets of four buffers hang off one record. The 32-bit lengths at +0 to +12 size the byte
// buffers whose fields sit at +32 to +56, and the counts at +16 to +28 size the 2-byte tables at
// +64 to +88. For i = 2 the first loop takes the length at +8 and fills the field at +48.
void Load_MaterialTechniqueData(uint8_t* record) {  // material/2, 128 bytes
  for (size_t i = 0; i < 4; ++i) InlineArray(record + 32 + 8 * i, 16, U32(record, 4 * i), 1);
  // This cannot be merged with the loop above: the stream holds all four byte buffers before the
  // first 2-byte table.
  for (size_t i = 0; i < 4; ++i) InlineArray(record + 64 + 8 * i, 2, U32(record, 16 + 4 * i), 2);
  ClearDeviceObjects(record + offsetof(MaterialTechniqueData, resources), 4);
}

// The five shader types: a name and an embedded program record at +16.
void Load_ShaderHeader(void* header, bool atStreamStart, uint64_t headerSize) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, headerSize);
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  uint8_t* program = h + 16;
  // The field is at header +16 and its byte count at +24. Both arrive with the header, so Record
  // has to run before this line.
  InlineOrOffsetArray(program, 4, U32(program, 8), 1);
  // The offset comes from ComputeShader whichever of the five types is being read, so all of them
  // must keep this member in the same place.
  ClearDeviceObjects(h + offsetof(ComputeShader, object), 1);
  ResourceHook(h);
  DB_StreamLeaveBlock();
}

// A header whose only treated field is its name.
void Load_NamedHeader(void* header, bool atStreamStart, uint64_t headerSize, size_t nameAt) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, headerSize);
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, nameAt);
  DB_StreamLeaveBlock();
}

// image/1: the pixel data reference, kept only while the temporary block holds it.
void Load_GfxImagePixels(uint8_t* field) {
  DB_StreamEnterBlock(ZONE_BLOCK_TEMP);
  // The raw value must be taken first, because reading the record replaces the field with a
  // pointer. It selects one of three paths: data that follows here, an alias to data read earlier,
  // or zero, which reads nothing.
  uint64_t value = U64(field, 0);
  if (value == STREAM_FOLLOWS || value == STREAM_FOLLOWS_SHARED) {
    // The slot is reserved before the record is read and filled only at the end, once the field
    // holds its final pointer. A later alias to these pixels depends on that slot.
    uint64_t* slot = value == STREAM_FOLLOWS_SHARED ? DB_StreamReserveAliasSlot() : nullptr;
    uint8_t* record = InlineArray(field, 4, 1, 16);
    // The pixel bytes come straight after the 16-byte record, and their length is the record's
    // last 32-bit field. A value of 4096 at +12 therefore consumes 16 + 4096 bytes in total.
    Record(true, DB_StreamGetPosition(), DB_StreamArraySize(S32(record, 12), 1));
    ResourceHook(record);
    if (slot) std::memcpy(slot, field, sizeof(*slot));
  } else if (value != 0) {
    DB_StreamResolveAlias(field);
  }
  DB_StreamLeaveBlock();
}

}  // namespace

void Load_MaterialHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(Material));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  // The count is a single byte, so at most 255 records of 128 bytes, or 32640 bytes, are read
  // here. The same count must drive the walk below, which reads each record's own buffers.
  uint8_t* techniques = InlineOrOffsetArray(h + 704, 4, U8(h, 712), 128);
  EachRecord(techniques, U8(h, 712), 128, Load_MaterialTechniqueData);
  // The technique set and the two tables are not stream references of this format.
  ClearDeviceObjects(h + offsetof(Material, techniqueSet), 3);
  ResourceHook(h);
  DB_StreamLeaveBlock();
}

void Load_ComputeShaderHeader(void* header, bool atStreamStart) {
  Load_ShaderHeader(header, atStreamStart, sizeof(ComputeShader));
}
void Load_VertexShaderHeader(void* header, bool atStreamStart) {
  Load_ShaderHeader(header, atStreamStart, sizeof(VertexShader));
}
void Load_HullShaderHeader(void* header, bool atStreamStart) {
  Load_ShaderHeader(header, atStreamStart, sizeof(HullShader));
}
void Load_DomainShaderHeader(void* header, bool atStreamStart) {
  Load_ShaderHeader(header, atStreamStart, sizeof(DomainShader));
}
void Load_PixelShaderHeader(void* header, bool atStreamStart) {
  Load_ShaderHeader(header, atStreamStart, sizeof(PixelShader));
}

void Load_VertexDeclHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(VertexDecl));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  ClearDeviceObjects(h + offsetof(VertexDecl, layouts), VERTEX_DECL_LAYOUT_COUNT);
  ResourceHook(h);
  DB_StreamLeaveBlock();
}

void Load_TechniqueSetHeader(void* header, bool atStreamStart) {
  Load_NamedHeader(header, atStreamStart, sizeof(TechniqueSet), 0);
}

void Load_GfxImageHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(GfxImage));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, offsetof(GfxImage, name));
  Load_GfxImagePixels(h + offsetof(GfxImage, pixels));
  DB_StreamLeaveBlock();
  // This runs last, when the header and its pixel reference are complete and the main block has
  // been left.
  DB_SetImageMipReduction(h);
}

void Load_GfxLightDefHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(GfxLightDef));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  // The two images are read in stream order, and swapping these calls would hand each field the
  // other's data.
  Asset(ASSET_TYPE_IMAGE, h, offsetof(GfxLightDef, attenuation));
  Asset(ASSET_TYPE_IMAGE, h, offsetof(GfxLightDef, cucoloris));
  DB_StreamLeaveBlock();
}

void Load_FontHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(Font));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  Asset(ASSET_TYPE_MATERIAL, h, offsetof(Font, material));
  Asset(ASSET_TYPE_MATERIAL, h, offsetof(Font, glowMaterial));
  // The glyphs follow both materials in the stream. With a glyph count of 96 this covers 96 * 24 =
  // 2304 bytes.
  InlineOrOffsetArray(h + offsetof(Font, glyphs), 4, S32(h, offsetof(Font, glyphCount)), 24);
  DB_StreamLeaveBlock();
}

void Load_ColorizationHeader(void* header, bool atStreamStart) {
  Load_NamedHeader(header, atStreamStart, sizeof(Colorization), offsetof(Colorization, name));
}

void Load_ColorizationSetHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(ColorizationSet));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  for (size_t i = 0; i < COLORIZATION_SET_COUNT; ++i) {
    Asset(ASSET_TYPE_COLORIZATION, h, offsetof(ColorizationSet, colorizations) + 8 * i);
  }
  Asset(ASSET_TYPE_MATERIAL, h, offsetof(ColorizationSet, material));
  DB_StreamLeaveBlock();
}

void Load_ToneMappingHeader(void* header, bool atStreamStart) {
  Load_NamedHeader(header, atStreamStart, sizeof(ToneMapping), offsetof(ToneMapping, name));
}

int32_t Mark_GfxLightDef(XAssetHeader header) {
  const uint8_t* h = HeaderBytes(header);
  // A failure on the first image returns at once, so the second is not tried and the caller sees
  // 0.
  if (!MarkAsset(ASSET_TYPE_IMAGE, h, offsetof(GfxLightDef, attenuation))) return 0;
  return MarkAsset(ASSET_TYPE_IMAGE, h, offsetof(GfxLightDef, cucoloris));
}
