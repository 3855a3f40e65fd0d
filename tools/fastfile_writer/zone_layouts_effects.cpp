// Stream layouts of effect assets; the element type selects the shapes of an element's
// visuals and extension.
#include "fastfile_writer/zone_layouts_effects.h"

#include "fastfile_writer/zone_layouts_common.h"

namespace {

// Lays out effect assets for the described-asset writer. The table at the end pairs each asset
// type with its header size and a function that enters the main block, visits the header's fields
// in stream order and leaves the block again. Nested records are walked by callbacks passed to
// Records. Most results of single calls are dropped because the walk remembers a failure, which
// each function reports at its end through failed(). Callbacks get only their own record, so an
// element passes its type down in vars[0].
constexpr bool kAlways = true;
// Passed as alwaysInline: with this value a field may also be a packed reference to data placed
// earlier.
constexpr bool kOrOffset = false;

// One visual entry of an element of type t.
bool Visual(FFWLayoutWalk& w, const FFWNode& r, uint32_t at, uint32_t t) {
  // Type 10 has no visual to follow, so a target described for it stays unvisited and counts as an
  // error. Type 13 does not get here, since Element sends it to MaterialTriple.
  switch (t) {
    case 5: return w.Asset(r, at, ASSET_TYPE_PARTICLESIMANIMATION);
    case 9: return w.Asset(r, at, ASSET_TYPE_XMODEL);
    case 10: return true;
    case 11: return w.Asset(r, at, ASSET_TYPE_LIGHTDEF);
    case 12:
    case 15: return w.String(r, at);
    case 14: return w.FxByName(r, at);
    default: return w.Asset(r, at, ASSET_TYPE_MATERIAL);
  }
}

// vars[0] holds the element type while its visual array is walked.
bool VisualEntry(FFWLayoutWalk& w, const FFWNode& r) { return Visual(w, r, 0, static_cast<uint32_t>(w.vars[0])); }

bool MaterialTriple(FFWLayoutWalk& w, const FFWNode& r) {
  for (uint32_t at = 0; at <= 16; at += 8) w.Asset(r, at, ASSET_TYPE_MATERIAL);
  return !w.failed();
}

// The counts are signed in the record. The cast keeps a negative one within 32 bits: -1 asks for
// 4294967295 elements.
bool Trail(FFWLayoutWalk& w, const FFWNode& r) {
  w.Bytes(r, 24, static_cast<uint32_t>(w.I32(r, 20)), 24, 4, kAlways);
  w.Bytes(r, 40, static_cast<uint32_t>(w.I32(r, 32)), 2, 2, kAlways);
  return !w.failed();
}

bool Spark(FFWLayoutWalk& w, const FFWNode& r) {
  // Each stored count is one less than the array length, so 0 still means one 4-byte value.
  // Widening before the addition keeps 0xFFFFFFFF from wrapping to 0. For i = 2 the count is at
  // +72 and the pointer at +96.
  for (uint32_t i = 0; i < 4; ++i) w.Bytes(r, 80 + 8 * i, uint64_t{w.U32(r, 64 + 4 * i)} + 1, 4, 4, kAlways);
  return !w.failed();
}

bool Element(FFWLayoutWalk& w, const FFWNode& r) {
  const uint32_t t = w.U8(r, 180);
  const uint32_t visuals = w.U8(r, 182);
  // These two counts are also stored less one: a byte of 3 gives 4 entries of 96 bytes, 384 in
  // all.
  w.Bytes(r, 192, w.U8(r, 183) + 1u, 96, 4, kAlways);
  w.Bytes(r, 200, w.U8(r, 184) + 1u, 80, 4, kAlways);
  // Must be set before the visual array is walked, because VisualEntry reads it.
  w.vars[0] = t;
  if (t == 13) {
    // Type 13 uses an array even for a single visual.
    w.Records(r, 208, visuals, 24, 4, kAlways, MaterialTriple);
  } else if (visuals > 1) {
    w.Records(r, 208, visuals, 8, 4, kAlways, VisualEntry);
  } else {
    // With zero or one visual there is no array: the field at +208 is itself the visual.
    Visual(w, r, 208, t);
  }
  w.FxByName(r, 240);
  w.FxByName(r, 248);
  w.FxByName(r, 256);
  // The type also decides what +280 points to. Types not listed get a single byte, which must be
  // inline.
  switch (t) {
    case 3: w.Records(r, 280, 1, FFW_FX_TRAIL_SIZE, 4, kOrOffset, Trail); break;
    case 4: w.Records(r, 280, 1, FFW_FX_SPARK_SIZE, 4, kOrOffset, Spark); break;
    case 8: w.Bytes(r, 280, 1, 52, 4, kOrOffset); break;
    case 11: w.Bytes(r, 280, 1, 24, 4, kOrOffset); break;
    default: w.Bytes(r, 280, 1, 1, 1, kAlways); break;
  }
  return !w.failed();
}

bool Fx(FFWLayoutWalk& w, const FFWNode& h) {
  // One array holds the elements of all three counts: 2, 3 and 1 give 6 elements, or 1872 bytes.
  // The sum is made in 64 bits so that it cannot wrap.
  const uint64_t count = uint64_t{w.U32(h, 20)} + w.U32(h, 24) + w.U32(h, 28);
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Records(h, 56, count, FFW_FX_ELEMENT_SIZE, 4, kAlways, Element);
  w.Leave();
  return !w.failed();
}

bool ImpactTable(FFWLayoutWalk& w, const FFWNode& r) {
  for (uint32_t row = 0; row < 15; ++row) {
    // A row is 38 references of 8 bytes, hence the stride of 304; row 2, entry 3 is at 608 + 24 =
    // 632.
    for (uint32_t i = 0; i < 38; ++i) w.Asset(r, 304 * row + 8 * i, ASSET_TYPE_FX);
  }
  return !w.failed();
}

bool SurfaceTable(FFWLayoutWalk& w, const FFWNode& r) {
  for (uint32_t row = 0; row < 6; ++row) {
    // Here a row is 31 * 8 = 248 bytes, and the last reference starts at 1240 + 240 = 1480.
    for (uint32_t i = 0; i < 31; ++i) w.Asset(r, 248 * row + 8 * i, ASSET_TYPE_FX);
  }
  return !w.failed();
}

bool ImpactFx(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Records(h, 8, 1, FFW_IMPACTFX_TABLE_SIZE, 4, kAlways, ImpactTable);
  w.Leave();
  return !w.failed();
}

bool SurfaceFx(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Records(h, 8, 1, FFW_SURFACEFX_TABLE_SIZE, 4, kAlways, SurfaceTable);
  w.Leave();
  return !w.failed();
}

bool Tracer(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Asset(h, 8, ASSET_TYPE_MATERIAL);
  w.Leave();
  return !w.failed();
}

bool VectorField(FFWLayoutWalk& w, const FFWNode& h) {
  // The three sizes multiply: 4, 4 and 2 give 32 entries of 16 bytes. A zero in one of them gives
  // an empty array.
  const uint64_t count = uint64_t{w.U32(h, 52)} * w.U32(h, 56) * w.U32(h, 60);
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Bytes(h, 8, count, 16, 4, kOrOffset);
  w.Leave();
  return !w.failed();
}

bool ParticleSimAnimation(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Asset(h, 8, ASSET_TYPE_MATERIAL);
  // The counts do not lie in the order of their arrays: +72 is counted at +64, +80 at +24 and +88
  // at +60. The first array also needs 32-byte alignment.
  w.Bytes(h, 72, w.U32(h, 64), 32, 32, kAlways);
  w.Bytes(h, 80, w.U32(h, 24), 8, 4, kAlways);
  w.Bytes(h, 88, w.U32(h, 60), 16, 4, kAlways);
  w.Leave();
  return !w.failed();
}

const FFWTypeLayout kLayouts[] = {
    {ASSET_TYPE_FX, FFW_FX_SIZE, Fx},
    {ASSET_TYPE_IMPACTFX, FFW_IMPACTFX_SIZE, ImpactFx},
    {ASSET_TYPE_SURFACEFX, FFW_SURFACEFX_SIZE, SurfaceFx},
    {ASSET_TYPE_TRACER, FFW_TRACER_SIZE, Tracer},
    {ASSET_TYPE_VECTORFIELD, FFW_VECTORFIELD_SIZE, VectorField},
    {ASSET_TYPE_PARTICLESIMANIMATION, FFW_PARTICLESIMANIMATION_SIZE, ParticleSimAnimation},
};

}  // namespace

// The table is static, so the caller must not free it; count must point to writable storage.
const FFWTypeLayout* FFW_EffectLayouts(size_t* count) {
  *count = sizeof(kLayouts) / sizeof(kLayouts[0]);
  return kLayouts;
}
