// Stream layouts of physics presets, collision maps, animations, model surfaces, models and
// anim classes.
#include "fastfile_writer/zone_layouts_models.h"

#include "fastfile_writer/zone_layouts_common.h"

namespace {

// Walks the fields of each asset header and its nested records, so that the data they refer to
// goes out in stream order. The table at the end ties an asset type to its header size and walker.
// A walker enters the main block, visits fields in the order they are emitted, which is often not
// offset order, and leaves the block again. Element counts come from the record's own bytes.
// Results of single calls are mostly dropped, because the walk keeps a failure and the walker
// reads it through failed() at the end.
constexpr bool kAlways = true;
constexpr bool kOrOffset = false;

bool PhysPreset(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.String(h, 32);
  w.Leave();
  return !w.failed();
}

bool CollmapSide(FFWLayoutWalk& w, const FFWNode& r) { return w.Bytes(r, 0, 1, 20, 4, kOrOffset); }

bool CollmapGeometry(FFWLayoutWalk& w, const FFWNode& r) {
  // The brush record embedded at +24.
  w.Records(r, 24 + 8, w.U16(r, 24), FFW_COLLMAP_SIDE_SIZE, 4, kAlways, CollmapSide);
  w.Bytes(r, 24 + 16, static_cast<uint32_t>(w.I32(r, 72)), 1, 1, kAlways);
  w.Bytes(r, 80, w.U16(r, 24), 20, 4, kOrOffset);
  return !w.failed();
}

bool CollmapPart(FFWLayoutWalk& w, const FFWNode& r) {
  return w.Records(r, 0, 1, FFW_COLLMAP_GEOMETRY_SIZE, 4, kAlways, CollmapGeometry);
}

bool PhysCollmap(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Records(h, 16, w.U32(h, 8), FFW_COLLMAP_PART_SIZE, 4, kAlways, CollmapPart);
  w.Leave();
  return !w.failed();
}

// One delta part; vars[0] holds the frame count.
bool XAnimPart(FFWLayoutWalk& w, const FFWNode& delta, uint32_t at, int kind) {
  const FFWField* f = w.Field(delta, at, FFW_SHAPE_RECORDS);
  if (w.failed()) return false;
  // An absent or null part is valid and adds nothing. Any other part must be one inline record,
  // because its size is worked out from that record's own key count.
  if (!f || f->kind == FFW_FIELD_NULL) return true;
  if (f->kind != FFW_FIELD_INLINE || f->records.size() != 1) return w.Fail("xanim delta part needs one inline record");
  const FFWNode& part = f->records[0];
  const unsigned frames = static_cast<unsigned>(w.vars[0]);
  const unsigned k = w.U16(part, 0);
  if (!w.EmitRecords(f->records, FFW_XAnimPartSize(kind, k, frames), 4, f->label)) return false;
  // The stored count is one less than the number of keys, so 3 means 4 keys. Zero means a single
  // frame that is already inside the record, and no key array follows.
  if (k == 0) return true;
  if (kind == 0) {
    // The byte at +2 picks the key format: nonzero gives 3 bytes per key without alignment, zero
    // gives 6 bytes per key aligned to 4. For k = 3 that is 12 or 24 bytes.
    const bool small = w.U8(part, 2) != 0;
    return w.Bytes(part, FFW_XANIM_TRANSLATION_KEYS, k + 1u, small ? 3 : 6, small ? 1 : 4, kAlways);
  }
  return w.Bytes(part, FFW_XANIM_ROTATION_KEYS, k + 1u, kind == 1 ? 4 : 8, 4, kAlways);
}

bool XAnimDelta(FFWLayoutWalk& w, const FFWNode& r) {
  XAnimPart(w, r, 0, 0);
  XAnimPart(w, r, 8, 1);
  XAnimPart(w, r, 16, 2);
  return !w.failed();
}

bool XAnim(FFWLayoutWalk& w, const FFWNode& h) {
  const uint32_t frames = w.U16(h, 18);
  // Must be set before the delta record at +128 is walked, since XAnimPart sizes its frame index
  // lists from it.
  w.vars[0] = frames;
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Scripts(h, 56, w.U8(h, 30), 4, kAlways);
  w.Records(h, 120, w.U8(h, 31), FFW_XANIM_NOTIFY_SIZE, 4, kAlways, nullptr);
  w.Records(h, 128, 1, FFW_XANIM_DELTA_SIZE, 4, kAlways, XAnimDelta);
  w.Bytes(h, 64, w.U16(h, 8), 1, 1, kAlways);
  w.Bytes(h, 72, w.U16(h, 10), 2, 2, kAlways);
  w.Bytes(h, 80, w.U16(h, 12), 4, 4, kAlways);
  w.Bytes(h, 88, w.U32(h, 36), 2, 2, kAlways);
  w.Bytes(h, 96, w.U16(h, 14), 1, 1, kAlways);
  w.Bytes(h, 104, w.U16(h, 16), 4, 4, kAlways);
  // The element width switches at the same limit as in FFW_XAnimPartSize, so the two must change
  // together. Ten elements take 10 bytes at 255 frames and 20 bytes at 256.
  if (frames >= 256) {
    w.Bytes(h, 112, w.U32(h, 40), 2, 2, kAlways);
  } else {
    w.Bytes(h, 112, w.U32(h, 40), 1, 1, kAlways);
  }
  w.Leave();
  return !w.failed();
}

bool SurfaceLeaf(FFWLayoutWalk& w, const FFWNode& r) {
  w.Bytes(r, 32, w.U32(r, 24), 16, 16, kAlways);
  w.Bytes(r, 48, w.U32(r, 40), 2, 2, kAlways);
  return !w.failed();
}

bool SurfaceTree(FFWLayoutWalk& w, const FFWNode& r) {
  return w.Records(r, 8, 1, FFW_XSURFACE_LEAF_SIZE, 4, kOrOffset, SurfaceLeaf);
}

bool Surface(FFWLayoutWalk& w, const FFWNode& r) {
  int64_t weighted = 0;
  int64_t sum = 0;
  // The eight signed counts at +8 to +22 have weights 1, 3, 5 and so on to 15. Counts of 10 and 4
  // followed by zeros give weighted = 10 + 12 = 22 and sum = 14, so +72 gets 44 bytes and +104
  // gets 56.
  for (int i = 0; i < 8; ++i) {
    const int32_t c = w.I16(r, 8 + 2 * static_cast<size_t>(i));
    weighted += static_cast<int64_t>(2 * i + 1) * c;
    sum += c;
  }
  // Both totals are cast to unsigned counts below, where a negative one would turn into a huge
  // length.
  if (weighted < 0 || sum < 0) return w.Fail("xmodelsurfs: negative weight counts");
  // The count at +2 also sizes the arrays at +80 and +112, so these three have the same length.
  w.Bytes(r, 24, w.U16(r, 2), 32, 16, kOrOffset);
  w.Bytes(r, 32, w.U16(r, 4), 6, 16, kOrOffset);
  w.Records(r, 64, w.U8(r, 6), FFW_XSURFACE_TREE_SIZE, 4, kOrOffset, SurfaceTree);
  w.Bytes(r, 72, static_cast<uint64_t>(weighted) * 2, 1, 2, kOrOffset);
  w.Bytes(r, 80, w.U16(r, 2), 8, 4, kOrOffset);
  w.Bytes(r, 104, static_cast<uint64_t>(sum), 4, 4, kOrOffset);
  w.Bytes(r, 112, w.U16(r, 2), 32, 2, kOrOffset);
  return !w.failed();
}

bool XModelSurfs(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Records(h, 8, w.U16(h, 16), FFW_XSURFACE_SIZE, 4, kAlways, Surface);
  w.Leave();
  return !w.failed();
}

bool MaterialRef(FFWLayoutWalk& w, const FFWNode& r) { return w.Asset(r, 0, ASSET_TYPE_MATERIAL); }
bool FxRef(FFWLayoutWalk& w, const FFWNode& r) { return w.Asset(r, 0, ASSET_TYPE_FX); }

bool XModel(FFWLayoutWalk& w, const FFWNode& h) {
  const uint32_t bones = w.U8(h, 8);
  const uint32_t rootBones = w.U8(h, 9);
  // Keeps the unsigned bones - rootBones from wrapping, and runs before Enter, so no block is left
  // open. With 20 bones and 1 root bone, the arrays at +64, +72 and +80 hold 19 elements, while
  // those sized by bones hold 20.
  if (rootBones > bones) return w.Fail("xmodel: more root bones than bones");
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Scripts(h, 56, bones, 4, kOrOffset);
  w.Bytes(h, 64, bones - rootBones, 1, 1, kOrOffset);
  w.Bytes(h, 72, bones - rootBones, 8, 2, kOrOffset);
  w.Bytes(h, 80, bones - rootBones, 12, 4, kOrOffset);
  w.Bytes(h, 88, bones, 1, 1, kOrOffset);
  w.Bytes(h, 96, bones, 32, 4, kOrOffset);
  w.Bytes(h, 104, w.U8(h, 11), 16, 16, kOrOffset);
  w.Records(h, 112, w.U8(h, 10), 8, 8, kAlways, MaterialRef);
  // The level-of-detail records are embedded in the header, so only the reference at +8 of each is
  // visited: header offsets 128, 184 and so on up to 408.
  for (uint32_t lod = 0; lod < 6; ++lod) {
    w.Asset(h, static_cast<uint32_t>(FFW_XMODEL_LOD_OFFSET + FFW_XMODEL_LOD_SIZE * lod + 8), ASSET_TYPE_XMODELSURFS);
  }
  const int32_t collisions = w.I32(h, 460);
  w.Bytes(h, 464, static_cast<uint32_t>(collisions), 36, 4, kAlways);
  w.Bytes(h, 480, bones, 28, 4, kAlways);
  w.Asset(h, 528, ASSET_TYPE_PHYSPRESET);
  w.Asset(h, 536, ASSET_TYPE_PHYS_COLLMAP);
  w.Leave();
  return !w.failed();
}

bool AnimClassEntry(FFWLayoutWalk& w, const FFWNode&) {
  // Eight script strings arrive with the record; then runtime space of nothing.
  w.Enter(FFW_BLOCK_RUNTIME);
  w.Leave();
  return true;
}

bool AnimClassState(FFWLayoutWalk& w, const FFWNode& r) {
  // One count sizes two arrays of 8-byte elements: the one at +24 goes to the block that is
  // current on entry, the one at +32 to the runtime block.
  const uint32_t pairs = w.U8(r, 13);
  w.Records(r, 16, 1, FFW_ANIMCLASS_ENTRY_SIZE, 4, kOrOffset, AnimClassEntry);
  w.Records(r, 24, pairs, 8, 4, kOrOffset, nullptr);
  w.Enter(FFW_BLOCK_RUNTIME);
  w.Bytes(r, 32, pairs, 8, 4, kAlways);
  w.Leave();
  return !w.failed();
}

bool AnimClassSet(FFWLayoutWalk& w, const FFWNode& r) {
  w.Records(r, 8, w.U16(r, 4), FFW_ANIMCLASS_STATE_SIZE, 4, kOrOffset, AnimClassState);
  w.Records(r, 16, w.U16(r, 6), FFW_ANIMCLASS_ENTRY_SIZE, 4, kOrOffset, AnimClassEntry);
  return !w.failed();
}

bool AnimClass(FFWLayoutWalk& w, const FFWNode& h) {
  // The first count sizes the script lists at +40, +48 and +56. The second sizes those at +64 and
  // +80 and the effect references at +72, which are emitted between them.
  const uint32_t a = w.U16(h, 32);
  const uint32_t b = w.U16(h, 34);
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Records(h, 8, 1, FFW_ANIMCLASS_SET_SIZE, 4, kOrOffset, AnimClassSet);
  w.Asset(h, 24, ASSET_TYPE_SCRIPTABLE);
  w.Scripts(h, 40, a, 4, kOrOffset);
  w.Scripts(h, 48, a, 4, kOrOffset);
  w.Scripts(h, 56, a, 4, kOrOffset);
  w.Scripts(h, 64, b, 4, kOrOffset);
  w.Records(h, 72, b, 8, 8, kOrOffset, FxRef);
  w.Scripts(h, 80, b, 4, kOrOffset);
  w.Leave();
  return !w.failed();
}

const FFWTypeLayout kLayouts[] = {
    {ASSET_TYPE_PHYSPRESET, FFW_PHYSPRESET_SIZE, PhysPreset},
    {ASSET_TYPE_PHYS_COLLMAP, FFW_PHYS_COLLMAP_SIZE, PhysCollmap},
    {ASSET_TYPE_XANIM, FFW_XANIM_SIZE, XAnim},
    {ASSET_TYPE_XMODELSURFS, FFW_XMODELSURFS_SIZE, XModelSurfs},
    {ASSET_TYPE_XMODEL, FFW_XMODEL_SIZE, XModel},
    {ASSET_TYPE_ANIMCLASS, FFW_ANIMCLASS_SIZE, AnimClass},
};

}  // namespace

// Adds an 8-byte head, a fixed body and one frame index per key, 1 byte wide below 256 frames and
// 2 bytes from there on. Translation with keyCount 3 takes 40 + 4 = 44 bytes at 100 frames and 48
// at 300; a rotation takes 20 or 24. With keyCount 0 there is no index list, which leaves 20, 12
// or 16 bytes for kinds 0, 1 and 2.
size_t FFW_XAnimPartSize(int kind, unsigned keyCount, unsigned frames) {
  const size_t index = frames >= 256 ? 2 : 1;
  if (kind == 0) return keyCount == 0 ? 8 + 12 : 8 + 32 + (keyCount + 1) * index;
  if (keyCount == 0) return kind == 1 ? 8 + 4 : 8 + 8;
  return 8 + 8 + (keyCount + 1) * index;
}

// Stores the number of entries through count, which must not be null. The table has static
// storage, so the caller must not free it.
const FFWTypeLayout* FFW_ModelLayouts(size_t* count) {
  *count = sizeof(kLayouts) / sizeof(kLayouts[0]);
  return kLayouts;
}
