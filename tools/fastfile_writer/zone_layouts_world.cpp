// Stream layouts of world and map assets.
#include "fastfile_writer/zone_layouts_world.h"

#include "fastfile_writer/zone_layouts_common.h"

namespace {

// Walks the described records of nine asset types and hands their fields to the zone stream in
// call order, which in places differs from offset order. FFW_WorldLayouts gives out a table
// pairing each asset type with its header size and its walker. A walker enters the main block,
// takes counts from the header's own bytes, passes pointer fields to Bytes, Records, String or
// Asset, and descends into nested records through callbacks. Failure is kept in the walk object,
// so a walker may ignore the result of single steps and ask failed() once at its end.
constexpr bool kAlways = true;
// The other value of the flag that Bytes and Records take. Path tree children are one use:
// TreeField in zone_path_builder.cpp describes them as references into an array, and TreeNode
// walks them with this flag.
constexpr bool kOrOffset = false;

// Widens through uint32_t so that a negative count is not sign-extended to 64 bits: -1 becomes
// 4294967295, not 2^64 - 1.
uint64_t Count(int32_t v) { return static_cast<uint32_t>(v); }

bool StringAt0(FFWLayoutWalk& w, const FFWNode& r) { return w.String(r, 0); }

// map_ents/1 embedded at base.
bool Triggers(FFWLayoutWalk& w, const FFWNode& r, uint32_t base) {
  // Three pairs of count and pointer, 16 bytes apart: 0 and 8, 16 and 24, 32 and 40. They fill the
  // 48 bytes of map_ents/1, so the caller's next field can start at base + 48.
  w.Bytes(r, base + 8, w.U32(r, base + 0), 8, 4, kOrOffset);
  w.Bytes(r, base + 24, w.U32(r, base + 16), 32, 4, kOrOffset);
  w.Bytes(r, base + 40, w.U32(r, base + 32), 20, 4, kOrOffset);
  return !w.failed();
}

// map_ents/2 embedded at base.
bool ClientEnts(FFWLayoutWalk& w, const FFWNode& r, uint32_t base) {
  // This is the same word that Triggers reads as its first count. The seven arrays from base + 80
  // on therefore run parallel to the 8-byte trigger records and must have the same length.
  const uint32_t n = w.U32(r, base);
  Triggers(w, r, base);
  w.Bytes(r, base + 56, w.U16(r, base + 48), 28, 4, kAlways);
  w.Bytes(r, base + 72, w.U32(r, base + 64), 1, 1, kAlways);
  w.Bytes(r, base + 80, n, 2, 2, kAlways);
  w.Bytes(r, base + 88, n, 1, 1, kAlways);
  w.Bytes(r, base + 96, n, 12, 4, kAlways);
  w.Bytes(r, base + 104, n, 4, 4, kAlways);
  w.Bytes(r, base + 112, n, 2, 2, kAlways);
  w.Bytes(r, base + 120, n, 2, 2, kAlways);
  w.Bytes(r, base + 128, n, 2, 2, kAlways);
  return !w.failed();
}

bool SplinePoint(FFWLayoutWalk& w, const FFWNode& r) {
  // The count is the literal 1 because each pointer leads to a single block of fixed size, with no
  // count stored in the record.
  w.Bytes(r, 8, 1, 64, 1, kAlways);
  w.Bytes(r, 56, 1, 48, 4, kAlways);
  w.Bytes(r, 64, 1, 36, 4, kAlways);
  return !w.failed();
}
bool Spline(FFWLayoutWalk& w, const FFWNode& r) {
  return w.Records(r, 8, w.U16(r, 0), FFW_MAP_ENTS_SPLINE_POINT_SIZE, 4, kAlways, SplinePoint);
}

bool MapEnts(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Bytes(h, 8, Count(w.I32(h, 16)), 1, 1, kAlways);
  // The embedded parts touch each other: 24 + 48 = 72, where the client part starts, and 72 + 136
  // = 208, which holds the count for the field at 216. A change in either size moves everything
  // after it.
  Triggers(w, h, 24);
  ClientEnts(w, h, 72);
  w.Bytes(h, 216, w.U16(h, 208), 28, 4, kAlways);
  w.Records(h, 232, w.U16(h, 224), FFW_MAP_ENTS_SPAWN_SIZE, 4, kAlways, nullptr);  // script strings at 4, 8, 12
  w.Records(h, 248, w.U16(h, 240), FFW_MAP_ENTS_SPLINE_SIZE, 4, kAlways, Spline);
  w.Leave();
  return !w.failed();
}

bool Bytes20(FFWLayoutWalk& w, const FFWNode& r) { return w.Bytes(r, 0, 1, 20, 4, kOrOffset); }
bool AddonShorts(FFWLayoutWalk& w, const FFWNode& r) {
  // The count is a signed 16-bit value at 2, widened to 32 bits before Count sees it.
  return w.Bytes(r, 8, Count(w.I16(r, 2)), 2, 2, kOrOffset);
}
bool AddonNode(FFWLayoutWalk& w, const FFWNode& r) {
  w.Records(r, 8, 1, 16, 4, kOrOffset, Bytes20);
  w.Bytes(r, 16, 1, 1, 1, kOrOffset);
  return !w.failed();
}

// addon_map_ents/1 (also embedded in col_map_mp).
bool AddonCollision(FFWLayoutWalk& w, const FFWNode& r, uint32_t base) {
  // Works relative to base because the same 128 bytes appear both embedded (at 16 in col_map_mp)
  // and as a record of their own (base 0, through AddonCollisionRecord).
  w.Bytes(r, base + 8, Count(w.I32(r, base + 0)), 20, 4, kOrOffset);
  w.Records(r, base + 24, w.U32(r, base + 16), 16, 4, kOrOffset, StringAt0);
  w.Records(r, base + 40, w.U32(r, base + 32), 16, 4, kOrOffset, Bytes20);
  w.Bytes(r, base + 56, w.U32(r, base + 48), 1, 1, kOrOffset);
  w.Records(r, base + 72, w.U32(r, base + 64), 24, 4, kOrOffset, AddonShorts);
  w.Bytes(r, base + 88, w.U32(r, base + 80), 2, 2, kOrOffset);
  // One 16-bit count serves three parallel arrays: the nodes, 24 bytes per node and 4 bytes per
  // node. The first two ask for an alignment of 128 instead of the usual 4.
  const uint32_t nodes = w.U16(r, base + 96);
  w.Records(r, base + 104, nodes, FFW_ADDON_NODE_SIZE, 128, kOrOffset, AddonNode);
  w.Bytes(r, base + 112, nodes, 24, 128, kOrOffset);
  w.Bytes(r, base + 120, nodes, 4, 4, kOrOffset);
  return !w.failed();
}
bool AddonCollisionRecord(FFWLayoutWalk& w, const FFWNode& r) { return AddonCollision(w, r, 0); }
bool AddonModel(FFWLayoutWalk& w, const FFWNode& r) {
  return w.Records(r, 32, 1, FFW_ADDON_COLLISION_SIZE, 4, kOrOffset, AddonCollisionRecord);
}

bool AddonMapEnts(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Bytes(h, 8, Count(w.I32(h, 16)), 1, 1, kAlways);
  Triggers(w, h, 24);
  w.Records(h, 72, 1, FFW_ADDON_COLLISION_SIZE, 4, kOrOffset, AddonCollisionRecord);
  w.Records(h, 88, w.U32(h, 80), FFW_ADDON_MODEL_SIZE, 4, kAlways, AddonModel);
  // Shares the count at 80 with the models above, so there is one 60-byte entry per model.
  w.Bytes(h, 96, w.U32(h, 80), 60, 4, kAlways);
  w.Leave();
  return !w.failed();
}

// An aliasing record read into block 0 (its copy is given up when the block is left).
bool TemporaryCollision(FFWLayoutWalk& w, const FFWNode& r, uint32_t at) {
  const FFWField* f = w.Field(r, at, FFW_SHAPE_TEMPORARY);
  // The failure test comes before the test of f, because a null f by itself is accepted as a field
  // with nothing to write.
  if (w.failed()) return false;
  if (!f || (f->kind != FFW_FIELD_INLINE && f->kind != FFW_FIELD_SHARED)) return true;
  if (f->records.size() != 1) return w.Fail("a shared collision record needs one record");
  // The slot is what later users of a shared record are tied to, so sharing without a label is
  // refused before anything is emitted.
  if (f->kind == FFW_FIELD_SHARED && f->label == FFW_NO_LABEL) return w.Fail("shared collision record without a slot");
  w.Enter(FFW_BLOCK_TEMP);
  // The alias slot is added after the block is entered and before the record is emitted.
  // EmitRecords then gets FFW_NO_LABEL, since the label already belongs to the slot.
  if (f->kind == FFW_FIELD_SHARED) FFW_AddAliasSlot(w.out(), f->label);
  w.EmitRecords(f->records, FFW_ADDON_COLLISION_SIZE, 4, FFW_NO_LABEL);
  // Walks what the record points to while block 0 is still entered; Leave must stay after it.
  AddonCollision(w, f->records[0], 0);
  w.Leave();
  return !w.failed();
}

bool XModelAt0(FFWLayoutWalk& w, const FFWNode& r) { return w.Asset(r, 0, ASSET_TYPE_XMODEL); }
bool Bytes28At8(FFWLayoutWalk& w, const FFWNode& r) { return w.Bytes(r, 8, 1, 28, 4, kOrOffset); }
bool ColSharedCollision(FFWLayoutWalk& w, const FFWNode& r) { return TemporaryCollision(w, r, 32); }
bool ColModel(FFWLayoutWalk& w, const FFWNode& r) {
  // Assets come first, in the order 32, 48, 56, and then two single blocks of fixed size.
  w.Asset(r, 32, ASSET_TYPE_XMODEL);
  w.Asset(r, 48, ASSET_TYPE_FX);
  w.Asset(r, 56, ASSET_TYPE_PHYSPRESET);
  w.Bytes(r, 64, 1, 44, 4, kOrOffset);
  w.Bytes(r, 72, 1, 28, 4, kOrOffset);
  return !w.failed();
}

// col_map_mp/8: its counts come from the scriptable that field 0 describes.
bool ColScriptable(FFWLayoutWalk& w, const FFWNode& r) {
  // Reads the field directly instead of through the walk, since the counts are needed before the
  // scriptable itself is written. An absent or null scriptable leaves all three counts at 0.
  const FFWField* f = r.fields.count(0) ? &r.fields.at(0) : nullptr;
  uint32_t a = 0, b = 0, c = 0;
  if (f && f->kind != FFW_FIELD_NULL) {
    // A reference carries no record here to read the counts from, so only a field with exactly one
    // described record is accepted.
    if (f->kind == FFW_FIELD_REF || f->records.size() != 1) return w.Fail("col_map_mp scriptable must be described inline");
    const FFWNode& s = f->records[0];
    // The counts are single bytes of the scriptable, at 58, 53 and 57, and size the arrays at 8,
    // 64 and 72 of this record.
    a = w.U8(s, 58);
    b = w.U8(s, 53);
    c = w.U8(s, 57);
  }
  w.Asset(r, 0, ASSET_TYPE_SCRIPTABLE);
  w.Bytes(r, 8, a, 1, 1, kAlways);
  // Each runtime field gets its own Enter and Leave; they are not gathered into one block visit.
  w.Enter(FFW_BLOCK_RUNTIME);
  w.Asset(r, 56, ASSET_TYPE_XMODEL);
  w.Leave();
  w.Enter(FFW_BLOCK_RUNTIME);
  w.Bytes(r, 64, b, 4, 4, kAlways);
  w.Leave();
  w.Enter(FFW_BLOCK_RUNTIME);
  w.Bytes(r, 72, c, 1, 1, kAlways);
  w.Leave();
  for (int i = 0; i < 4; ++i) {
    w.Enter(FFW_BLOCK_RUNTIME);
    w.Leave();
  }
  return !w.failed();
}
bool ColNamed(FFWLayoutWalk& w, const FFWNode& r) {
  w.String(r, 0);
  w.Enter(FFW_BLOCK_RUNTIME);
  w.Leave();
  return !w.failed();
}

bool ColMapMp(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  // The embedded collision covers 16 to 144, and the pointer to the shared collision record
  // follows directly at 144.
  AddonCollision(w, h, 16);
  TemporaryCollision(w, h, 144);
  w.Records(h, 160, w.U32(h, 152), 80, 4, kAlways, XModelAt0);
  w.Records(h, 176, w.U32(h, 168), 16, 4, kAlways, Bytes20);
  w.Bytes(h, 192, w.U32(h, 184), 40, 4, kAlways);
  w.Bytes(h, 208, w.U32(h, 200), 12, 4, kAlways);
  w.Bytes(h, 224, w.U32(h, 216), 6, 2, kAlways);
  // Three bits for each 6-byte entry of the field above, rounded up to whole 32-bit words and
  // given in bytes. Ten entries need 30 bits: (30 + 31) >> 3 = 7, masked to 4. Eleven need 33
  // bits: 64 >> 3 = 8. None gives 3, masked to 0. The 64-bit product keeps 3 * count from
  // wrapping.
  w.Bytes(h, 232, ((3 * uint64_t{w.U32(h, 216)} + 31) >> 3) & ~uint64_t{3}, 1, 1, kAlways);
  w.Bytes(h, 248, Count(w.I32(h, 240)), 28, 4, kAlways);
  w.Records(h, 264, Count(w.I32(h, 256)), 16, 4, kAlways, Bytes28At8);
  w.Bytes(h, 280, Count(w.I32(h, 272)), 32, 16, kAlways);
  w.Records(h, 296, w.U32(h, 288), 80, 4, kAlways, ColSharedCollision);
  // Written before the fields at 304 to 328 although its offset is higher. The calls follow stream
  // order, so sorting them by offset would change the output.
  w.Bytes(h, 384, w.U16(h, 376), 28, 4, kAlways);
  w.Asset(h, 304, ASSET_TYPE_MAP_ENTS);
  w.Records(h, 312, w.U8(h, 320), 24, 4, kAlways, StringAt0);
  Triggers(w, h, 328);
  const uint32_t models = w.U16(h, 392);
  const uint32_t dynModels = w.U16(h, 394);
  w.Records(h, 400, models, FFW_COL_MAP_MODEL_SIZE, 4, kAlways, ColModel);
  w.Records(h, 408, dynModels, FFW_COL_MAP_MODEL_SIZE, 4, kAlways, ColModel);
  // Pairs of arrays for the two model lists, each array as long as its list. The order of the rows
  // is the order in the stream.
  const struct {
    uint32_t at;
    size_t size;
    uint32_t count;
  } runtime[] = {{416, 32, models}, {424, 32, dynModels}, {432, 40, models},
                 {440, 40, dynModels}, {448, 20, models}, {456, 20, dynModels}};
  for (const auto& r : runtime) {
    w.Enter(FFW_BLOCK_RUNTIME);
    w.Bytes(h, r.at, r.count, r.size, 4, kAlways);
    w.Leave();
  }
  w.Scripts(h, 472, w.U32(h, 464), 4, kAlways);
  // col_map_mp/7 embedded at 480.
  w.Records(h, 480 + 16, w.U32(h, 480 + 4), FFW_COL_MAP_SCRIPTABLE_SIZE, 4, kAlways, ColScriptable);
  // Count and pointer are relative to the embedded part: 480 + 24 = 504 holds the count, 480 + 32
  // = 512 the pointer.
  w.Records(h, 480 + 32, w.U32(h, 480 + 24), 16, 4, kAlways, ColNamed);
  w.Leave();
  return !w.failed();
}

bool ComMap(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Records(h, 16, w.U32(h, 12), 120, 4, kAlways, [](FFWLayoutWalk& x, const FFWNode& r) { return x.String(r, 112); });
  w.Bytes(h, 32, w.U32(h, 24), 10, 4, kAlways);
  w.Leave();
  return !w.failed();
}

bool GlassPiece(FFWLayoutWalk& w, const FFWNode& r) {
  w.String(r, 0);
  // The count is 16 bits wide and lies before its pointer, unlike the count at 8 in GlassData,
  // which follows the pointer it belongs to.
  w.Bytes(r, 16, w.U16(r, 12), 2, 2, kAlways);  // script string at 8
  return !w.failed();
}
bool GlassData(FFWLayoutWalk& w, const FFWNode& r) {
  w.Bytes(r, 0, w.U32(r, 8), 12, 4, kAlways);
  w.Records(r, 24, w.U32(r, 16), 24, 4, kAlways, GlassPiece);
  return !w.failed();
}
bool GlassMap(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Records(h, 8, 1, 144, 4, kAlways, GlassData);
  w.Leave();
  return !w.failed();
}

bool PathNode(FFWLayoutWalk& w, const FFWNode& r) {
  // Links of a node, 12 bytes each. FFW_BuildPathAsset stores the count through PathDesc_NodeBytes
  // from the same list it turns into link bytes, which keeps the two equal.
  return w.Bytes(r, 72, w.U16(r, 68), 12, 4, kAlways);  // script strings at 8..24 and 56
}
bool TreeNode(FFWLayoutWalk& w, const FFWNode& r) {
  // A negative first word marks a leaf. Offset 8 then holds a count of 16-bit node indices, while
  // in an inner record the same offset is the pointer to the first child, so this test must come
  // before either reading.
  if (w.I32(r, 0) < 0) return w.Bytes(r, 16, Count(w.I32(r, 8)), 2, 2, kAlways);
  w.Records(r, 8, 1, FFW_AIPATHS_TREE_SIZE, 4, kOrOffset, TreeNode);
  w.Records(r, 16, 1, FFW_AIPATHS_TREE_SIZE, 4, kOrOffset, TreeNode);
  return !w.failed();
}
bool TreeArray(FFWLayoutWalk& w, const FFWNode& r) {
  // One tree per parent entity, with its record count at 4 and the root array at 8, as
  // FFW_BuildPathAsset writes them.
  return w.Records(r, 8, Count(w.I32(r, 4)), FFW_AIPATHS_TREE_SIZE, 4, kAlways, TreeNode);
}
bool AiPaths(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  // The offsets in this function mirror those FFW_BuildPathAsset fills in, so both have to change
  // together.
  w.Records(h, 16, w.U32(h, 8), FFW_AIPATHS_NODE_SIZE, 4, kAlways, PathNode);
  // The element size is 1, so the word at 28 is a length in bytes and not a number of pairs. The
  // same holds for the fields at 80, 96 and 112, which ArrayField fills.
  w.Bytes(h, 32, Count(w.I32(h, 28)), 1, 1, kAlways);
  w.Records(h, 48, Count(w.I32(h, 40)), FFW_AIPATHS_TREE_SIZE, 4, kAlways, TreeNode);
  w.Records(h, 64, Count(w.I32(h, 56)), 16, 4, kAlways, TreeArray);
  w.Bytes(h, 80, Count(w.I32(h, 72)), 1, 1, kAlways);
  w.Bytes(h, 96, Count(w.I32(h, 88)), 1, 1, kAlways);
  w.Bytes(h, 112, Count(w.I32(h, 108)), 1, 1, kAlways);
  w.Bytes(h, 128, Count(w.I32(h, 120)), 1, 1, kAlways);
  w.Leave();
  return !w.failed();
}

// Declared ahead because segments and links refer to each other: a segment holds arrays of links,
// and a link is an 8-byte pointer to a segment.
bool TrackSegment(FFWLayoutWalk& w, const FFWNode& r);
bool TrackLink(FFWLayoutWalk& w, const FFWNode& r) {
  return w.Records(r, 0, 1, FFW_VEHICLE_TRACK_SEGMENT_SIZE, 4, kOrOffset, TrackSegment);
}
bool TrackSector(FFWLayoutWalk& w, const FFWNode& r) { return w.Bytes(r, 56, w.U32(r, 64), 12, 4, kAlways); }
bool TrackSegment(FFWLayoutWalk& w, const FFWNode& r) {
  w.String(r, 0);
  w.Records(r, 8, w.U32(r, 16), 72, 4, kAlways, TrackSector);
  w.Records(r, 24, w.U32(r, 32), 8, 8, kAlways, TrackLink);
  w.Records(r, 40, w.U32(r, 48), 8, 8, kAlways, TrackLink);
  return !w.failed();
}
bool VehicleTrack(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Records(h, 8, w.U32(h, 16), FFW_VEHICLE_TRACK_SEGMENT_SIZE, 4, kOrOffset, TrackSegment);
  w.Leave();
  return !w.failed();
}

bool FxMapEntry(FFWLayoutWalk& w, const FFWNode& r) {
  // The physics preset at 40 goes out before the materials at 24 and 32; this is stream order, not
  // offset order.
  w.Asset(r, 40, ASSET_TYPE_PHYSPRESET);
  w.Asset(r, 24, ASSET_TYPE_MATERIAL);
  w.Asset(r, 32, ASSET_TYPE_MATERIAL);
  // Four effects, at 48, 56, 64 and 72, then three sounds, at 80, 88 and 96.
  for (uint32_t at = 48; at <= 72; at += 8) w.Asset(r, at, ASSET_TYPE_FX);
  for (uint32_t at = 80; at <= 96; at += 8) w.SoundAlias(r, at);
  return !w.failed();
}
bool FxMap(FFWLayoutWalk& w, const FFWNode& h) {
  const uint32_t b = 8;  // fx_map/1 embedded at 8
  // Kept in 64 bits so that the rounding in the table below cannot wrap near the top of the 32-bit
  // range.
  const uint64_t n12 = w.U32(h, b + 12);
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Records(h, b + 48, w.U32(h, b + 8), FFW_FX_MAP_ENTRY_SIZE, 4, kAlways, FxMapEntry);
  // Offsets here are relative to b. The row at 104 rounds a byte count up to a multiple of 16 (17
  // becomes 32). The row at 120 stores entries in groups of four, 16 bytes per group, so 5 entries
  // take 2 groups. The row at 96 is a product of two counts, widened before multiplying.
  const struct {
    uint32_t at;
    uint64_t count;
    size_t size;
    uint32_t align;
  } runtime[] = {{56, n12, 32, 4},
                 {64, n12, 32, 4},
                 {72, n12, 48, 4},
                 {80, w.U32(h, b + 36), 4, 4},
                 {88, w.U32(h, b + 16), 4, 4},
                 {96, uint64_t{w.U32(h, b + 24)} * w.U32(h, b + 16), 4, 4},
                 {104, (n12 + 15) & ~uint64_t{15}, 1, 16},
                 {112, n12, 12, 4},
                 {120, (n12 + 3) >> 2, 16, 16}};
  for (const auto& r : runtime) {
    w.Enter(FFW_BLOCK_RUNTIME);
    w.Bytes(h, b + r.at, r.count, r.size, r.align, kAlways);
    w.Leave();
  }
  w.Bytes(h, b + 128, w.U32(h, b + 20), 2, 2, kAlways);
  w.Bytes(h, b + 136, w.U32(h, b + 20), 56, 4, kAlways);
  w.Bytes(h, b + 144, w.U32(h, b + 44), 4, 4, kAlways);
  w.Leave();
  return !w.failed();
}

bool MaterialAt0(FFWLayoutWalk& w, const FFWNode& r) { return w.Asset(r, 0, ASSET_TYPE_MATERIAL); }
bool GfxMap(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.String(h, 8);
  w.Records(h, 1928, Count(w.I32(h, 1924)), 16, 4, kAlways, MaterialAt0);
  w.Asset(h, 1944, ASSET_TYPE_MATERIAL);
  w.Asset(h, 1952, ASSET_TYPE_MATERIAL);
  w.Asset(h, 2112, ASSET_TYPE_IMAGE);
  // The runtime block is entered while the main block is still open, so each Enter needs its own
  // Leave, inner one first.
  w.Enter(FFW_BLOCK_RUNTIME);
  w.Bytes(h, 2176, w.U32(h, 2440), 2, 2, kAlways);
  w.Leave();
  w.Leave();
  return !w.failed();
}

// A walker is reachable only through its row here, and the size in the row has to match the
// offsets its walker uses.
const FFWTypeLayout kLayouts[] = {
    {ASSET_TYPE_MAP_ENTS, FFW_MAP_ENTS_SIZE, MapEnts},
    {ASSET_TYPE_ADDON_MAP_ENTS, FFW_ADDON_MAP_ENTS_SIZE, AddonMapEnts},
    {ASSET_TYPE_COL_MAP_MP, FFW_COL_MAP_MP_SIZE, ColMapMp},
    {ASSET_TYPE_COM_MAP, FFW_COM_MAP_SIZE, ComMap},
    {ASSET_TYPE_GLASS_MAP, FFW_GLASS_MAP_SIZE, GlassMap},
    {ASSET_TYPE_AIPATHS, FFW_AIPATHS_SIZE, AiPaths},
    {ASSET_TYPE_VEHICLE_TRACK, FFW_VEHICLE_TRACK_SIZE, VehicleTrack},
    {ASSET_TYPE_FX_MAP, FFW_FX_MAP_SIZE, FxMap},
    {ASSET_TYPE_GFX_MAP, FFW_GFX_MAP_SIZE, GfxMap},
};

}  // namespace

// Returns the static table itself, so the caller does not own it; count must not be null.
const FFWTypeLayout* FFW_WorldLayouts(size_t* count) {
  *count = sizeof(kLayouts) / sizeof(kLayouts[0]);
  return kLayouts;
}
