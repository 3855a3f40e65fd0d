// Round trips of map entities, addon map entities, collision maps, com maps, glass maps, AI
// paths, vehicle tracks, effect maps and world graphics.
#include "fastfile_writer/zone_layouts_effects.h"
#include "fastfile_writer/zone_layouts_gamedata.h"
#include "fastfile_writer/zone_layouts_materials.h"
#include "fastfile_writer/zone_layouts_models.h"
#include "fastfile_writer/zone_layouts_sounds.h"
#include "fastfile_writer/zone_layouts_world.h"
#include "tools/roundtrip_test_support.h"

using namespace roundtrip;

namespace {

// A material stand-alone enough to hang off another asset: the name pointer takes bytes 0 to 8, so
// the pattern starts at 8 and runs to 704.
FFWNode MaterialNode(const std::string& name) {
  FFWNode n = Named(FFW_MATERIAL_SIZE, 0, name.c_str());
  Fill(&n, 8, 704, 0x11);
  return n;
}
FFWNode ModelNode(const std::string& name) { return Named(FFW_XMODEL_SIZE, 0, name.c_str()); }

// Builds the element nodes behind one array pointer. The callback gets each zeroed-size node with
// its index, so elements can differ, and it has finished running on return, which lets callers
// capture locals by reference. The count field in the owner is not touched: callers set it
// themselves and must keep it equal to count.
std::vector<FFWNode> Records(size_t count, size_t size, const std::function<void(FFWNode*, size_t)>& fill) {
  std::vector<FFWNode> out;
  for (size_t i = 0; i < count; ++i) {
    FFWNode r = FFW_MakeNode(size);
    fill(&r, i);
    out.push_back(r);
  }
  return out;
}

// map_ents/1 at base: 2, 1 and 3 elements.
void SetTriggers(FFWNode* n, uint32_t base) {
  // Each count sits 8 bytes before its array pointer, and the byte totals follow from it: 16 / 2 =
  // 8, 32 / 1 = 32 and 60 / 3 = 20 bytes per element. Changing a count means resizing its array.
  Set32(n, base + 0, 2);
  Set32(n, base + 16, 1);
  Set32(n, base + 32, 3);
  FFW_NodeBytes(n, base + 8, Pattern(16, 0x21));
  FFW_NodeBytes(n, base + 24, Pattern(32, 0x22));
  FFW_NodeBytes(n, base + 40, Pattern(60, 0x23));
}

FFWNode MapEntsNode() {
  FFWNode n = Named(FFW_MAP_ENTS_SIZE, 0, "maps/mp/test.d3dbsp");
  // The length at 16 has to match the 11 bytes behind the pointer at 8.
  Set32(&n, 16, 11);
  FFW_NodeBytes(&n, 8, Pattern(11, 0x24));
  SetTriggers(&n, 24);
  SetTriggers(&n, 72);  // n = 2 for the client arrays
  // Two more counted arrays inside the block at 72: one element of 28 bytes, and five of one byte.
  Set16(&n, 72 + 48, 1);
  Set32(&n, 72 + 64, 5);
  FFW_NodeBytes(&n, 72 + 56, Pattern(28, 0x25));
  FFW_NodeBytes(&n, 72 + 72, Pattern(5, 0x26));
  // Pairs of offset within the block and bytes per element. The loop doubles the size because
  // SetTriggers wrote 2 at the block's start: {96, 12} becomes 24 bytes at 72 + 96 = 168. The
  // offset doubles as the pattern seed, so each of these arrays gets its own.
  const std::pair<uint32_t, size_t> client[] = {{80, 2}, {88, 1}, {96, 12}, {104, 4}, {112, 2}, {120, 2}, {128, 2}};
  for (const auto& [at, size] : client) FFW_NodeBytes(&n, 72 + at, Pattern(2 * size, static_cast<uint8_t>(at)));
  Set16(&n, 208, 2);
  FFW_NodeBytes(&n, 216, Pattern(56, 0x27));
  Set16(&n, 224, 1);
  // Script strings are keyed by their byte offset in the record, here 4 and 12. The fill begins at
  // 16 so that it stays clear of both.
  FFW_NodeField(&n, 232).records = Records(1, FFW_MAP_ENTS_SPAWN_SIZE, [](FFWNode* r, size_t) {
    r->scriptStrings[4] = "mp_spawn";
    r->scriptStrings[12] = "allies";
    Fill(r, 16, 40, 0x28);
  });
  Set16(&n, 240, 1);
  FFWNode point = FFW_MakeNode(FFW_MAP_ENTS_SPLINE_POINT_SIZE);
  // Bytes 16 to 56 are plain data between the pointer at 8 and those at 56 and 64, which get
  // arrays of their own.
  Fill(&point, 16, 56, 0x29);
  FFW_NodeBytes(&point, 8, Pattern(64, 0x2A));
  FFW_NodeBytes(&point, 56, Pattern(48, 0x2B));
  FFW_NodeBytes(&point, 64, Pattern(36, 0x2C));
  FFWNode spline = FFW_MakeNode(FFW_MAP_ENTS_SPLINE_SIZE);
  Set16(&spline, 0, 2);
  // The count of 2 is met by listing the same point twice; the vector holds two separate nodes,
  // each with its three arrays.
  FFW_NodeField(&spline, 8).records = {point, point};
  FFW_NodeField(&n, 248).records = {spline};
  return n;
}

// addon_map_ents/1 at base of n, with every array.
void SetAddonCollision(FFWNode* n, uint32_t base) {
  // The base lets one routine fill a record of its own (base 0) or the one embedded in the
  // collision map's header (base 16). Counts and arrays must agree here too: 2 named records at
  // 24, 3 single bytes at 56, and 4 bytes at 88 for a count of 2. Seeds run from 0x31 to 0x39 to
  // tell the arrays apart.
  Set32(n, base + 0, 1);
  FFW_NodeBytes(n, base + 8, Pattern(20, 0x31));
  Set32(n, base + 16, 2);
  FFW_NodeField(n, base + 24).records = Records(2, 16, [](FFWNode* r, size_t i) {
    FFW_NodeString(r, 0, ("brush_" + std::to_string(i)).c_str());
  });
  Set32(n, base + 32, 1);
  FFW_NodeField(n, base + 40).records = Records(1, 16, [](FFWNode* r, size_t) { FFW_NodeBytes(r, 0, Pattern(20, 0x32)); });
  Set32(n, base + 48, 3);
  FFW_NodeBytes(n, base + 56, Pattern(3, 0x33));
  Set32(n, base + 64, 1);
  FFW_NodeField(n, base + 72).records = Records(1, 24, [](FFWNode* r, size_t) {
    // The element count lies inside the record: 3 elements of 2 bytes make the 6 bytes at 8.
    Set16(r, 2, 3);
    FFW_NodeBytes(r, 8, Pattern(6, 0x34));
  });
  Set32(n, base + 80, 2);
  FFW_NodeBytes(n, base + 88, Pattern(4, 0x35));
  Set16(n, base + 96, 1);
  FFW_NodeField(n, base + 104).records = Records(1, FFW_ADDON_NODE_SIZE, [](FFWNode* r, size_t) {
    FFWNode inner = FFW_MakeNode(16);
    FFW_NodeBytes(&inner, 0, Pattern(20, 0x36));
    FFW_NodeRecord(r, 8, inner);
    FFW_NodeBytes(r, 16, Bytes{0x37});
  });
  FFW_NodeBytes(n, base + 112, Pattern(24, 0x38));
  FFW_NodeBytes(n, base + 120, Pattern(4, 0x39));
}

FFWNode AddonMapEntsNode() {
  FFWNode n = Named(FFW_ADDON_MAP_ENTS_SIZE, 0, "addon");
  Set32(&n, 16, 4);
  FFW_NodeBytes(&n, 8, Pattern(4, 0x41));
  SetTriggers(&n, 24);
  FFWNode collision = FFW_MakeNode(FFW_ADDON_COLLISION_SIZE);
  SetAddonCollision(&collision, 0);
  // The same node content is used here and again inside the model at 32. No label ties the two
  // uses together, unlike the shared record in ColMapNode.
  FFW_NodeRecord(&n, 72, collision);
  Set32(&n, 80, 1);
  FFWNode model = FFW_MakeNode(FFW_ADDON_MODEL_SIZE);
  // The fill stops at 32, where the pointer to the collision record begins.
  Fill(&model, 0, 32, 0x42);
  FFW_NodeRecord(&model, 32, collision);
  FFW_NodeField(&n, 88).records = {model};
  FFW_NodeBytes(&n, 96, Pattern(60, 0x43));
  return n;
}

FFWNode ScriptableNode() {
  FFWNode s = Named(FFW_SCRIPTABLE_SIZE, 0, "col_scriptable");
  Set8(&s, 57, 3);
  Set8(&s, 58, 5);
  return s;  // no parts (byte 53 is 0) or notes
}

FFWNode ColMapNode(FFWZone* zone) {
  FFWNode n = Named(FFW_COL_MAP_MP_SIZE, 0, "maps/mp/test.d3dbsp");
  SetAddonCollision(&n, 16);
  FFWNode copy = FFW_MakeNode(FFW_ADDON_COLLISION_SIZE);
  SetAddonCollision(&copy, 0);
  // The label has to exist before the fields that use it: the shared field at 144 carries it, and
  // the second record at 296 refers to it.
  const FFWLabel slot = FFW_NewLabel(zone);
  FFWField& shared = FFW_NodeField(&n, 144, FFW_FIELD_SHARED);
  shared.records.push_back(copy);
  shared.label = slot;
  Set32(&n, 152, 1);
  FFW_NodeField(&n, 160).records = Records(1, 80, [](FFWNode* r, size_t) { AssetField(r, 0, ModelNode("col_model")); });
  Set32(&n, 168, 1);
  FFW_NodeField(&n, 176).records = Records(1, 16, [](FFWNode* r, size_t) { FFW_NodeBytes(r, 0, Pattern(20, 0x51)); });
  Set32(&n, 184, 1);
  FFW_NodeBytes(&n, 192, Pattern(40, 0x52));
  // Two elements of 12 bytes each give the 24 bytes at 208.
  Set32(&n, 200, 2);
  FFW_NodeBytes(&n, 208, Pattern(24, 0x53));
  Set32(&n, 216, 1);  // 6 bytes at 224 and ((3 + 31) >> 3) & ~3 = 4 bytes at 232
  FFW_NodeBytes(&n, 224, Pattern(6, 0x54));
  FFW_NodeBytes(&n, 232, Pattern(4, 0x55));
  Set32(&n, 240, 1);
  FFW_NodeBytes(&n, 248, Pattern(28, 0x56));
  Set32(&n, 256, 1);
  FFW_NodeField(&n, 264).records = Records(1, 16, [](FFWNode* r, size_t) { FFW_NodeBytes(r, 8, Pattern(28, 0x57)); });
  Set32(&n, 272, 1);
  FFW_NodeBytes(&n, 280, Pattern(32, 0x58));
  Set32(&n, 288, 2);  // one inline copy, one through the header copy's slot
  FFW_NodeField(&n, 296).records = Records(2, 80, [&](FFWNode* r, size_t i) {
    if (i == 0) {
      FFWNode c = FFW_MakeNode(FFW_ADDON_COLLISION_SIZE);
      // Only the first array is present in this inline copy, so a sparse record is covered beside
      // the full one built by SetAddonCollision.
      Set32(&c, 0, 1);
      FFW_NodeBytes(&c, 8, Pattern(20, 0x59));
      FFW_NodeRecord(r, 32, c);
    } else {
      FFW_NodeRef(r, 32, slot);
    }
  });
  Set16(&n, 376, 1);
  FFW_NodeBytes(&n, 384, Pattern(28, 0x5A));
  AssetField(&n, 304, MapEntsNode());
  Set8(&n, 320, 1);
  FFW_NodeField(&n, 312).records = Records(1, 24, [](FFWNode* r, size_t) { FFW_NodeString(r, 0, "stage"); });
  SetTriggers(&n, 328);
  Set16(&n, 392, 1);
  Set16(&n, 394, 0);
  FFW_NodeField(&n, 400).records = Records(1, FFW_COL_MAP_MODEL_SIZE, [](FFWNode* r, size_t) {
    AssetField(r, 32, ModelNode("static_model"));
    AssetField(r, 48, Named(FFW_FX_SIZE, 0, "model_fx"));
    AssetField(r, 56, Named(88, 0, "model_preset"));
    FFW_NodeBytes(r, 64, Pattern(44, 0x5B));
    FFW_NodeBytes(r, 72, Pattern(28, 0x5C));
  });
  FFW_NodeBytes(&n, 416, Bytes(32, 0));
  FFW_NodeBytes(&n, 432, Bytes(40, 0));
  FFW_NodeBytes(&n, 448, Bytes(20, 0));
  Set32(&n, 464, 2);
  // This is a pointer to an array of two script strings, so they go into the field; strings stored
  // directly in a record, such as the one at 40 below, go into the node's own map by offset.
  FFW_NodeField(&n, 472).scriptStrings = {"script_a", "script_b"};
  // Offsets written as 480 + x are relative to a block that starts at 480 in the header. Its count
  // at 4 belongs to the records at 16, and the one at 24 to those at 32.
  Set32(&n, 480 + 4, 1);
  FFW_NodeField(&n, 480 + 16).records = Records(1, FFW_COL_MAP_SCRIPTABLE_SIZE, [](FFWNode* r, size_t) {
    AssetField(r, 0, ScriptableNode());
    FFW_NodeBytes(r, 8, Pattern(5, 0x5D));
    r->scriptStrings[40] = "scriptable_tag";
    FFW_NodeBytes(r, 72, Bytes(3, 0));  // runtime space
  });
  Set32(&n, 480 + 24, 1);
  FFW_NodeField(&n, 480 + 32).records = Records(1, 16, [](FFWNode* r, size_t) { FFW_NodeString(r, 0, "named"); });
  return n;
}

FFWNode AiPathsNode() {
  FFWNode n = Named(FFW_AIPATHS_SIZE, 0, "paths");
  Set32(&n, 8, 1);
  FFW_NodeField(&n, 16).records = Records(1, FFW_AIPATHS_NODE_SIZE, [](FFWNode* r, size_t) {
    r->scriptStrings[8] = "node_type";
    r->scriptStrings[56] = "target";
    Set16(r, 68, 2);
    // Two elements of 12 bytes, by the count at 68. The fill that follows starts at 80, just past
    // this 8-byte pointer.
    FFW_NodeBytes(r, 72, Pattern(24, 0x61));
    Fill(r, 80, 176, 0x62);
  });
  Set32(&n, 28, 3);
  FFW_NodeBytes(&n, 32, Pattern(3, 0x63));
  // A tree node is read in two ways. With -1 at 0 it is a leaf, holding a count at 8 and that many
  // 2-byte values at 16; otherwise, as in inner below, 8 and 16 point to two child nodes. An empty
  // leaf leaves its array pointer unset.
  auto leaf = [](int32_t count) {
    FFWNode l = FFW_MakeNode(FFW_AIPATHS_TREE_SIZE);
    Set32(&l, 0, 0xFFFFFFFFu);
    Set32(&l, 8, static_cast<uint32_t>(count));
    if (count) FFW_NodeBytes(&l, 16, Pattern(2 * static_cast<size_t>(count), 0x64));
    return l;
  };
  FFWNode inner = FFW_MakeNode(FFW_AIPATHS_TREE_SIZE);
  Set32(&inner, 0, 1);
  FFW_NodeRecord(&inner, 8, leaf(2));
  FFW_NodeRecord(&inner, 16, leaf(0));
  Set32(&n, 40, 2);
  FFW_NodeField(&n, 48).records = {inner, leaf(1)};
  Set32(&n, 56, 1);
  FFWNode array = FFW_MakeNode(16);
  Set32(&array, 4, 2);
  FFW_NodeField(&array, 8).records = {inner, leaf(3)};
  FFW_NodeField(&n, 64).records = {array};
  // The remainder by 7 supplies a different small count for each offset: 2, 4, 3 and 1. The arrays
  // land at 80, 96, 112 and 128; only the count at 108 has its pointer 4 bytes on, the others 8.
  for (uint32_t at : {72u, 88u, 108u, 120u}) {
    Set32(&n, at, at % 7);
    if (at % 7) FFW_NodeBytes(&n, at < 100 ? at + 8 : (at == 108 ? 112 : 128), Pattern(at % 7, static_cast<uint8_t>(at)));
  }
  return n;
}

FFWNode VehicleTrackNode(FFWZone* zone) {
  // Created before any segment is built, because the second segment already refers to it. It gains
  // its target when it is attached to the segments field below, whose data begins with seg_a.
  const FFWLabel first = FFW_NewLabel(zone);
  auto segment = [&](const char* name, bool link) {
    FFWNode s = FFW_MakeNode(FFW_VEHICLE_TRACK_SEGMENT_SIZE);
    FFW_NodeString(&s, 0, name);
    Set32(&s, 16, 1);
    FFW_NodeField(&s, 8).records = Records(1, 72, [](FFWNode* r, size_t) {
      // Here the count comes after its pointer: 2 elements of 12 bytes behind the pointer at 56.
      Set32(r, 64, 2);
      FFW_NodeBytes(r, 56, Pattern(24, 0x71));
    });
    if (link) {
      Set32(&s, 32, 1);
      FFWNode next = FFW_MakeNode(8);
      FFW_NodeRef(&next, 0, first);  // back to the first segment
      FFW_NodeField(&s, 24).records = {next};
    }
    Fill(&s, 56, 72, 0x72);
    return s;
  };
  FFWNode n = Named(FFW_VEHICLE_TRACK_SIZE, 0, "track");
  Set32(&n, 16, 2);
  FFWField& segments = FFW_NodeField(&n, 8);
  segments.records = {segment("seg_a", false), segment("seg_b", true)};
  segments.label = first;
  return n;
}

FFWNode FxMapNode() {
  FFWNode n = Named(FFW_FX_MAP_SIZE, 0, "fxmap");
  // Offsets below are relative to a record embedded after the name pointer, so b + 48 is byte 56
  // of the asset.
  const uint32_t b = 8;
  Set32(&n, b + 8, 1);
  Set32(&n, b + 12, 5);
  Set32(&n, b + 16, 2);
  Set32(&n, b + 20, 1);
  Set32(&n, b + 24, 3);
  Set32(&n, b + 36, 1);
  Set32(&n, b + 44, 2);
  FFW_NodeField(&n, b + 48).records = Records(1, FFW_FX_MAP_ENTRY_SIZE, [](FFWNode* r, size_t) {
    AssetField(r, 40, Named(88, 0, "fxmap_preset"));
    AssetField(r, 24, MaterialNode("fxmap_mtl"));
    AssetField(r, 56, Named(FFW_FX_SIZE, 0, "fxmap_fx"));
    // The sound is given by name, not as a nested asset; the fx_map case lists a sound asset
    // called snd_fxmap ahead of the map.
    FFW_NodeField(r, 88).text = "snd_fxmap";
    Fill(r, 104, 112, 0x81);
  });
  // Sizes here are whole byte totals, not sizes per element as in MapEntsNode, so they need
  // adjusting by hand if the counts above change.
  const std::pair<uint32_t, size_t> runtime[] = {{56, 160}, {64, 160}, {72, 240}, {80, 4}, {88, 8},
                                                 {96, 24},  {104, 16}, {112, 60}, {120, 32}};
  for (const auto& [at, size] : runtime) FFW_NodeBytes(&n, b + at, Bytes(size, 0));
  FFW_NodeBytes(&n, b + 128, Pattern(2, 0x82));
  FFW_NodeBytes(&n, b + 136, Pattern(56, 0x83));
  FFW_NodeBytes(&n, b + 144, Pattern(8, 0x84));
  return n;
}

FFWNode GfxMapNode() {
  FFWNode n = Named(FFW_GFX_MAP_SIZE, 0, "maps/mp/test.d3dbsp");
  FFW_NodeString(&n, 8, "test");
  // The pattern ends where the count at 1924 begins.
  Fill(&n, 16, 1924, 0x91);
  Set32(&n, 1924, 2);
  FFW_NodeField(&n, 1928).records = Records(2, 16, [](FFWNode* r, size_t i) {
    // The first record keeps its material pointer unset, so both a null and a filled reference are
    // exercised.
    if (i == 1) AssetField(r, 0, MaterialNode("sky"));
    Fill(r, 8, 16, 0x92);
  });
  AssetField(&n, 1952, MaterialNode("outdoor"));
  // An image keeps its name pointer at 48, while the other named assets here have it at 0.
  FFWNode image = Named(FFW_IMAGE_SIZE, 48, "lightmap");
  Set8(&image, 27, 2);
  AssetField(&n, 2112, image);
  // This count lies far from its array: 3 elements of 2 bytes make the 6 bytes at 2176.
  Set32(&n, 2440, 3);
  FFW_NodeBytes(&n, 2176, Bytes(6, 0));  // runtime space
  return n;
}

FFWNode SoundNode(const char* name) {
  FFWNode n = Named(FFW_SOUND_SIZE, 0, name);
  FFW_NodeField(&n, 8);
  return n;
}

// Each case has a name, a builder and an optional check on the loaded header. Builders receive the
// zone because labels are made from it, which the collision map and vehicle track need. A case
// added here is picked up by both tests below.
std::vector<RoundTripCase> Cases() {
  std::vector<RoundTripCase> cases;
  cases.push_back({"map_ents", [](FFWZone*) { return std::vector<Asset>{{ASSET_TYPE_MAP_ENTS, MapEntsNode()}}; }, nullptr});
  cases.push_back({"addon_map_ents",
                   [](FFWZone*) { return std::vector<Asset>{{ASSET_TYPE_ADDON_MAP_ENTS, AddonMapEntsNode()}}; }, nullptr});
  // The shared copy has the same contents as the embedded record, so comparing contents could not
  // tell them apart; the extra check compares addresses.
  cases.push_back({"col_map_mp", [](FFWZone* z) { return std::vector<Asset>{{ASSET_TYPE_COL_MAP_MP, ColMapNode(z)}}; },
                   [](const uint8_t* h) {
                     // The shared copy designates the header's own embedded record.
                     EXPECT_EQ(Get64(h + 144), reinterpret_cast<uintptr_t>(h + 16));
                   }});
  cases.push_back({"com_map",
                   [](FFWZone*) {
                     FFWNode n = Named(FFW_COM_MAP_SIZE, 0, "com");
                     Set32(&n, 12, 2);
                     FFW_NodeField(&n, 16).records = Records(2, 120, [](FFWNode* r, size_t i) {
                       // The fill ends at the string pointer at 112, and only the first of the two
                       // records gets a string.
                       Fill(r, 0, 112, 0xA1);
                       if (i == 0) FFW_NodeString(r, 112, "light");
                     });
                     Set32(&n, 24, 3);
                     FFW_NodeBytes(&n, 32, Pattern(30, 0xA2));
                     return std::vector<Asset>{{ASSET_TYPE_COM_MAP, n}};
                   },
                   nullptr});
  cases.push_back({"glass_map",
                   [](FFWZone*) {
                     FFWNode data = FFW_MakeNode(144);
                     // The count at 8 follows its pointer at 0: 2 elements of 12 bytes. From 32 to
                     // the end the record is plain data.
                     Set32(&data, 8, 2);
                     FFW_NodeBytes(&data, 0, Pattern(24, 0xB1));
                     Set32(&data, 16, 1);
                     FFW_NodeField(&data, 24).records = Records(1, 24, [](FFWNode* r, size_t) {
                       FFW_NodeString(r, 0, "glass");
                       r->scriptStrings[8] = "glass_name";
                       Set16(r, 12, 2);
                       FFW_NodeBytes(r, 16, Pattern(4, 0xB2));
                     });
                     Fill(&data, 32, 144, 0xB3);
                     FFWNode n = Named(FFW_GLASS_MAP_SIZE, 0, "glass_map");
                     FFW_NodeRecord(&n, 8, data);
                     return std::vector<Asset>{{ASSET_TYPE_GLASS_MAP, n}};
                   },
                   nullptr});
  cases.push_back({"aipaths", [](FFWZone*) { return std::vector<Asset>{{ASSET_TYPE_AIPATHS, AiPathsNode()}}; }, nullptr});
  cases.push_back({"vehicle_track",
                   [](FFWZone* z) { return std::vector<Asset>{{ASSET_TYPE_VEHICLE_TRACK, VehicleTrackNode(z)}}; }, nullptr});
  cases.push_back({"fx_map",
                   [](FFWZone*) {
                     return std::vector<Asset>{{ASSET_TYPE_SOUND, SoundNode("null")},
                                               {ASSET_TYPE_SOUND, SoundNode("snd_fxmap")},
                                               {ASSET_TYPE_FX_MAP, FxMapNode()}};
                   },
                   nullptr});
  cases.push_back({"gfx_map", [](FFWZone*) { return std::vector<Asset>{{ASSET_TYPE_GFX_MAP, GfxMapNode()}}; }, nullptr});
  return cases;
}

class WorldRoundTripTest : public RoundTripTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, so this entry is added to whatever list it leaves. It concerns
    // images, of which GfxMapNode's lightmap is the one built here.
    RoundTripTest::SetUp();
    rewritten_.push_back({ASSET_TYPE_IMAGE, 28, 30});
  }
};

TEST_F(WorldRoundTripTest, EveryTypeLoadsAsWritten) {
  for (const RoundTripCase& c : Cases()) ExpectRoundTrip(c);
}

TEST_F(WorldRoundTripTest, CutsAndBadReferencesAreRefused) {
  for (const RoundTripCase& c : Cases()) ExpectRefused(c);
}

}  // namespace
