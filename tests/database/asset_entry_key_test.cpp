// The lookup keys kept beside the entries: the fast hash equals the plain definition, and
// after every change of an entry's contents or name its key still describes its header, so
// lookups find the same entries as a walk over the headers would.
#include <string>
#include <vector>

#include "core/strings.h"
#include "db_fixture.h"

namespace {

// h = type, then h = h * 31 + c for each byte taken as signed, 'A'..'Z' lower-cased, a
// backslash counted as a slash.
uint32_t PlainHash(uint32_t type, const std::string& name) {
  uint32_t h = type;
  for (char ch : name) {
    int32_t c = static_cast<signed char>(ch);
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c == '\\') c = '/';
    h = h * 31u + static_cast<uint32_t>(c);
  }
  return h;
}

class AssetEntryKeyTest : public DbFixture {
 public:
  using DbFixture::Load;  // for the steps of a table

 protected:
  void SetUp() override {
    DbFixture::SetUp();
    AddZone(1, "common_mp", DB_ZONE_CODE);
    AddZone(2, "mp_foo", DB_ZONE_MAP);
    AddZone(3, "mp_foo_extra", DB_ZONE_GROUP_10);
  }

  // Every hashed entry's key matches its header, and its own name finds it (or an entry of the
  // same name nearer the bucket's head, which the first-found rule prefers).
  static void ExpectKeysDescribeHeaders() {
    int32_t hashed = 0;
    for (uint32_t bucket = 0; bucket < static_cast<uint32_t>(XASSET_ENTRY_POOL_SIZE); ++bucket) {
      for (uint32_t i = g_assetHashTable[bucket]; i; i = g_assetEntryPool[i].nextHash) {
        ++hashed;
        const XAssetEntry& entry = g_assetEntryPool[i];
        const XAssetEntryKey& key = g_assetEntryKeys[i];
        std::string name = DB_GetEntryName(&entry);
        SCOPED_TRACE(name);
        EXPECT_EQ(key.hash, PlainHash(entry.type, name));
        EXPECT_EQ(key.hash % static_cast<uint32_t>(XASSET_ENTRY_POOL_SIZE), bucket);
        EXPECT_EQ(key.type, entry.type);
        if (name.size() < sizeof(key.text)) {
          EXPECT_EQ(key.length, name.size());
          EXPECT_STREQ(key.text, name.c_str());
        } else {
          EXPECT_EQ(key.length, XASSET_KEY_LONG_NAME);
        }
        XAssetEntry* found = DB_FindXAssetEntry(static_cast<XAssetType>(entry.type), name.c_str());
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(I_CompareNoCase(DB_GetEntryName(found), name.c_str()), 0);
      }
    }
    EXPECT_GT(hashed, 0);
  }
};

TEST_F(AssetEntryKeyTest, FastHashEqualsThePlainDefinition) {
  // Every length across the eight-byte steps, with letters of both cases, both slashes, bytes
  // above 127 and the bytes at the edges of the folded ranges, at every position.
  const char alphabet[] = "AZaz@[`{\\/_09.~\x80\xe9\xff\x7f";
  uint32_t x = 12345;
  for (int32_t length = 0; length <= 70; ++length) {
    for (int32_t round = 0; round < 40; ++round) {
      std::string name;
      for (int32_t i = 0; i < length; ++i) {
        x = x * 214013u + 2531011u;
        // Mostly plain text, as names are; now and then a byte of the alphabet above.
        name.push_back((x >> 16) % 4 ? static_cast<char>('a' + (x >> 20) % 26)
                                     : alphabet[(x >> 20) % (sizeof(alphabet) - 1)]);
      }
      uint32_t type = static_cast<uint32_t>(round % ASSET_TYPE_COUNT);
      ASSERT_EQ(DB_HashAssetName(static_cast<XAssetType>(type), name.c_str()), PlainHash(type, name))
          << "length " << length << " round " << round;
    }
  }
}

TEST_F(AssetEntryKeyTest, NamesOfEveryLengthAreFoundIgnoringCaseAndOnlyInFull) {
  // Around the length a key holds in itself, and names that agree in their first 60 bytes.
  std::string stem(60, 'x');
  std::vector<std::string> names = {"a", "fx100", std::string(56, 'n'), std::string(57, 'n'), std::string(58, 'n'),
                                    std::string(59, 'n'), stem + "/one", stem + "/two", stem};
  std::vector<XAssetEntry*> entries;
  for (const std::string& name : names) entries.push_back(Load(1, ASSET_TYPE_RAWFILE, name.c_str(), 0x01));
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    std::string upper = names[i];
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    EXPECT_EQ(DB_FindXAssetEntry(ASSET_TYPE_RAWFILE, names[i].c_str()), entries[i]);
    EXPECT_EQ(DB_FindXAssetEntry(ASSET_TYPE_RAWFILE, upper.c_str()), entries[i]);
    EXPECT_EQ(DB_FindXAssetEntry(ASSET_TYPE_RAWFILE, (names[i] + "y").c_str()), nullptr);
    // One byte short: only the n-names have a shorter neighbour.
    XAssetEntry* shorter = i >= 3 && i <= 5 ? entries[i - 1] : nullptr;
    EXPECT_EQ(DB_FindXAssetEntry(ASSET_TYPE_RAWFILE, names[i].substr(0, names[i].size() - 1).c_str()), shorter);
    EXPECT_EQ(DB_FindXAssetEntry(ASSET_TYPE_STRINGTABLE, names[i].c_str()), nullptr);
  }
  ExpectKeysDescribeHeaders();
}

TEST_F(AssetEntryKeyTest, KeysFollowEveryChangeOfAnEntrysContents) {
  struct Step {
    const char* what;
    void (*run)(AssetEntryKeyTest* test);
  };
  // Names spelled in other letters by later zones: the live header's spelling changes with
  // each override, restore and default, and the keys must follow it exactly.
  const Step steps[] = {
      {"load", [](AssetEntryKeyTest* t) {
         t->Load(1, ASSET_TYPE_RAWFILE, "codescripts/$default", 0x0D);
         t->Load(1, ASSET_TYPE_TRACER, "defaulttracer", 0xDD);
         t->Load(1, ASSET_TYPE_FX, "fx/smoke", 0x01);
         t->Load(1, ASSET_TYPE_RAWFILE, "maps/mp/Long_Script_Name_Well_Beyond_What_A_Key_Holds_In_Itself.gsc", 0x01);
       }},
      {"versions kept aside", [](AssetEntryKeyTest* t) {
         t->Load(2, ASSET_TYPE_FX, "FX/Smoke", 0x02);
         t->Load(3, ASSET_TYPE_FX, "fx/SMOKE", 0x03);
       }},
      {"restore on unload", [](AssetEntryKeyTest*) { Unload({1}, 1); }},
      {"default entries", [](AssetEntryKeyTest* t) {
         t->Load(2, ASSET_TYPE_RAWFILE, "codescripts/$default", 0x0D);
         t->Load(2, ASSET_TYPE_TRACER, "defaulttracer", 0xDD);
         DB_FindAssetHeader(ASSET_TYPE_TRACER, "tracer_blue", 1);  // in use: deferred below
         DB_LockWrite();
         DB_CreateDefaultAssetEntry(ASSET_TYPE_RAWFILE, "maps/mp/later.gsc");
         DB_UnlockWrite();
       }},
      {"override of defaults", [](AssetEntryKeyTest* t) {
         t->Load(3, ASSET_TYPE_RAWFILE, "MAPS/MP/Later.gsc", 0x04);
         t->Load(3, ASSET_TYPE_TRACER, "Tracer_Blue", 0x05);
       }},
      {"deferred override", [](AssetEntryKeyTest*) {
         DB_LockWrite();
         DB_ApplyDeferredOverrides();
         DB_UnlockWrite();
       }},
      {"override mode one", [](AssetEntryKeyTest* t) {
         g_overrideMode = 1;
         t->Load(2, ASSET_TYPE_FX, "Fx/Smoke", 0x06);
         g_overrideMode = 0;
       }},
      {"unload into defaults", [](AssetEntryKeyTest* t) {
         t->Load(3, ASSET_TYPE_RAWFILE, "maps/mp/goes.gsc", 0x07);
         DB_FindAssetHeader(ASSET_TYPE_RAWFILE, "maps/mp/goes.gsc", 0);
         Unload({3}, 1);
       }},
      {"sweep", [](AssetEntryKeyTest*) { Sweep(); }},
      {"unload", [](AssetEntryKeyTest*) { Unload({2}, 0); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.run(this);
    ExpectKeysDescribeHeaders();
  }
  // The last restore brought back the second zone's first version, in its own spelling.
  XAssetEntry* smoke = DB_FindXAssetEntry(ASSET_TYPE_FX, "fx/smoke");
  ASSERT_NE(smoke, nullptr);
  EXPECT_EQ(Fill(smoke->header), 0x02);
  EXPECT_STREQ(DB_GetEntryName(smoke), "FX/Smoke");
}

}  // namespace
