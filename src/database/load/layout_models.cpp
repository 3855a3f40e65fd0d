// Stream readers of physics presets, collision maps of physics models, animations, model
// surfaces, models and anim classes.
#include <cstring>
#include <initializer_list>

#include "database/assets/models.h"
#include "database/db_link.h"
#include "database/load/layouts.h"
#include "database/load/layout_walk.h"

using namespace dbload;

namespace {

// --- phys_collmap ---

void Load_PhysCollmapBrushSide(uint8_t* side) {  // phys_collmap/4, 16 bytes
  // The first field of a side refers to one 20-byte record, which may be stored here or shared
  // through an offset.
  InlineOrOffsetArray(side, 4, 1, 20);
}

void Load_PhysCollmapBrush(uint8_t* brush, const uint8_t* geometry) {  // phys_collmap/3, 48 bytes
  // The side count is the 16-bit value at the start of the brush. The 16-byte sides are read as
  // one array first, and only then does the walk read what each side refers to.
  uint8_t* sides = InlineArray(brush + 8, 4, U16(brush, 0), 16);
  EachRecord(sides, U16(brush, 0), 16, Load_PhysCollmapBrushSide);
  // The byte count is not in the brush itself. The brush starts at geometry +24 and is 48 bytes
  // long, so geometry +72 is the field directly behind it, which is why the enclosing record is
  // passed in.
  InlineArray(brush + 16, 1, S32(geometry, 72), 1);
}

void Load_PhysCollmapGeometry(uint8_t* geometry) {  // phys_collmap/2, 88 bytes
  Load_PhysCollmapBrush(geometry + 24, geometry);
  // The brush is embedded at +24, so this 16-bit value is its side count again, and the array
  // holds one 20-byte element for each side. A brush with 6 sides gives 120 bytes.
  InlineOrOffsetArray(geometry + 80, 4, U16(geometry, 24), 20);
}

void Load_PhysCollmapPart(uint8_t* part) {  // phys_collmap/1, 72 bytes
  uint8_t* geometry = InlineArray(part, 4, 1, 88);
  if (geometry) Load_PhysCollmapGeometry(geometry);
}

// --- xanim ---

// Frame indices are bytes below 256 frames, 16-bit from there on.
uint64_t FrameIndexSize(uint16_t frameCount) { return frameCount >= 256 ? 2 : 1; }

// The parts are variable-length records read in pieces at the position their field points to.
void Load_XAnimTranslationPart(uint8_t* field, uint16_t frameCount) {
  // When this returns false there is no part to read, and the field must not be followed.
  // Otherwise the field already holds the part's address, which the next line picks up.
  if (!DB_StreamBeginInline(field, 4)) return;
  uint8_t* part = Ptr(field, 0);
  Record(true, part, 8);
  // The stored number is one less than the number of keys, and zero is the special case of a
  // single constant value. The first 8 bytes must be read before this, as they decide how long the
  // rest is.
  uint16_t keys = U16(part, 0);
  bool smallKeys = U8(part, 2) != 0;
  if (keys == 0) {
    // With no key table the part ends in one 12-byte value, 20 bytes in all.
    Record(true, part + 8, 12);
    return;
  }
  Record(true, part + 8, 32);
  // The frame indices lie directly behind the 40 fixed bytes. With keys = 3 there are 4 indices: 4
  // bytes for a 200-frame animation, 8 bytes for one of 300 frames.
  Record(true, part + 40, DB_StreamArraySize(int64_t{keys} + 1, FrameIndexSize(frameCount)));
  // The pointer to the key data is the last 8 bytes of the 32 just read, at part +32. It is filled
  // after the indices because the key data follows them in the stream.
  uint8_t* keyField = part + 8 + 24;
  if (smallKeys) {
    // Small keys take 3 bytes each with no alignment, the others 6 bytes aligned to 4. For keys =
    // 3 that is 12 bytes against 24, so a wrong choice shifts everything read afterwards.
    InlineArray(keyField, 1, int64_t{keys} + 1, 3);
  } else {
    InlineArray(keyField, 4, int64_t{keys} + 1, 6);
  }
}

void Load_XAnimRotationPart(uint8_t* field, uint16_t frameCount, uint64_t frameSize) {
  if (!DB_StreamBeginInline(field, 4)) return;
  uint8_t* part = Ptr(field, 0);
  Record(true, part, 8);
  uint16_t keys = U16(part, 0);
  if (keys == 0) {
    // A constant rotation has no pointer and no indices, only one value of frameSize bytes
    // directly behind the 8-byte head.
    Record(true, part + 8, frameSize);
    return;
  }
  Record(true, part + 8, 8);
  // The fixed portion is shorter than in a translation part: 8 bytes of head and an 8-byte
  // pointer, so the indices start at +16. The array the pointer at +8 refers to comes after them.
  Record(true, part + 16, DB_StreamArraySize(int64_t{keys} + 1, FrameIndexSize(frameCount)));
  InlineArray(part + 8, 4, int64_t{keys} + 1, frameSize);
}

void Load_XAnimDeltaParts(uint8_t* header) {  // xanim/2, 24 bytes
  uint8_t* parts = InlineArray(header + 128, 4, 1, 24);
  if (!parts) return;
  // The frame count comes from the animation header, not from the parts record, and sets the index
  // width for all three parts.
  uint16_t frameCount = U16(header, 18);
  Load_XAnimTranslationPart(parts, frameCount);
  // The two rotation fields share one reader and differ only in value size, 4 bytes for the field
  // at +8 and 8 bytes for the one at +16. The three calls follow the stream order.
  Load_XAnimRotationPart(parts + 8, frameCount, 4);
  Load_XAnimRotationPart(parts + 16, frameCount, 8);
}

// --- xmodelsurfs ---

void Load_XSurfaceTree(uint8_t* tree) {  // xmodelsurfs/3, 56 bytes
  // Each count sits 8 bytes before its pointer field: +24 for the 16-byte nodes at +32, +40 for
  // the 2-byte entries at +48.
  InlineArray(tree + 32, 16, U32(tree, 24), 16);
  InlineArray(tree + 48, 2, U32(tree, 40), 2);
}

void Load_XSurfaceCollision(uint8_t* collision) {  // xmodelsurfs/2, 16 bytes
  uint8_t* tree = InlineOrOffsetArray(collision + 8, 4, 1, 56);
  if (tree) Load_XSurfaceTree(tree);
}

void Load_XSurface(uint8_t* surface) {  // xmodelsurfs/1, 200 bytes
  // This count sizes three arrays further down, at +24, +80 and +112, so a damaged value here
  // would misplace everything behind the first of them.
  uint16_t vertCount = U16(surface, 2);
  InlineOrOffsetArray(surface + 24, 16, vertCount, 32);
  InlineOrOffsetArray(surface + 32, 16, U16(surface, 4), 6);
  ResourceHook(surface + 40);
  ResourceHook(surface + 48, "vb0View");
  ResourceHook(surface + 56);
  uint8_t* collisions = InlineOrOffsetArray(surface + 64, 4, U8(surface, 6), 16);
  EachRecord(collisions, U8(surface, 6), 16, Load_XSurfaceCollision);
  int64_t weighted = 0;
  int64_t blendCount = 0;
  for (int32_t i = 0; i < 8; ++i) {
    // The counts are signed 16-bit values widened to 64 bits before multiplying, so the sums
    // cannot overflow. Slot i contributes 2 * i + 1 entries per vertex to the first sum and one
    // entry to the second. Counts of 100 and 10 in the first two slots give 100 + 30 = 130 entries
    // of 2 bytes at +72, and 110 entries of 4 bytes at +104.
    int16_t count = S16(surface, 8 + 2 * static_cast<size_t>(i));
    weighted += int64_t{count} * (2 * i + 1);
    blendCount += count;
  }
  // A negative sum is a damaged stream, refused by the size check.
  InlineOrOffsetArray(surface + 72, 2, weighted, 2);
  InlineOrOffsetArray(surface + 80, 4, vertCount, 8);
  ResourceHook(surface + 88);
  ResourceHook(surface + 96, "vblmapView");
  InlineOrOffsetArray(surface + 104, 4, blendCount, 4);
  InlineOrOffsetArray(surface + 112, 2, vertCount, 32);
  ResourceHook(surface + 120, "tensionAccumTable");
  ResourceHook(surface + 128, "tensionAccumTableView");
  ResourceHook(surface + 136, "tensionData");
  ResourceHook(surface + 144, "tensionDataView");
  ResourceHook(surface + 152, "indexBufferView");
  // The list must match the ten hooked fields above. Clearing them leaves no value from the stream
  // that later code could take for a live device object.
  for (size_t at : {40u, 48u, 56u, 88u, 96u, 120u, 128u, 136u, 144u, 152u}) ClearDeviceObjects(surface + at, 1);
}

// --- animclass ---

void Load_AnimClassState(uint8_t* state) {  // animclass/3, 112 bytes
  // Ten script string ids are stored back to back, at +0 to +36. Mark_AnimClassState walks the
  // same range, and the two must change together.
  for (size_t at = 0; at <= 36; at += 4) ScriptString(state, at);
  DB_StreamEnterBlock(ZONE_BLOCK_RUNTIME);
  DB_StreamLeaveBlock();
}

void Load_AnimClassAnim(uint8_t* anim) {  // animclass/2, 40 bytes
  ScriptString(anim, 0);
  ScriptString(anim, 4);
  uint8_t* state = InlineOrOffsetArray(anim + 16, 4, 1, 112);
  if (state) Load_AnimClassState(state);
  uint8_t* pairs = InlineOrOffsetArray(anim + 24, 4, U8(anim, 13), 8);
  // Each 8-byte pair is two 4-byte string ids, so the number of ids is twice the number of pairs:
  // 3 pairs take 24 bytes and hold 6 ids.
  ScriptStrings(pairs, 2 * int64_t{U8(anim, 13)});
  // Only the array at +32 belongs in the runtime block. The block is left again at once so that
  // whatever is read next lands in the block of the caller.
  DB_StreamEnterBlock(ZONE_BLOCK_RUNTIME);
  InlineArray(anim + 32, 4, U8(anim, 13), 8);
  DB_StreamLeaveBlock();
}

void Load_AnimClassSet(uint8_t* set) {  // animclass/1, 24 bytes
  ScriptString(set, 0);
  // The animations and their nested states are read completely before the second array, which
  // lists states directly. Both paths end in Load_AnimClassState.
  uint8_t* anims = InlineOrOffsetArray(set + 8, 4, U16(set, 4), 40);
  EachRecord(anims, U16(set, 4), 40, Load_AnimClassAnim);
  uint8_t* states = InlineOrOffsetArray(set + 16, 4, U16(set, 6), 112);
  EachRecord(states, U16(set, 6), 112, Load_AnimClassState);
}

}  // namespace

void Load_PhysPresetHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(PhysPreset));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  String(h, 32);
  DB_StreamLeaveBlock();
}

void Load_PhysCollmapHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(PhysCollmap));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  uint8_t* parts = InlineArray(h + 16, 4, U32(h, 8), 72);
  EachRecord(parts, U32(h, 8), 72, Load_PhysCollmapPart);
  DB_StreamLeaveBlock();
}

void Load_XAnimHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(XAnim));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  // From here the reads follow the stream and not the field offsets: +56, +120 and +128 come
  // before +64 to +112. Sorting them by offset would misread every later array.
  uint8_t* boneNames = InlineArray(h + 56, 4, U8(h, 30), 4);
  ScriptStrings(boneNames, U8(h, 30));
  uint8_t* notifies = InlineArray(h + 120, 4, U8(h, 31), 8);
  // Only the first 4 bytes of an 8-byte notify hold a string id. The other 4 are plain data and
  // stay as read.
  EachRecord(notifies, U8(h, 31), 8, [](uint8_t* notify) { ScriptString(notify, 0); });
  Load_XAnimDeltaParts(h);
  InlineArray(h + 64, 1, U16(h, 8), 1);
  InlineArray(h + 72, 2, U16(h, 10), 2);
  InlineArray(h + 80, 4, U16(h, 12), 4);
  InlineArray(h + 88, 2, U32(h, 36), 2);
  InlineArray(h + 96, 1, U16(h, 14), 1);
  InlineArray(h + 104, 4, U16(h, 16), 4);
  // The same 256-frame limit as in FrameIndexSize applies, but here the alignment changes with the
  // element size as well.
  if (U16(h, 18) >= 256) {
    InlineArray(h + 112, 2, U32(h, 40), 2);
  } else {
    InlineArray(h + 112, 1, U32(h, 40), 1);
  }
  DB_StreamLeaveBlock();
}

void Load_XModelSurfsHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(XModelSurfs));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  uint8_t* surfaces = InlineArray(h + 8, 4, U16(h, 16), 200);
  EachRecord(surfaces, U16(h, 16), 200, Load_XSurface);
  DB_StreamLeaveBlock();
}

void Load_XModelHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(XModel));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  int64_t bones = U8(h, 8);
  // The byte at +9 counts the bones left out of the three arrays below. With 20 bones and a value
  // of 1 there, those arrays have 19 entries, while the names and the arrays at +88 and +96 keep
  // all 20.
  int64_t parented = bones - U8(h, 9);
  uint8_t* boneNames = InlineOrOffsetArray(h + 56, 4, bones, 4);
  ScriptStrings(boneNames, bones);
  InlineOrOffsetArray(h + 64, 1, parented, 1);
  InlineOrOffsetArray(h + 72, 2, parented, 8);
  InlineOrOffsetArray(h + 80, 4, parented, 12);
  InlineOrOffsetArray(h + 88, 1, bones, 1);
  InlineOrOffsetArray(h + 96, 4, bones, 32);
  InlineOrOffsetArray(h + 104, 16, U8(h, 11), 16);
  uint8_t* materials = InlineArray(h + 112, 8, U8(h, 10), 8);
  // The pointer table is read whole first, then each 8-byte entry is resolved as a material, so
  // nested materials follow the table in the stream.
  Assets(ASSET_TYPE_MATERIAL, materials, U8(h, 10));
  for (size_t i = 0; i < XMODEL_MAX_LODS; ++i) {
    uint8_t* lod = h + offsetof(XModel, lodInfo) + sizeof(XModelLodInfo) * i;
    Asset(ASSET_TYPE_XMODELSURFS, lod, offsetof(XModelLodInfo, modelSurfs));
    // This has to come after the Asset call, since it works from the reference which that call
    // resolves.
    DB_CopyLodSurfaceInfo(reinterpret_cast<XAssetHeader*>(lod + offsetof(XModelLodInfo, modelSurfs)), lod);
  }
  InlineArray(h + 464, 4, S32(h, 460), 36);
  InlineArray(h + 480, 4, bones, 28);
  Asset(ASSET_TYPE_PHYSPRESET, h, 528);
  Asset(ASSET_TYPE_PHYS_COLLMAP, h, 536);
  DB_StreamLeaveBlock();
}

void Load_AnimClassHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(AnimClass));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  uint8_t* set = InlineOrOffsetArray(h + 8, 4, 1, 24);
  if (set) Load_AnimClassSet(set);
  ScriptString(h, 20);
  Asset(ASSET_TYPE_SCRIPTABLE, h, 24);
  int64_t first = U16(h, 32);
  int64_t second = U16(h, 34);
  // The first count drives the three id arrays at +40, +48 and +56, and the second drives +64, +72
  // and +80. The array at +72 differs from its neighbours: it holds 8-byte effect references, not
  // 4-byte ids.
  ScriptStrings(InlineOrOffsetArray(h + 40, 4, first, 4), first);
  ScriptStrings(InlineOrOffsetArray(h + 48, 4, first, 4), first);
  ScriptStrings(InlineOrOffsetArray(h + 56, 4, first, 4), first);
  ScriptStrings(InlineOrOffsetArray(h + 64, 4, second, 4), second);
  Assets(ASSET_TYPE_FX, InlineOrOffsetArray(h + 72, 8, second, 8), second);
  ScriptStrings(InlineOrOffsetArray(h + 80, 4, second, 4), second);
  DB_StreamLeaveBlock();
}

namespace {

void Mark_AnimClassState(const uint8_t* state) {
  for (size_t at = 0; at <= 36; at += 4) MarkScriptString(state, at);
}

}  // namespace

// The sweep after a zone unloads keeps only the script strings that live assets mark again:
// models, animations and animation classes must mark their own names, or those become other
// strings' ids.
int32_t Mark_XAnim(XAssetHeader header) {
  const uint8_t* h = HeaderBytes(header);
  // These ids were read by Load_XAnimHeader with the same field and the same count byte. A string
  // array added to the loader needs its counterpart here.
  MarkScriptStrings(Ptr(h, 56), U8(h, 30));
  MarkEach(Ptr(h, 120), U8(h, 31), 8, [](const uint8_t* notify) -> int32_t {
    MarkScriptString(notify, 0);
    return 1;
  });
  return 1;
}

int32_t Mark_XModel(XAssetHeader header) {
  const uint8_t* h = HeaderBytes(header);
  MarkScriptStrings(Ptr(h, 56), U8(h, 8));
  // The surfaces of each level of detail, then the physics: a default entry among them while
  // zones load must hold the model's lookup back, and a sweep must keep them.
  for (size_t i = 0; i < XMODEL_MAX_LODS; ++i) {
    if (!MarkAsset(ASSET_TYPE_XMODELSURFS, h, offsetof(XModel, lodInfo) + sizeof(XModelLodInfo) * i +
                                                   offsetof(XModelLodInfo, modelSurfs)))
      return 0;
  }
  if (!MarkAsset(ASSET_TYPE_PHYSPRESET, h, 528)) return 0;
  return MarkAsset(ASSET_TYPE_PHYS_COLLMAP, h, 536);
}

int32_t Mark_AnimClass(XAssetHeader header) {
  const uint8_t* h = HeaderBytes(header);
  // The set and everything below it are optional, so a null result skips the whole branch while
  // the header's own strings and assets are still handled.
  if (const uint8_t* set = MarkRecord(h, 8, 24)) {
    MarkScriptString(set, 0);
    MarkEach(Ptr(set, 8), U16(set, 4), 40, [](const uint8_t* anim) -> int32_t {
      MarkScriptString(anim, 0);
      MarkScriptString(anim, 4);
      if (const uint8_t* state = MarkRecord(anim, 16, 112)) Mark_AnimClassState(state);
      // The doubled count matches the loader: two ids for each 8-byte pair.
      MarkScriptStrings(Ptr(anim, 24), 2 * int64_t{U8(anim, 13)});
      return 1;
    });
    MarkEach(Ptr(set, 16), U16(set, 6), 112, [](const uint8_t* state) -> int32_t {
      Mark_AnimClassState(state);
      return 1;
    });
  }
  MarkScriptString(h, 20);
  if (!MarkAsset(ASSET_TYPE_SCRIPTABLE, h, 24)) return 0;
  const int64_t first = U16(h, 32);
  const int64_t second = U16(h, 34);
  MarkScriptStrings(Ptr(h, 40), first);
  MarkScriptStrings(Ptr(h, 48), first);
  MarkScriptStrings(Ptr(h, 56), first);
  MarkScriptStrings(Ptr(h, 64), second);
  // The effects can fail, unlike the string marks around them, and a failure ends the call with 0
  // before the last string array.
  if (!MarkAssets(ASSET_TYPE_FX, Ptr(h, 72), second)) return 0;
  MarkScriptStrings(Ptr(h, 80), second);
  return 1;
}
