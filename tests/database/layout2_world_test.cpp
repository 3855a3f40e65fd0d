// Stream layouts of the map's assets: entity data, add-ons, the collision map, the common
// world, glass, path data, vehicle tracks, the effects world and the drawn world. Each loads
// from bytes in the loader's order, every cut or bad reference is refused, runtime space
// consumes no stream bytes, and trees deeper than the stream's nesting bound are refused.
#include <functional>
#include <string>
#include <vector>

#include "database/assets/world.h"
#include "database/layout2_test_support.h"

using namespace layouttest;

namespace {

// Script-string fields in the records hold an index into this list, so 1 reads back as "spawn", 2
// as "target" and 3 as "glass". Reordering the list breaks the ScriptText checks below.
const std::vector<std::string> kStrings = {"", "spawn", "target", "glass"};

// Script-string indices 1, 2, ... count.
Bytes Indices(uint32_t count) {
  // Each entry is a 32-bit index, so a count of 2 gives eight bytes holding 1 and 2. The collision
  // map case reads the second entry, at byte 4, as "target".
  Bytes b(4 * count);
  for (uint32_t i = 0; i < count; ++i) fftest::Put32(b, 4 * i, i + 1);
  return b;
}

// Writes a top-level record with its name reference at offset 0, then the name, then whatever body
// writes. Body runs between Enter and Leave, so its data lands in the main block right after the
// name. The header is taken by value, so adding the name reference leaves the caller's record
// alone. Calls can nest, as the scriptable inside the collision map does.
void WriteNamedHeader(LayoutWriter& lw, Rec header, const std::string& name, const std::function<void()>& body) {
  header.Ref(0);
  lw.Emit(header);
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text(name);
  body();
  lw.Leave();
}

// A path tree: an inner node whose first child is a leaf of two entries and whose second child
// is an inner node with two leaves of one entry; depth levels of inner nodes above that when
// depth > 2.
void WritePathTree(LayoutWriter& lw, int32_t depth) {
  // Depth 0 ends the recursion with a leaf of 24 bytes: the marker at 0, a count of 1 at 8 and a
  // reference at 16 to that single two-byte entry. The leaf markers used in the path data,
  // 0xFFFFFFFF and 0x80000000, both have the top bit set, while inner nodes hold 1.
  if (depth <= 0) {
    lw.Align(4);
    lw.Emit(Rec(24).U32(0, 0xFFFFFFFF).U32(8, 1).Inline(16));
    lw.Data(2, Pattern(2, 0x50));
    return;
  }
  lw.Align(4);
  // An inner node refers to its children from 8 and 16. The first child is written with its whole
  // subtree before the second starts. Both get the same depth, so depth 2 makes three inner nodes
  // and four leaves, and depth 12 already makes 4096 leaves.
  lw.Emit(Rec(24).U32(0, 1).Ref(8).Ref(16));
  WritePathTree(lw, depth - 1);
  WritePathTree(lw, depth - 1);
}

// Each array is a count in the header followed by a reference: 8 and 16, 28 and 32, 40 and 48, 56
// and 64, 120 and 128. The body must write the arrays in that same order, each with all its nested
// data, so the two bytes for 128 come only after the complete tree of 64.
void WritePathData(LayoutWriter& lw, int32_t depth) {
  Rec h(136);
  h.U32(8, 1).Inline(16).U32(28, 3).Inline(32).U32(40, 1).Inline(48).U32(56, 1).Inline(64).U32(120, 2).Inline(128);
  WriteNamedHeader(lw, h, "mp_test_paths", [&] {
    lw.Align(4);
    // The path node holds script strings 1 and 3 at 8 and 56, which the case reads back as "spawn"
    // and "glass". Its 16-bit count of 2 at 68 sizes the array at 72: two elements of 12 bytes
    // make the 24 bytes that follow.
    lw.Emit(Rec(176).U32(8, 1).U32(12, 2).U32(56, 3).U16(68, 2).Inline(72).Fill(100, 4, 0x99));
    lw.Data(4, Pattern(24, 0x10));
    lw.Data(1, Pattern(3, 0x20));
    // The array of one tree node at 48: a leaf whose bytes at +8 would misread as a child.
    lw.Align(4);
    // The count of 2 at 8 gives two entries of two bytes, the 4 bytes written next. Node kind has
    // to be decided from the marker at 0 before field 8 is interpreted, because in an inner node
    // the same field is a child reference.
    lw.Emit(Rec(24).U32(0, 0x80000000u).U32(8, 2).Inline(16));
    lw.Data(2, Pattern(4, 0x30));
    // One tree at 64.
    lw.Align(4);
    lw.Emit(Rec(16).U32(4, 1).Inline(8));
    WritePathTree(lw, depth);
    lw.Data(1, Pattern(2, 0x40));
  });
}

// A track of one segment linking to a chain of `depth` further segments.
void WriteTrackSegment(LayoutWriter& lw, int32_t depth) {
  lw.Align(4);
  bool link = depth > 0;
  // The count at 32 and the reference at 24 are set together, so the last segment has neither and
  // nothing follows its own data. The reference at 40 is absent in every segment.
  lw.Emit(Rec(72).Ref(0).U32(16, 1).Inline(8).U32(32, link ? 1 : 0).Inline(24, link).Inline(40, false));
  lw.Text("segment" + std::to_string(depth));
  lw.Align(4);
  // The one element of the array at 8. Its own count of 1 at 64 covers 12 bytes at 56, and these
  // must be written before the linked segments.
  lw.Emit(Rec(72).U32(64, 1).Inline(56));
  lw.Data(4, Pattern(12, 0x60));
  if (link) {
    lw.Align(8);
    // Links are an array of eight-byte references, not of segments, hence the extra cell aligned
    // to 8 and the double dereference in the check. Depth 2 writes "segment2", "segment1" and
    // "segment0", so a chain always has one segment more than its depth.
    lw.Emit(Rec(8).Ref(0));
    WriteTrackSegment(lw, depth - 1);
  }
}

void WriteVehicleTrack(LayoutWriter& lw, int32_t depth) {
  WriteNamedHeader(lw, Rec(24).Ref(8).U32(16, 1), "track", [&] { WriteTrackSegment(lw, depth); });
}

// The 48-byte entity lists (map_ents/1): one 8-byte, no 32-byte and two 20-byte elements.
Rec EntLists(Rec r, size_t at) { return r.U32(at + 0, 1).Ref(at + 8).U32(at + 32, 2).Ref(at + 40); }
void WriteEntLists(LayoutWriter& lw) {
  lw.Data(4, Pattern(8, 0x01));
  lw.Data(4, Pattern(40, 0x02));
}

// addon_map_ents/1 with a name, a 20-byte reference record and the 128-aligned arrays.
Rec AddonData(Rec r, size_t at) {
  return r.U32(at + 16, 1).Ref(at + 24).U32(at + 32, 1).Ref(at + 40).U32(at + 64, 1).Ref(at + 72).U16(at + 96, 1).Ref(at + 104)
      .Ref(at + 112);
}
void WriteAddonData(LayoutWriter& lw, const std::string& name) {
  lw.Align(4);
  lw.Emit(Rec(16).Ref(0));
  lw.Text(name);
  lw.Align(4);
  // The element for +40 is only a reference to the 20 bytes that follow it, so the check
  // dereferences twice to reach them.
  lw.Emit(Rec(16).Ref(0));
  lw.Data(4, Pattern(20, 0x03));
  lw.Align(4);
  // The 16-bit count of 2 at offset 2 sizes the array at 8: two elements of two bytes, 4 bytes in
  // all.
  lw.Emit(Rec(24).U16(2, 2).Ref(8));
  lw.Data(2, Pattern(4, 0x04));
  // The arrays for +104 and +112 each start on a 128-byte boundary. The first element's references
  // at 8 and 16 are resolved, down to the single byte for 16, before the second array begins.
  lw.Align(128);
  lw.Emit(Rec(48).Ref(8).Ref(16));
  lw.Align(4);
  lw.Emit(Rec(16).Ref(0));
  lw.Data(4, Pattern(20, 0x05));
  lw.Emit(Pattern(1, 0x06));
  lw.Data(128, Pattern(24, 0x07));
}

// A collision map: its own entity data at 16 shared through the alias slot of field 144 (which
// a submodel refers to), `triangles` 6-byte triangles with their bit bytes, a scriptable
// instance whose counts come from the scriptable it names, and a few other arrays.
void WriteClipMap(LayoutWriter& lw, uint32_t triangles) {
  Rec h = AddonData(Rec(640), 16);
  // Both triangle references are set whatever the count is. With one triangle, 6 bytes and then 4
  // bit bytes follow. With none, both arrays are empty and the next data is the 16-aligned array
  // for 280, so the two cases cover both forms.
  h.Ref(144, STREAM_FOLLOWS_SHARED).U32(152, 1).Inline(160).U32(216, triangles).Inline(224).Inline(232).U32(272, 1)
      .Inline(280).U32(288, 1).Inline(296).Inline(312).U8(320, 1).U16(392, 1).Inline(400).Inline(416).Inline(432)
      .Inline(448).U32(464, 2).Inline(472).U32(484, 1).Inline(496).U32(504, 1).Inline(512);
  WriteNamedHeader(lw, h, "maps/mp/test.d3dbsp", [&] {
    WriteAddonData(lw, "own_entity");
    // The record for field 144 is written in full, with its name "copy_entity", in the temporary
    // block. The stream therefore carries entity data twice, yet after loading field 144 must
    // equal the map's record at offset 16, which is named "own_entity".
    lw.Enter(ZONE_BLOCK_TEMP);
    // The slot's offset is kept because the submodel written further down refers back to it
    // instead of carrying a record of its own. It has to be reserved here, ahead of the shared
    // record, to match the point where field 144 is read.
    uint64_t slot = lw.Raw().ReserveAliasSlot();
    lw.Align(4);
    lw.Emit(AddonData(Rec(128), 0));
    WriteAddonData(lw, "copy_entity");
    lw.Leave();
    lw.Align(4);
    lw.Emit(Rec(80).Ref(0));
    WriteStandInRef(lw, ASSET_TYPE_XMODEL, "brush_model");
    lw.Data(2, Pattern(6 * triangles, 0x10));
    lw.Data(1, Pattern(triangles ? 4 : 0, 0x11));
    lw.Data(16, Pattern(32, 0x12));
    lw.Align(4);
    // Field 32 holds a packed reference to the alias slot, so no entity data follows this record.
    // In the addon_map_ents case the same field of an 80-byte record is followed by its data in
    // place.
    lw.Emit(Rec(80).Ref(32, fftest::Packed(ZONE_BLOCK_MAIN, slot)));
    lw.Align(4);
    lw.Emit(Rec(24).Ref(0));
    lw.Text("trigger_name");
    lw.Align(4);
    // Four references in one record, at 32, 48, 56 and 64. The model, effect, physics preset and
    // 44 plain bytes below must come in this order, which the check confirms field by field.
    lw.Emit(Rec(120).Ref(32).Ref(48).Ref(56).Ref(64));
    WriteStandInRef(lw, ASSET_TYPE_XMODEL, "crate");
    WriteStandInRef(lw, ASSET_TYPE_FX, "crate_fx");
    WriteStandInRef(lw, ASSET_TYPE_PHYSPRESET, "crate_physics");
    lw.Data(4, Pattern(44, 0x13));
    // Fields 416, 432 and 448 get 32, 40 and 20 bytes of runtime space. The block is entered and
    // left for each, so the stream returns to the main block before the script-string indices.
    lw.Enter(ZONE_BLOCK_RUNTIME);
    lw.Data(4, Bytes(32));
    lw.Leave();
    lw.Enter(ZONE_BLOCK_RUNTIME);
    lw.Data(4, Bytes(40));
    lw.Leave();
    lw.Enter(ZONE_BLOCK_RUNTIME);
    lw.Data(4, Bytes(20));
    lw.Leave();
    lw.Data(4, Indices(2));
    // The scriptable instance: 3 bytes by the scriptable's +58, runtime space by +53 and +57.
    lw.Align(4);
    lw.Emit(Rec(120).Ref(0).Inline(8).U32(40, 1).Inline(64).Inline(72));
    // The scriptable has to be written before the instance's arrays, since their sizes come from
    // its bytes: 3 at +58 gives the 3 bytes for field 8, 2 at +53 gives 8 runtime bytes for field
    // 64, and 5 at +57 gives 5 runtime bytes for field 72.
    lw.InlineAsset(ASSET_TYPE_SCRIPTABLE, [&] {
      WriteNamedHeader(lw, Rec(64).U8(53, 2).U8(57, 5).U8(58, 3), "door", [] {});
    });
    lw.Data(1, Pattern(3, 0x14));
    lw.Enter(ZONE_BLOCK_RUNTIME);
    lw.Data(4, Bytes(8));
    lw.Leave();
    lw.Enter(ZONE_BLOCK_RUNTIME);
    lw.Data(1, Bytes(5));
    lw.Leave();
    lw.Align(4);
    lw.Emit(Rec(16).Ref(0));
    lw.Text("scriptable_name");
  });
}

class WorldLayoutTest : public DamagedLayoutTest {
 protected:
  void SetUp() override {
    DamagedLayoutTest::SetUp();
    DB_XAssetStreamReaders[ASSET_TYPE_XMODEL] = ReadStandIn<ASSET_TYPE_XMODEL>;
    DB_XAssetStreamReaders[ASSET_TYPE_MATERIAL] = ReadStandIn<ASSET_TYPE_MATERIAL>;
    DB_XAssetStreamReaders[ASSET_TYPE_IMAGE] = ReadStandIn<ASSET_TYPE_IMAGE>;
    DB_XAssetStreamReaders[ASSET_TYPE_FX] = ReadStandIn<ASSET_TYPE_FX>;
    DB_XAssetStreamReaders[ASSET_TYPE_PHYSPRESET] = ReadStandIn<ASSET_TYPE_PHYSPRESET>;
    DB_XAssetStreamReaders[ASSET_TYPE_SOUND] = ReadStandIn<ASSET_TYPE_SOUND>;
  }

  // Builds one case per asset type: a name, the script strings, the writers for the zone's assets
  // and a check on the loaded record. The success, refusal and damage tests share the list, so a
  // new entry here is covered by all three.
  std::vector<LayoutCase> Cases() {
    std::vector<LayoutCase> cases;
    cases.push_back({"aipaths", kStrings, {{ASSET_TYPE_AIPATHS, [](LayoutWriter& lw) { WritePathData(lw, 2); }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(h, FindAsset(ASSET_TYPE_AIPATHS, "mp_test_paths"));
                       const uint8_t* node = P(h, 16);
                       EXPECT_EQ(ScriptText(node, 8), "spawn");
                       EXPECT_EQ(ScriptText(node, 56), "glass");
                       EXPECT_EQ(Data(node, 72, 24), Pattern(24, 0x10));
                       EXPECT_EQ(node[100], 0x99);
                       EXPECT_EQ(Data(h, 32, 3), Pattern(3, 0x20));
                       EXPECT_EQ(Data(P(h, 48), 16, 4), Pattern(4, 0x30));
                       const uint8_t* root = P(P(h, 64), 8);
                       // Two steps down either side of the depth 2 tree end at a leaf: here the
                       // second child's first child, and in the next check the first child's first
                       // child. Reading both shows that the second subtree starts where the first
                       // one ended.
                       const uint8_t* inner = P(P(root, 16), 8);
                       EXPECT_EQ(Data(P(P(root, 8), 8), 16, 2), Pattern(2, 0x50));
                       EXPECT_EQ(Data(inner, 16, 2), Pattern(2, 0x50));
                       EXPECT_EQ(Data(h, 128, 2), Pattern(2, 0x40));
                     }});
    cases.push_back({"vehicle_track", {}, {{ASSET_TYPE_VEHICLE_TRACK, [](LayoutWriter& lw) { WriteVehicleTrack(lw, 2); }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(h, FindAsset(ASSET_TYPE_VEHICLE_TRACK, "track"));
                       const uint8_t* segment = P(h, 8);
                       for (int32_t depth = 2; depth >= 0; --depth) {
                         ASSERT_NE(segment, nullptr);
                         EXPECT_EQ(Text(segment, 0), "segment" + std::to_string(depth));
                         EXPECT_EQ(Data(P(segment, 8), 56, 12), Pattern(12, 0x60));
                         // Field 24 leads to the reference cell and its offset 0 to the next
                         // segment. At depth 0 there is no link to follow, so the walk stops after
                         // three segments.
                         segment = depth ? P(P(segment, 24), 0) : nullptr;
                       }
                     }});
    cases.push_back({"map_ents", kStrings, {{ASSET_TYPE_MAP_ENTS, [](LayoutWriter& lw) {
                                               // The entity lists occupy 24 to 71, and a second
                                               // group of fields starts at 72, which is why offsets
                                               // are written as sums. The count of 2 at 72 sizes
                                               // the 4 bytes at 72 + 80, and the 16-bit count at 72
                                               // + 48 the 28 bytes at 72 + 56.
                                               Rec h = EntLists(Rec(256), 24);
                                               h.U32(16, 4).Inline(8);
                                               h.U32(72, 2).U16(72 + 48, 1).Inline(72 + 56).Inline(72 + 80).Inline(72 + 128);
                                               h.U16(224, 1).Inline(232).U16(240, 1).Inline(248);
                                               WriteNamedHeader(lw, h, "maps/mp/test.d3dbsp", [&] {
                                                 lw.Data(1, Pattern(4, 0x11));
                                                 WriteEntLists(lw);
                                                 lw.Data(4, Pattern(28, 0x12));
                                                 lw.Data(2, Pattern(4, 0x13));
                                                 lw.Data(2, Pattern(4, 0x14));
                                                 lw.Align(4);
                                                 lw.Emit(Rec(40).U32(4, 1).U32(8, 2).U32(12, 3));
                                                 lw.Align(4);
                                                 lw.Emit(Rec(16).U16(0, 1).Inline(8));
                                                 lw.Align(4);
                                                 // One group with three arrays of 64, 48 and 36 bytes
                                                 // at 8, 56 and 64. It is reached through two levels,
                                                 // the record at 248 and then that record's field 8.
                                                 lw.Emit(Rec(72).Inline(8).Inline(56).Inline(64));
                                                 lw.Data(1, Pattern(64, 0x15));
                                                 lw.Data(4, Pattern(48, 0x16));
                                                 lw.Data(4, Pattern(36, 0x17));
                                               });
                                             }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(h, FindAsset(ASSET_TYPE_MAP_ENTS, "maps/mp/test.d3dbsp"));
                       EXPECT_EQ(Data(h, 8, 4), Pattern(4, 0x11));
                       EXPECT_EQ(Data(h, 24 + 8, 8), Pattern(8, 0x01));
                       EXPECT_EQ(P(h, 24 + 24), nullptr);
                       EXPECT_EQ(Data(h, 24 + 40, 40), Pattern(40, 0x02));
                       EXPECT_EQ(Data(h, 72 + 56, 28), Pattern(28, 0x12));
                       EXPECT_EQ(Data(h, 72 + 80, 4), Pattern(4, 0x13));  // n = 2 two-byte elements
                       EXPECT_EQ(Data(h, 72 + 128, 4), Pattern(4, 0x14));
                       EXPECT_EQ(ScriptText(P(h, 232), 12), "glass");
                       const uint8_t* group = P(P(h, 248), 8);
                       EXPECT_EQ(Data(group, 8, 64), Pattern(64, 0x15));
                       EXPECT_EQ(Data(group, 64, 36), Pattern(36, 0x17));
                     }});
    cases.push_back({"addon_map_ents", {}, {{ASSET_TYPE_ADDON_MAP_ENTS, [](LayoutWriter& lw) {
                                               Rec h = EntLists(Rec(104), 24);
                                               // Entity data appears twice: once directly at 72,
                                               // and once under the 80-byte element of the array at
                                               // 88, through its field 32. The different names show
                                               // that each reference received its own record.
                                               h.Ref(72).U32(80, 1).Inline(88).Inline(96);
                                               WriteNamedHeader(lw, h, "addon", [&] {
                                                 WriteEntLists(lw);
                                                 lw.Align(4);
                                                 lw.Emit(AddonData(Rec(128), 0));
                                                 WriteAddonData(lw, "addon_first");
                                                 lw.Align(4);
                                                 lw.Emit(Rec(80).Ref(32));
                                                 lw.Align(4);
                                                 lw.Emit(AddonData(Rec(128), 0));
                                                 WriteAddonData(lw, "addon_second");
                                                 lw.Data(4, Pattern(60, 0x20));
                                               });
                                             }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(h, FindAsset(ASSET_TYPE_ADDON_MAP_ENTS, "addon"));
                       const uint8_t* first = P(h, 72);
                       EXPECT_EQ(Text(P(first, 24), 0), "addon_first");
                       EXPECT_EQ(Data(P(first, 40), 0, 20), Pattern(20, 0x03));
                       EXPECT_EQ(Data(P(first, 72), 8, 4), Pattern(4, 0x04));
                       EXPECT_EQ(reinterpret_cast<uintptr_t>(P(first, 104)) % 128, 0u);
                       EXPECT_EQ(Data(P(P(first, 104), 8), 0, 20), Pattern(20, 0x05));
                       EXPECT_EQ(Data(P(first, 104), 16, 1), Pattern(1, 0x06));
                       EXPECT_EQ(Data(first, 112, 24), Pattern(24, 0x07));
                       EXPECT_EQ(Text(P(P(P(h, 88), 32), 24), 0), "addon_second");
                       EXPECT_EQ(Data(h, 96, 60), Pattern(60, 0x20));
                     }});
    cases.push_back({"com_map", {}, {{ASSET_TYPE_COM_MAP, [](LayoutWriter& lw) {
                                        WriteNamedHeader(lw, Rec(40).U32(12, 2).Inline(16).U32(24, 1).Inline(32), "com", [&] {
                                          lw.Align(4);
                                          // Two elements of 120 bytes are emitted as one record,
                                          // so the second name reference sits at 120 + 112 = 232.
                                          // The whole array comes before the names of its
                                          // elements.
                                          lw.Emit(Rec(240).Ref(112).Ref(232));
                                          lw.Text("light0");
                                          lw.Text("light1");
                                          lw.Data(4, Pattern(10, 0x30));
                                        });
                                      }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(Text(P(h, 16), 112), "light0");
                       EXPECT_EQ(Text(P(h, 16) + 120, 112), "light1");
                       EXPECT_EQ(Data(h, 32, 10), Pattern(10, 0x30));
                     }});
    cases.push_back({"glass_map", kStrings, {{ASSET_TYPE_GLASS_MAP, [](LayoutWriter& lw) {
                                                WriteNamedHeader(lw, Rec(16).Inline(8), "glass_world", [&] {
                                                  lw.Align(4);
                                                  lw.Emit(Rec(144).U32(8, 1).Inline(0).U32(16, 1).Inline(24));
                                                  lw.Data(4, Pattern(12, 0x40));
                                                  lw.Align(4);
                                                  // Script string 3 at 8 reads back as "glass", and
                                                  // the 16-bit count of 2 at 12 sizes the 4 bytes at
                                                  // 16.
                                                  lw.Emit(Rec(24).Ref(0).U32(8, 3).U16(12, 2).Inline(16));
                                                  lw.Text("pane");
                                                  lw.Data(2, Pattern(4, 0x41));
                                                });
                                              }}},
                     [](const uint8_t* h) {
                       const uint8_t* data = P(h, 8);
                       EXPECT_EQ(Data(data, 0, 12), Pattern(12, 0x40));
                       const uint8_t* pane = P(data, 24);
                       EXPECT_EQ(Text(pane, 0), "pane");
                       EXPECT_EQ(ScriptText(pane, 8), "glass");
                       EXPECT_EQ(Data(pane, 16, 4), Pattern(4, 0x41));
                     }});
    cases.push_back({"fx_map", {}, {StandIn(ASSET_TYPE_SOUND, "null"), {ASSET_TYPE_FX_MAP, [](LayoutWriter& lw) {
                                       Rec h(176);
                                       // Runtime counts are large: they take no stream bytes.
                                       h.U32(8 + 8, 1).Inline(8 + 48).U32(8 + 12, 1000).U32(8 + 16, 7).U32(8 + 24, 3)
                                           .U32(8 + 36, 5).U32(8 + 20, 1).U32(8 + 44, 2);
                                       // Sets twelve references, at 8 + 56 to 8 + 144 in steps of
                                       // 8. They match the nine runtime arrays and three stream
                                       // arrays below one for one, so adding or dropping an array
                                       // shifts all later ones.
                                       for (size_t at = 56; at <= 144; at += 8) h.Inline(8 + at);
                                       WriteNamedHeader(lw, h, "fx_world", [&] {
                                         lw.Align(4);
                                         lw.Emit(Rec(112).Ref(40).Ref(24).Ref(64).Ref(96));
                                         // The data follows the loader's order, not the field
                                         // offsets: the physics preset for 40 comes before the
                                         // material for 24. The sound at 96 is written as a name,
                                         // and the check expects the sound asset found under it.
                                         WriteStandInRef(lw, ASSET_TYPE_PHYSPRESET, "glass_physics");
                                         WriteStandInRef(lw, ASSET_TYPE_MATERIAL, "glass_material");
                                         WriteStandInRef(lw, ASSET_TYPE_FX, "glass_shatter");
                                         WriteAliasName(lw, "glass_break");
                                         // The nine runtime arrays add up to 129140 bytes. They
                                         // are written with the sizes the header's counts imply,
                                         // and the two arrays of 1008 and 4000 bytes are aligned
                                         // to 16.
                                         lw.Enter(ZONE_BLOCK_RUNTIME);
                                         lw.Data(4, Bytes(32000));
                                         lw.Data(4, Bytes(32000));
                                         lw.Data(4, Bytes(48000));
                                         lw.Data(4, Bytes(20));
                                         lw.Data(4, Bytes(28));
                                         lw.Data(4, Bytes(84));
                                         lw.Data(16, Bytes(1008));
                                         lw.Data(4, Bytes(12000));
                                         lw.Data(16, Bytes(16 * 250));
                                         lw.Leave();
                                         lw.Data(2, Pattern(2, 0x50));
                                         lw.Data(4, Pattern(56, 0x51));
                                         lw.Data(4, Pattern(8, 0x52));
                                       });
                                     }}},
                     [](const uint8_t* h) {
                       const uint8_t* piece = P(h, 8 + 48);
                       EXPECT_EQ(P(piece, 40), FindAsset(ASSET_TYPE_PHYSPRESET, "glass_physics"));
                       EXPECT_NE(P(piece, 24), nullptr);
                       EXPECT_EQ(P(piece, 64), FindAsset(ASSET_TYPE_FX, "glass_shatter"));
                       EXPECT_EQ(P(piece, 96), FindAsset(ASSET_TYPE_SOUND, "glass_break"));
                       EXPECT_EQ(Data(h, 8 + 72, 48), Bytes(48, 0));
                       EXPECT_EQ(reinterpret_cast<uintptr_t>(P(h, 8 + 120)) % 16, 0u);
                       EXPECT_EQ(Data(h, 8 + 128, 2), Pattern(2, 0x50));
                       EXPECT_EQ(Data(h, 8 + 136, 56), Pattern(56, 0x51));
                       EXPECT_EQ(Data(h, 8 + 144, 8), Pattern(8, 0x52));
                     }});
    cases.push_back({"gfx_map", {}, {{ASSET_TYPE_GFX_MAP, [](LayoutWriter& lw) {
                                        Rec h(2536);
                                        // The array at 1928 has two 16-byte elements, and only the
                                        // second, at 16, refers to a material, so the check
                                        // expects null in the first. The count of 100 at 2440
                                        // gives 200 bytes of runtime space at 2176, two per
                                        // element.
                                        h.Ref(8).U32(1924, 2).Inline(1928).Ref(1952).Ref(2112).U32(2440, 100).Inline(2176);
                                        WriteNamedHeader(lw, h, "gfx", [&] {
                                          lw.Text("maps/mp/test.d3dbsp");
                                          lw.Align(4);
                                          lw.Emit(Rec(32).Ref(16));
                                          WriteStandInRef(lw, ASSET_TYPE_MATERIAL, "sky");
                                          WriteStandInRef(lw, ASSET_TYPE_MATERIAL, "outdoor");
                                          WriteStandInRef(lw, ASSET_TYPE_IMAGE, "lightmap");
                                          lw.Enter(ZONE_BLOCK_RUNTIME);
                                          lw.Data(2, Bytes(200));
                                          lw.Leave();
                                        });
                                      }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(h, FindAsset(ASSET_TYPE_GFX_MAP, "gfx"));
                       EXPECT_EQ(Text(h, 8), "maps/mp/test.d3dbsp");
                       EXPECT_EQ(P(P(h, 1928), 0), nullptr);
                       EXPECT_NE(P(P(h, 1928), 16), nullptr);
                       EXPECT_EQ(P(h, 2112), FindAsset(ASSET_TYPE_IMAGE, "lightmap"));
                       EXPECT_EQ(Data(h, 2176, 200), Bytes(200, 0));
                     }});
    for (uint32_t triangles : {1u, 0u}) {
      // The writer and the check capture the count by value, because both run after this loop has
      // ended.
      cases.push_back({triangles ? "col_map_mp" : "col_map_mp, no triangles", kStrings,
                       {{ASSET_TYPE_COL_MAP_MP, [triangles](LayoutWriter& lw) { WriteClipMap(lw, triangles); }}},
                       [triangles](const uint8_t* h) {
                         EXPECT_EQ(h, FindAsset(ASSET_TYPE_COL_MAP_MP, "maps/mp/test.d3dbsp"));
                         EXPECT_EQ(h, static_cast<const uint8_t*>(DB_XAssetPools[ASSET_TYPE_COL_MAP_MP]));
                         EXPECT_EQ(Text(P(h, 16 + 24), 0), "own_entity");
                         // The shared field designates the map's own record, and so does the
                         // submodel that refers to it.
                         EXPECT_EQ(P(h, 144), h + 16);
                         // The submodel's back reference and field 144 must give the same address
                         // inside the map's record, not a copy with equal contents.
                         EXPECT_EQ(P(P(h, 296), 32), h + 16);
                         EXPECT_EQ(P(P(h, 160), 0), FindAsset(ASSET_TYPE_XMODEL, "brush_model"));
                         EXPECT_EQ(Data(h, 224, 6 * triangles), Pattern(6 * triangles, 0x10));
                         EXPECT_EQ(Data(h, 232, triangles ? 4 : 0), Pattern(triangles ? 4 : 0, 0x11));
                         EXPECT_EQ(reinterpret_cast<uintptr_t>(P(h, 280)) % 16, 0u);
                         EXPECT_EQ(Data(h, 280, 32), Pattern(32, 0x12));
                         EXPECT_EQ(Text(P(h, 312), 0), "trigger_name");
                         const uint8_t* dynamic = P(h, 400);
                         EXPECT_EQ(P(dynamic, 32), FindAsset(ASSET_TYPE_XMODEL, "crate"));
                         EXPECT_EQ(P(dynamic, 48), FindAsset(ASSET_TYPE_FX, "crate_fx"));
                         EXPECT_EQ(P(dynamic, 56), FindAsset(ASSET_TYPE_PHYSPRESET, "crate_physics"));
                         EXPECT_EQ(Data(dynamic, 64, 44), Pattern(44, 0x13));
                         EXPECT_EQ(Data(h, 432, 40), Bytes(40, 0));
                         EXPECT_EQ(ScriptText(P(h, 472), 4), "target");
                         const uint8_t* instance = P(h, 496);
                         EXPECT_EQ(P(instance, 0), FindAsset(ASSET_TYPE_SCRIPTABLE, "door"));
                         EXPECT_EQ(Data(instance, 8, 3), Pattern(3, 0x14));
                         EXPECT_EQ(ScriptText(instance, 40), "spawn");
                         EXPECT_EQ(Data(instance, 72, 5), Bytes(5, 0));
                         EXPECT_EQ(Text(P(h, 512), 0), "scriptable_name");
                       }});
    }
    return cases;
  }
};

TEST_F(WorldLayoutTest, EachTypeLoadsIntoItsRecords) {
  for (const LayoutCase& c : Cases()) ExpectLoads(c);
}

TEST_F(WorldLayoutTest, CutOrBadReferencesAreDamagedStreams) {
  for (const LayoutCase& c : Cases()) ExpectRefused(c);
}

TEST_F(WorldLayoutTest, DamagedBytesEndInSuccessOrTheDamagedStreamError) { ExpectDamageHandled(Cases(), 300); }

// Path trees and vehicle track chains load at depths real maps use and are refused past the
// stream's nesting bound instead of recursing on.
TEST_F(WorldLayoutTest, DeepTreesAndChainsAreBounded) {
  struct Case {
    const char* name;
    XAssetType type;
    std::function<void(LayoutWriter&, int32_t)> write;
    int32_t depth;
    bool loads;
  };
  // Track depths sit on either side of the limit. As a chain has one segment more than its depth,
  // ZONE_STREAM_MAX_NESTING - 1 writes exactly as many segments as the bound and loads, and one
  // more is refused.
  const Case kCases[] = {
      {"path tree", ASSET_TYPE_AIPATHS, WritePathData, 12, true},
      {"path tree too deep", ASSET_TYPE_AIPATHS, WritePathData, ZONE_STREAM_MAX_NESTING + 1, false},
      {"track chain", ASSET_TYPE_VEHICLE_TRACK, WriteVehicleTrack, ZONE_STREAM_MAX_NESTING - 1, true},
      {"track chain too deep", ASSET_TYPE_VEHICLE_TRACK, WriteVehicleTrack, ZONE_STREAM_MAX_NESTING, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The cases load one after another in a single test, so each starts from a fresh state.
    Fresh();
    LayoutWriter lw;
    // A deep path tree is written as a single chain (both children leaves but the last).
    auto write = c.write;
    int32_t depth = c.depth;
    // WritePathTree doubles its output with each level, so beyond depth 12 a chain replaces it,
    // growing by only one 24-byte node per level while nesting just as deeply.
    if (c.type == ASSET_TYPE_AIPATHS && depth > 12) {
      write = [](LayoutWriter& w, int32_t d) {
        // A std::function held by name lets the lambda call itself through the captured reference.
        // It is used only while this writer runs, so the captured locals stay valid.
        std::function<void(int32_t)> chain = [&](int32_t level) {
          w.Align(4);
          if (level == 0) {
            w.Emit(Rec(24).U32(0, 0xFFFFFFFF));
            return;
          }
          // The second child's reference is written as 0, so only the child at 8 follows. The leaf
          // that ends the chain has no entries either.
          w.Emit(Rec(24).U32(0, 1).Ref(8).Ref(16, 0));
          chain(level - 1);
        };
        Rec h(136);
        // Only the tree array has a count and a reference. The other arrays stay empty, so the
        // chain is all the data after the name and the one tree record.
        h.U32(56, 1).Inline(64);
        WriteNamedHeader(w, h, "deep_paths", [&] {
          w.Align(4);
          w.Emit(Rec(16).U32(4, 1).Inline(8));
          chain(d);
        });
      };
    }
    Bytes stream = WriteLayoutZone(lw, kStrings, {{c.type, [&](LayoutWriter& w) { write(w, depth); }}});
    // An empty result means the zone loaded. A chain that is too deep must end in exactly the
    // damaged-stream error, so any other failure also fails the test.
    EXPECT_EQ(Load(stream), c.loads ? "" : DiscReadError());
  }
}

}  // namespace
