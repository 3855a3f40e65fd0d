// Round trips of effects (every element type's visuals and extension), impact and surface
// effect tables, tracers, vector fields and particle simulation animations.
#include "database/asset_types.h"
#include "database/assets/effects.h"
#include "fastfile_writer/zone_layouts_effects.h"
#include "fastfile_writer/zone_layouts_materials.h"
#include "fastfile_writer/zone_layouts_models.h"
#include "tools/roundtrip_test_support.h"

using namespace roundtrip;

namespace {

// The fill stops at 704, where the technique pointer starts, and the count at 712 stays unset, so
// this material carries no technique data.
FFWNode MaterialNode(const char* name) {
  FFWNode n = Named(FFW_MATERIAL_SIZE, 0, name);
  Fill(&n, 8, 704, 0x11);
  return n;
}

// Bytes 20 to 32 are left out of the fill because they hold the three element counts that
// EffectNode sets; this effect describes no elements to go with them.
FFWNode SimpleFx(const char* name) {
  FFWNode n = Named(FFW_FX_SIZE, 0, name);
  Fill(&n, 8, 20, 0x12);
  Fill(&n, 32, 56, 0x13);
  return n;
}

FFWNode ParticleSimNode(const char* name) {
  FFWNode n = Named(FFW_PARTICLESIMANIMATION_SIZE, 0, name);
  Fill(&n, 16, 72, 0x14);
  // The numbers at 24, 60 and 64 lie inside the range filled just before, so they must be written
  // after the fill or the pattern would replace them.
  Set32(&n, 24, 2);
  Set32(&n, 60, 1);
  Set32(&n, 64, 3);
  AssetField(&n, 8, MaterialNode("sim_mtl"));
  FFW_NodeBytes(&n, 72, Pattern(96, 0x15));
  FFW_NodeBytes(&n, 80, Pattern(16, 0x16));
  FFW_NodeBytes(&n, 88, Pattern(16, 0x17));
  return n;
}

FFWNode LightDefNode(const char* name) {
  FFWNode n = Named(FFW_LIGHTDEF_SIZE, 0, name);
  // Starts at 16 and stops at 24 to keep clear of the image pointers at 8 and 24. A pointer that
  // holds pattern bytes but has no description is refused.
  Fill(&n, 16, 24, 0x18);
  return n;
}

FFWNode ModelNode(const char* name) {
  FFWNode n = Named(FFW_XMODEL_SIZE, 0, name);
  // Starts at 12 so that the bone counts at 8 and 9 stay out of the pattern; a random pair could
  // give more root bones than bones, which is refused.
  Fill(&n, 12, 56, 0x19);
  return n;
}

// Sets the visual entry at `at` of r for an element of type t.
void SetVisual(FFWNode* r, uint32_t at, uint8_t t, int index) {
  // Type and index go into the name so that the visuals of one effect stay distinct: type 9 with
  // index 1 becomes "model_9_1".
  const std::string suffix = std::to_string(t) + "_" + std::to_string(index);
  switch (t) {
    case 5: AssetField(r, at, ParticleSimNode(("sim_" + suffix).c_str())); break;
    case 9: AssetField(r, at, ModelNode(("model_" + suffix).c_str())); break;
    case 10: Set32(r, at, 0x12345678u); break;  // plain data
    case 11: AssetField(r, at, LightDefNode(("light_" + suffix).c_str())); break;
    case 12:
    case 15: FFW_NodeString(r, at, ("decal_" + suffix).c_str()); break;
    // Sets text instead of nesting an asset: the effect is named, and WithTargets puts one with
    // that name into the zone.
    case 14: FFW_NodeField(r, at).text = "fx_target"; break;
    default: AssetField(r, at, MaterialNode(("mtl_" + suffix).c_str())); break;
  }
}

// Builds one element whose type decides both the form of the visuals at 208 and the form of the
// extension at 280. visuals is written to the count byte at 182 and also drives how many entries
// are made, so the two agree.
FFWNode Element(uint8_t t, uint8_t visuals, bool extension) {
  FFWNode e = FFW_MakeNode(FFW_FX_ELEMENT_SIZE);
  // The five fills leave gaps at 180 to 185 for the type and count bytes, and at 192, 200, 208,
  // 240, 248, 256 and 280 for pointers. Widening a fill over a pointer that gets no field, such as
  // 256, would make the description faulty.
  Fill(&e, 0, 180, 0x20);
  Fill(&e, 185, 192, 0x21);
  Fill(&e, 216, 240, 0x22);
  Fill(&e, 264, 280, 0x23);
  Fill(&e, 288, 312, 0x24);
  Set8(&e, 180, t);
  Set8(&e, 182, visuals);
  Set8(&e, 183, 0);
  Set8(&e, 184, 1);
  FFW_NodeBytes(&e, 192, Pattern(96, t));
  FFW_NodeBytes(&e, 200, Pattern(160, static_cast<uint8_t>(t + 1)));
  // Type 13 uses an array even for a single visual. Its entries are 24 bytes with material
  // pointers at 0, 8 and 16, so two visuals bring six materials.
  if (t == 13) {
    std::vector<FFWNode> triples;
    for (int i = 0; i < visuals; ++i) {
      FFWNode triple = FFW_MakeNode(24);
      for (uint32_t j = 0; j < 3; ++j) {
        AssetField(&triple, 8 * j, MaterialNode(("mtl_triple_" + std::to_string(i) + std::to_string(j)).c_str()));
      }
      triples.push_back(triple);
    }
    FFW_NodeField(&e, 208).records = triples;
  } else if (visuals > 1) {
    // From two visuals on, the pointer at 208 leads to an array of 8-byte entries, and SetVisual
    // writes at offset 0 of each.
    std::vector<FFWNode> entries;
    for (int i = 0; i < visuals; ++i) {
      FFWNode entry = FFW_MakeNode(8);
      SetVisual(&entry, 0, t, i);
      entries.push_back(entry);
    }
    FFW_NodeField(&e, 208).records = entries;
  } else if (visuals == 1) {
    // A single visual takes the place of the array pointer at 208 itself. With no visuals the
    // field is not added at all.
    SetVisual(&e, 208, t, 0);
  }
  FFW_NodeField(&e, 240).text = "fx_target";
  // No asset of this name is put into the zone, which exercises the path for an effect that cannot
  // be found.
  FFW_NodeField(&e, 248).text = "fx_not_in_any_zone";
  if (!extension) return e;
  switch (t) {
    case 3: {
      FFWNode trail = FFW_MakeNode(FFW_FX_TRAIL_SIZE);
      Fill(&trail, 0, 20, 0x25);
      // The numbers fit the data that follows them: 2 goes with 48 bytes at 24, and 3 goes with 6
      // bytes at 40.
      Set32(&trail, 20, 2);
      Set32(&trail, 32, 3);
      FFW_NodeBytes(&trail, 24, Pattern(48, 0x26));
      FFW_NodeBytes(&trail, 40, Pattern(6, 0x27));
      FFW_NodeRecord(&e, 280, trail);
      break;
    }
    case 4: {
      FFWNode spark = FFW_MakeNode(FFW_FX_SPARK_SIZE);
      Fill(&spark, 0, 64, 0x28);
      for (uint32_t i = 0; i < 4; ++i) {
        // Number i is paired with 4 * (i + 1) bytes, so even a 0 has four bytes behind it. For i =
        // 3 the number 3 goes to 76 and 16 bytes hang from 104.
        Set32(&spark, 64 + 4 * i, i);
        FFW_NodeBytes(&spark, 80 + 8 * i, Pattern(4 * (i + 1), static_cast<uint8_t>(0x29 + i)));
      }
      FFW_NodeRecord(&e, 280, spark);
      break;
    }
    case 8: FFW_NodeBytes(&e, 280, Pattern(52, 0x2A)); break;
    case 11: FFW_NodeBytes(&e, 280, Pattern(24, 0x2B)); break;
    // Types without a structure of their own get a single byte as their extension.
    default: FFW_NodeBytes(&e, 280, Bytes{0x2C}); break;
  }
  return e;
}

FFWNode EffectNode(const char* name) {
  struct Shape {
    uint8_t type;
    uint8_t visuals;
    bool extension;
  };
  // Picks combinations that reach the separate branches of Element: no visual, one held in place,
  // several in an array, type 13 with one and with two, and elements with and without an
  // extension.
  static const Shape kShapes[] = {
      {0, 1, true},  {2, 2, false}, {2, 0, true},  {3, 1, true},  {4, 1, true},   {5, 1, false},  {8, 1, true},
      {9, 2, false}, {10, 1, true}, {11, 1, true}, {12, 1, false}, {13, 1, false}, {13, 2, true}, {14, 3, false},
      {15, 1, true}};
  std::vector<FFWNode> elements;
  for (const Shape& s : kShapes) elements.push_back(Element(s.type, s.visuals, s.extension));
  FFWNode n = Named(FFW_FX_SIZE, 0, name);
  Fill(&n, 8, 20, 0x31);
  Set32(&n, 20, 5);
  Set32(&n, 24, 4);
  // The three counts must add up to the number of elements: 5 + 4 + 6 for the 15 shapes above. The
  // last one takes the remainder, so shapes can be added freely, but with fewer than nine the
  // subtraction would wrap.
  Set32(&n, 28, static_cast<uint32_t>(elements.size() - 9));
  Fill(&n, 32, 56, 0x32);
  FFW_NodeField(&n, 56).records = elements;
  return n;
}

// A table of `rows` x `perRow` effect references: one inline, one shared, one through the
// shared one's slot; the rest null.
FFWNode EffectTable(FFWZone* zone, size_t size, uint32_t rowSize, uint32_t lastRow, uint32_t lastIndex) {
  FFWNode table = FFW_MakeNode(size);
  AssetField(&table, 0, SimpleFx("table_fx_a"));
  const FFWLabel slot = FFW_NewLabel(zone);
  // This is entry 1 of row 1. It comes before the entry that refers to it, which sits at lastRow
  // and lastIndex.
  FFWField& shared = AssetField(&table, rowSize + 8, SimpleFx("table_fx_b"));
  shared.kind = FFW_FIELD_SHARED;
  shared.label = slot;
  FFW_NodeRef(&table, rowSize * lastRow + 8 * lastIndex, slot);
  return table;
}

std::vector<Asset> WithTargets(std::vector<Asset> assets) {
  // Effects named by text: one that the zone holds and the type's default for the others.
  std::vector<Asset> all = {{ASSET_TYPE_FX, SimpleFx(DB_XAssetDefaultNames[ASSET_TYPE_FX])},
                            {ASSET_TYPE_FX, SimpleFx("fx_target")}};
  // The given assets go behind the targets. The check function looks at the last asset of the
  // zone, so the asset under test has to stay at the end.
  for (Asset& a : assets) all.push_back(std::move(a));
  return all;
}

// A case holds a function that makes the assets instead of finished nodes, because labels have to
// be taken from the zone the test creates. Where the second function is null, the case adds no
// checks of its own on the loaded header.
std::vector<RoundTripCase> Cases() {
  std::vector<RoundTripCase> cases;
  cases.push_back({"fx, every element type", [](FFWZone*) { return WithTargets({{ASSET_TYPE_FX, EffectNode("effect")}}); },
                   [](const uint8_t* h) {
                     const auto* fx = reinterpret_cast<const FxEffectDef*>(h);
                     EXPECT_STREQ(fx->name, "effect");
                     // The elements are 4-aligned in the stream: read them by bytes.
                     const auto* first = reinterpret_cast<const uint8_t*>(fx->elemDefs);
                     const uint64_t onImpact = Get64(first + offsetof(FxElemDef, effectOnImpact));
                     // The field points to an effect, whose first member is its name pointer,
                     // hence the double indirection.
                     EXPECT_STREQ(*reinterpret_cast<const char* const*>(onImpact), "fx_target");
                     const uint64_t onDeath = Get64(first + offsetof(FxElemDef, effectOnDeath));
                     // The name survives although no such effect was written, so what the pointer
                     // leads to carries the requested name.
                     EXPECT_STREQ(*reinterpret_cast<const char* const*>(onDeath), "fx_not_in_any_zone");
                   }});
  cases.push_back({"impactfx",
                   [](FFWZone* z) {
                     FFWNode n = Named(FFW_IMPACTFX_SIZE, 0, "impacts");
                     // Rows of 304 bytes hold 38 references of 8 bytes. The reference through the
                     // slot lands at 304 * 14 + 8 * 37 = 4552, which is entry 569.
                     FFW_NodeRecord(&n, 8, EffectTable(z, FFW_IMPACTFX_TABLE_SIZE, 304, 14, 37));
                     return std::vector<Asset>{{ASSET_TYPE_IMPACTFX, n}};
                   },
                   [](const uint8_t* h) {
                     const auto* table = reinterpret_cast<const FxImpactTable*>(h)->table;
                     // Entry 39 is the shared effect in row 1 and the last entry went through its
                     // slot, so both must hold the same pointer after loading.
                     EXPECT_EQ(table[38 + 1], table[FX_IMPACT_TABLE_REFERENCES - 1]);
                   }});
  cases.push_back({"surfacefx",
                   [](FFWZone* z) {
                     FFWNode n = Named(FFW_SURFACEFX_SIZE, 0, "surfaces");
                     // Here a row is 248 bytes, or 31 references, and the last one written is at
                     // 248 * 5 + 8 * 30 = 1480, entry 185.
                     FFW_NodeRecord(&n, 8, EffectTable(z, FFW_SURFACEFX_TABLE_SIZE, 248, 5, 30));
                     return std::vector<Asset>{{ASSET_TYPE_SURFACEFX, n}};
                   },
                   nullptr});
  cases.push_back({"tracer",
                   [](FFWZone*) {
                     FFWNode n = Named(FFW_TRACER_SIZE, 0, "tracer");
                     Fill(&n, 16, FFW_TRACER_SIZE, 0x41);
                     // The fill above begins at 16 and so leaves this pointer at 8 to its field.
                     AssetField(&n, 8, MaterialNode("tracer_mtl"));
                     return std::vector<Asset>{{ASSET_TYPE_TRACER, n}};
                   },
                   nullptr});
  cases.push_back({"vectorfield",
                   [](FFWZone*) {
                     // After a 4-aligned asset, the vector field's header aligns to 16.
                     FFWNode n = Named(FFW_VECTORFIELD_SIZE, 0, "field");
                     Fill(&n, 16, 52, 0x42);
                     Set32(&n, 52, 2);
                     Set32(&n, 56, 1);
                     Set32(&n, 60, 3);
                     Fill(&n, 64, 80, 0x43);
                     // The 96 bytes match the three numbers before them: 2 * 1 * 3 entries of 16
                     // bytes. Changing one of the numbers means changing this size too.
                     FFW_NodeBytes(&n, 8, Pattern(96, 0x44));
                     return std::vector<Asset>{{ASSET_TYPE_TRACER, Named(FFW_TRACER_SIZE, 0, "t")}, {ASSET_TYPE_VECTORFIELD, n}};
                   },
                   [](const uint8_t* h) { EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 16, 0u); }});
  cases.push_back({"particlesimanimation",
                   [](FFWZone*) {
                     // The small tracer in front moves the stream on, so that the alignment
                     // checked below does not come from the asset being the first in the zone.
                     return std::vector<Asset>{{ASSET_TYPE_TRACER, Named(FFW_TRACER_SIZE, 0, "t")},
                                               {ASSET_TYPE_PARTICLESIMANIMATION, ParticleSimNode("sim")}};
                   },
                   [](const uint8_t* h) {
                     // The data behind the pointer at 72 must start on a 32-byte boundary once
                     // loaded.
                     EXPECT_EQ(Get64(h + 72) % 32, 0u);
                   }});
  return cases;
}

class EffectRoundTripTest : public RoundTripTest {};

TEST_F(EffectRoundTripTest, EveryTypeLoadsAsWritten) {
  for (const RoundTripCase& c : Cases()) ExpectRoundTrip(c);
}

TEST_F(EffectRoundTripTest, CutsAndBadReferencesAreRefused) {
  // Uses the same list as the test above, so a new case is covered by both the faithful load and
  // the refusals.
  for (const RoundTripCase& c : Cases()) ExpectRefused(c);
}

}  // namespace
