// Stream layouts of materials, shader programs, vertex declarations, technique sets, images,
// light definitions, fonts and colour grading: each loads from bytes in the loader's order,
// and every cut or bad reference in them is refused as a damaged stream.
#include "database/assets/materials.h"
#include "database/layout_test_writer.h"

using namespace layouttest;
using fftest::Packed;

namespace {

// The name and program references sit at offsets 0 and 16 and the byte count at 24, whatever
// `headerSize` is, so one writer serves the five shader types. `size` is stored even when
// `program` is not STREAM_FOLLOWS, which lets a caller declare a length for bytes that lie
// elsewhere.
void WriteShader(LayoutWriter& lw, size_t headerSize, const std::string& name, uint64_t program, size_t size) {
  lw.Emit(Rec(headerSize).Ref(0).Ref(16, program).U32(24, static_cast<uint32_t>(size)));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text(name);
  // Program bytes go into the stream only for STREAM_FOLLOWS. With a packed reference, writing
  // them anyway would put bytes in front of the next asset that the loader never reads.
  if (program == STREAM_FOLLOWS) lw.Data(4, Pattern(size, 0x21));
  lw.Leave();
}

// An image; its pixel record (16 bytes, the byte count at +12) and pixels follow in the
// temporary block when `pixels` says so.
void WriteImage(LayoutWriter& lw, const std::string& name, uint64_t pixels, const Bytes& data,
                uint64_t* slot = nullptr) {
  // The pixel reference has the lower offset (0, against 48 for the name), yet the name is written
  // first. Stream order therefore does not follow field order here.
  lw.Emit(Rec(56).Ref(48).Ref(0, pixels).U8(25, 2));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text(name);
  if (pixels == STREAM_FOLLOWS || pixels == STREAM_FOLLOWS_SHARED) {
    lw.Enter(ZONE_BLOCK_TEMP);
    if (pixels == STREAM_FOLLOWS_SHARED) {
      // The slot is reserved before the alignment and the pixel record. Its position goes back
      // through `slot` so that a later image can refer to it; callers that pass no pointer lose
      // it.
      uint64_t at = lw.Raw().ReserveAliasSlot();
      if (slot) *slot = at;
    }
    lw.Align(4);
    // Four marker bytes, eight zeros and the count make up the 16 bytes. The pixels follow with no
    // padding, so a reader finds them at record + 16.
    lw.Emit(Rec(16).U32(12, static_cast<uint32_t>(data.size())).Fill(0, 4, 0x5A));
    lw.Emit(data);
    lw.Leave();
  }
  lw.Leave();
}

// Writes a record whose one reference is its name, plus eight marker bytes kept clear of that
// reference: at 8..15 when the name is at 0, otherwise at 0..7. Any other `nameAt` must therefore
// be at least 8, and a record named at 0 needs at least 16 bytes.
void WriteNamed(LayoutWriter& lw, size_t size, size_t nameAt, const std::string& name) {
  lw.Emit(Rec(size).Ref(nameAt).Fill(nameAt == 0 ? 8 : 0, 8, 0x77));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text(name);
  lw.Leave();
}

// The checks read headers as raw bytes at numeric offsets, not through struct members. A layout
// change has to be made both in the writer and in the check that goes with it.
class MaterialLayoutTest : public LayoutTest {
 protected:
  // Gives null when no entry has that name, so a check can also use it to show that a type is not
  // entered.
  static const uint8_t* Find(XAssetType type, const char* name) {
    XAssetEntry* entry = DB_FindXAssetEntry(type, name);
    return entry ? static_cast<const uint8_t*>(entry->header.data) : nullptr;
  }
  // Points into the block memory the fixture holds for the load, so it means something only after
  // a Load. The offset is not checked against the block's size.
  uint8_t* BlockAt(int32_t block, uint64_t offset) { return blocks_.blocks[block].data + offset; }

  // The three tests below share this list, so a case added here is loaded, cut and mutated without
  // further code. Each case pairs a writer with a check that receives the loaded header.
  std::vector<LayoutCase> Cases() {
    std::vector<LayoutCase> cases;
    cases.push_back({"material", {}, {{ASSET_TYPE_MATERIAL, [](LayoutWriter& lw) { WriteTestMaterial(lw, "mtl"); }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(Text(h, 0), "mtl");
                       const uint8_t* tech = P(h, 704);
                       // Get64 takes the stored pointer itself, so the remainder tests the address
                       // where the three bytes landed: they must start on a 16-byte boundary.
                       EXPECT_EQ(Get64(tech + 32) % 16, 0u);
                       EXPECT_EQ(Data(tech, 32, 3), Pattern(3, 0x31));
                       EXPECT_EQ(Data(tech, 72, 4), Pattern(4, 0x41));
                       EXPECT_EQ(P(tech, 40), nullptr);
                       // Materials are not entered into the hash.
                       EXPECT_EQ(Find(ASSET_TYPE_MATERIAL, "mtl"), nullptr);
                     }});
    struct Shader {
      const char* name;
      XAssetType type;
      size_t size;
    };
    // Static because the lambdas below capture elements by reference and run after Cases() has
    // returned. A local array would leave them dangling.
    static const Shader kShaders[] = {
        {"computeshader", ASSET_TYPE_COMPUTESHADER, sizeof(ComputeShader)},
        {"vertexshader", ASSET_TYPE_VERTEXSHADER, sizeof(VertexShader)},
        {"hullshader", ASSET_TYPE_HULLSHADER, sizeof(HullShader)},
        {"domainshader", ASSET_TYPE_DOMAINSHADER, sizeof(DomainShader)},
        {"pixelshader", ASSET_TYPE_PIXELSHADER, sizeof(PixelShader)},
    };
    for (const Shader& shader : kShaders) {
      // The shader's name doubles as case label and asset name. Its program is 6 bytes long, a
      // size that is not a multiple of four, and the count must come back as exactly 6.
      cases.push_back({shader.name, {}, {{shader.type, [&shader](LayoutWriter& lw) {
                                           WriteShader(lw, shader.size, shader.name, STREAM_FOLLOWS, 6);
                                         }}},
                       [&shader](const uint8_t* h) {
                         EXPECT_EQ(Text(h, 0), shader.name);
                         EXPECT_EQ(Data(h, 16, 6), Pattern(6, 0x21));
                         EXPECT_EQ(Get32(h + 24), 6u);
                       }});
    }
    cases.push_back({"vertexdecl", {}, {{ASSET_TYPE_VERTEXDECL, [](LayoutWriter& lw) { WriteNamed(lw, 2048, 0, "decl"); }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(Text(h, 0), "decl");
                       EXPECT_EQ(h[8], 0x77);
                     }});
    cases.push_back({"techset", {}, {{ASSET_TYPE_TECHSET, [](LayoutWriter& lw) { WriteNamed(lw, 2488, 0, "tech"); }}},
                     [](const uint8_t* h) { EXPECT_EQ(Text(h, 0), "tech"); }});
    cases.push_back({"image", {}, {{ASSET_TYPE_IMAGE, [](LayoutWriter& lw) {
                                      WriteImage(lw, "img", STREAM_FOLLOWS, Pattern(5, 0x61));
                                    }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(h, Find(ASSET_TYPE_IMAGE, "img"));
                       EXPECT_EQ(Text(h, 48), "img");
                       // 4 marker bytes + 8 zeros + the count 5 in little-endian order + 5 pixels
                       // = 21 bytes, compared in one piece. This also proves that the pixels
                       // directly follow their record.
                       Bytes expected = Bytes(4, 0x5A) + Bytes(8, 0) + Bytes{5, 0, 0, 0} + Pattern(5, 0x61);
                       EXPECT_EQ(Data(h, 0, 21), expected);
                       EXPECT_EQ(h[25], 2);
                     }});
    cases.push_back({"lightdef", {}, {{ASSET_TYPE_LIGHTDEF, [](LayoutWriter& lw) {
                                         // The inline images must be written in the order of their
                                         // references: the one at 8, then the one at 24. The first
                                         // has no pixels, so both forms of image are read while
                                         // nested in another asset.
                                         lw.Emit(Rec(48).Ref(0).Ref(8).Ref(24));
                                         lw.Enter(ZONE_BLOCK_MAIN);
                                         lw.Text("light");
                                         lw.InlineAsset(ASSET_TYPE_IMAGE, [&] { WriteImage(lw, "atten", 0, {}); });
                                         lw.InlineAsset(ASSET_TYPE_IMAGE, [&] {
                                           WriteImage(lw, "cookie", STREAM_FOLLOWS, Pattern(3));
                                         });
                                         lw.Leave();
                                       }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(Text(h, 0), "light");
                       EXPECT_EQ(P(h, 8), Find(ASSET_TYPE_IMAGE, "atten"));
                       EXPECT_EQ(P(h, 24), Find(ASSET_TYPE_IMAGE, "cookie"));
                       // Find gives null for a missing image, and two nulls would satisfy the
                       // comparison above; this line rules that out.
                       EXPECT_NE(P(h, 24), nullptr);
                     }});
    cases.push_back({"font", {}, {{ASSET_TYPE_FONT, [](LayoutWriter& lw) {
                                     // The count of 2 at offset 12 goes with the 48 bytes written
                                     // last, 24 for each record. Change them together.
                                     lw.Emit(Rec(40).Ref(0).U32(12, 2).Ref(16).Ref(24).Ref(32));
                                     lw.Enter(ZONE_BLOCK_MAIN);
                                     lw.Text("font");
                                     lw.InlineAsset(ASSET_TYPE_MATERIAL, [&] { WriteTestMaterial(lw, "glyphs"); });
                                     lw.InlineAsset(ASSET_TYPE_MATERIAL, [&] { WriteTestMaterial(lw, "glow"); });
                                     lw.Data(4, Pattern(48, 0x90));
                                     lw.Leave();
                                   }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(h, Find(ASSET_TYPE_FONT, "font"));
                       // Both materials were read at the same temporary place: the second one
                       // is what both references now see.
                       EXPECT_EQ(P(h, 16), P(h, 24));
                       EXPECT_EQ(Text(P(h, 24), 0), "glow");
                       EXPECT_EQ(Data(h, 32, 48), Pattern(48, 0x90));
                     }});
    cases.push_back({"colorization", {}, {{ASSET_TYPE_COLORIZATION, [](LayoutWriter& lw) {
                                             WriteNamed(lw, 48, 40, "grade");
                                           }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(Text(h, 40), "grade");
                       EXPECT_EQ(h[0], 0x77);
                     }});
    cases.push_back({"colorizationset", {}, {{ASSET_TYPE_COLORIZATIONSET, [](LayoutWriter& lw) {
                                                Rec h(104);
                                                // Seven references: the name at 0, five gradings at
                                                // 48 to 80 in steps of 8, and the material at 88.
                                                // The loop below fills the five in that order, so i
                                                // = 4 belongs to offset 80.
                                                h.Ref(0).Ref(48).Ref(56).Ref(64).Ref(72).Ref(80).Ref(88);
                                                lw.Emit(h);
                                                lw.Enter(ZONE_BLOCK_MAIN);
                                                lw.Text("grades");
                                                for (int i = 0; i < 5; ++i) {
                                                  lw.InlineAsset(ASSET_TYPE_COLORIZATION, [&] {
                                                    WriteNamed(lw, 48, 40, "grade" + std::to_string(i));
                                                  });
                                                }
                                                lw.InlineAsset(ASSET_TYPE_MATERIAL, [&] { WriteTestMaterial(lw, "gm"); });
                                                lw.Leave();
                                              }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(Text(h, 0), "grades");
                       // Offset 80 is the last of the five gradings, so a loader that stopped
                       // early would leave it null.
                       EXPECT_NE(P(h, 80), nullptr);
                       EXPECT_EQ(Text(P(h, 88), 0), "gm");
                     }});
    cases.push_back({"tonemapping", {}, {{ASSET_TYPE_TONEMAPPING, [](LayoutWriter& lw) {
                                            WriteNamed(lw, 112, 104, "tone");
                                          }}},
                     [](const uint8_t* h) { EXPECT_EQ(Text(h, 104), "tone"); }});
    return cases;
  }
};

TEST_F(MaterialLayoutTest, EachTypeLoadsIntoItsRecords) {
  for (const LayoutCase& c : Cases()) ExpectLoads(c);
}

TEST_F(MaterialLayoutTest, CutOrBadReferencesAreDamagedStreams) {
  for (const LayoutCase& c : Cases()) ExpectRefused(c);
}

TEST_F(MaterialLayoutTest, RandomlyChangedStreamsStayInsideTheZone) {
  // Seeds start at 1 on every run, so a failure can be repeated. Inserting a case in the middle of
  // the list shifts the seeds of those after it.
  uint32_t seed = 1;
  for (const LayoutCase& c : Cases()) ExpectMutationsHandled(c, seed++);
}

// A program given by reference reads no bytes; an image without pixels reads only its header.
TEST_F(MaterialLayoutTest, ReferencesAndNullsReadNothing) {
  LayoutWriter lw;
  // The program is 24 bytes from offset 8, and 8 + 24 = 32, so it ends exactly where the asset
  // array does. That array is 32 bytes only because the zone lists two assets; with fewer, the
  // reference would need new numbers.
  Bytes stream = WriteLayoutZone(lw, {}, {{ASSET_TYPE_VERTEXSHADER, [](LayoutWriter& w) {
                                             // Block 3 starts with the 32-byte asset array.
                                             WriteShader(w, sizeof(VertexShader), "vs", Packed(3, 8), 24);
                                           }},
                                          {ASSET_TYPE_IMAGE, [](LayoutWriter& w) { WriteImage(w, "bare", 0, {}); }}});
  ASSERT_EQ(Load(stream), "");
  const uint8_t* image = Find(ASSET_TYPE_IMAGE, "bare");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(P(image, 0), nullptr);
  // The shader's header was read at the temporary block's start and then given up: the image
  // header took its place.
  EXPECT_EQ(ListedHeader(0), BlockAt(ZONE_BLOCK_TEMP, 0));
  EXPECT_EQ(Text(ListedHeader(0), 48), "bare");
}

// Inline pixels live only until the next read into the temporary block; a shared pixel record
// is reached by a later image through its alias slot.
TEST_F(MaterialLayoutTest, PixelsAreTemporaryAndShareable) {
  uint64_t slot = 0;
  // Builds the whole zone anew for a given reference in the second image, and stores the alias
  // slot's position in `slot` as a side effect.
  auto zone = [&](uint64_t reference) {
    LayoutWriter lw;
    return WriteLayoutZone(
        lw, {},
        {{ASSET_TYPE_IMAGE,
          [&](LayoutWriter& w) { WriteImage(w, "first", STREAM_FOLLOWS_SHARED, Pattern(4, 0x10), &slot); }},
         {ASSET_TYPE_IMAGE, [=](LayoutWriter& w) { WriteImage(w, "second", reference, {}); }},
         {ASSET_TYPE_IMAGE, [](LayoutWriter& w) { WriteImage(w, "third", STREAM_FOLLOWS, Pattern(4, 0x40)); }}});
  };
  // The result is dropped; only `slot` matters. The reference fills a fixed-width field, and
  // neither 0 nor a packed value makes WriteImage add pixels, so the slot lies at the same place
  // in the second build.
  zone(0);  // finds where the alias slot lies
  ASSERT_NE(slot, 0u);
  // The slot's offset counts in the main block, although WriteImage reserves it after entering the
  // temporary one.
  Bytes stream = zone(Packed(ZONE_BLOCK_MAIN, slot));
  ASSERT_EQ(Load(stream), "");
  const uint8_t* first = Find(ASSET_TYPE_IMAGE, "first");
  const uint8_t* second = Find(ASSET_TYPE_IMAGE, "second");
  const uint8_t* third = Find(ASSET_TYPE_IMAGE, "third");
  ASSERT_TRUE(first && second && third);
  // The second image wrote no pixels of its own, so an equal, loaded pointer can only have come
  // through the alias slot. It must stay after the first image, whose read fills that slot.
  EXPECT_EQ(P(second, 0), P(first, 0));
  EXPECT_EQ(P(third, 0), P(first, 0));
  // The third image's pixel record and pixels took the first one's place.
  const uint8_t* pixels = P(first, 0);
  EXPECT_EQ(Bytes(pixels + 16, pixels + 20), Pattern(4, 0x40));
}

}  // namespace
