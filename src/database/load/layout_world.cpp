// Stream readers of the map's assets: entity data and its add-ons, the collision map, the
// common world, glass, AI path data, vehicle tracks, the effects world and the drawn world.
// Path-data trees and vehicle tracks nest without bound in the stream: each level counts
// against the stream's nesting bound.
#include <cstring>
#include <initializer_list>

#include "database/assets/world.h"
#include "database/load/layouts.h"
#include "database/load/layout_walk.h"

using namespace dbload;

namespace {

// Always-inline arrays with their count read from the record.
uint8_t* Inline(uint8_t* record, size_t at, uint32_t alignment, int64_t count, uint64_t size) {
  return InlineArray(record + at, alignment, count, size);
}
uint8_t* InlineOrOffset(uint8_t* record, size_t at, uint32_t alignment, int64_t count, uint64_t size) {
  return InlineOrOffsetArray(record + at, alignment, count, size);
}
// Zero-filled space for data the stream does not carry.
void Runtime(uint8_t* record, size_t at, uint32_t alignment, int64_t count, uint64_t size) {
  // InlineArray sets the pointer and sizes the space as usual; the current block is what makes it
  // runtime space. The block is left again at once, so the next inline field continues in the
  // caller's block.
  DB_StreamEnterBlock(ZONE_BLOCK_RUNTIME);
  InlineArray(record + at, alignment, count, size);
  DB_StreamLeaveBlock();
}

// Three pairs of a 32-bit count and, 8 bytes later, its pointer, 48 bytes together. Three record
// types embed this shape, so a change here affects entity data, its add-ons and the collision map.
void Load_MapEntsLists(uint8_t* r) {  // map_ents/1
  InlineOrOffset(r, 8, 4, U32(r, 0), 8);
  InlineOrOffset(r, 24, 4, U32(r, 16), 32);
  InlineOrOffset(r, 40, 4, U32(r, 32), 20);
}

// Starts with the 48 bytes of Load_MapEntsLists and goes on from offset 48. The seven arrays from
// 80 to 128 have no count of their own: they run parallel to the first list and share its count n.
// For n = 2 they take 4, 2, 24, 8, 4, 4 and 4 bytes, before any alignment.
void Load_MapEntsTriggers(uint8_t* r) {  // map_ents/2
  Load_MapEntsLists(r);
  int64_t n = U32(r, 0);
  Inline(r, 56, 4, U16(r, 48), 28);
  Inline(r, 72, 1, U32(r, 64), 1);
  Inline(r, 80, 2, n, 2);
  Inline(r, 88, 1, n, 1);
  Inline(r, 96, 4, n, 12);
  Inline(r, 104, 4, n, 4);
  Inline(r, 112, 2, n, 2);
  Inline(r, 120, 2, n, 2);
  Inline(r, 128, 2, n, 2);
}

// Used for the 128-byte record both embedded and behind a pointer. An array that was taken by
// reference comes back null, so EachRecord does nothing and its elements, finished where they were
// first read, are not loaded twice.
void Load_AddonEntsData(uint8_t* r) {  // addon_map_ents/1
  InlineOrOffset(r, 8, 4, S32(r, 0), 20);
  int64_t names = U32(r, 16);
  EachRecord(InlineOrOffset(r, 24, 4, names, 16), names, 16, [](uint8_t* e) { String(e, 0); });
  int64_t refs = U32(r, 32);
  EachRecord(InlineOrOffset(r, 40, 4, refs, 16), refs, 16, [](uint8_t* e) { InlineOrOffset(e, 0, 4, 1, 20); });
  InlineOrOffset(r, 56, 1, U32(r, 48), 1);
  int64_t lists = U32(r, 64);
  // The length of each list sits in its own 24-byte element, as a signed 16-bit value at 2, so the
  // elements must be in place before their lists can be sized.
  EachRecord(InlineOrOffset(r, 72, 4, lists, 24), lists, 24, [](uint8_t* e) { InlineOrOffset(e, 8, 2, S16(e, 2), 2); });
  InlineOrOffset(r, 88, 2, U32(r, 80), 2);
  int64_t m = U16(r, 96);
  // One count m serves three parallel arrays, at 104, 112 and 120. The first two need 128-byte
  // alignment.
  EachRecord(InlineOrOffset(r, 104, 128, m, 48), m, 48, [](uint8_t* e) {
    // The inner record's own pointer is followed only if the record came inline; behind a
    // reference it has already been handled.
    if (uint8_t* inner = InlineOrOffset(e, 8, 4, 1, 16)) InlineOrOffset(inner, 0, 4, 1, 20);
    InlineOrOffset(e, 16, 1, 1, 1);
  });
  InlineOrOffset(r, 112, 128, m, 24);
  InlineOrOffset(r, 120, 4, m, 4);
}

// The shared field of the collision map at 144: the record read inline is the collision map's
// own one at +16, where the link step places the header.
void Load_ClipMapSharedEnts(uint8_t* field) {
  DB_StreamEnterBlock(ZONE_BLOCK_TEMP);
  // The value is kept because InlineArray overwrites the field with an address, after which the
  // kind of reference could no longer be told.
  uint64_t value = U64(field, 0);
  if (value == STREAM_FOLLOWS || value == STREAM_FOLLOWS_SHARED) {
    // Reserved before the record is read but filled at the end, when the field holds its final
    // value. Later aliases then resolve to the collision map's own record, not to the temporary
    // copy.
    uint64_t* slot = value == STREAM_FOLLOWS_SHARED ? DB_StreamReserveAliasSlot() : nullptr;
    uint8_t* copy = InlineArray(field, 4, 1, 128);
    Load_AddonEntsData(copy);
    uint8_t* own = static_cast<uint8_t*>(DB_XAssetPools[ASSET_TYPE_COL_MAP_MP]) + 16;
    std::memcpy(field, &own, sizeof(own));
    if (slot) std::memcpy(slot, field, sizeof(*slot));
  } else if (value != 0) {
    // A value that is neither null nor a follow marker refers to an alias slot. Null passes
    // through both branches and stays null.
    DB_StreamResolveAlias(field);
  }
  DB_StreamLeaveBlock();
}

// col_map_mp/4's field at 32: the copy read inline is kept where it was read.
void Load_ClipMapEntsCopy(uint8_t* field) {
  DB_StreamEnterBlock(ZONE_BLOCK_TEMP);
  uint64_t value = U64(field, 0);
  if (value == STREAM_FOLLOWS || value == STREAM_FOLLOWS_SHARED) {
    uint64_t* slot = value == STREAM_FOLLOWS_SHARED ? DB_StreamReserveAliasSlot() : nullptr;
    // InlineArray leaves the field pointing at the copy. That address is what goes into the shared
    // slot, whereas Load_ClipMapSharedEnts stores an address in the asset pool.
    Load_AddonEntsData(InlineArray(field, 4, 1, 128));
    if (slot) std::memcpy(slot, field, sizeof(*slot));
  } else if (value != 0) {
    DB_StreamResolveAlias(field);
  }
  DB_StreamLeaveBlock();
}

void Load_ClipMapScriptable(uint8_t* r) {  // col_map_mp/8
  // Must come first: the field becomes the scriptable's address, and the array sizes below are
  // taken from that scriptable.
  Asset(ASSET_TYPE_SCRIPTABLE, r, 0);
  // The counts are bytes of the scriptable just read (none without one).
  const uint8_t* scriptable = Ptr(r, 0);
  auto countAt = [scriptable](size_t at) -> int64_t { return scriptable ? scriptable[at] : 0; };
  Inline(r, 8, 1, countAt(58), 1);
  ScriptString(r, 40);
  // Only this model reference is read with the runtime block current; the scriptable at 0 and the
  // bytes at 8 use the caller's block.
  DB_StreamEnterBlock(ZONE_BLOCK_RUNTIME);
  Asset(ASSET_TYPE_XMODEL, r, 56);
  DB_StreamLeaveBlock();
  // The count is one byte, so at most 255 elements, or 1020 bytes, are set aside here.
  Runtime(r, 64, 4, countAt(53), 4);
  Runtime(r, 72, 1, countAt(57), 1);
}

void Load_ClipMapDynamic(uint8_t* r) {  // col_map_mp/6
  Asset(ASSET_TYPE_XMODEL, r, 32);
  Asset(ASSET_TYPE_FX, r, 48);
  Asset(ASSET_TYPE_PHYSPRESET, r, 56);
  InlineOrOffset(r, 64, 4, 1, 44);
  InlineOrOffset(r, 72, 4, 1, 28);
}

// aipaths/2: a leaf's node list, or two children walked depth first.
void Load_PathTreeNode(uint8_t* node) {
  DB_StreamBeginNested();
  // A negative first word marks a leaf, and it decides what the next bytes mean: 8 is a count and
  // 16 a list pointer in a leaf, but both are child pointers otherwise. Reading them before this
  // test would mix up counts and addresses.
  if (S32(node, 0) < 0) {
    Inline(node, 16, 2, S32(node, 8), 2);
  } else {
    for (size_t at : {8, 16}) {
      // The first child's whole subtree precedes the second child in the stream, so the recursion
      // must finish before the field at 16 is looked at. A child taken by reference is not entered
      // again.
      if (uint8_t* child = InlineOrOffset(node, at, 4, 1, 24)) Load_PathTreeNode(child);
    }
  }
  // Has to be reached on each way out; an early return above would leave this level counted for
  // the rest of the load.
  DB_StreamEndNested();
}

void Load_PathTreeNodes(uint8_t* nodes, int64_t count) { EachRecord(nodes, count, 24, Load_PathTreeNode); }

// Declared ahead because segments link to segments: Load_VehicleTrackSegment calls this for its
// links, and this calls Load_VehicleTrackSegment for each record.
void Load_VehicleTrackSegments(uint8_t* segments, int64_t count);

void Load_VehicleTrackSegment(uint8_t* r) {  // vehicle_track/1
  DB_StreamBeginNested();
  String(r, 0);
  int64_t points = U32(r, 16);
  // All the 72-byte points come first, then the array of each point: pointer at 56, count at 64,
  // 12 bytes an element.
  EachRecord(Inline(r, 8, 4, points, 72), points, 72, [](uint8_t* p) { Inline(p, 56, 4, U32(p, 64), 12); });
  // Two link lists of the same shape, with pointers at 24 and 40 and counts 8 bytes further on, at
  // 32 and 48.
  for (size_t at : {24, 40}) {
    int64_t links = U32(r, at + 8);
    // A link is a pointer to one segment. If it refers to a segment elsewhere in the zone, the
    // result is null and the walk stops there, so tracks that link back in a ring do not recurse
    // forever.
    EachRecord(Inline(r, at, 8, links, 8), links, 8, [](uint8_t* link) { Load_VehicleTrackSegments(InlineOrOffset(link, 0, 4, 1, 72), 1); });
  }
  DB_StreamEndNested();
}

void Load_VehicleTrackSegments(uint8_t* segments, int64_t count) {
  EachRecord(segments, count, 72, Load_VehicleTrackSegment);
}

}  // namespace

void Load_MapEntsHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(MapEnts));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  Inline(h, 8, 1, S32(h, 16), 1);
  Load_MapEntsLists(h + 24);
  // The embedded records follow on: 24 + 48 = 72 for this one, and its last pointer ends at 72 +
  // 136 = 208, where the next count lies.
  Load_MapEntsTriggers(h + 72);
  Inline(h, 216, 4, U16(h, 208), 28);
  int64_t spawns = U16(h, 224);
  EachRecord(Inline(h, 232, 4, spawns, 40), spawns, 40, [](uint8_t* e) {
    for (size_t at : {4, 8, 12}) ScriptString(e, at);
  });
  int64_t groups = U16(h, 240);
  // Three levels deep: all groups, then the entries of one group, then the three single records of
  // each entry, before the next group's entries begin.
  EachRecord(Inline(h, 248, 4, groups, 16), groups, 16, [](uint8_t* g) {
    int64_t count = U16(g, 0);
    EachRecord(Inline(g, 8, 4, count, 72), count, 72, [](uint8_t* e) {
      Inline(e, 8, 1, 1, 64);
      Inline(e, 56, 4, 1, 48);
      Inline(e, 64, 4, 1, 36);
    });
  });
  DB_StreamLeaveBlock();
}

void Load_AddonMapEntsHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(AddonMapEnts));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  Inline(h, 8, 1, S32(h, 16), 1);
  Load_MapEntsLists(h + 24);
  if (uint8_t* data = InlineOrOffset(h, 72, 4, 1, 128)) Load_AddonEntsData(data);
  // One count for two arrays: the 80-byte elements here and the 60-byte elements at 96, which
  // follow once the entity data of the first array has been read.
  int64_t count = U32(h, 80);
  EachRecord(Inline(h, 88, 4, count, 80), count, 80, [](uint8_t* e) {
    if (uint8_t* data = InlineOrOffset(e, 32, 4, 1, 128)) Load_AddonEntsData(data);
  });
  Inline(h, 96, 4, count, 60);
  DB_StreamLeaveBlock();
}

void Load_ClipMapHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(ClipMap));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  // Embedded at 16 and 128 bytes long, so it ends at 144, where the shared field starts. This is
  // the record whose pool address Load_ClipMapSharedEnts stores.
  Load_AddonEntsData(h + 16);
  Load_ClipMapSharedEnts(h + 144);
  int64_t models = U32(h, 152);
  EachRecord(Inline(h, 160, 4, models, 80), models, 80, [](uint8_t* e) { Asset(ASSET_TYPE_XMODEL, e, 0); });
  int64_t brushes = U32(h, 168);
  EachRecord(Inline(h, 176, 4, brushes, 16), brushes, 16, [](uint8_t* e) { InlineOrOffset(e, 0, 4, 1, 20); });
  Inline(h, 192, 4, U32(h, 184), 40);
  Inline(h, 208, 4, U32(h, 200), 12);
  uint64_t triangles = U32(h, 216);
  Inline(h, 224, 2, static_cast<int64_t>(triangles), 6);
  // Room for three bits per triangle, rounded up to whole 32-bit words. 10 triangles need 30 bits:
  // 61 >> 3 = 7, cut to 4 bytes. 11 need 33 bits: 64 >> 3 = 8 bytes. The 64-bit type keeps 3 *
  // triangles from wrapping.
  Inline(h, 232, 1, static_cast<int64_t>(((3 * triangles + 31) >> 3) & ~uint64_t{3}), 1);
  Inline(h, 248, 4, S32(h, 240), 28);
  int64_t leaves = S32(h, 256);
  EachRecord(Inline(h, 264, 4, leaves, 16), leaves, 16, [](uint8_t* e) { InlineOrOffset(e, 8, 4, 1, 28); });
  Inline(h, 280, 16, S32(h, 272), 32);
  int64_t submodels = U32(h, 288);
  EachRecord(Inline(h, 296, 4, submodels, 80), submodels, 80, [](uint8_t* e) { Load_ClipMapEntsCopy(e + 32); });
  // From here the stream leaves the offset order: 384, then 304, then 312. Sorting these calls by
  // offset would misread the rest of the map.
  Inline(h, 384, 4, U16(h, 376), 28);
  Asset(ASSET_TYPE_MAP_ENTS, h, 304);
  int64_t names = U8(h, 320);
  EachRecord(Inline(h, 312, 4, names, 24), names, 24, [](uint8_t* e) { String(e, 0); });
  Load_MapEntsLists(h + 328);
  int64_t first = U16(h, 392);
  int64_t second = U16(h, 394);
  EachRecord(Inline(h, 400, 4, first, 120), first, 120, Load_ClipMapDynamic);
  EachRecord(Inline(h, 408, 4, second, 120), second, 120, Load_ClipMapDynamic);
  // Runtime arrays in pairs, one for each of the two dynamic lists and with the same counts, so an
  // index into a list is also valid in its arrays of 32, 40 and 20 bytes per element.
  Runtime(h, 416, 4, first, 32);
  Runtime(h, 424, 4, second, 32);
  Runtime(h, 432, 4, first, 40);
  Runtime(h, 440, 4, second, 40);
  Runtime(h, 448, 4, first, 20);
  Runtime(h, 456, 4, second, 20);
  int64_t strings = U32(h, 464);
  ScriptStrings(Inline(h, 472, 4, strings, 4), strings);
  uint8_t* scriptables = h + 480;  // col_map_mp/7, embedded
  // Offsets are relative to the embedded record: this count is at 484 of the map and its array
  // pointer at 496. Mark_ClipMap uses the same base.
  int64_t instances = U32(scriptables, 4);
  EachRecord(Inline(scriptables, 16, 4, instances, 120), instances, 120, Load_ClipMapScriptable);
  int64_t named = U32(scriptables, 24);
  EachRecord(Inline(scriptables, 32, 4, named, 16), named, 16, [](uint8_t* e) { String(e, 0); });
  DB_StreamLeaveBlock();
}

void Load_ComWorldHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(ComWorld));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  int64_t lights = U32(h, 12);
  EachRecord(Inline(h, 16, 4, lights, 120), lights, 120, [](uint8_t* e) { String(e, 112); });
  Inline(h, 32, 4, U32(h, 24), 10);
  DB_StreamLeaveBlock();
}

void Load_GlassWorldHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(GlassWorld));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  // The glass data is optional; with a null field there is no record to take counts from, so the
  // whole inner walk is skipped.
  if (uint8_t* data = Inline(h, 8, 4, 1, 144)) {
    Inline(data, 0, 4, U32(data, 8), 12);
    int64_t count = U32(data, 16);
    EachRecord(Inline(data, 24, 4, count, 24), count, 24, [](uint8_t* e) {
      String(e, 0);
      ScriptString(e, 8);
      Inline(e, 16, 2, U16(e, 12), 2);
    });
  }
  DB_StreamLeaveBlock();
}

void Load_PathDataHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(PathData));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  int64_t nodes = U32(h, 8);
  EachRecord(Inline(h, 16, 4, nodes, 176), nodes, 176, [](uint8_t* node) {
    // The field at 56 is loaded as a script string like the others, but can later hold a node
    // index instead; Mark_PathData tells the two apart.
    for (size_t at : {8, 12, 16, 20, 24, 56}) ScriptString(node, at);
    Inline(node, 72, 4, U16(node, 68), 12);
  });
  Inline(h, 32, 1, S32(h, 28), 1);
  int64_t treeNodes = S32(h, 40);
  // The top nodes lie side by side in one array, read whole. The walk then goes down from each in
  // turn, fetching children through their pointers.
  Load_PathTreeNodes(Inline(h, 48, 4, treeNodes, 24), treeNodes);
  int64_t trees = S32(h, 56);
  EachRecord(Inline(h, 64, 4, trees, 16), trees, 16, [](uint8_t* tree) {
    int64_t count = S32(tree, 4);
    Load_PathTreeNodes(Inline(tree, 8, 4, count, 24), count);
  });
  Inline(h, 80, 1, S32(h, 72), 1);
  Inline(h, 96, 1, S32(h, 88), 1);
  Inline(h, 112, 1, S32(h, 108), 1);
  Inline(h, 128, 1, S32(h, 120), 1);
  DB_StreamLeaveBlock();
}

void Load_VehicleTrackHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(VehicleTrack));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  int64_t count = U32(h, 16);
  // The top-level segments may themselves be a reference, in which case the null result ends the
  // walk.
  Load_VehicleTrackSegments(InlineOrOffset(h, 8, 4, count, 72), count);
  DB_StreamLeaveBlock();
}

void Load_FxWorldHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(FxWorld));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  uint8_t* r = h + 8;  // fx_map/1, embedded
  int64_t pieces = U32(r, 8);
  EachRecord(Inline(r, 48, 4, pieces, 112), pieces, 112, [](uint8_t* e) {
    // The preset at 40 comes before the materials at 24 and 32 in the stream, so this order must
    // stay.
    Asset(ASSET_TYPE_PHYSPRESET, e, 40);
    Asset(ASSET_TYPE_MATERIAL, e, 24);
    Asset(ASSET_TYPE_MATERIAL, e, 32);
    EachField(e, 48, 72, 8, [](uint8_t* rec, size_t at) { Asset(ASSET_TYPE_FX, rec, at); });
    EachField(e, 80, 96, 8, SoundAliasByName);
  });
  uint64_t glass = U32(r, 12);
  Runtime(r, 56, 4, static_cast<int64_t>(glass), 32);
  Runtime(r, 64, 4, static_cast<int64_t>(glass), 32);
  Runtime(r, 72, 4, static_cast<int64_t>(glass), 48);
  Runtime(r, 80, 4, U32(r, 36), 4);
  Runtime(r, 88, 4, U32(r, 16), 4);
  // Widening one factor makes the product 64-bit. With 65536 for both, a 32-bit product would wrap
  // to 0, while this gives 4294967296 for the cursor to check.
  Runtime(r, 96, 4, static_cast<int64_t>(uint64_t{U32(r, 24)} * U32(r, 16)), 4);
  // One byte per piece, rounded up to a multiple of 16: 17 pieces take 32 bytes.
  Runtime(r, 104, 16, static_cast<int64_t>((glass + 15) & ~uint64_t{15}), 1);
  Runtime(r, 112, 4, static_cast<int64_t>(glass), 12);
  // One 16-byte element for each four pieces, rounded up: 17 pieces give 20 >> 2 = 5 elements.
  Runtime(r, 120, 16, static_cast<int64_t>((glass + 3) >> 2), 16);
  Inline(r, 128, 2, U32(r, 20), 2);
  Inline(r, 136, 4, U32(r, 20), 56);
  Inline(r, 144, 4, U32(r, 44), 4);
  DB_StreamLeaveBlock();
}

void Load_GfxMapHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(GfxMap));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, 0);
  String(h, 8);
  int64_t skies = S32(h, 1924);
  EachRecord(Inline(h, 1928, 4, skies, 16), skies, 16, [](uint8_t* e) { Asset(ASSET_TYPE_MATERIAL, e, 0); });
  Asset(ASSET_TYPE_MATERIAL, h, 1944);
  Asset(ASSET_TYPE_MATERIAL, h, 1952);
  Asset(ASSET_TYPE_IMAGE, h, 2112);
  // The space is runtime data, so the stream supplies just its length, in 2-byte elements, at
  // 2440.
  Runtime(h, 2176, 2, U32(h, 2440), 2);
  DB_StreamLeaveBlock();
}

// Marks what the map refers to and returns 0 at the first asset that fails. The array counts are
// read again from the header, so they must still match the loaded arrays.
int32_t Mark_ClipMap(XAssetHeader header) {
  const uint8_t* h = HeaderBytes(header);
  if (!MarkEach(Ptr(h, 160), U32(h, 152), 80, [](const uint8_t* r) { return MarkAsset(ASSET_TYPE_XMODEL, r, 0); })) return 0;
  if (!MarkAsset(ASSET_TYPE_MAP_ENTS, h, 304)) return 0;
  // Covers both dynamic lists, whose elements have the same layout, at the offsets used in
  // Load_ClipMapDynamic.
  auto dynamic = [](const uint8_t* r) -> int32_t {
    return MarkAsset(ASSET_TYPE_XMODEL, r, 32) && MarkAsset(ASSET_TYPE_FX, r, 48) && MarkAsset(ASSET_TYPE_PHYSPRESET, r, 56)
               ? 1
               : 0;
  };
  if (!MarkEach(Ptr(h, 400), U16(h, 392), 120, dynamic) || !MarkEach(Ptr(h, 408), U16(h, 394), 120, dynamic)) return 0;
  MarkScriptStrings(Ptr(h, 472), U32(h, 464));
  const uint8_t* scriptables = h + 480;
  // The last walk, so its result is the map's. The script string at 40 is marked once the
  // scriptable has been, and cannot fail the pass.
  return MarkEach(Ptr(scriptables, 16), U32(scriptables, 4), 120, [](const uint8_t* r) -> int32_t {
    if (!MarkAsset(ASSET_TYPE_SCRIPTABLE, r, 0)) return 0;
    MarkScriptString(r, 40);
    return MarkAsset(ASSET_TYPE_XMODEL, r, 56);
  });
}

int32_t Mark_GlassWorld(XAssetHeader header) {
  const uint8_t* data = Ptr(HeaderBytes(header), 8);
  if (!data) return 1;
  return MarkEach(Ptr(data, 24), U32(data, 16), 24, [](const uint8_t* e) {
    MarkScriptString(e, 8);
    return 1;
  });
}

int32_t Mark_PathData(XAssetHeader header) {
  const uint8_t* h = HeaderBytes(header);
  // Once the path nodes' parents are resolved, the parent field holds a node index.
  bool parentsResolved = h[24] != 0;
  return MarkEach(Ptr(h, 16), U32(h, 8), 176, [parentsResolved](const uint8_t* node) {
    for (size_t at : {8, 12, 16, 20, 24}) MarkScriptString(node, at);
    // Marking a node index as a script string would mark some unrelated string, so the field is
    // left alone once parents are resolved.
    if (!parentsResolved) MarkScriptString(node, 56);
    return 1;
  });
}

int32_t Mark_MapEnts(XAssetHeader header) {
  const uint8_t* h = HeaderBytes(header);
  return MarkEach(Ptr(h, 232), U16(h, 224), 40, [](const uint8_t* e) {
    for (size_t at : {4, 8, 12}) MarkScriptString(e, at);
    return 1;
  });
}

int32_t Mark_FxWorld(XAssetHeader header) {
  // The same base as in Load_FxWorldHeader: offsets count from the record embedded at 8, so the
  // piece count is at 16 of the header.
  const uint8_t* r = HeaderBytes(header) + 8;
  return MarkEach(Ptr(r, 48), U32(r, 8), 112, [](const uint8_t* e) -> int32_t {
    if (!MarkAsset(ASSET_TYPE_PHYSPRESET, e, 40)) return 0;
    for (size_t at = 48; at <= 72; at += 8) {
      if (!MarkAsset(ASSET_TYPE_FX, e, at)) return 0;
    }
    // Sounds come last and cannot fail the piece, unlike the preset and the four effects above.
    for (size_t at = 80; at <= 96; at += 8) MarkSound(e, at);
    return 1;
  });
}

int32_t Mark_GfxMap(XAssetHeader header) { return MarkAsset(ASSET_TYPE_IMAGE, HeaderBytes(header), 2112); }
