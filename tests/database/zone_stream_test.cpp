// The zone stream loader: blocks, the cursor, every pointer form and its relocation, the asset
// list, the dispatch by type, and the refusal of streams that point outside what they own.
#include <gmock/gmock.h>

#include "core/zone_memory.h"
#include "database/zone_stream_test_layouts.h"
#include "script/scr_string.h"

using namespace fftest;
using ::testing::HasSubstr;

namespace {

// Writes zone streams from plans, loads them from memory and compares the relocated pointers with
// the offsets the writer noted. ZoneStreamTest sends whole streams through the loader, with test
// readers placed in the dispatch table. ZoneCursorTest calls the cursor functions directly on
// small blocks, and the ZoneBlocks tests look only at allocation. The loader's state is global, so
// a test that loads several streams resets the database and adds the zone again before each
// further one.
class ZoneStreamTest : public FastFileFixture {
 protected:
  void SetUp() override {
    FastFileFixture::SetUp();
    // The table is global and indexed by asset type, so these entries must be set before a stream
    // with the two test types is loaded.
    DB_XAssetStreamReaders[kSinkType] = ReadTestSink;
    DB_XAssetStreamReaders[kChainType] = ReadTestChain;
  }

  // Returns the fatal message, or an empty string when the load went through.
  std::string Load(const Bytes& stream) {
    return Fatal([&] { ReadFromMemory(PlainStored(stream)); });
  }

  // Turns an offset noted while writing into an address. The blocks belong to the latest load, so
  // the result means nothing before one.
  uint8_t* BlockAt(int32_t block, uint64_t offset) { return blocks_.blocks[block].data + offset; }

  bool InBlock(const void* p, int32_t block) {
    const ZoneBlock& b = blocks_.blocks[block];
    auto* q = static_cast<const uint8_t*>(p);
    // An empty block has no memory, so its null start is ruled out before the range is compared.
    // The end is exclusive.
    return b.data && q >= b.data && q < b.data + b.size;
  }

  static const uint8_t* FindSink(const char* name) {
    XAssetEntry* entry = DB_FindXAssetEntry(kSinkType, name);
    return entry ? static_cast<const uint8_t*>(entry->header.data) : nullptr;
  }

  static std::string Text(const void* field) {
    const char* p = AsPtr<const char>(field);
    // A null pointer becomes visible text, so a failed check prints it instead of reading through
    // it.
    return p ? std::string(p) : std::string("(null)");
  }

  static std::string ScriptText(const void* field) {
    uint32_t id = Get32(field);
    // Id 0 stands for no string and is not looked up.
    const char* text = id ? ScrStr_ToText(id) : nullptr;
    return text ? text : "(none)";
  }
};

TEST_F(ZoneStreamTest, EveryPointerFormIsRelocated) {
  // Filled in while the zone is being written, not when the plan is built.
  SinkOffsets alpha;
  uint64_t blobSlot = 0;
  ZonePlan zone;
  // Script indices count these entries: 0 is first_str, 1 is second_str, and 2 is null, to show
  // that a null entry can be referred to.
  zone.strings = {{STREAM_FOLLOWS, "first_str"}, {STREAM_FOLLOWS, "second_str"}, {0, ""}};
  zone.assets.push_back({kSinkType, STREAM_FOLLOWS, [&](ZoneStreamWriter& w) {
                           SinkPlan s;
                           s.nameText = "alpha";
                           s.scriptIndex = 1;
                           s.count = 2;
                           s.array = STREAM_FOLLOWS;
                           s.elements = {{STREAM_FOLLOWS, "el0", 0x1111}, {0, "", 0x2222}};
                           s.record = STREAM_FOLLOWS;
                           for (size_t i = 0; i < 32; ++i) s.recordData[i] = static_cast<uint8_t>(0xA0 + i);
                           // The shared form also reserves a slot for the blob's final address,
                           // which beta refers to further down.
                           s.blob = STREAM_FOLLOWS_SHARED;
                           s.blobName = "shared_blob";
                           s.blobData = {1, 2, 3, 4};
                           s.runtime = STREAM_FOLLOWS;
                           s.embeddedString = STREAM_FOLLOWS;
                           s.embeddedText = "embedded";
                           s.embeddedScriptIndex = 0;
                           s.embeddedValue = 0xABCDEF;
                           s.script = STREAM_FOLLOWS;
                           s.scriptData = Bytes(16, 0x66);
                           alpha = WriteTestSink(w, s);
                         }});
  // This writer reads alpha's offsets when it runs, so alpha has to stay ahead of beta in the
  // asset list.
  zone.assets.push_back({kSinkType, STREAM_FOLLOWS, [&](ZoneStreamWriter& w) {
                           SinkPlan s;
                           s.nameText = "beta";
                           s.scriptIndex = 2;  // the list's null entry
                           s.array = STREAM_FOLLOWS;  // no elements: aligned, nothing read
                           s.record = Packed(ZONE_BLOCK_MAIN, alpha.record);
                           // Names the slot and not the blob's header, because the header's final
                           // address is known only once the blob has been loaded.
                           s.blob = Packed(ZONE_BLOCK_MAIN, alpha.aliasSlot);
                           s.embeddedString = Packed(ZONE_BLOCK_MAIN, alpha.elementTexts[0]);
                           s.embeddedScriptIndex = 1;
                           s.string80 = Packed(ZONE_BLOCK_MAIN, alpha.name);
                           WriteTestSink(w, s);
                         }});
  // Straight from the list: a shared blob, a reference to its slot, a type that has no reader
  // and a null header.
  zone.assets.push_back({kBlobType, STREAM_FOLLOWS_SHARED,
                         [&](ZoneStreamWriter& w) { WriteTestBlob(w, "listed_blob", Bytes{7, 7}); }, &blobSlot});
  zone.assets.push_back({kBlobType, 0, nullptr});
  zone.assets.push_back({ASSET_TYPE_CHARACTER, 0, nullptr});
  // The fourth entry refers to the third's slot: written once to learn where the slot goes.
  WriteZone(zone);
  ASSERT_NE(blobSlot, 0u);
  // The header field has a fixed width, so putting a reference in place of 0 moves nothing and the
  // slot offset from the first writing still holds.
  zone.assets[3].header = Packed(ZONE_BLOCK_MAIN, blobSlot);
  Bytes stream = WriteZone(zone);
  ASSERT_EQ(Load(stream), "");

  const uint8_t* a = FindSink("alpha");
  const uint8_t* b = FindSink("beta");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Strings and script strings.
  EXPECT_EQ(Text(a), "alpha");
  // The string is used where it was read in the main block; it is not copied elsewhere.
  EXPECT_EQ(AsPtr(a), BlockAt(ZONE_BLOCK_MAIN, alpha.name));
  EXPECT_EQ(ScriptText(a + 8), "second_str");
  EXPECT_EQ(Get32(b + 8), 0u);
  EXPECT_EQ(ScriptText(a + 56), "first_str");
  EXPECT_EQ(ScriptText(b + 56), "second_str");
  // Always-inline array with nested strings.
  const uint8_t* elements = AsPtr(a + 16);
  ASSERT_EQ(elements, BlockAt(ZONE_BLOCK_MAIN, alpha.array));
  EXPECT_EQ(Text(elements), "el0");
  EXPECT_EQ(Get64(elements + 8), 0x1111u);
  // Elements are 16 bytes, a name pointer and a value, so the second one starts at 16 with its
  // null name.
  EXPECT_EQ(Get64(elements + 16), 0u);
  EXPECT_EQ(Get64(elements + 24), 0x2222u);
  // With no elements there is nothing to look at except that the pointer was set to an aligned
  // position.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(AsPtr(b + 16)) % 8, 0u);
  // Inline-or-offset: inline in alpha, a packed reference to the same bytes in beta.
  const uint8_t* record = AsPtr(a + 24);
  ASSERT_EQ(record, BlockAt(ZONE_BLOCK_MAIN, alpha.record));
  EXPECT_EQ(record[0], 0xA0);
  EXPECT_EQ(record[31], 0xA0 + 31);
  // Equal addresses show that the reference shares alpha's bytes and did not get a copy.
  EXPECT_EQ(AsPtr(b + 24), record);
  // Asset references: the permanent header of the shared blob, inline and through its slot.
  const uint8_t* shared = FindBlob("shared_blob");
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(AsPtr(a + 32), shared);
  EXPECT_EQ(AsPtr(b + 32), shared);
  // The slot holds the address of the permanent header, which is how beta's reference reaches the
  // same blob.
  EXPECT_EQ(Get64(BlockAt(ZONE_BLOCK_MAIN, alpha.aliasSlot)), reinterpret_cast<uintptr_t>(shared));
  EXPECT_EQ(BlobData(shared), (Bytes{1, 2, 3, 4}));
  // The temporary block is reused while the stream is read, so a pointer kept into it would soon
  // lead to other data.
  EXPECT_FALSE(InBlock(shared, ZONE_BLOCK_TEMP));
  // Runtime data: zero-filled room in block 2.
  const uint8_t* runtime = AsPtr(a + 40);
  ASSERT_TRUE(InBlock(runtime, ZONE_BLOCK_RUNTIME));
  EXPECT_EQ(runtime, BlockAt(ZONE_BLOCK_RUNTIME, alpha.runtime));
  EXPECT_EQ(Bytes(runtime, runtime + 64), Bytes(64, 0));
  // Beta asked for no runtime data, so its field stays null and takes no room.
  EXPECT_EQ(Get64(b + 40), 0u);
  // Embedded record: its string inline in alpha, a packed string reference in beta.
  EXPECT_EQ(Text(a + 48), "embedded");
  EXPECT_EQ(Get64(a + 64), 0xABCDEFu);
  // Beta's string is the name of alpha's first element: a reference may lead into data that
  // belongs to another asset.
  EXPECT_EQ(AsPtr(b + 48), AsPtr(elements));
  // Block 6 data.
  const uint8_t* script = AsPtr(a + 72);
  ASSERT_TRUE(InBlock(script, ZONE_BLOCK_SCRIPT));
  EXPECT_EQ(Bytes(script, script + 16), Bytes(16, 0x66));
  // String 80: null in alpha, packed into alpha's name in beta.
  EXPECT_EQ(Get64(a + 80), 0u);
  EXPECT_EQ(AsPtr(b + 80), AsPtr(a));

  // The list itself: entries point at the permanent headers.
  XAssetList* list = DB_GetZoneAssetList();
  ASSERT_EQ(list->assetCount, 5);
  auto* assets = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(list->assets));
  ASSERT_TRUE(InBlock(assets, ZONE_BLOCK_MAIN));
  // An entry has 16 bytes with its header pointer at 8, so entry i is read at 16 * i + 8.
  EXPECT_EQ(AsPtr(assets + 8), a);
  EXPECT_EQ(AsPtr(assets + 16 + 8), b);
  const uint8_t* listed = FindBlob("listed_blob");
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(AsPtr(assets + 32 + 8), listed);
  // Entry 3 was only a reference to entry 2's slot and must end at the same header.
  EXPECT_EQ(AsPtr(assets + 48 + 8), listed);
  EXPECT_EQ(Get64(assets + 64 + 8), 0u);
  // Depth 0 shows that each block entered during the load was left again.
  EXPECT_EQ(DB_StreamGetDepth(), 0);
}

TEST_F(ZoneStreamTest, ScriptStringListAndResourceTable) {
  ResourcePlan resources;
  resources.counts[0] = 2;
  resources.counts[1] = 3;
  resources.counts[2] = 1;
  // The fourth group is empty on purpose; it has no data and is left out of the checks below.
  resources.counts[3] = 0;
  resources.counts[4] = 2;
  // The sizes must agree with the counts: 2 items make 16 bytes, 3 make 12, 1 makes 4, and the
  // last 2 make 8.
  resources.data = {Bytes(16, 0x11), Bytes(12, 0x22), Bytes(4, 0x33), Bytes(), Bytes(8, 0x55)};
  ZonePlan zone;
  zone.strings = {{STREAM_FOLLOWS, "alpha_str"}, {0, ""}};
  zone.resources = &resources;
  zone.assets.push_back({kBlobType, STREAM_FOLLOWS, [](ZoneStreamWriter& w) { WriteTestBlob(w, "b", Bytes{1}); }});
  ASSERT_EQ(Load(WriteZone(zone)), "");

  XAssetList* list = DB_GetZoneAssetList();
  auto* strings = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(list->strings));
  ASSERT_TRUE(InBlock(strings, ZONE_BLOCK_MAIN));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(strings) % 8, 0u);
  EXPECT_EQ(ScriptText(strings), "alpha_str");
  // The id has 32 bits in a field of 8 bytes, so the upper half must be zero.
  EXPECT_EQ(Get64(strings) >> 32, 0u);
  EXPECT_EQ(Get64(strings + 8), 0u);

  auto* tablePointer = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(list->resources));
  ASSERT_TRUE(InBlock(tablePointer, ZONE_BLOCK_MAIN));
  // The table is 4-aligned: read bytewise.
  const uint8_t* table = AsPtr(tablePointer);
  ASSERT_TRUE(InBlock(table, ZONE_BLOCK_MAIN));
  auto field = [&](size_t offset) { return table + offset; };
  EXPECT_EQ(Get32(field(offsetof(ZoneResourceTable, countB))), 3u);
  // Follows the pointer stored at a table offset and copies n bytes, so whole groups can be
  // compared at once.
  auto bytes = [&](size_t offset, size_t n) {
    const uint8_t* p = AsPtr(field(offset));
    return Bytes(p, p + n);
  };
  EXPECT_EQ(bytes(offsetof(ZoneResourceTable, dataA), 16), Bytes(16, 0x11));
  EXPECT_EQ(bytes(offsetof(ZoneResourceTable, dataB), 12), Bytes(12, 0x22));
  EXPECT_EQ(bytes(offsetof(ZoneResourceTable, dataC), 4), Bytes(4, 0x33));
  EXPECT_EQ(bytes(offsetof(ZoneResourceTable, dataE), 8), Bytes(8, 0x55));
  for (size_t slots : {offsetof(ZoneResourceTable, slotsA), offsetof(ZoneResourceTable, slotsB),
                       offsetof(ZoneResourceTable, slotsC), offsetof(ZoneResourceTable, slotsE)}) {
    // The slots are room for use at run time and take no bytes from the stream, unlike the data
    // groups.
    EXPECT_TRUE(InBlock(AsPtr(field(slots)), ZONE_BLOCK_RUNTIME));
  }
  EXPECT_EQ(bytes(offsetof(ZoneResourceTable, slotsA), 16), Bytes(16, 0));
  EXPECT_NE(FindBlob("b"), nullptr);
}

TEST_F(ZoneStreamTest, EmptyAssetArrayStillAligns) {
  // The list (8 bytes) and its text (3 bytes) leave block 3 at 11; the empty asset array is
  // aligned to 4 and points there.
  ZonePlan zone;
  zone.strings = {{STREAM_FOLLOWS, "ab"}};
  ASSERT_EQ(Load(WriteZone(zone)), "");
  XAssetList* list = DB_GetZoneAssetList();
  EXPECT_EQ(list->assetCount, 0);
  EXPECT_EQ(list->strings, reinterpret_cast<uintptr_t>(blocks_.blocks[ZONE_BLOCK_MAIN].data));
  // 11 rounded up to a multiple of 4 is 12, counted from the string list at the block's start.
  EXPECT_EQ(list->assets, list->strings + 12);
}

TEST_F(ZoneStreamTest, NestingIsBoundedByTheBlockStack) {
  // The two depths must stay on either side of the limit; a changed stack depth could put both on
  // one side and leave half of this untested.
  for (int32_t levels : {50, 70}) {
    SCOPED_TRACE(levels);
    ResetDatabase();
    AddZone(1, "test_zone", DB_ZONE_CODE);
    Hunk_InitZoneMemory();
    ZonePlan zone;
    zone.assets.push_back({kChainType, STREAM_FOLLOWS, [&](ZoneStreamWriter& w) { WriteTestChain(w, "c", levels); }});
    EXPECT_EQ(Load(WriteZone(zone)), levels < ZONE_STREAM_STACK_DEPTH - 4 ? "" : DiscReadError());
  }
}

// Every value that points outside what the stream owns fails the load, before anything is
// touched out of bounds.
TEST_F(ZoneStreamTest, DamagedStreamsAreRefused) {
  // Makes a writer for a blob whose 24-byte header the caller may spoil: name at 0, byte count at
  // 8, data at 16. The data is written whatever the header says, so a wrong count stands against a
  // real payload.
  auto blobWith = [](std::function<void(Bytes&)> patchHeader, const std::string& name = "n", Bytes data = {1}) {
    // Copies its captures, since the writer runs after this call has returned.
    return [=](ZoneStreamWriter& w) {
      w.Align(4);
      Bytes h(24, 0);
      Put64(h, 0, STREAM_FOLLOWS);
      Put32(h, 8, static_cast<uint32_t>(data.size()));
      Put64(h, 16, STREAM_FOLLOWS);
      patchHeader(h);
      w.Emit(h);
      w.Enter(ZONE_BLOCK_MAIN);
      // The text is written only while the header says it follows. Text behind a reference or null
      // would shift the data and make the case fail for another reason.
      if (Get64(h.data()) == STREAM_FOLLOWS) w.EmitString(name);
      w.Emit(data);
      w.Leave();
    };
  };
  // Starts from a sink that has only a name and lets the caller spoil a single field.
  auto sinkWith = [](std::function<void(SinkPlan&)> edit) {
    return [=](ZoneStreamWriter& w) {
      SinkPlan s;
      s.nameText = "s";
      edit(s);
      WriteTestSink(w, s);
    };
  };
  struct Case {
    const char* what;
    std::function<Bytes()> build;
  };
  // The zone has one script string, so index 0 is the last good one and index 1 is already past
  // the list.
  auto one = [](uint32_t type, uint64_t header, std::function<void(ZoneStreamWriter&)> write) {
    ZonePlan z;
    z.strings = {{STREAM_FOLLOWS, "only"}};
    z.assets.push_back({type, header, write});
    return WriteZone(z);
  };
  // A packed reference keeps its offset plus one, so a low word of 0 refers to nothing. Blocks run
  // from 0 to 6, which makes 7 the first bad number. The builders run one by one in the loop
  // below, after the reset for their case.
  std::vector<Case> cases = {
      {"type past the last", [&] { return one(ASSET_TYPE_COUNT, STREAM_FOLLOWS, nullptr); }},
      {"type far out", [&] { return one(0xFFFFFFF0u, STREAM_FOLLOWS, nullptr); }},
      {"name in block 7", [&] { return one(kBlobType, STREAM_FOLLOWS, blobWith([](Bytes& h) { Put64(h, 0, Packed(7, 0)); })); }},
      {"name in block 15", [&] { return one(kBlobType, STREAM_FOLLOWS, blobWith([](Bytes& h) { Put64(h, 0, Packed(15, 0)); })); }},
      {"name offset zero", [&] { return one(kBlobType, STREAM_FOLLOWS, blobWith([](Bytes& h) { Put64(h, 0, uint64_t{3} << 32); })); }},
      {"name past its block", [&] { return one(kBlobType, STREAM_FOLLOWS, blobWith([](Bytes& h) { Put64(h, 0, Packed(3, 1u << 30)); })); }},
      {"name in an empty block", [&] { return one(kBlobType, STREAM_FOLLOWS, blobWith([](Bytes& h) { Put64(h, 0, Packed(4, 0)); })); }},
      {"null name", [&] { return one(kBlobType, STREAM_FOLLOWS, blobWith([](Bytes& h) { Put64(h, 0, 0); })); }},
      {"negative byte count", [&] { return one(kBlobType, STREAM_FOLLOWS, blobWith([](Bytes& h) { Put32(h, 8, 0xFFFFFFFFu); })); }},
      {"byte count past the block", [&] { return one(kBlobType, STREAM_FOLLOWS, blobWith([](Bytes& h) { Put32(h, 8, 0x7FFFFFFFu); })); }},
      {"negative element count", [&] { return one(kSinkType, STREAM_FOLLOWS, sinkWith([](SinkPlan& s) { s.count = -1; s.array = STREAM_FOLLOWS; })); }},
      {"script-string index past the list", [&] { return one(kSinkType, STREAM_FOLLOWS, sinkWith([](SinkPlan& s) { s.scriptIndex = 1; })); }},
      {"negative script-string index", [&] { return one(kSinkType, STREAM_FOLLOWS, sinkWith([](SinkPlan& s) { s.embeddedScriptIndex = -1; })); }},
      {"record reference past its block", [&] { return one(kSinkType, STREAM_FOLLOWS, sinkWith([](SinkPlan& s) { s.record = Packed(3, 0x7FFFFFF0); })); }},
      {"alias reference to plain data", [&] { return one(kSinkType, STREAM_FOLLOWS, sinkWith([](SinkPlan& s) { s.blob = Packed(3, 0); })); }},
      {"alias reference in the temporary block", [&] { return one(kSinkType, STREAM_FOLLOWS, sinkWith([](SinkPlan& s) { s.blob = Packed(0, 0); })); }},
      {"list entry as an alias reference to nothing", [&] { return one(kBlobType, Packed(3, 8), nullptr); }},
      {"negative asset count",
       [&] {
         Bytes s = one(kBlobType, 0, nullptr);
         // Patches the finished stream, where the asset count lies at byte 88 and the
         // script-string count at 72. Both positions move if anything ahead of them changes size.
         Put32(s, 88, 0xFFFFFFFFu);
         return s;
       }},
      {"asset count past the stream",
       [&] {
         Bytes s = one(kBlobType, 0, nullptr);
         // The stream holds one entry of 16 bytes, far from the 16000 this count asks for.
         Put32(s, 88, 1000);
         return s;
       }},
      {"negative script-string count",
       [&] {
         Bytes s = one(kBlobType, 0, nullptr);
         // The lowest 32-bit value, negative once read as a signed count.
         Put32(s, 72, 0x80000000u);
         return s;
       }},
      {"script-string entry as a reference",
       [&] {
         ZonePlan z;
         // The list's strings may follow or be null; a reference is refused even though its block
         // exists.
         z.strings = {{Packed(3, 0), ""}};
         return WriteZone(z);
       }},
      {"text without its end",
       [&] {
         ZoneStreamWriter w;
         ZonePlan z;
         z.strings = {{STREAM_FOLLOWS, "never ends"}};
         WriteZone(z, &w);
         // Eight bytes hold the single list entry and five more hold "never", so the block ends
         // before the terminator.
         w.SetBlockSize(ZONE_BLOCK_MAIN, 8 + 5);  // the text is cut by its block
         return w.Finish();
       }},
      {"block too small for a record",
       [&] {
         ZoneStreamWriter w;
         ZonePlan z;
         z.assets.push_back({kBlobType, STREAM_FOLLOWS, blobWith([](Bytes&) {}, "n", Bytes(100, 1))});
         WriteZone(z, &w);
         // One byte less than the stream needs, so the last read alone goes past the block.
         w.SetBlockSize(ZONE_BLOCK_MAIN, w.MaxExtent(ZONE_BLOCK_MAIN) - 1);
         return w.Finish();
       }},
      {"stream ends early",
       [&] {
         Bytes s = one(kBlobType, STREAM_FOLLOWS, blobWith([](Bytes&) {}, "n", Bytes(100, 1)));
         // The block sizes in the header still fit; only the input runs out.
         s.resize(s.size() - 50);
         return s;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A refused load leaves state behind, so each case gets an empty database, its zone entry and
    // fresh zone memory. Without this a case could fail because of the one before it.
    ResetDatabase();
    AddZone(1, "test_zone", DB_ZONE_CODE);
    Hunk_InitZoneMemory();
    // The exact message is compared, so a case that fails in some other way does not pass.
    EXPECT_EQ(Load(c.build()), DiscReadError());
  }
}

// Each load starts from the same state: what a refused load leaves behind must not let the
// same zone through the next time.
TEST_F(ZoneStreamTest, AnAssetWithoutANameIsRefusedByEveryLoad) {
  ZonePlan z;
  z.strings = {{STREAM_FOLLOWS, "only"}};
  z.assets.push_back({kBlobType, STREAM_FOLLOWS, [](ZoneStreamWriter& w) {
                        w.Align(4);
                        // Bytes 0 to 7 stay zero, which is a null name, while the count and the
                        // data that follows are in order.
                        Bytes h(24, 0);
                        Put32(h, 8, 1);
                        Put64(h, 16, STREAM_FOLLOWS);
                        w.Emit(h);
                        w.Enter(ZONE_BLOCK_MAIN);
                        w.Emit(Bytes{1});
                        w.Leave();
                      }});
  // Written once and loaded three times, so a different result could come only from state left by
  // an earlier pass.
  Bytes stream = WriteZone(z);
  for (int load = 0; load < 3; ++load) {
    SCOPED_TRACE(load);
    ResetDatabase();
    AddZone(1, "test_zone", DB_ZONE_CODE);
    Hunk_InitZoneMemory();
    EXPECT_EQ(Load(stream), DiscReadError());
  }
}

TEST_F(ZoneStreamTest, TypeWithoutAReaderFailsTheLoad) {
  DB_XAssetStreamReaders[ASSET_TYPE_LOCALIZE] = nullptr;  // the fixture puts the table back
  ZonePlan zone;
  // Marked as following, so the loader needs a reader before it can take another byte.
  zone.assets.push_back({ASSET_TYPE_LOCALIZE, STREAM_FOLLOWS, nullptr});
  EXPECT_EQ(Load(WriteZone(zone)),
            "\x1fZone 'test_zone' holds an asset of type 'localize', which this program cannot read");
  // A null reference of such a type reads nothing and needs no reader.
  ResetDatabase();
  AddZone(1, "test_zone", DB_ZONE_CODE);
  ZonePlan empty;
  empty.assets.push_back({ASSET_TYPE_LOCALIZE, 0, nullptr});
  EXPECT_EQ(Load(WriteZone(empty)), "");
}

TEST_F(ZoneStreamTest, TypesWithoutAnyReaderArePassedOver) {
  ZonePlan zone;
  for (uint32_t type : {ASSET_TYPE_UI_MAP, ASSET_TYPE_AITYPE, ASSET_TYPE_MPTYPE, ASSET_TYPE_CHARACTER,
                        ASSET_TYPE_XMODELALIAS}) {
    // Marked as following although nothing is written for them. The loader must take no bytes
    // here, or the blob after them would be read from the wrong place.
    zone.assets.push_back({type, STREAM_FOLLOWS, nullptr});
  }
  zone.assets.push_back({kBlobType, STREAM_FOLLOWS, [](ZoneStreamWriter& w) { WriteTestBlob(w, "after", Bytes{4}); }});
  EXPECT_EQ(Load(WriteZone(zone)), "");
  EXPECT_EQ(BlobData(FindBlob("after")), (Bytes{4}));
}

TEST_F(ZoneStreamTest, TheSameNameTwiceKeepsOneHeader) {
  ZonePlan zone;
  // The two blobs differ in their data byte, which shows later which of them was kept.
  for (uint8_t fill : {uint8_t{1}, uint8_t{2}}) {
    zone.assets.push_back(
        {kBlobType, STREAM_FOLLOWS, [fill](ZoneStreamWriter& w) { WriteTestBlob(w, "twice", Bytes{fill}); }});
  }
  ASSERT_EQ(Load(WriteZone(zone)), "");
  XAssetList* list = DB_GetZoneAssetList();
  auto* assets = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(list->assets));
  EXPECT_EQ(AsPtr(assets + 8), AsPtr(assets + 24));
  EXPECT_EQ(AsPtr(assets + 8), FindBlob("twice"));
  // The first one stays, and the second entry in the list is pointed at it.
  EXPECT_EQ(BlobData(FindBlob("twice")), (Bytes{1}));
}

// The cursor on hand-made blocks: no stream needed.
class ZoneCursorTest : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    for (int32_t b = 0; b < ZONE_BLOCK_COUNT; ++b) {
      // Block 4 has no memory, so the tests have an empty block to aim at; the others have 256
      // bytes each.
      table_.blocks[b].data = b == ZONE_BLOCK_4 ? nullptr : memory_[b];
      table_.blocks[b].size = b == ZONE_BLOCK_4 ? 0 : sizeof(memory_[b]);
    }
    // The cursor is global and works on this table. It starts in the temporary block at depth 0.
    DB_StreamBegin(&table_);
  }
  std::string Fatal(const std::function<void()>& f) {
    std::string m = QzTest_FatalMessage(f);
    // Clears the error so that the same test can go on to its next call.
    Com_ResetErrorStateForTest();
    return m;
  }
  alignas(4096) uint8_t memory_[ZONE_BLOCK_COUNT][256] = {};
  ZoneBlockTable table_{};
};

TEST_F(ZoneCursorTest, PackedReferences) {
  struct Case {
    uint64_t value;
    int32_t block;
    uint64_t offset;  // ~0: refused
    uint64_t size;
  };
  const uint64_t refused = ~uint64_t{0};
  // Bits 32 to 35 hold the block and the low word the offset plus one, so 17 means offset 16. A
  // low word of 256 reaches the last byte, 255: one byte fits there and two do not. A block
  // without memory is refused even for zero bytes.
  const Case cases[] = {
      {(uint64_t{3} << 32) | 17, 3, 16, 1},
      {(uint64_t{3} << 32) | 1, 3, 0, 1},
      {0xABCDEF0300000011ull, 3, 16, 1},  // bits 36-63 are not looked at
      {(uint64_t{6} << 32) | 256, 6, 255, 1},
      {(uint64_t{6} << 32) | 256, 6, refused, 2},
      {(uint64_t{6} << 32) | 257, 6, refused, 1},
      {(uint64_t{7} << 32) | 1, 7, refused, 1},
      {(uint64_t{3} << 32), 3, refused, 0},
      {(uint64_t{4} << 32) | 1, 4, refused, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The reference is replaced by an address in place, so the call works on a copy of the
    // constant case.
    uint64_t field = c.value;
    std::string message = Fatal([&] { DB_StreamResolveOffset(&field, c.size); });
    if (c.offset == refused) {
      EXPECT_THAT(message, HasSubstr("Disc read error"));
    } else {
      EXPECT_EQ(message, "");
      EXPECT_EQ(field, reinterpret_cast<uintptr_t>(memory_[c.block] + c.offset));
    }
  }
}

TEST_F(ZoneCursorTest, BlocksEnterLeaveAndTheTemporaryBlockRewinds) {
  EXPECT_EQ(DB_StreamGetCurrentBlock(), ZONE_BLOCK_TEMP);
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  DB_StreamAlign(8);
  DB_StreamRead(true, DB_StreamGetPosition(), 0);
  DB_StreamEnterBlock(ZONE_BLOCK_RUNTIME);
  // Reading in block 2 consumes no stream bytes (there is no stream here at all) and zero-fills.
  memory_[ZONE_BLOCK_RUNTIME][0] = 0x77;
  DB_StreamRead(true, DB_StreamGetPosition(), 40);
  EXPECT_EQ(memory_[ZONE_BLOCK_RUNTIME][0], 0);
  EXPECT_EQ(DB_StreamGetPosition(), memory_[ZONE_BLOCK_RUNTIME] + 40);
  DB_StreamLeaveBlock();
  // Each block keeps its own position: the 40 bytes taken in block 2 did not move block 3.
  EXPECT_EQ(DB_StreamGetPosition(), memory_[ZONE_BLOCK_MAIN]);
  DB_StreamEnterBlock(ZONE_BLOCK_TEMP);
  DB_StreamAlign(4);
  DB_StreamEnterBlock(ZONE_BLOCK_RUNTIME);
  EXPECT_EQ(DB_StreamGetPosition(), memory_[ZONE_BLOCK_RUNTIME] + 40);  // where block 2 was left
  DB_StreamLeaveBlock();
  DB_StreamEnterBlock(ZONE_BLOCK_TEMP);
  uint8_t* before = DB_StreamGetPosition();
  DB_StreamEnterBlock(ZONE_BLOCK_RUNTIME);
  DB_StreamLeaveBlock();
  DB_StreamLeaveBlock();
  // Entering the temporary block a second time went on from the outer position, and leaving it
  // returns there.
  EXPECT_EQ(DB_StreamGetPosition(), before);
  DB_StreamLeaveBlock();
  DB_StreamLeaveBlock();
  EXPECT_EQ(DB_StreamGetDepth(), 0);
  EXPECT_EQ(DB_StreamGetCurrentBlock(), ZONE_BLOCK_TEMP);

  // At depth 0 there is no block to go back to.
  EXPECT_THAT(Fatal([] { DB_StreamLeaveBlock(); }), HasSubstr("Disc read error"));
  EXPECT_THAT(Fatal([] { DB_StreamEnterBlock(7); }), HasSubstr("Disc read error"));
  EXPECT_THAT(Fatal([] { DB_StreamEnterBlock(-1); }), HasSubstr("Disc read error"));
  // Starts over, so that the calls below count from an empty block stack.
  DB_StreamBegin(&table_);
  EXPECT_THAT(Fatal([] {
                // Runs one call past the stack's depth, and that last call must be refused before
                // it writes an entry.
                for (int i = 0; i <= ZONE_STREAM_STACK_DEPTH; ++i) DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
              }),
              HasSubstr("Disc read error"));
}

TEST_F(ZoneCursorTest, NestingWithoutBlocksIsBounded) {
  // These levels are counted apart from the block stack, so data that nests without entering
  // blocks is bounded too.
  for (int i = 0; i < ZONE_STREAM_MAX_NESTING; ++i) DB_StreamBeginNested();
  EXPECT_THAT(Fatal([] { DB_StreamBeginNested(); }), HasSubstr("Disc read error"));
  // The same number of ends goes through, so the refused begin did not raise the level. One more
  // end would take it below 0.
  for (int i = 0; i < ZONE_STREAM_MAX_NESTING; ++i) DB_StreamEndNested();
  EXPECT_THAT(Fatal([] { DB_StreamEndNested(); }), HasSubstr("Disc read error"));
  DB_StreamBegin(&table_);
  DB_StreamBeginNested();  // a new stream starts at level 0
}

TEST_F(ZoneCursorTest, ReadsStayInsideTheCurrentBlock) {
  DB_StreamEnterBlock(ZONE_BLOCK_RUNTIME);
  // One byte more than the block has. The position stays where it was, so the next read can still
  // take 250 bytes.
  EXPECT_THAT(Fatal([] { DB_StreamRead(true, DB_StreamGetPosition(), 257); }), HasSubstr("Disc read error"));
  DB_StreamRead(true, DB_StreamGetPosition(), 250);
  DB_StreamAlign(2);  // up to the end is fine
  // From 250 the next multiple of 512 lies beyond the block's 256 bytes.
  EXPECT_THAT(Fatal([] { DB_StreamAlign(512); }), HasSubstr("Disc read error"));
  // Not at the position: refused rather than written elsewhere.
  EXPECT_THAT(Fatal([this] { DB_StreamRead(true, memory_[ZONE_BLOCK_RUNTIME], 1); }), HasSubstr("Disc read error"));
  // An empty block takes nothing.
  DB_StreamEnterBlock(ZONE_BLOCK_4);
  // Zero bytes are accepted even without memory, so an empty array in an empty block is no error.
  DB_StreamRead(true, DB_StreamGetPosition(), 0);
  EXPECT_THAT(Fatal([] { DB_StreamRead(true, DB_StreamGetPosition(), 1); }), HasSubstr("Disc read error"));
  EXPECT_THAT(Fatal([] { DB_StreamArraySize(-1, 4); }), HasSubstr("Disc read error"));
  // The product is about 2 to the power 51. It fits in 64 bits but would be cut in 32, so it must
  // be refused and not shortened.
  EXPECT_THAT(Fatal([] { DB_StreamArraySize(0x7FFFFFFF, 1u << 20); }), HasSubstr("Disc read error"));
  // Accepted while the current block is empty: this checks the count and the product, and room is
  // checked by the read.
  EXPECT_EQ(DB_StreamArraySize(3, 16), 48u);
}

TEST_F(ZoneCursorTest, AliasSlotsAreTheOnlyAliasTargets) {
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  DB_StreamAlign(1);
  uint64_t* first = DB_StreamReserveAliasSlot();
  EXPECT_EQ(reinterpret_cast<uint8_t*>(first), memory_[ZONE_BLOCK_MAIN]);
  *first = 0x1234;
  DB_StreamEnterBlock(ZONE_BLOCK_TEMP);
  uint64_t* second = DB_StreamReserveAliasSlot();  // from block 3's saved position
  EXPECT_EQ(reinterpret_cast<uint8_t*>(second), memory_[ZONE_BLOCK_MAIN] + 8);
  EXPECT_EQ(*second, 0u);
  DB_StreamLeaveBlock();
  // Both slots of 8 bytes came out of block 3, though the second was reserved while the temporary
  // block was current.
  EXPECT_EQ(DB_StreamGetPosition(), memory_[ZONE_BLOCK_MAIN] + 16);

  uint64_t field = (uint64_t{3} << 32) | 1;
  // Gives back what the slot holds and not the slot's address, unlike a plain offset reference.
  DB_StreamResolveAlias(&field);
  EXPECT_EQ(field, 0x1234u);
  field = (uint64_t{3} << 32) | 9;
  DB_StreamResolveAlias(&field);
  EXPECT_EQ(field, 0u);  // reserved, not yet filled
  // Offset 4 lies within block 3, so a range check alone would let it through; only the start of a
  // reserved slot counts.
  field = (uint64_t{3} << 32) | 5;  // inside a slot
  EXPECT_THAT(Fatal([&] { DB_StreamResolveAlias(&field); }), HasSubstr("Disc read error"));
  field = (uint64_t{3} << 32) | 17;  // past the slots
  EXPECT_THAT(Fatal([&] { DB_StreamResolveAlias(&field); }), HasSubstr("Disc read error"));
}

TEST_F(ZoneCursorTest, StringReferencesNeedTheirEndInTheBlock) {
  // Copies the terminator too, so the text ends inside its block.
  std::memcpy(memory_[ZONE_BLOCK_MAIN], "abc", 4);
  // Block 5 has no zero anywhere, so the search for the end has to stop at the block's own end.
  std::memset(memory_[ZONE_BLOCK_5], 'x', sizeof(memory_[ZONE_BLOCK_5]));
  // Offset 1, the second letter: a reference may point into the middle of a string.
  uint64_t field = (uint64_t{3} << 32) | 2;
  DB_StreamResolveStringOffset(&field);
  EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<uintptr_t>(field)), "bc");
  field = (uint64_t{5} << 32) | 1;
  EXPECT_THAT(Fatal([&] { DB_StreamResolveStringOffset(&field); }), HasSubstr("Disc read error"));
}

TEST(ZoneBlocks, AllocationByMemoryKind) {
  Hunk_InitZoneMemory();
  ZoneStreamHeader header{};
  // Blocks 1 and 5 are empty, and the other sizes are not multiples of a page, so both rounding
  // and skipping show in the addresses.
  const uint64_t sizes[ZONE_BLOCK_COUNT] = {100, 0, 5000, 9000, 1, 0, 20};
  std::memcpy(header.blockSizes, sizes, sizeof(sizes));
  ZoneBlockTable table{};
  DB_AllocZoneBlocks(&header, "z", &table);
  for (int32_t b = 0; b < ZONE_BLOCK_COUNT; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(table.blocks[b].size, sizes[b]);
    EXPECT_EQ(table.blocks[b].data == nullptr, sizes[b] == 0);
    if (table.blocks[b].data) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(table.blocks[b].data) % 4096, 0u);
    }
  }
  // Blocks of one kind share one allocation, in block order.
  EXPECT_EQ(table.blocks[2].data, table.blocks[0].data + 4096);
  // Each block is rounded up to whole pages. The 100 bytes of block 0 take one page, and empty
  // block 1 takes none, so block 2 starts 4096 bytes on. The 9000 bytes of block 3 take three
  // pages, 12288 bytes.
  EXPECT_EQ(table.blocks[4].data, table.blocks[3].data + 3 * 4096);
  // Block 6 comes from the second region.
  uint64_t secondSize = 0;
  auto* second = static_cast<uint8_t*>(Hunk_GetSecondZoneRegion(&secondSize));
  EXPECT_GE(table.blocks[6].data, second);
  EXPECT_LT(table.blocks[6].data, second + secondSize);

  // Empty kinds take nothing.
  uint64_t low = g_zoneMemoryRegions[0].ends[ZONE_END_LOW].pos;
  uint64_t high = g_zoneMemoryRegions[0].ends[ZONE_END_HIGH].pos;
  ZoneStreamHeader empty{};
  ZoneBlockTable none{};
  DB_AllocZoneBlocks(&empty, "z", &none);
  // The first region is filled from two ends, so both positions are compared to show that neither
  // moved.
  EXPECT_EQ(g_zoneMemoryRegions[0].ends[ZONE_END_LOW].pos, low);
  EXPECT_EQ(g_zoneMemoryRegions[0].ends[ZONE_END_HIGH].pos, high);
  for (const ZoneBlock& b : none.blocks) EXPECT_EQ(b.data, nullptr);
}

TEST(ZoneBlocks, SizesPastZoneMemoryAreOutOfMemory) {
  Sys_SetErrorTrap(&QzTest_ThrowSysError);
  Hunk_InitZoneMemory();
  // The first size is more than all zone memory, and the second would wrap to 0 if rounded up to a
  // page unchecked. The third is a page more than the main region, so it must fail even if the
  // total were larger.
  for (uint64_t size : {ZONE_MEMORY_TOTAL_BYTES + 1, ~uint64_t{0}, ZONE_MEMORY_MAIN_BYTES + 4096}) {
    SCOPED_TRACE(size);
    ZoneStreamHeader header{};
    header.blockSizes[3] = size;
    ZoneBlockTable table{};
    EXPECT_NE(QzTest_FatalMessage([&] { DB_AllocZoneBlocks(&header, "z", &table); }), "");
    Com_ResetErrorStateForTest();
  }
  // The trap is global and no fixture restores it here, so it is taken out before other tests run.
  Sys_SetErrorTrap(nullptr);
}

}  // namespace
