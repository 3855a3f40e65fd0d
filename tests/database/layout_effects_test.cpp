// Stream layouts of effects, impact and surface effect tables, tracers, vector fields and
// particle simulation animations: the element type chooses the shape of visuals and
// extensions, effects named by text are looked up, and every cut or bad reference is refused.
#include "database/assets/effects.h"
#include "database/layout2_test_support.h"
#include "database/layout_test_writer.h"

using namespace layouttest;

namespace {

constexpr const char* kDefaultFx = "fx/misc/missing_fx";

void WriteSmallFx(LayoutWriter& lw, const std::string& name) {
  lw.Emit(Rec(64).Ref(0).Fill(32, 8, 0x44));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text(name);
  lw.Leave();
}

void WriteParticleSim(LayoutWriter& lw, const std::string& name, bool material) {
  lw.Emit(Rec(96).Ref(0).Ref(8, material ? STREAM_FOLLOWS : 0).U32(24, 2).U32(60, 1).U32(64, 1)
              .Inline(72).Inline(80).Inline(88));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text(name);
  if (material) lw.InlineAsset(ASSET_TYPE_MATERIAL, [&] { WriteTestMaterial(lw, name + "_mtl"); });
  lw.Data(32, Pattern(32, 0x10));
  lw.Data(4, Pattern(16, 0x30));
  lw.Data(4, Pattern(16, 0x50));
  lw.Leave();
}

// One element of the big effect: its type, visual count, and how its visuals are written.
struct Elem {
  uint8_t type;
  uint8_t visuals;
  std::function<void(Rec&)> fields;         // visual and extension field values
  std::function<void(LayoutWriter&)> data;  // what follows for visuals and extension
};

std::vector<Elem> Elements() {
  std::vector<Elem> e;
  // A decal with one visual: still an array of one record of three materials.
  e.push_back({FX_ELEM_TYPE_DECAL, 1, [](Rec& r) { r.Inline(208).Inline(280); },
               [](LayoutWriter& lw) {
                 lw.Align(4);
                 lw.Emit(Rec(24).Ref(0).Ref(16));
                 lw.InlineAsset(ASSET_TYPE_MATERIAL, [&] { WriteTestMaterial(lw, "decal_a"); });
                 lw.InlineAsset(ASSET_TYPE_MATERIAL, [&] { WriteTestMaterial(lw, "decal_c"); });
               }});
  // A trail with two material visuals and its trail record.
  e.push_back({FX_ELEM_TYPE_TRAIL, 2, [](Rec& r) { r.Inline(208).Ref(280); },
               [](LayoutWriter& lw) {
                 lw.Align(4);
                 lw.Emit(Rec(16).Ref(8));
                 lw.InlineAsset(ASSET_TYPE_MATERIAL, [&] { WriteTestMaterial(lw, "trail_b"); });
                 lw.Align(4);
                 lw.Emit(Rec(48).U32(20, 1).Inline(24).U32(32, 2).Inline(40));
                 lw.Data(4, Pattern(24, 0x60));
                 lw.Data(2, Pattern(4, 0x78));
               }});
  // A flare: no visual (count 0, null material); four curves of count + 1 points.
  e.push_back({FX_ELEM_TYPE_FLARE, 0, [](Rec& r) { r.Ref(280); },
               [](LayoutWriter& lw) {
                 lw.Align(4);
                 lw.Emit(Rec(112).U32(68, 1).Inline(80).Inline(88).Inline(96).Inline(104));
                 lw.Data(4, Pattern(4, 0x80));
                 lw.Data(4, Pattern(8, 0x84));
                 lw.Data(4, Pattern(4, 0x8C));
                 lw.Data(4, Pattern(4, 0x90));
               }});
  // A runner names an effect the zones do not hold.
  e.push_back({FX_ELEM_TYPE_RUNNER, 1, [](Rec& r) { r.Ref(208); },
               [](LayoutWriter& lw) { lw.Text("other_fx"); }});
  // An omni light reads no visual whatever its field holds.
  e.push_back({FX_ELEM_TYPE_OMNI_LIGHT, 1, [](Rec& r) { r.U32(208, 0x1234); }, [](LayoutWriter&) {}});
  // A sound visual is a text.
  e.push_back({FX_ELEM_TYPE_SOUND, 1, [](Rec& r) { r.Ref(208); }, [](LayoutWriter& lw) { lw.Text("fx_snd"); }});
  // A spark fountain: 52 bytes of extension.
  e.push_back({FX_ELEM_TYPE_SPARK_FOUNTAIN, 0, [](Rec& r) { r.Ref(280); },
               [](LayoutWriter& lw) { lw.Data(4, Pattern(52, 0xC0)); }});
  // A spot light: a light definition and 24 bytes of extension.
  e.push_back({FX_ELEM_TYPE_SPOT_LIGHT, 1, [](Rec& r) { r.Ref(208).Ref(280); },
               [](LayoutWriter& lw) {
                 lw.InlineAsset(ASSET_TYPE_LIGHTDEF, [&] {
                   lw.Emit(Rec(48).Ref(0));
                   lw.Enter(ZONE_BLOCK_MAIN);
                   lw.Text("fx_light");
                   lw.Leave();
                 });
                 lw.Data(4, Pattern(24, 0xD0));
               }});
  // A particle simulation animation (its header aligns to 32).
  e.push_back({FX_ELEM_TYPE_PARTICLE_SIM_ANIMATION, 1, [](Rec& r) { r.Ref(208); },
               [](LayoutWriter& lw) {
                 lw.InlineAsset(ASSET_TYPE_PARTICLESIMANIMATION, [&] { WriteParticleSim(lw, "fx_sim", false); });
               }});
  return e;
}

void WriteBigFx(LayoutWriter& lw) {
  std::vector<Elem> elems = Elements();
  lw.Emit(Rec(64).Ref(0).U32(20, 4).U32(24, 3).U32(28, 2).Inline(56));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text("big_fx");
  lw.Align(4);
  Rec all(0);
  for (size_t i = 0; i < elems.size(); ++i) {
    Rec r(312);
    r.U8(180, elems[i].type).U8(182, elems[i].visuals).U8(184, 1).Inline(192).Inline(200);
    elems[i].fields(r);
    if (i == 0) r.Ref(240);
    for (size_t at : r.refs) all.refs.push_back(312 * i + at);
    all.bytes.insert(all.bytes.end(), r.bytes.begin(), r.bytes.end());
  }
  lw.Emit(all);
  for (size_t i = 0; i < elems.size(); ++i) {
    lw.Data(4, Pattern(96, static_cast<uint8_t>(i)));
    lw.Data(4, Pattern(160, static_cast<uint8_t>(0x40 + i)));
    elems[i].data(lw);
    if (i == 0) {
      // The named effect comes before the extension (one byte, unaligned).
      lw.Text(kDefaultFx);
      lw.Emit(Bytes{0xAB});
    }
  }
  lw.Leave();
}

void WriteFxTable(LayoutWriter& lw, const std::string& name, size_t references) {
  lw.Emit(Rec(16).Ref(0).Inline(8));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text(name);
  lw.Align(4);
  lw.Emit(Rec(8 * references).Ref(0).Ref(8 * (references - 1)));
  lw.InlineAsset(ASSET_TYPE_FX, [&] { WriteSmallFx(lw, name + "_first"); });
  lw.InlineAsset(ASSET_TYPE_FX, [&] { WriteSmallFx(lw, name + "_last"); });
  lw.Leave();
}

class EffectLayoutTest : public LayoutTest {
 protected:
  static const uint8_t* Find(XAssetType type, const char* name) {
    XAssetEntry* entry = DB_FindXAssetEntry(type, name);
    return entry ? static_cast<const uint8_t*>(entry->header.data) : nullptr;
  }

  std::vector<LayoutCase> Cases() {
    std::vector<LayoutCase> cases;
    cases.push_back(
        {"fx", {},
         {{ASSET_TYPE_FX, [](LayoutWriter& lw) { WriteSmallFx(lw, kDefaultFx); }}, {ASSET_TYPE_FX, WriteBigFx}},
         [](const uint8_t* h) {
           EXPECT_EQ(h, Find(ASSET_TYPE_FX, "big_fx"));
           const uint8_t* e = P(h, 56);
           auto elem = [e](size_t i) { return e + 312 * i; };
           EXPECT_EQ(Data(elem(0), 192, 96), Pattern(96, 0));
           EXPECT_EQ(Data(elem(8), 200, 160), Pattern(160, 0x48));
           // Decal: one record of three materials (the middle one null).
           const uint8_t* marks = P(elem(0), 208);
           EXPECT_NE(P(marks, 0), nullptr);
           EXPECT_EQ(P(marks, 8), nullptr);
           // Materials keep only their temporary copy, which later reads reuse.
           EXPECT_NE(P(marks, 16), nullptr);
           EXPECT_EQ(Data(elem(0), 280, 1), Bytes{0xAB});
           EXPECT_EQ(P(elem(0), 240), Find(ASSET_TYPE_FX, kDefaultFx));
           EXPECT_EQ(P(elem(0), 248), nullptr);
           // Trail: an array of two visuals and the trail record.
           EXPECT_EQ(P(P(elem(1), 208), 0), nullptr);
           EXPECT_NE(P(P(elem(1), 208), 8), nullptr);
           EXPECT_EQ(Data(P(elem(1), 280), 24, 24), Pattern(24, 0x60));
           EXPECT_EQ(Data(P(elem(1), 280), 40, 4), Pattern(4, 0x78));
           // Spark fountain: the single visual in the field itself, four arrays.
           EXPECT_EQ(P(elem(2), 208), nullptr);
           EXPECT_EQ(Data(P(elem(2), 280), 88, 8), Pattern(8, 0x84));
           EXPECT_EQ(Data(P(elem(2), 280), 104, 4), Pattern(4, 0x90));
           // Runner: the missing effect became a default entry of that name.
           const uint8_t* other = Find(ASSET_TYPE_FX, "other_fx");
           ASSERT_NE(other, nullptr);
           EXPECT_EQ(P(elem(3), 208), other);
           EXPECT_EQ(other[32], 0x44);  // the default effect's contents
           EXPECT_EQ(Get64(elem(4) + 208), 0x1234u);
           EXPECT_EQ(Text(elem(5), 208), "fx_snd");
           EXPECT_EQ(Data(elem(6), 280, 52), Pattern(52, 0xC0));
           EXPECT_EQ(P(elem(7), 208), Find(ASSET_TYPE_LIGHTDEF, "fx_light"));
           EXPECT_EQ(Data(elem(7), 280, 24), Pattern(24, 0xD0));
           const uint8_t* sim = P(elem(8), 208);
           EXPECT_EQ(sim, Find(ASSET_TYPE_PARTICLESIMANIMATION, "fx_sim"));
         }});
    cases.push_back({"impactfx", {}, {{ASSET_TYPE_IMPACTFX, [](LayoutWriter& lw) { WriteFxTable(lw, "impact", 570); }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(h, Find(ASSET_TYPE_IMPACTFX, "impact"));
                       EXPECT_EQ(P(P(h, 8), 0), Find(ASSET_TYPE_FX, "impact_first"));
                       EXPECT_EQ(P(P(h, 8), 8), nullptr);
                       EXPECT_EQ(P(P(h, 8), 8 * 569), Find(ASSET_TYPE_FX, "impact_last"));
                     }});
    cases.push_back({"surfacefx", {}, {{ASSET_TYPE_SURFACEFX, [](LayoutWriter& lw) { WriteFxTable(lw, "surface", 186); }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(h, Find(ASSET_TYPE_SURFACEFX, "surface"));
                       EXPECT_EQ(P(P(h, 8), 8 * 185), Find(ASSET_TYPE_FX, "surface_last"));
                     }});
    cases.push_back({"tracer", {}, {{ASSET_TYPE_TRACER, [](LayoutWriter& lw) {
                                       lw.Emit(Rec(120).Ref(0).Ref(8).Fill(16, 8, 0x12));
                                       lw.Enter(ZONE_BLOCK_MAIN);
                                       lw.Text("tracer");
                                       lw.InlineAsset(ASSET_TYPE_MATERIAL, [&] { WriteTestMaterial(lw, "tracer_mtl"); });
                                       lw.Leave();
                                     }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(h, Find(ASSET_TYPE_TRACER, "tracer"));
                       EXPECT_EQ(Text(P(h, 8), 0), "tracer_mtl");
                       EXPECT_EQ(h[16], 0x12);
                     }});
    cases.push_back({"vectorfield", {}, {{ASSET_TYPE_VECTORFIELD, [](LayoutWriter& lw) {
                                            lw.Emit(Rec(80).Ref(0).Ref(8).U32(52, 2).U32(56, 1).U32(60, 3));
                                            lw.Enter(ZONE_BLOCK_MAIN);
                                            lw.Text("field");
                                            lw.Data(4, Pattern(96, 0x20));
                                            lw.Leave();
                                          }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(h, Find(ASSET_TYPE_VECTORFIELD, "field"));
                       EXPECT_EQ(Data(h, 8, 96), Pattern(96, 0x20));
                     }});
    cases.push_back({"particlesimanimation", {}, {{ASSET_TYPE_PARTICLESIMANIMATION, [](LayoutWriter& lw) {
                                                     WriteParticleSim(lw, "sim", true);
                                                   }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(h, Find(ASSET_TYPE_PARTICLESIMANIMATION, "sim"));
                       EXPECT_EQ(Text(P(h, 8), 0), "sim_mtl");
                       EXPECT_EQ(Get64(h + 72) % 32, 0u);
                       EXPECT_EQ(Data(h, 72, 32), Pattern(32, 0x10));
                       EXPECT_EQ(Data(h, 80, 16), Pattern(16, 0x30));
                       EXPECT_EQ(Data(h, 88, 16), Pattern(16, 0x50));
                     }});
    return cases;
  }
};

TEST_F(EffectLayoutTest, EachTypeLoadsIntoItsRecords) {
  for (const LayoutCase& c : Cases()) ExpectLoads(c);
}

TEST_F(EffectLayoutTest, CutOrBadReferencesAreDamagedStreams) {
  for (const LayoutCase& c : Cases()) ExpectRefused(c);
}

TEST_F(EffectLayoutTest, RandomlyChangedStreamsStayInsideTheZone) {
  uint32_t seed = 1;
  for (const LayoutCase& c : Cases()) ExpectMutationsHandled(c, seed++);
}

// Sizes whose product does not fit in zone memory are refused before anything is read; without
// cells they are not looked at.
TEST_F(EffectLayoutTest, VectorFieldSizesCannotWrap) {
  auto zone = [](uint64_t cells) {
    LayoutWriter lw;
    return WriteLayoutZone(lw, {}, {{ASSET_TYPE_VECTORFIELD, [=](LayoutWriter& w) {
                                       w.Emit(Rec(80).Ref(0).Ref(8, cells).U32(52, 0x10000).U32(56, 0x10000)
                                                  .U32(60, 0x10000));
                                       w.Enter(ZONE_BLOCK_MAIN);
                                       w.Text("huge");
                                       w.Leave();
                                     }}});
  };
  EXPECT_EQ(Load(zone(STREAM_FOLLOWS)), DiscReadError());
  Fresh();
  EXPECT_EQ(Load(zone(0)), "");
  EXPECT_NE(Find(ASSET_TYPE_VECTORFIELD, "huge"), nullptr);
}

// The mark pass walks an effect into the light definitions, particle animations and models of
// its elements (materials and effects named by text are not followed), and an impact table
// into its effects; a default entry reached while zones load stops the pass.
TEST_F(EffectLayoutTest, MarkingAnEffectReachesWhatItsElementsShow) {
  LayoutMarkWalks walks;
  Fresh();
  LayoutWriter lw;
  ASSERT_EQ(Load(WriteLayoutZone(lw, {}, {{ASSET_TYPE_FX, [](LayoutWriter& w) { WriteSmallFx(w, kDefaultFx); }},
                                         {ASSET_TYPE_FX, WriteBigFx}})),
            "");
  EXPECT_EQ(MarkFromUnmarked(ASSET_TYPE_FX, "big_fx", 1), 1);
  for (auto [type, name] : std::vector<std::pair<XAssetType, const char*>>{
           {ASSET_TYPE_FX, "big_fx"}, {ASSET_TYPE_LIGHTDEF, "fx_light"}, {ASSET_TYPE_PARTICLESIMANIMATION, "fx_sim"}}) {
    EXPECT_EQ(InUseMark(type, name), ASSET_ENTRY_IN_USE) << name;
  }
  // The runner's effect was looked up by name when it loaded: the pass leaves it alone.
  EXPECT_EQ(InUseMark(ASSET_TYPE_FX, "other_fx"), 0u);

  XAssetEntry* light = DB_FindXAssetEntry(ASSET_TYPE_LIGHTDEF, "fx_light");
  uint32_t zone = light->zoneIndex;
  light->zoneIndex = 0;
  EXPECT_EQ(MarkFromUnmarked(ASSET_TYPE_FX, "big_fx", 0), 0);
  light->zoneIndex = zone;
  EXPECT_EQ(InUseMark(ASSET_TYPE_FX, "big_fx"), 0u);
}

TEST_F(EffectLayoutTest, MarkingAnImpactTableReachesItsEffects) {
  LayoutMarkWalks walks;
  Fresh();
  LayoutWriter lw;
  ASSERT_EQ(Load(WriteLayoutZone(lw, {}, {{ASSET_TYPE_IMPACTFX, [](LayoutWriter& w) { WriteFxTable(w, "impact", 570); }}})),
            "");
  EXPECT_EQ(MarkFromUnmarked(ASSET_TYPE_IMPACTFX, "impact", 1), 1);
  EXPECT_EQ(InUseMark(ASSET_TYPE_FX, "impact_first"), ASSET_ENTRY_IN_USE);
  EXPECT_EQ(InUseMark(ASSET_TYPE_FX, "impact_last"), ASSET_ENTRY_IN_USE);
}

}  // namespace
