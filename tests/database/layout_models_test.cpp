// Stream layouts of physics presets, physics collision maps, animations, model surfaces, models
// and anim classes: each loads from bytes in the loader's order into the expected records, and
// every cut or bad reference in them is refused as a damaged stream.
#include <cstring>
#include <functional>

#include "database/assets/materials.h"
#include "database/assets/models.h"
#include "database/layout2_test_support.h"
#include "database/layout_test_writer.h"
#include "database/asset_unload.h"
#include "script/scr_memory_tree.h"
#include "script/scr_string.h"

using namespace layouttest;
using fftest::Packed;

namespace {

void WritePhysPreset(LayoutWriter& lw, const std::string& name) {
  lw.Emit(Rec(88).Ref(0).Ref(32).Fill(8, 24, 0x11));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text(name);
  lw.Text(name + "_snd");
  lw.Leave();
}

void WritePhysCollmap(LayoutWriter& lw) {
  lw.Emit(Rec(88).Ref(0).U32(8, 1).Inline(16));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text("collmap");
  lw.Align(4);
  lw.Emit(Rec(72).Inline(0));
  lw.Align(4);
  // The geometry: brush at 24 (2 sides, 3 bytes at its +16), planes at 80 (2 of 20 bytes).
  lw.Emit(Rec(88).U16(24, 2).Inline(32).Inline(40).U32(72, 3).Ref(80));
  lw.Align(4);
  lw.Emit(Rec(32).Ref(0).Ref(16));
  lw.Data(4, Pattern(20, 0x10));
  lw.Data(4, Pattern(20, 0x30));
  lw.Data(1, Pattern(3, 0x50));
  lw.Data(4, Pattern(40, 0x60));
  lw.Leave();
}

// An animation with `frames` frames: 2 bones, 1 notify, the three delta parts (translation with
// 2 keys, 2-component rotation without keys, 4-component rotation with 1 key) and data arrays.
void WriteXAnim(LayoutWriter& lw, uint16_t frames, bool smallKeys) {
  uint64_t index = frames >= 256 ? 2 : 1;
  Rec h(136);
  h.Ref(0).U16(8, 3).U16(10, 2).U16(12, 1).U16(14, 1).U16(16, 1).U16(18, frames).U8(30, 2).U8(31, 1);
  h.U32(36, 1).U32(40, 5);
  h.Inline(56).Inline(64).Inline(72).Inline(80).Inline(88).Inline(96).Inline(104).Inline(112).Inline(120).Inline(128);
  lw.Emit(h);
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text("anim");
  lw.Align(4);
  lw.Emit(Rec(8).U32(0, 1).U32(4, 2));  // bone names: strings 1 and 2
  lw.Align(4);
  lw.Emit(Rec(8).U32(0, 3));  // the notify's name
  lw.Align(4);
  lw.Emit(Rec(24).Inline(0).Inline(8).Inline(16));
  // Translation: head, body with the key pointer at its +24, 3 frame indices, keys.
  lw.Align(4);
  lw.Emit(Rec(8).U16(0, 2).U8(2, smallKeys ? 1 : 0));
  lw.Emit(Rec(32).Inline(24));
  lw.Emit(Pattern(3 * index, 0x20));
  lw.Data(smallKeys ? 1 : 4, Pattern(smallKeys ? 9 : 18, 0x40));
  // 2-component rotation without keys: one frame of 4 bytes.
  lw.Align(4);
  lw.Emit(Rec(8));
  lw.Emit(Pattern(4, 0x70));
  // 4-component rotation with 1 key.
  lw.Align(4);
  lw.Emit(Rec(8).U16(0, 1));
  lw.Emit(Rec(8).Inline(0));
  lw.Emit(Pattern(2 * index, 0x80));
  lw.Data(4, Pattern(16, 0x90));
  lw.Data(1, Pattern(3, 0xA0));
  lw.Data(2, Pattern(4, 0xA8));
  lw.Data(4, Pattern(4, 0xB0));
  lw.Data(2, Pattern(2, 0xB8));
  lw.Data(1, Pattern(1, 0xC0));
  lw.Data(4, Pattern(4, 0xC4));
  lw.Data(frames >= 256 ? 2 : 1, Pattern(5 * index, 0xD0));
  lw.Leave();
}

void WriteXModelSurfs(LayoutWriter& lw, const std::string& name) {
  Rec h(56);
  h.Ref(0).Inline(8).U16(16, 1);
  for (int i = 0; i < 8; ++i) h.U32(20 + 4 * static_cast<size_t>(i), 0x100u + static_cast<uint32_t>(i));
  lw.Emit(h);
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text(name);
  lw.Align(4);
  // 2 vertices, 1 triangle, 1 rigid list; blend counts 1 and 1 (weighted 1 + 3 = 4, total 2).
  Rec s(200);
  s.U16(2, 2).U16(4, 1).U8(6, 1).U16(8, 1).U16(10, 1);
  s.Ref(24).Ref(32).Ref(64).Ref(72).Ref(80).Ref(104).Ref(112).Fill(40, 24, 0xEE);
  lw.Emit(s);
  lw.Data(16, Pattern(64, 1));
  lw.Data(16, Pattern(6, 2));
  lw.Align(4);
  lw.Emit(Rec(16).Ref(8));
  lw.Align(4);
  lw.Emit(Rec(56).U32(24, 1).Inline(32).U32(40, 2).Inline(48));
  lw.Data(16, Pattern(16, 3));
  lw.Data(2, Pattern(4, 4));
  lw.Data(2, Pattern(8, 5));
  lw.Data(4, Pattern(16, 6));
  lw.Data(4, Pattern(8, 7));
  lw.Data(2, Pattern(64, 8));
  lw.Leave();
}

// A model with `bones` bones of which `roots` have no parent; one material, one level of
// detail with its surfaces, and a physics preset.
void WriteXModel(LayoutWriter& lw, uint8_t bones, uint8_t roots) {
  size_t parented = bones - roots;
  Rec h(552);
  h.Ref(0).U8(8, bones).U8(9, roots).U8(10, 1).U8(11, 1);
  h.Ref(56).Ref(64).Ref(72).Ref(80).Ref(88).Ref(96).Ref(104).Inline(112).Ref(128);
  h.U8(457, 1).U32(460, 1).Inline(464).Inline(480).Ref(528);
  lw.Emit(h);
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text("model");
  lw.Align(4);
  Rec names(4 * bones);
  for (uint8_t i = 0; i < bones; ++i) names.U32(4 * i, i % 3 + 1u);
  lw.Emit(names);
  lw.Data(1, Pattern(parented, 0x10));
  lw.Data(2, Pattern(8 * parented, 0x20));
  lw.Data(4, Pattern(12 * parented, 0x30));
  lw.Data(1, Pattern(bones, 0x40));
  lw.Data(4, Pattern(32 * static_cast<size_t>(bones), 0x50));
  lw.Data(16, Pattern(16, 0x60));
  lw.Align(8);
  lw.Emit(Rec(8).Ref(0));
  lw.InlineAsset(ASSET_TYPE_MATERIAL, [&] { WriteTestMaterial(lw, "model_mtl"); });
  lw.InlineAsset(ASSET_TYPE_XMODELSURFS, [&] { WriteXModelSurfs(lw, "model_surfs"); });
  lw.Data(4, Pattern(36, 0x70));
  lw.Data(4, Pattern(28 * static_cast<size_t>(bones), 0x80));
  lw.InlineAsset(ASSET_TYPE_PHYSPRESET, [&] { WritePhysPreset(lw, "model_phys"); });
  lw.Leave();
}

// Where the class's name text and its set record lie in the main block, for references to them.
struct AnimClassPlaces {
  uint64_t name = 0;
  uint64_t set = 0;
};

void WriteAnimClassSet(LayoutWriter& lw);

// setRef and lastStrings are the references of the class's set (+8) and of its last script-string
// list (+80): both follow inline by default.
void WriteAnimClassWith(LayoutWriter& lw, uint64_t setRef, uint64_t lastStrings, AnimClassPlaces* places) {
  lw.Emit(Rec(88).Ref(0).Ref(8, setRef).U32(20, 4).U16(32, 1).U16(34, 1).Ref(40).Ref(48).Ref(56).Ref(64).Ref(72).Ref(80, lastStrings));
  lw.Enter(ZONE_BLOCK_MAIN);
  if (places) places->name = lw.Raw().Offset();
  lw.Text("class");
  if (setRef == STREAM_FOLLOWS) {
    lw.Align(4);
    if (places) places->set = lw.Raw().Offset();
    WriteAnimClassSet(lw);
  }
  for (uint32_t s : {1u, 2u, 3u, 4u}) lw.Data(4, Rec(4).U32(0, s).bytes);
  lw.Align(8);
  lw.Emit(Rec(8));  // a null effect reference
  if (lastStrings == STREAM_FOLLOWS) lw.Data(4, Rec(4).U32(0, 1).bytes);
  lw.Leave();
}

void WriteAnimClassSet(LayoutWriter& lw) {
  lw.Emit(Rec(24).U32(0, 1).U16(4, 1).U16(6, 1).Ref(8).Ref(16));
  lw.Align(4);
  lw.Emit(Rec(40).U32(0, 2).U32(4, 3).U8(13, 2).Ref(16).Ref(24).Inline(32));
  auto state = [&](uint32_t first) {
    lw.Align(4);
    Rec s(112);
    for (uint32_t i = 0; i < 10; ++i) s.U32(4 * i, (first + i) % 5);
    lw.Emit(s);
    lw.Enter(ZONE_BLOCK_RUNTIME);
    lw.Leave();
  };
  state(1);
  lw.Align(4);
  lw.Emit(Rec(16).U32(0, 1).U32(4, 2).U32(8, 3).U32(12, 4));
  lw.Enter(ZONE_BLOCK_RUNTIME);
  lw.Data(4, Bytes(16, 0));
  lw.Leave();
  state(2);
}

void WriteAnimClass(LayoutWriter& lw) { WriteAnimClassWith(lw, STREAM_FOLLOWS, STREAM_FOLLOWS, nullptr); }

const std::vector<std::string> kStrings = {"", "tag_one", "tag_two", "tag_three", "tag_four"};

class ModelLayoutTest : public LayoutTest {
 protected:
  static const uint8_t* Find(XAssetType type, const char* name) {
    XAssetEntry* entry = DB_FindXAssetEntry(type, name);
    return entry ? static_cast<const uint8_t*>(entry->header.data) : nullptr;
  }
  bool InBlock(const void* p, int32_t block) const {
    const ZoneBlock& b = blocks_.blocks[block];
    auto* q = static_cast<const uint8_t*>(p);
    return b.data && q >= b.data && q < b.data + b.size;
  }

  std::vector<LayoutCase> Cases() {
    std::vector<LayoutCase> cases;
    cases.push_back({"physpreset", {}, {{ASSET_TYPE_PHYSPRESET, [](LayoutWriter& lw) { WritePhysPreset(lw, "phys"); }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(h, Find(ASSET_TYPE_PHYSPRESET, "phys"));
                       EXPECT_EQ(Text(h, 0), "phys");
                       EXPECT_EQ(Text(h, 32), "phys_snd");
                       EXPECT_EQ(h[8], 0x11);
                     }});
    cases.push_back({"phys_collmap", {}, {{ASSET_TYPE_PHYS_COLLMAP, WritePhysCollmap}}, [](const uint8_t* h) {
                       EXPECT_EQ(Text(h, 0), "collmap");
                       const uint8_t* geometry = P(P(h, offsetof(PhysCollmap, parts)), 0);
                       ASSERT_NE(geometry, nullptr);
                       const uint8_t* brush = geometry + offsetof(PhysCollmapGeometry, brush);
                       EXPECT_EQ(Data(P(brush, 8), 16, 20), Pattern(20, 0x30));
                       EXPECT_EQ(Data(brush, 16, 3), Pattern(3, 0x50));
                       EXPECT_EQ(Data(geometry, 80, 40), Pattern(40, 0x60));
                     }});
    for (uint16_t frames : {255, 256}) {
      for (bool smallKeys : {false, true}) {
        cases.push_back({frames == 255 ? (smallKeys ? "xanim 255 frames, small keys" : "xanim 255 frames")
                                       : (smallKeys ? "xanim 256 frames, small keys" : "xanim 256 frames"),
                         kStrings,
                         {{ASSET_TYPE_XANIM, [=](LayoutWriter& lw) { WriteXAnim(lw, frames, smallKeys); }}},
                         [=](const uint8_t* h) {
                           size_t index = frames >= 256 ? 2 : 1;
                           EXPECT_EQ(Text(h, 0), "anim");
                           EXPECT_EQ(ScriptText(P(h, offsetof(XAnim, names)), 4), "tag_two");
                           EXPECT_EQ(ScriptText(P(h, offsetof(XAnim, notify)), 0), "tag_three");
                           const uint8_t* parts = P(h, offsetof(XAnim, deltaPart));
                           const uint8_t* trans = P(parts, 0);
                           EXPECT_EQ(Bytes(trans + 40, trans + 40 + 3 * index), Pattern(3 * index, 0x20));
                           EXPECT_EQ(Data(trans, 32, smallKeys ? 9 : 18), Pattern(smallKeys ? 9 : 18, 0x40));
                           EXPECT_EQ(Data(parts, 8, 12), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0x70, 0x71, 0x72, 0x73}));
                           EXPECT_EQ(Data(P(parts, 16), 8, 16), Pattern(16, 0x90));
                           EXPECT_EQ(Data(h, 104, 4), Pattern(4, 0xC4));
                           EXPECT_EQ(Data(h, 112, 5 * index), Pattern(5 * index, 0xD0));
                           if (frames >= 256) {
                             EXPECT_EQ(Get64(h + 112) % 2, 0u);
                           }
                         }});
      }
    }
    cases.push_back({"xmodelsurfs", {}, {{ASSET_TYPE_XMODELSURFS, [](LayoutWriter& lw) { WriteXModelSurfs(lw, "surfs"); }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(Get32(h + 16) & 0xFFFF, 1u);
                       const uint8_t* s = P(h, 8);
                       EXPECT_EQ(Get64(s + 24) % 16, 0u);
                       EXPECT_EQ(Data(s, 24, 64), Pattern(64, 1));
                       EXPECT_EQ(Data(P(P(s, 64), 8), 48, 4), Pattern(4, 4));
                       EXPECT_EQ(Data(s, 72, 8), Pattern(8, 5));
                       EXPECT_EQ(Data(s, 104, 8), Pattern(8, 7));
                       EXPECT_EQ(Data(s, 112, 64), Pattern(64, 8));
                       EXPECT_EQ(Get64(s + 48), 0u);  // device-object slots do not keep the stream's bytes
                     }});
    for (auto [bones, roots] : {std::pair<uint8_t, uint8_t>{3, 1}, {2, 2}}) {
      cases.push_back({bones == roots ? "xmodel without parented bones" : "xmodel", kStrings,
                       {{ASSET_TYPE_XMODEL, [=](LayoutWriter& lw) { WriteXModel(lw, bones, roots); }}},
                       [=, this](const uint8_t* h) {
                         EXPECT_EQ(h, Find(ASSET_TYPE_XMODEL, "model"));
                         EXPECT_EQ(ScriptText(P(h, 56), 4), "tag_two");
                         if (bones == roots) {
                           // Nothing is read, but the fields still point at the aligned position.
                           EXPECT_NE(P(h, 72), nullptr);
                           EXPECT_EQ(Data(h, 88, 2), Pattern(2, 0x40));
                         } else {
                           EXPECT_EQ(Data(h, 64, 2), Pattern(2, 0x10));
                         }
                         EXPECT_EQ(Data(h, 104, 16), Pattern(16, 0x60));
                         // Materials keep no header: the reference holds the temporary copy.
                         EXPECT_TRUE(InBlock(P(P(h, 112), 0), ZONE_BLOCK_TEMP));
                         const uint8_t* lod0 = h + offsetof(XModel, lodInfo);
                         const uint8_t* lod1 = lod0 + sizeof(XModelLodInfo);
                         const uint8_t* surfs = P(lod0, 8);
                         EXPECT_EQ(surfs, Find(ASSET_TYPE_XMODELSURFS, "model_surfs"));
                         EXPECT_EQ(Get64(lod0 + 48), Get64(surfs + 8));
                         EXPECT_EQ(Get32(lod0 + 44), 0x107u);
                         EXPECT_EQ(P(lod1, 8), nullptr);
                         EXPECT_EQ(Data(h, 480, 4), Pattern(4, 0x80));
                         EXPECT_EQ(P(h, 528), Find(ASSET_TYPE_PHYSPRESET, "model_phys"));
                         EXPECT_EQ(P(h, 536), nullptr);
                       }});
    }
    cases.push_back({"animclass", kStrings, {{ASSET_TYPE_ANIMCLASS, WriteAnimClass}}, [](const uint8_t* h) {
                       EXPECT_EQ(Text(h, 0), "class");
                       EXPECT_EQ(ScriptText(h, 20), "tag_four");
                       const uint8_t* set = P(h, 8);
                       EXPECT_EQ(ScriptText(set, 0), "tag_one");
                       const uint8_t* anim = P(set, 8);
                       EXPECT_EQ(ScriptText(anim, 4), "tag_three");
                       EXPECT_EQ(ScriptText(P(anim, 16), 12), "tag_four");
                       EXPECT_EQ(ScriptText(P(anim, 24), 12), "tag_four");
                       EXPECT_EQ(Data(anim, 32, 16), Bytes(16, 0));
                       EXPECT_EQ(ScriptText(P(set, 16), 0), "tag_two");
                       EXPECT_EQ(ScriptText(P(h, 64), 0), "tag_four");
                       EXPECT_EQ(P(P(h, 72), 0), nullptr);
                       EXPECT_EQ(ScriptText(P(h, 80), 0), "tag_one");
                     }});
    return cases;
  }
};

TEST_F(ModelLayoutTest, EachTypeLoadsIntoItsRecords) {
  for (const LayoutCase& c : Cases()) ExpectLoads(c);
}

TEST_F(ModelLayoutTest, CutOrBadReferencesAreDamagedStreams) {
  for (const LayoutCase& c : Cases()) ExpectRefused(c);
}

TEST_F(ModelLayoutTest, RandomlyChangedStreamsStayInsideTheZone) {
  uint32_t seed = 1;
  for (const LayoutCase& c : Cases()) ExpectMutationsHandled(c, seed++);
}

// A translation part without keys is its head and one frame; a key pointer in its body is not
// followed.
TEST_F(ModelLayoutTest, TranslationWithoutKeysIsOneFrame) {
  LayoutCase c{"xanim without translation keys", kStrings, {{ASSET_TYPE_XANIM, [](LayoutWriter& lw) {
                                                              Rec h(136);
                                                              h.Ref(0).U16(18, 10).Inline(128);
                                                              lw.Emit(h);
                                                              lw.Enter(ZONE_BLOCK_MAIN);
                                                              lw.Text("still");
                                                              lw.Align(4);
                                                              lw.Emit(Rec(24).Inline(0));
                                                              lw.Align(4);
                                                              lw.Emit(Rec(8));
                                                              lw.Emit(Pattern(12, 0x10));
                                                              lw.Leave();
                                                            }}},
               [](const uint8_t* h) {
                 const uint8_t* parts = P(h, 128);
                 EXPECT_EQ(Data(parts, 0, 20), Bytes(8, 0) + Pattern(12, 0x10));
                 EXPECT_EQ(P(parts, 16), nullptr);
               }};
  ExpectLoads(c);
}

// Reading a level of detail refreshes what it copies from its surfaces, and a reference to an
// alias slot gives the shared header.
TEST_F(ModelLayoutTest, SharedSurfacesAreReachedThroughTheirAliasSlot) {
  uint64_t slot = 0;
  auto writer = [&](LayoutWriter& lw) {
    Rec h(552);
    h.Ref(0).Ref(128, STREAM_FOLLOWS_SHARED).Ref(184, 1).U8(457, 2);
    lw.Emit(h);
    lw.Enter(ZONE_BLOCK_MAIN);
    lw.Text("twin");
    lw.Enter(ZONE_BLOCK_TEMP);
    slot = lw.Raw().ReserveAliasSlot();
    lw.Align(4);
    WriteXModelSurfs(lw, "shared_surfs");
    lw.Leave();
    lw.Leave();
  };
  // The second level refers to the slot (its value is patched in once the slot is known).
  LayoutWriter probe;
  WriteLayoutZone(probe, {}, {{ASSET_TYPE_XMODEL, writer}});
  Fresh();
  LayoutWriter lw;
  Bytes stream = WriteLayoutZone(lw, {}, {{ASSET_TYPE_XMODEL, [&](LayoutWriter& w) {
                                           Rec h(552);
                                           h.Ref(0).Ref(128, STREAM_FOLLOWS_SHARED).Ref(184, Packed(3, slot)).U8(457, 2);
                                           w.Emit(h);
                                           w.Enter(ZONE_BLOCK_MAIN);
                                           w.Text("twin");
                                           w.Enter(ZONE_BLOCK_TEMP);
                                           w.Raw().ReserveAliasSlot();
                                           w.Align(4);
                                           WriteXModelSurfs(w, "shared_surfs");
                                           w.Leave();
                                           w.Leave();
                                         }}});
  ASSERT_EQ(Load(stream), "");
  const uint8_t* model = ListedHeader(0);
  const uint8_t* surfs = Find(ASSET_TYPE_XMODELSURFS, "shared_surfs");
  ASSERT_NE(surfs, nullptr);
  EXPECT_EQ(P(model, 128), surfs);
  EXPECT_EQ(P(model, 184), surfs);
  EXPECT_EQ(Get32(model + 176 + 16), 0x100u);
}

}  // namespace

namespace {

// The sweep after a zone unloads keeps only the script strings that live assets mark again: the
// names of models, animations and animation classes must stay the database's, or their ids go
// to other strings (a bone or tree name would read as whatever took the id).
TEST_F(ModelLayoutTest, ASweepKeepsTheScriptStringsOfModelsAnimationsAndAnimationClasses) {
  struct Case {
    const char* name;
    XAssetType type;
    const char* asset;
    std::function<void(LayoutWriter&)> write;
    std::function<std::vector<std::pair<const uint8_t*, size_t>>(const uint8_t*)> fields;
  } cases[] = {
      {"animclass", ASSET_TYPE_ANIMCLASS, "class", WriteAnimClass,
       [](const uint8_t* h) {
         const uint8_t* set = P(h, 8);
         return std::vector<std::pair<const uint8_t*, size_t>>{{h, 20}, {set, 0}, {P(set, 8), 4}, {P(set, 16), 0}};
       }},
      {"xmodel", ASSET_TYPE_XMODEL, "model", [](LayoutWriter& lw) { WriteXModel(lw, 3, 1); },
       [](const uint8_t* h) {
         return std::vector<std::pair<const uint8_t*, size_t>>{{P(h, 56), 0}, {P(h, 56), 4}, {P(h, 56), 8}};
       }},
      {"xanim", ASSET_TYPE_XANIM, "anim", [](LayoutWriter& lw) { WriteXAnim(lw, 255, false); },
       [](const uint8_t* h) {
         return std::vector<std::pair<const uint8_t*, size_t>>{{P(h, offsetof(XAnim, names)), 0},
                                                               {P(h, offsetof(XAnim, names)), 4},
                                                               {P(h, offsetof(XAnim, notify)), 0}};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutMarkWalks walks;
    Fresh();
    LayoutWriter lw;
    ASSERT_EQ(Load(WriteLayoutZone(lw, kStrings, {{c.type, c.write}})), "");
    const uint8_t* h = Find(c.type, c.asset);
    ASSERT_NE(h, nullptr);
    const auto fields = c.fields(h);
    std::vector<std::string> before;
    for (auto [record, at] : fields) before.push_back(ScriptText(record, at));
    DB_LockWrite();
    DB_SweepDefaultEntries();
    DB_UnlockWrite();
    for (size_t i = 0; i < fields.size(); ++i) {
      auto [record, at] = fields[i];
      uint32_t id;
      std::memcpy(&id, record + at, sizeof(id));
      EXPECT_NE(ScrStr_GetUserMask(static_cast<ScrStringId>(id)) & 4u, 0u) << before[i];
      EXPECT_EQ(ScriptText(record, at), before[i]);
    }
  }
}

// A record or list taken by reference may designate any bytes of the zone, which were never loaded
// as what the reference says: marking the class must hold no "string" read from there (neither a
// number past the string tree nor one inside it that is no live string), follow no "pointer" read
// from there, and still hold its own strings.
TEST_F(ModelLayoutTest, MarkingFollowsNothingReadFromBytesThatAReferenceDesignates) {
  struct Case {
    const char* what;
    bool setByReference;  // else the last string list
    bool atName;          // else at the set record
  } cases[] = {
      {"strings at the name text", false, true},
      {"strings at the set record", false, false},
      {"the set at the name text", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnimClassPlaces places;
    auto write = [&](LayoutWriter& lw) {
      const uint64_t target = c.atName ? places.name : places.set;
      const uint64_t ref = target ? Packed(ZONE_BLOCK_MAIN, target) : STREAM_FOLLOWS;
      if (c.setByReference) {
        WriteAnimClassWith(lw, places.name ? ref : STREAM_FOLLOWS, STREAM_FOLLOWS, &places);
      } else {
        WriteAnimClassWith(lw, STREAM_FOLLOWS, ref, &places);
      }
    };
    auto zone = [&] {
      LayoutWriter lw;
      return WriteLayoutZone(lw, kStrings, {{ASSET_TYPE_ANIMCLASS, write}});
    };
    zone();  // finds where the name and the set lie
    LayoutMarkWalks walks;
    Fresh();
    ASSERT_EQ(Load(zone()), "");
    const uint8_t* h = Find(ASSET_TYPE_ANIMCLASS, "class");
    ASSERT_NE(h, nullptr);
    // The number that a marked "string" would be: the list's first, or the set's name.
    const uint32_t bogus = Get32(P(h, c.setByReference ? 8 : 80));
    const bool inTree = bogus < static_cast<uint32_t>(MT_NODE_COUNT);
    EXPECT_EQ(inTree, !c.atName);  // "clas" read as a number lies far past the tree
    const uint8_t* word = MT_NodeBase + static_cast<size_t>(inTree ? bogus : 0) * MT_NODE_SIZE;
    const uint32_t wordBefore = Get32(word);
    DB_LockWrite();
    DB_SweepDefaultEntries();
    DB_UnlockWrite();
    EXPECT_EQ(Get32(word), wordBefore);
    EXPECT_EQ(ScriptText(h, 20), "tag_four");
    EXPECT_NE(ScrStr_GetUserMask(static_cast<ScrStringId>(Get32(h + 20))) & 4u, 0u);
  }
}

// The mark pass walks a model into its level-of-detail surfaces and its physics preset (its
// materials are never followed); a default entry among them while zones load stops the pass
// before the model is marked.
TEST_F(ModelLayoutTest, MarkingAModelReachesItsSurfacesAndPhysics) {
  LayoutMarkWalks walks;
  Fresh();
  LayoutWriter lw;
  ASSERT_EQ(Load(WriteLayoutZone(lw, kStrings, {{ASSET_TYPE_XMODEL, [](LayoutWriter& w) { WriteXModel(w, 3, 1); }}})), "");
  EXPECT_EQ(MarkFromUnmarked(ASSET_TYPE_XMODEL, "model", 1), 1);
  EXPECT_EQ(InUseMark(ASSET_TYPE_XMODEL, "model"), ASSET_ENTRY_IN_USE);
  EXPECT_EQ(InUseMark(ASSET_TYPE_XMODELSURFS, "model_surfs"), ASSET_ENTRY_IN_USE);
  EXPECT_EQ(InUseMark(ASSET_TYPE_PHYSPRESET, "model_phys"), ASSET_ENTRY_IN_USE);

  XAssetEntry* surfs = DB_FindXAssetEntry(ASSET_TYPE_XMODELSURFS, "model_surfs");
  uint32_t zone = surfs->zoneIndex;
  surfs->zoneIndex = 0;
  EXPECT_EQ(MarkFromUnmarked(ASSET_TYPE_XMODEL, "model", 0), 0);
  surfs->zoneIndex = zone;
  EXPECT_EQ(InUseMark(ASSET_TYPE_XMODEL, "model"), 0u);
  EXPECT_EQ(InUseMark(ASSET_TYPE_PHYSPRESET, "model_phys"), 0u);
}

}  // namespace

