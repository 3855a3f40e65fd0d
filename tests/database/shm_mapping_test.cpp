// Shared-memory animation data: a mapped ".shm" file beside the zone gives flagged animations
// their arrays; a damaged or mismatched file is refused.
#include <gtest/gtest.h>

#include "database/zones_test_support.h"

namespace zonetest {
namespace {

// Writes a zone of animation headers and a shared-memory file for them, loads the zone, and checks
// that the header pointers lead to the bytes the file holds. An AnimSpec drives both sides: its
// counts go into the header record through AddAnim, and DataSize turns the same counts into the
// size the file's entry must state. Entries are matched by order, so those given to ShmFile must
// follow the flagged animations of the zone. Failures are read from the database thread's fatal
// text.
struct AnimSpec {
  std::string name;
  // Counts of the six arrays in file order: u16@12 x4, u16@16 x4, u16@10 x2, u32@36 x2,
  // u16@8 x1, u16@14 x1.
  uint32_t counts[6];
  // Written as bit 0x10 of header byte 20. An animation with it takes the next entry of the file,
  // one without it takes none.
  bool shared = true;
};

// Adds up the arrays as they lie in the file: anim_a's {2, 1, 3, 2, 5, 1} give 8 + 4 + 6 + 4 + 5 +
// 1 = 28 bytes, anim_b's give 4 + 3 = 7.
uint32_t DataSize(const AnimSpec& a) {
  return a.counts[0] * 4 + a.counts[1] * 4 + a.counts[2] * 2 + a.counts[3] * 2 + a.counts[4] + a.counts[5];
}

void AddAnim(FFWZone* zone, const AnimSpec& a) {
  FFWRecord header = FFW_MakeRecord(136);
  FFW_SetU64(&header, 0, FFW_PTR_FOLLOWS);
  // The counts are indexed by array order, not by header offset. Only index 3 has 32 bits; another
  // count above 65535 would be cut here while DataSize still used it whole.
  FFW_SetU16(&header, 12, static_cast<uint16_t>(a.counts[0]));
  FFW_SetU16(&header, 16, static_cast<uint16_t>(a.counts[1]));
  FFW_SetU16(&header, 10, static_cast<uint16_t>(a.counts[2]));
  FFW_SetU32(&header, 36, a.counts[3]);
  FFW_SetU16(&header, 8, static_cast<uint16_t>(a.counts[4]));
  FFW_SetU16(&header, 14, static_cast<uint16_t>(a.counts[5]));
  FFW_SetU8(&header, 20, a.shared ? 0x10 : 0);
  FFWPieces body;
  FFW_EnterBlock(&body, FFW_BLOCK_MAIN);
  FFW_AddString(&body, a.name.c_str());
  FFW_LeaveBlock(&body);
  FFW_AddAsset(zone, ASSET_TYPE_XANIM, FFW_AssetReferencePieces(ASSET_TYPE_XANIM, header, body));
}

struct ShmEntry {
  std::string name;
  uint32_t size;
};

// Overwrites in place and never grows the buffer, so four bytes must already exist at the offset.
void Put32At(std::vector<uint8_t>* b, size_t at, uint32_t v) { std::memcpy(b->data() + at, &v, 4); }

// The file: header, entries, then each entry's name and data (data byte k of entry e = e*16+k).
std::vector<uint8_t> ShmFile(const std::string& zone, const std::vector<ShmEntry>& entries) {
  // The entry table is reserved before any name or data is appended, since its size fixes where
  // they begin.
  std::vector<uint8_t> b(DB_SHM_ENTRIES_OFFSET + DB_SHM_ENTRY_SIZE * entries.size(), 0);
  // The loader accepts exactly these two values: the damage cases below put 564 and 2 here and are
  // refused.
  Put32At(&b, 0, 565);
  Put32At(&b, 4, 1);
  std::memcpy(b.data() + 8, zone.c_str(), zone.size() + 1);
  for (size_t e = 0; e < entries.size(); ++e) {
    size_t nameAt = b.size();
    b.insert(b.end(), entries[e].name.begin(), entries[e].name.end());
    b.push_back(0);
    size_t dataAt = b.size();
    // The byte value repeats across entries longer than 16 bytes, so only an entry's first byte is
    // used to tell entries apart.
    for (uint32_t k = 0; k < entries[e].size; ++k) b.push_back(static_cast<uint8_t>(e * 16 + k));
    size_t at = DB_SHM_ENTRIES_OFFSET + DB_SHM_ENTRY_SIZE * e;
    // Both offsets count from the start of the file, not from the end of the table.
    Put32At(&b, at, static_cast<uint32_t>(nameAt));
    Put32At(&b, at + 4, static_cast<uint32_t>(dataAt));
    Put32At(&b, at + 8, entries[e].size);
  }
  return b;
}

class ShmMappingTest : public ZonesFixture {
 protected:
  void WriteAnimZone(const std::vector<AnimSpec>& anims) {
    FFWZone zone;
    for (const AnimSpec& a : anims) AddAnim(&zone, a);
    WriteZone("mp_anim", zone);
  }
  void WriteShm(const std::vector<uint8_t>& bytes) { FfwWrite(root_ / "mp_anim.shm", bytes); }
  // Returns void because ASSERT_TRUE leaves the function with a plain return; a failure ends this
  // helper but not the test that called it.
  static void FfwWrite(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::string error;
    ASSERT_TRUE(FFW_WriteWholeFile(path.c_str(), bytes.data(), bytes.size(), false, &error)) << error;
  }
  // The code zone with the default animation that unloaded animations fall back on.
  void LoadCodeZone() {
    FFWZone zone;
    // Unflagged and without counts, so this zone needs no shared-memory file of its own.
    AddAnim(&zone, {DB_XAssetDefaultNames[ASSET_TYPE_XANIM], {0, 0, 0, 0, 0, 0}, false});
    WriteZone("code_post_gfx_mp", zone);
    Load("code_post_gfx_mp", DB_ZONE_CODE);
  }
  static uint8_t* AnimHeader(const char* name) {
    XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_XANIM, name);
    return entry ? static_cast<uint8_t*>(entry->header.data) : nullptr;
  }
  const AnimSpec a_{"anim_a", {2, 1, 3, 2, 5, 1}};
  const AnimSpec b_{"anim_b", {1, 0, 0, 0, 0, 3}};
};

TEST_F(ShmMappingTest, FlaggedAnimationsGetTheirArraysFromTheFileInOrder) {
  AnimSpec plain{"anim_plain", {0, 0, 0, 0, 0, 0}, false};
  // The unflagged animation stands between the flagged ones: if it used up an entry, anim_b would
  // not get entry 1.
  WriteAnimZone({a_, plain, b_});
  WriteShm(ShmFile("mp_anim", {{"anim_a", DataSize(a_)}, {"anim_b", DataSize(b_)}}));
  LoadCodeZone();
  Load("mp_anim", DB_ZONE_MAP);
  ASSERT_EQ(DatabaseThreadFatal(), "");
  uint8_t* a = AnimHeader("anim_a");
  ASSERT_NE(a, nullptr);
  const uint8_t* data = GetPtr(a + 80);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data[0], 0);  // entry 0's first byte
  // The arrays follow one another in the file's order.
  EXPECT_EQ(GetPtr(a + 104), data + 8);
  // Running sums of anim_a's array sizes: 8, then 8 + 4 = 12, 18, 22 and 27, which leaves one byte
  // for the last array.
  EXPECT_EQ(GetPtr(a + 72), data + 12);
  EXPECT_EQ(GetPtr(a + 88), data + 18);
  EXPECT_EQ(GetPtr(a + 64), data + 22);
  EXPECT_EQ(GetPtr(a + 96), data + 27);
  uint8_t* b = AnimHeader("anim_b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetPtr(b + 80)[0], 16);  // entry 1
  EXPECT_EQ(GetPtr(AnimHeader("anim_plain") + 80), nullptr);

  // The zone again: the mapping is kept and its entries are read from the first again.
  Change({{nullptr, 0, DB_ZONE_MAP}}, 3);
  Load("mp_anim", DB_ZONE_MAP);
  ASSERT_EQ(DatabaseThreadFatal(), "");
  // The address itself must match, which a new mapping would not promise.
  EXPECT_EQ(GetPtr(AnimHeader("anim_a") + 80), data);
}

TEST_F(ShmMappingTest, ALoadWithoutTheFileEndsWhenAFlaggedAnimationComes) {
  AnimSpec plain{"anim_plain", {0, 0, 0, 0, 0, 0}, false};
  WriteAnimZone({plain});
  LoadCodeZone();
  Load("mp_anim", DB_ZONE_MAP);  // no file and nothing flagged: fine
  EXPECT_EQ(DatabaseThreadFatal(), "");
  Change({{nullptr, 0, DB_ZONE_MAP}}, 3);
  // The same zone name now holds a flagged animation, so the flag is what turns the absent file
  // into an error.
  WriteAnimZone({a_});
  Load("mp_anim", DB_ZONE_MAP);
  EXPECT_EQ(DatabaseThreadFatal(), ERR_LITERAL "Animation has shmem data, but no SHM file present");
}

TEST_F(ShmMappingTest, DamagedOrMismatchedFilesAreRefused) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>*)> damage;
    std::string expected;  // a part of the fatal message
  };
  const uint32_t size = DataSize(a_);
  // The first entry starts at byte 140: name offset, data offset at 144, size at 148. The file
  // ends with the name, its terminator and 28 data bytes, so size() - 28 - 2 is the name's last
  // letter, and anim_a becomes anim_x.
  const Case cases[] = {
      {"data past the end", [&](auto* f) { Put32At(f, 140 + 8, size + 1000); }, "has a damaged entry 0"},
      {"data offset past the end", [&](auto* f) { Put32At(f, 140 + 4, 0xFFFFFFF0u); }, "has a damaged entry 0"},
      {"name past the end", [&](auto* f) { Put32At(f, 140, static_cast<uint32_t>(f->size())); }, "has a damaged entry 0"},
      {"name without terminator", [&](auto* f) { f->resize(f->size() - 1); Put32At(f, 140, static_cast<uint32_t>(f->size() - 1)); }, "has a damaged entry 0"},
      {"header cut short", [&](auto* f) { f->resize(100); }, "is damaged"},
      {"zone name without terminator", [&](auto* f) { std::memset(f->data() + 8, 'z', 132); }, "is damaged"},
      {"no entry at all", [&](auto* f) { f->resize(140); }, "Failed to find shmem animation data"},
      {"wrong fastfile version", [&](auto* f) { Put32At(f, 0, 564); }, "is of wrong FF version: 564, expected 565"},
      {"wrong shared-memory version", [&](auto* f) { Put32At(f, 4, 2); }, "is of wrong SHMEM version: 2, expected 1"},
      {"entry for another animation", [&](auto* f) { (*f)[f->size() - size - 2] = 'x'; }, "SHMEM asset name mismatch: anim_x vs anim_a"},
      {"entry of another size", [&](auto* f) { Put32At(f, 148, size - 1); }, "Unexpected data size "},
      {"an empty file", [&](auto* f) { f->clear(); }, "into our address space"},
  };
  WriteAnimZone({a_});
  for (const Case& c : cases) {
    std::vector<uint8_t> file = ShmFile("mp_anim", {{"anim_a", size}});
    c.damage(&file);
    WriteShm(file);
    // A mapping outlives its load and each case uses the same zone name, so without this reset a
    // case could be checked against the file of the case before.
    DB_ResetShmMappingsForTest();
    ResetDatabase();
    DB_ResetZonesForTest();
    Hunk_InitZoneMemory();
    DB_ResetCompressionTypeForTest();
    Load("mp_anim", DB_ZONE_MAP);
    std::string fatal = DatabaseThreadFatal();
    EXPECT_NE(fatal.find(c.expected), std::string::npos) << c.what << ": " << fatal;
  }
}

}  // namespace
}  // namespace zonetest
