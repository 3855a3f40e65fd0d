// The zone stream as the writer lays it out, checked byte by byte against the loader's
// rules: stream header and asset list, block placement and sizes, alignment, the block 0
// rewind, runtime space, alias slots, packed references and the two typed layouts.
#include <string>
#include <vector>

#include "fastfile_writer/zone_assets_writer.h"
#include "fastfile_writer/zone_stream_writer.h"
#include "ffw_test_support.h"

namespace {

constexpr size_t kBody = FFW_ZONE_STREAM_HEADER_SIZE + FFW_ASSET_LIST_SIZE;  // 112: where the cursor's bytes start

FFWLayout LayOut(const FFWZone& zone) {
  FFWLayout layout;
  std::string error;
  EXPECT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
  return layout;
}

void ExpectBlockSizes(const FFWLayout& layout, std::vector<uint64_t> expected) {
  // Callers list only the leading blocks; the rest are filled with 0 and so must be unused. Each
  // size is checked twice, in the layout and at 16 + 8 * b in the stream header.
  expected.resize(FFW_BLOCK_COUNT, 0);
  for (int b = 0; b < FFW_BLOCK_COUNT; ++b) {
    EXPECT_EQ(layout.blockSizes[b], expected[b]) << "block " << b;
    EXPECT_EQ(FfwTest_U64(layout.stream, 16 + 8 * b), expected[b]) << "stream header, block " << b;
  }
}

// A generic header of `size` bytes with a name string field at 0 whose text goes to block 3.
FFWPieces NamedAsset(XAssetType type, size_t size, const char* name, FFWLabel alias = FFW_NO_LABEL) {
  FFWRecord header = FFW_MakeRecord(size);
  // The marker at offset 0 says that the text follows in the stream, so it must go with the string
  // added to the body below.
  FFW_SetU64(&header, 0, FFW_PTR_FOLLOWS);
  FFWPieces body;
  FFW_EnterBlock(&body, FFW_BLOCK_MAIN);
  FFW_AddString(&body, name);
  FFW_LeaveBlock(&body);
  return FFW_AssetReferencePieces(type, header, body, alias);
}

TEST(FastFileWriterLayout, PackedReferenceCarriesBlockAndOffsetPlusOne) {
  // The block goes in the upper 32 bits and offset + 1 in the lower: block 3, offset 16 gives 0x3
  // and 0x11. The added one keeps block 0, offset 0 apart from a null pointer, and makes
  // 0xFFFFFFFE the last offset that does not carry into the block half.
  struct Case {
    int block;
    uint32_t offset;
    uint64_t value;
  } cases[] = {
      {3, 0, 0x0000000300000001ull},
      {3, 16, 0x0000000300000011ull},
      {0, 0, 0x0000000000000001ull},
      {6, 0xFFFFFFFEu, 0x00000006FFFFFFFFull},
  };
  for (const Case& c : cases) EXPECT_EQ(FFW_PackReference(c.block, c.offset), c.value) << c.block << "/" << c.offset;
}

TEST(FastFileWriterLayout, RawFileZoneMatchesTheLoaderWalk) {
  const std::string text = "set sv_hostname test\n";
  FFWZone zone;
  FFW_InitZone(&zone);
  std::string error;
  ASSERT_TRUE(FFW_AddRawFile(&zone, "a.cfg", text.data(), text.size(), &error)) << error;
  const FFWLayout layout = LayOut(zone);
  const std::vector<uint8_t>& s = layout.stream;

  // Asset list: one (null) script string, one asset, no resource table.
  EXPECT_EQ(FfwTest_U32(s, 72), 1u);
  EXPECT_EQ(FfwTest_U64(s, 80), FFW_PTR_FOLLOWS);
  EXPECT_EQ(FfwTest_U32(s, 88), 1u);
  EXPECT_EQ(FfwTest_U64(s, 96), FFW_PTR_FOLLOWS);
  EXPECT_EQ(FfwTest_U64(s, 104), 0u);
  // Block 3: the null entry at 0, the XAsset array at 8 (align 4).
  EXPECT_EQ(FfwTest_U64(s, kBody), 0u);
  EXPECT_EQ(FfwTest_U32(s, kBody + 8), static_cast<uint32_t>(ASSET_TYPE_RAWFILE));
  EXPECT_EQ(FfwTest_U32(s, kBody + 12), 0u);
  EXPECT_EQ(FfwTest_U64(s, kBody + 16), FFW_PTR_FOLLOWS);
  // The 24-byte header in block 0, then its name and data in block 3.
  const size_t header = kBody + 24;
  EXPECT_EQ(FfwTest_U64(s, header), FFW_PTR_FOLLOWS);
  // The raw file header holds the compressed size at 8 and the original size at 12. The compressed
  // size is taken from the stream because it depends on zlib, and the checks below hold it against
  // the real data.
  const uint32_t compressed = FfwTest_U32(s, header + 8);
  EXPECT_EQ(FfwTest_U32(s, header + 12), text.size());
  EXPECT_EQ(FfwTest_U64(s, header + 16), FFW_PTR_FOLLOWS);
  EXPECT_EQ(FfwTest_Text(s, header + 24), "a.cfg");
  const size_t data = header + 24 + 6;
  ASSERT_EQ(s.size(), data + compressed);
  std::vector<uint8_t> inflated;
  size_t used = 0;
  ASSERT_TRUE(FfwTest_Inflate(s.data() + data, compressed, &inflated, &used));
  EXPECT_EQ(used, compressed);
  EXPECT_EQ(std::string(inflated.begin(), inflated.end()), text);
  ExpectBlockSizes(layout, {24, 0, 0, 8 + 16 + 6 + compressed});
}

TEST(FastFileWriterLayout, StringTableCellsAlignHashAndShareEqualTexts) {
  FFWZone zone;
  FFW_InitZone(&zone);
  // Two cells are equal and a third differs from them only in case, which tells sharing of texts
  // apart from equality of hashes.
  FFWStringTable table{"st", 2, 2, {"Key", "v1", "key", "Key"}};
  std::string error;
  ASSERT_TRUE(FFW_AddStringTable(&zone, table, &error)) << error;
  const FFWLayout layout = LayOut(zone);
  const std::vector<uint8_t>& s = layout.stream;

  const size_t header = kBody + 24;
  EXPECT_EQ(FfwTest_U32(s, header + 8), 2u);   // columns
  EXPECT_EQ(FfwTest_U32(s, header + 12), 2u);  // rows
  EXPECT_EQ(FfwTest_U64(s, header + 16), FFW_PTR_FOLLOWS);
  EXPECT_EQ(FfwTest_Text(s, header + 24), "st");
  // Block 3: name "st" at 24..27, cells aligned to 28 (stream has no padding), texts from 92.
  const size_t cells = header + 24 + 3;
  EXPECT_EQ(FfwTest_U64(s, cells + 0), FFW_PTR_FOLLOWS);
  EXPECT_EQ(FfwTest_U64(s, cells + 16), FFW_PTR_FOLLOWS);
  // "key" hashes like "Key" but is a different text, so it gets its own copy.
  EXPECT_EQ(FfwTest_U64(s, cells + 32), FFW_PTR_FOLLOWS);
  EXPECT_EQ(FfwTest_U64(s, cells + 48), FFW_PackReference(3, 92));  // the first "Key"
  // The hash multiplies by 31 and adds the lower-case letter: k, e, y give (107 * 31 + 101) * 31 +
  // 121 = 106079.
  EXPECT_EQ(static_cast<int32_t>(FfwTest_U32(s, cells + 8)), 106079);
  EXPECT_EQ(static_cast<int32_t>(FfwTest_U32(s, cells + 24)), 3707);
  EXPECT_EQ(static_cast<int32_t>(FfwTest_U32(s, cells + 40)), 106079);
  EXPECT_EQ(static_cast<int32_t>(FfwTest_U32(s, cells + 56)), 106079);
  for (size_t c = 0; c < 4; ++c) EXPECT_EQ(FfwTest_U32(s, cells + 16 * c + 12), 0u);
  const size_t texts = cells + 64;
  EXPECT_EQ(FfwTest_Text(s, texts), "Key");
  EXPECT_EQ(FfwTest_Text(s, texts + 4), "v1");
  EXPECT_EQ(FfwTest_Text(s, texts + 7), "key");
  EXPECT_EQ(s.size(), texts + 11);
  // Block 3 ends at 103: cells from 28 to 92, then texts of 4, 3 and 4 bytes. The byte that aligns
  // the cells counts here but is absent from the stream.
  ExpectBlockSizes(layout, {24, 0, 0, 103});
}

TEST(FastFileWriterLayout, EmptyStringTableHasNoCells) {
  FFWZone zone;
  FFW_InitZone(&zone);
  std::string error;
  ASSERT_TRUE(FFW_AddStringTable(&zone, FFWStringTable{"empty.csv", 0, 0, {}}, &error)) << error;
  const FFWLayout layout = LayOut(zone);
  // With no cells the pointer is null, not the follow marker, and the stream ends after the name.
  EXPECT_EQ(FfwTest_U64(layout.stream, kBody + 24 + 16), 0u);
  EXPECT_EQ(layout.stream.size(), kBody + 24 + 24 + 10);
  ExpectBlockSizes(layout, {24, 0, 0, 8 + 16 + 10});
  // A grid whose cell count is not columns x rows is refused.
  EXPECT_FALSE(FFW_AddStringTable(&zone, FFWStringTable{"bad.csv", 2, 2, {"a", "b", "c"}}, &error));
  EXPECT_FALSE(error.empty());
}

TEST(FastFileWriterLayout, StringTableHashFoldsOnlyAsciiLettersAndWraps) {
  // "AB" is folded to "ab": 97 * 31 + 98 = 3105. The byte 0xE9 is taken as signed, 233 - 256 =
  // -23, and left unfolded. Long texts wrap in 32 bits and may come out negative.
  struct Case {
    const char* text;
    int32_t hash;
  } cases[] = {
      {"", 0}, {"a", 97}, {"AB", 3105}, {"Key", 106079}, {"\xe9", -23}, {"mp/rankTable.csv", -1848005170}, {"zzzzzzzzzz", -1580979136},
  };
  for (const Case& c : cases) EXPECT_EQ(FFW_StringTableHash(c.text), c.hash) << c.text;
}

TEST(FastFileWriterLayout, ScriptStringListStartsWithTheNullEntryAndKeepsEachTextOnce) {
  FFWZone zone;
  FFW_InitZone(&zone);
  // The return value is the index in the list. Index 0 belongs to the null entry, so the first
  // text gets 1, a repeated one gets its old index and a null pointer gets 0.
  EXPECT_EQ(FFW_AddScriptString(&zone, "alpha"), 1);
  EXPECT_EQ(FFW_AddScriptString(&zone, "beta"), 2);
  EXPECT_EQ(FFW_AddScriptString(&zone, "alpha"), 1);
  EXPECT_EQ(FFW_AddScriptString(&zone, nullptr), 0);
  const FFWLayout layout = LayOut(zone);
  const std::vector<uint8_t>& s = layout.stream;
  EXPECT_EQ(FfwTest_U32(s, 72), 3u);
  EXPECT_EQ(FfwTest_U64(s, 80), FFW_PTR_FOLLOWS);
  EXPECT_EQ(FfwTest_U32(s, 88), 0u);
  EXPECT_EQ(FfwTest_U64(s, 96), 0u);  // no asset array
  EXPECT_EQ(FfwTest_U64(s, kBody), 0u);
  EXPECT_EQ(FfwTest_U64(s, kBody + 8), FFW_PTR_FOLLOWS);
  EXPECT_EQ(FfwTest_U64(s, kBody + 16), FFW_PTR_FOLLOWS);
  EXPECT_EQ(FfwTest_Text(s, kBody + 24), "alpha");
  EXPECT_EQ(FfwTest_Text(s, kBody + 30), "beta");
  EXPECT_EQ(s.size(), kBody + 35);
  // Three 8-byte pointers, then 6 bytes for "alpha" and 5 for "beta", make 35; without assets
  // block 0 stays empty.
  ExpectBlockSizes(layout, {0, 0, 0, 35});
}

TEST(FastFileWriterLayout, AliasSlotIsReservedAlignedInBlockThreeWithoutStreamBytes) {
  FFWZone zone;
  FFW_InitZone(&zone);
  const FFWLabel slot = FFW_NewLabel(&zone);
  FFW_AddAsset(&zone, ASSET_TYPE_LOCALIZE, NamedAsset(ASSET_TYPE_LOCALIZE, 16, "abc"));
  // The label goes both to the pieces and to the asset entry; the entry then carries the shared
  // marker and the slot is reserved in block 3.
  FFW_AddAsset(&zone, ASSET_TYPE_LOCALIZE, NamedAsset(ASSET_TYPE_LOCALIZE, 16, "x", slot), slot);
  // This entry has no pieces of its own: it points at the slot, so its field becomes the packed
  // reference to block 3, offset 80.
  FFW_AddAssetField(&zone, ASSET_TYPE_LOCALIZE, 0, slot);
  FFW_AddAssetField(&zone, ASSET_TYPE_LOCALIZE, FFW_PTR_NULL);
  const FFWLayout layout = LayOut(zone);
  const std::vector<uint8_t>& s = layout.stream;

  // Block 3: null entry 0..8, four XAssets 8..72, "abc" 72..76, slot aligned to 80..88, "x" 88..90.
  EXPECT_EQ(layout.places[static_cast<size_t>(slot)].block, 3);
  EXPECT_EQ(layout.places[static_cast<size_t>(slot)].offset, 80u);
  const size_t array = kBody + 8;
  EXPECT_EQ(FfwTest_U64(s, array + 8), FFW_PTR_FOLLOWS);
  EXPECT_EQ(FfwTest_U64(s, array + 24), FFW_PTR_FOLLOWS_SHARED);
  EXPECT_EQ(FfwTest_U64(s, array + 40), FFW_PackReference(3, 80));
  EXPECT_EQ(FfwTest_U64(s, array + 56), 0u);
  const size_t first = array + 64;
  EXPECT_EQ(FfwTest_Text(s, first + 16), "abc");
  // The second header comes directly after the 4 bytes of "abc": neither the 4 alignment bytes nor
  // the 8-byte slot appear in the stream.
  const size_t second = first + 16 + 4;
  EXPECT_EQ(FfwTest_U64(s, second), FFW_PTR_FOLLOWS);
  EXPECT_EQ(FfwTest_Text(s, second + 16), "x");
  EXPECT_EQ(s.size(), second + 18);
  // Two headers of 16 bytes need only 16 in block 0, because the second one reuses the space of
  // the first.
  ExpectBlockSizes(layout, {16, 0, 0, 90});
}

TEST(FastFileWriterLayout, BlockZeroRewindsAfterEachHeaderAndNestedHeadersAlignFromTheSavedPosition) {
  FFWZone zone;
  FFW_InitZone(&zone);
  // An outer 20-byte header whose body reads a vectorfield reference (header align 16).
  FFWPieces body;
  FFW_EnterBlock(&body, FFW_BLOCK_MAIN);
  FFW_AppendPieces(&body, NamedAsset(ASSET_TYPE_VECTORFIELD, 80, "vf"));
  FFW_LeaveBlock(&body);
  const FFWLabel outer = FFW_NewLabel(&zone);
  const FFWLabel inner = FFW_NewLabel(&zone);
  FFWPieces pieces = FFW_AssetReferencePieces(ASSET_TYPE_SCRIPTABLE, FFW_MakeRecord(20), body, FFW_NO_LABEL, outer);
  ASSERT_EQ(pieces.ops[4].kind, FFW_OP_DATA);  // enter 0, outer header, enter 3, enter 0, [inner header]
  // The nested header was built without a label, so one is hung on its piece afterwards to learn
  // where it lands. The index 4 depends on the order in which the pieces were added.
  pieces.ops[4].label = inner;
  FFW_AddAsset(&zone, ASSET_TYPE_SCRIPTABLE, pieces);
  // A particlesimanimation header (align 32) starts again at block 0's start.
  const FFWLabel third = FFW_NewLabel(&zone);
  FFW_AddAsset(&zone, ASSET_TYPE_PARTICLESIMANIMATION,
               FFW_AssetReferencePieces(ASSET_TYPE_PARTICLESIMANIMATION, FFW_MakeRecord(96), FFWPieces{}, FFW_NO_LABEL, third));
  const FFWLayout layout = LayOut(zone);
  EXPECT_EQ(layout.places[static_cast<size_t>(outer)].block, 0);
  EXPECT_EQ(layout.places[static_cast<size_t>(outer)].offset, 0u);
  EXPECT_EQ(layout.places[static_cast<size_t>(inner)].block, 0);
  // The outer header ends at 20, and alignment 16 moves the nested one to 32. It does not go back
  // to 0, because the outer asset is still being laid out.
  EXPECT_EQ(layout.places[static_cast<size_t>(inner)].offset, 32u);
  EXPECT_EQ(layout.places[static_cast<size_t>(third)].offset, 0u);
  // Stream: list, XAssets (2 x 16), outer 20, inner 80, "vf", third 96: no padding anywhere.
  EXPECT_EQ(layout.stream.size(), kBody + 8 + 32 + 20 + 80 + 3 + 96);
  // Block 0's size is the highest point reached, 32 + 80 = 112; the third header starts over at 0
  // and ends at 96, below it.
  ExpectBlockSizes(layout, {112, 0, 0, 8 + 32 + 3});
}

TEST(FastFileWriterLayout, RuntimeBlockTakesSpaceButNoStreamBytesAndScriptDataGoesToBlockSix) {
  FFWZone zone;
  FFW_InitZone(&zone);
  FFWRecord header = FFW_MakeRecord(40);
  FFW_SetU64(&header, 0, FFW_PTR_FOLLOWS);
  FFWPieces body;
  FFW_EnterBlock(&body, FFW_BLOCK_MAIN);
  FFW_AddString(&body, "s");
  FFW_EnterBlock(&body, FFW_BLOCK_SCRIPT);
  FFW_AddBytes(&body, "12345", 5, 1);
  FFW_LeaveBlock(&body);
  // Entering the script block again goes on where it stopped, unlike block 0, so the 5 and 3 bytes
  // add up to 8.
  FFW_EnterBlock(&body, FFW_BLOCK_SCRIPT);
  FFW_AddBytes(&body, "abc", 3, 1);
  FFW_LeaveBlock(&body);
  FFW_EnterBlock(&body, FFW_BLOCK_RUNTIME);
  // The 64 bytes count towards block 2's size but must not reach the stream, which ends with the
  // script bytes.
  FFW_AddRecord(&body, FFW_MakeRecord(64), 4);
  FFW_LeaveBlock(&body);
  FFW_LeaveBlock(&body);
  FFW_AddAsset(&zone, ASSET_TYPE_SCRIPTFILE, FFW_AssetReferencePieces(ASSET_TYPE_SCRIPTFILE, header, body));
  const FFWLayout layout = LayOut(zone);
  const size_t name = kBody + 8 + 16 + 40;
  EXPECT_EQ(FfwTest_Text(layout.stream, name), "s");
  EXPECT_EQ(std::string(layout.stream.begin() + static_cast<long>(name + 2), layout.stream.end()), "12345abc");
  ExpectBlockSizes(layout, {40, 0, 64, 8 + 16 + 2, 0, 0, 8});
}

TEST(FastFileWriterLayout, InconsistentPiecesAreRefused) {
  // Each builder is a lambda without captures, so it fits a plain function pointer, and it spoils
  // a zone that the loop has just initialised.
  struct Case {
    const char* what;
    void (*build)(FFWZone*);
  } cases[] = {
      {"leave without enter",
       [](FFWZone* z) {
         FFWPieces p = NamedAsset(ASSET_TYPE_RAWFILE, 24, "a");
         FFW_LeaveBlock(&p);
         FFW_AddAsset(z, ASSET_TYPE_RAWFILE, p);
       }},
      {"enter without leave",
       [](FFWZone* z) {
         FFWPieces p = NamedAsset(ASSET_TYPE_RAWFILE, 24, "a");
         FFW_EnterBlock(&p, 3);
         FFW_AddAsset(z, ASSET_TYPE_RAWFILE, p);
       }},
      {"block beyond 6",
       [](FFWZone* z) {
         FFWPieces p;
         FFW_EnterBlock(&p, 7);
         FFW_LeaveBlock(&p);
         FFW_AddAsset(z, ASSET_TYPE_RAWFILE, p);
       }},
      {"alignment not a power of two",
       [](FFWZone* z) {
         FFWPieces p;
         FFW_EnterBlock(&p, 3);
         FFW_AddBytes(&p, "abc", 3, 3);
         FFW_LeaveBlock(&p);
         FFW_AddAsset(z, ASSET_TYPE_RAWFILE, p);
       }},
      {"reference to a label without a place",
       [](FFWZone* z) {
         FFWRecord r = FFW_MakeRecord(24);
         // The label is issued but no piece carries it, so the reference has nothing to resolve
         // to.
         FFW_SetReference(&r, 0, FFW_NewLabel(z));
         FFW_AddAsset(z, ASSET_TYPE_RAWFILE, FFW_AssetReferencePieces(ASSET_TYPE_RAWFILE, r, FFWPieces{}));
       }},
      {"pieces after a type that loaders pass over",
       [](FFWZone* z) { FFW_AddAsset(z, ASSET_TYPE_CHARACTER, NamedAsset(ASSET_TYPE_CHARACTER, 8, "c")); }},
      {"pieces after a type number beyond the table",
       [](FFWZone* z) { FFW_AddAsset(z, static_cast<XAssetType>(63), NamedAsset(ASSET_TYPE_RAWFILE, 8, "c")); }},
      {"reference to a label of no zone",
       [](FFWZone* z) { FFW_AddAssetField(z, ASSET_TYPE_RAWFILE, 0, 5); }},
      {"label placed twice",
       [](FFWZone* z) {
         const FFWLabel l = FFW_NewLabel(z);
         FFWPieces p;
         FFW_EnterBlock(&p, 3);
         FFW_AddString(&p, "a", l);
         FFW_AddString(&p, "b", l);
         FFW_LeaveBlock(&p);
         FFW_AddAsset(z, ASSET_TYPE_RAWFILE, p);
       }},
      {"blocks nested deeper than the loader's stack",
       [](FFWZone* z) {
         FFWPieces p;
         // The asset list already holds one level, so entering as many blocks as the limit allows
         // goes one too deep.
         for (int i = 0; i < FFW_MAX_BLOCK_DEPTH; ++i) FFW_EnterBlock(&p, 3);
         for (int i = 0; i < FFW_MAX_BLOCK_DEPTH; ++i) FFW_LeaveBlock(&p);
         FFW_AddAsset(z, ASSET_TYPE_RAWFILE, p);
       }},
  };
  for (const Case& c : cases) {
    FFWZone zone;
    FFW_InitZone(&zone);
    c.build(&zone);
    FFWLayout layout;
    std::string error;
    EXPECT_FALSE(FFW_LayOutZone(zone, &layout, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  FFWZone noNullEntry;
  // A fresh zone already has the null entry in its list; without it index 0 would no longer stand
  // for null, so the layout is refused.
  noNullEntry.scriptStrings.clear();
  FFWLayout layout;
  std::string error;
  EXPECT_FALSE(FFW_LayOutZone(noNullEntry, &layout, &error));
}

TEST(FastFileWriterLayout, EntriesWithoutPiecesWriteOnlyTheirHeaderField) {
  // For loader tests: a type that is passed over, a type number beyond the table, a null
  // header, all as bare XAsset entries.
  FFWZone zone;
  FFW_InitZone(&zone);
  // A bare entry may carry the follow marker even though nothing follows it; the writer stores
  // type and field as given.
  FFW_AddAssetField(&zone, ASSET_TYPE_XMODELALIAS, FFW_PTR_FOLLOWS);
  FFW_AddAssetField(&zone, static_cast<XAssetType>(200), FFW_PTR_FOLLOWS);
  FFW_AddAssetField(&zone, ASSET_TYPE_RAWFILE, FFW_PTR_NULL);
  const FFWLayout layout = LayOut(zone);
  ASSERT_EQ(layout.stream.size(), kBody + 8 + 48);
  EXPECT_EQ(FfwTest_U32(layout.stream, kBody + 8), 43u);
  EXPECT_EQ(FfwTest_U64(layout.stream, kBody + 16), FFW_PTR_FOLLOWS);
  EXPECT_EQ(FfwTest_U32(layout.stream, kBody + 24), 200u);
  EXPECT_EQ(FfwTest_U64(layout.stream, kBody + 48), 0u);
  ExpectBlockSizes(layout, {0, 0, 0, 56});
}

TEST(FastFileWriterLayout, NestingUpToTheLoaderStackDepthIsAccepted) {
  // The asset list holds one level; an asset may use the other 63.
  FFWZone zone;
  FFW_InitZone(&zone);
  FFWPieces p;
  // One level less than in the refused case, 63 entered and 63 left, reaches the limit exactly.
  for (int i = 0; i < FFW_MAX_BLOCK_DEPTH - 1; ++i) FFW_EnterBlock(&p, 3);
  for (int i = 0; i < FFW_MAX_BLOCK_DEPTH - 1; ++i) FFW_LeaveBlock(&p);
  FFW_AddAsset(&zone, ASSET_TYPE_RAWFILE, p);
  FFWLayout layout;
  std::string error;
  EXPECT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
}

}  // namespace
