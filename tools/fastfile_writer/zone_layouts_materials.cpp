// Stream layouts of materials, shaders, images and related assets.
#include "fastfile_writer/zone_layouts_materials.h"

#include "fastfile_writer/zone_layouts_common.h"

namespace {

// Lays out materials, shaders, images and related assets for the described-asset writer. Most
// functions enter the main block, visit the name and then follow asset references or counted
// arrays; types with nothing but a name share one helper. Images differ: their pixels go to the
// temporary block and are emitted by hand, with their own checks. The table at the end ties each
// asset type to its header size and function.
constexpr bool kAlways = true;
constexpr bool kOrOffset = false;

// Two groups of four arrays, with the counts gathered at the front of the record. The first group
// is counted in bytes and aligned to 16, the second in 2-byte elements. For i = 2 in the second
// group the count is at +24 and the pointer at +80, so a count of 50 means 100 bytes.
bool Technique(FFWLayoutWalk& w, const FFWNode& r) {
  for (uint32_t i = 0; i < 4; ++i) w.Bytes(r, 32 + 8 * i, w.U32(r, 4 * i), 1, 16, kAlways);
  for (uint32_t i = 0; i < 4; ++i) w.Bytes(r, 64 + 8 * i, w.U32(r, 16 + 4 * i), 2, 2, kAlways);
  return !w.failed();
}

bool Material(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);  // in the embedded name record at +0
  // The count is the byte just after the 8-byte pointer, and the array may be a packed reference.
  w.Records(h, 704, w.U8(h, 712), FFW_MATERIAL_TECHNIQUE_SIZE, 4, kOrOffset, Technique);
  w.Leave();
  return !w.failed();
}

// Serves all five shader types: the headers are 32 or 40 bytes long, but the program pointer and
// its length lie at the same offsets in both.
bool Shader(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Bytes(h, 16, w.U32(h, 16 + 8), 1, 4, kOrOffset);
  w.Leave();
  return !w.failed();
}

// A header layout takes no offset argument, so the small wrappers below each fix one for the
// table.
bool NameOnly(FFWLayoutWalk& w, const FFWNode& h, uint32_t nameAt) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, nameAt);
  w.Leave();
  return !w.failed();
}
bool NameAt0(FFWLayoutWalk& w, const FFWNode& h) { return NameOnly(w, h, 0); }
bool NameAt40(FFWLayoutWalk& w, const FFWNode& h) { return NameOnly(w, h, 40); }
bool NameAt104(FFWLayoutWalk& w, const FFWNode& h) { return NameOnly(w, h, 104); }

bool Image(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 48);
  // The pixel reference: a 16-byte record and the pixels, read into the temporary block.
  const FFWField* f = w.Field(h, 0, FFW_SHAPE_TEMPORARY);
  // A null or packed reference emits nothing here. The name at +48 was visited before this field
  // at +0 because the walk keeps stream order, not offset order.
  if (f && (f->kind == FFW_FIELD_INLINE || f->kind == FFW_FIELD_SHARED)) {
    if (f->records.size() != 1) return w.Fail("image pixels need their 16-byte record");
    if (f->kind == FFW_FIELD_SHARED && f->label == FFW_NO_LABEL) return w.Fail("shared image pixels without a slot");
    const int32_t size = w.I32(f->records[0], 12);
    // The sign is tested first, since the cast would turn -1 into a huge size. A value of 64 at
    // +12 needs exactly 64 described bytes.
    if (size < 0 || static_cast<size_t>(size) != f->bytes.size()) return w.Fail("image pixels: the size at +12 does not match");
    w.Enter(FFW_BLOCK_TEMP);
    // When shared, the alias slot goes out before the record.
    if (f->kind == FFW_FIELD_SHARED) FFW_AddAliasSlot(w.out(), f->label);
    w.EmitRecords(f->records, FFW_IMAGE_PIXELS_SIZE, 4, FFW_NO_LABEL);
    // Alignment 1 puts the pixels directly after the 16-byte record, without padding.
    FFW_AddBytes(w.out(), f->bytes.data(), f->bytes.size(), 1);
    w.Leave();
  }
  w.Leave();
  return !w.failed();
}

bool LightDef(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Asset(h, 8, ASSET_TYPE_IMAGE);
  w.Asset(h, 24, ASSET_TYPE_IMAGE);
  w.Leave();
  return !w.failed();
}

bool Font(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Asset(h, 16, ASSET_TYPE_MATERIAL);
  w.Asset(h, 24, ASSET_TYPE_MATERIAL);
  // The count at +12 is for 24-byte entries, so 96 of them take 2304 bytes.
  w.Bytes(h, 32, static_cast<uint32_t>(w.I32(h, 12)), 24, 4, kOrOffset);
  w.Leave();
  return !w.failed();
}

bool ColorizationSet(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  // Five references, at +48, +56, +64, +72 and +80, with the material following at +88.
  for (uint32_t at = 48; at <= 80; at += 8) w.Asset(h, at, ASSET_TYPE_COLORIZATION);
  w.Asset(h, 88, ASSET_TYPE_MATERIAL);
  w.Leave();
  return !w.failed();
}

// The shader sizes written here must agree with FFW_ShaderHeaderSize.
const FFWTypeLayout kLayouts[] = {
    {ASSET_TYPE_MATERIAL, FFW_MATERIAL_SIZE, Material},
    {ASSET_TYPE_COMPUTESHADER, 32, Shader},
    {ASSET_TYPE_VERTEXSHADER, 40, Shader},
    {ASSET_TYPE_HULLSHADER, 32, Shader},
    {ASSET_TYPE_DOMAINSHADER, 32, Shader},
    {ASSET_TYPE_PIXELSHADER, 40, Shader},
    {ASSET_TYPE_VERTEXDECL, FFW_VERTEXDECL_SIZE, NameAt0},
    {ASSET_TYPE_TECHSET, FFW_TECHSET_SIZE, NameAt0},
    {ASSET_TYPE_IMAGE, FFW_IMAGE_SIZE, Image},
    {ASSET_TYPE_LIGHTDEF, FFW_LIGHTDEF_SIZE, LightDef},
    {ASSET_TYPE_FONT, FFW_FONT_SIZE, Font},
    {ASSET_TYPE_COLORIZATION, FFW_COLORIZATION_SIZE, NameAt40},
    {ASSET_TYPE_COLORIZATIONSET, FFW_COLORIZATIONSET_SIZE, ColorizationSet},
    {ASSET_TYPE_TONEMAPPING, FFW_TONEMAPPING_SIZE, NameAt104},
};

}  // namespace

// Every type other than vertex and pixel shaders gets 32, even one that is no shader, so the
// caller must pass a shader type.
size_t FFW_ShaderHeaderSize(int type) {
  return type == ASSET_TYPE_VERTEXSHADER || type == ASSET_TYPE_PIXELSHADER ? 40 : 32;
}

const FFWTypeLayout* FFW_MaterialLayouts(size_t* count) {
  *count = sizeof(kLayouts) / sizeof(kLayouts[0]);
  return kLayouts;
}
