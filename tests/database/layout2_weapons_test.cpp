// Stream layouts of weapons, attachments and vehicles: fields spread over the large records
// load in the loader's order, a weapon can share the definition of an earlier one, and every
// cut or bad reference is refused.
#include <memory>
#include <string>
#include <vector>

#include "database/asset_pools.h"
#include "database/assets/weapons.h"
#include "database/layout2_test_support.h"

using namespace layouttest;
using fftest::Packed;

namespace {

// Records refer to these by index: 1 is "tag_flash" and 2 is "tag_brass". A field left at zero
// holds index 0, so the tests use 1 and 2 to tell a set field from an unset one.
const std::vector<std::string> kStrings = {"", "tag_flash", "tag_brass"};

// Script-string indices: count of them, all `index`.
Bytes Indices(size_t count, uint32_t index) {
  // Each index takes 4 bytes, so the last of 32 is at +124 and the last of 24 at +92, the places
  // the checks read.
  Bytes b(4 * count);
  for (size_t i = 0; i < count; ++i) Put32(b, 4 * i, index);
  return b;
}

void WriteBareNamed(LayoutWriter& lw, size_t size, const std::string& name) {
  lw.Emit(Rec(size).Ref(0));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text(name);
  lw.Leave();
}

// A weapon with fields set across its header and definition; *defAt receives the place of the
// definition in the main block.
void WriteWeapon(LayoutWriter& lw, uint64_t* defAt) {
  // Counts stand just before their pointers: +64 for +72, +80 for +88, +128 for +136. The 2 at
  // +260 gives the size of the array at +264 and of the one at +2152 in the definition, 2 * 8 = 16
  // bytes each. The 1 at +262 likewise fits the 8 bytes at +272 and at +2160 of the definition.
  lw.Emit(Rec(296).Ref(0).Ref(8).Ref(16).Ref(24).Ref(32).U32(64, 1).Ref(72).U32(80, 1).Ref(88).U32(128, 1).Inline(136)
              .Ref(216).U16(260, 2).U16(262, 1).Ref(264).Ref(272).Ref(288));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text("ak47");
  // The definition.
  lw.Align(4);
  *defAt = lw.Raw().Offset();
  // The data of +2152 goes into the stream before the text of +2144, so the definition isn't
  // written purely by offset. The values at +2596 and +2700 are script-string indices inside the
  // record and add no bytes. The 0x77 bytes at +2000 are plain data that must come through
  // unchanged.
  lw.Emit(Rec(2712).Ref(0).Ref(8).Ref(208).Ref(584).Ref(1456 + 24).Ref(2136).Ref(2152).Ref(2144).Ref(2160).Ref(2368)
              .U32(2596, 1).U32(2700, 2).Ref(2704).Fill(2000, 8, 0x77));
  lw.Text("ak47_def");
  lw.Align(8);
  // An array of 64 pointers (512 / 8) with only the first one set; the check also sees that the
  // second stays null.
  lw.Emit(Rec(512).Ref(0));
  WriteStandInRef(lw, ASSET_TYPE_XMODEL, "gun");
  WriteAliasName(lw, "fire");
  WriteAliasName(lw, "last");
  WriteStandInRef(lw, ASSET_TYPE_MATERIAL, "w5");
  lw.Text("s2136");
  lw.Data(4, Pattern(16, 0x10));
  lw.Text("s2144");
  lw.Data(4, Pattern(8, 0x20));
  WriteStandInRef(lw, ASSET_TYPE_TRACER, "tracer");
  WriteStandInRef(lw, ASSET_TYPE_XMODEL, "world");
  // The rest of the header.
  lw.Text("ak47_16");
  // The 32 indices belong to +24. The 48 bytes after them are the six attachment pointers of +32,
  // of which one is set.
  lw.Data(4, Indices(32, 2));
  lw.Align(8);
  lw.Emit(Rec(48).Ref(0));
  lw.InlineAsset(ASSET_TYPE_ATTACHMENT, [&] { WriteBareNamed(lw, 280, "att"); });
  lw.Align(4);
  lw.Emit(Rec(40).Ref(8));
  WriteStandInRef(lw, ASSET_TYPE_XANIM, "reload");
  lw.Align(4);
  lw.Emit(Rec(32).Ref(8));
  WriteAliasName(lw, "pickup");
  lw.Align(4);
  lw.Emit(Rec(24).Ref(16));
  // These 24 indices belong to the record just written, through its pointer at +16. What follows
  // is again for the header itself: +216, +264, +272 and +288.
  lw.Data(4, Indices(24, 1));
  WriteStandInRef(lw, ASSET_TYPE_MATERIAL, "icon");
  lw.Data(4, Pattern(16, 0x30));
  lw.Data(4, Pattern(8, 0x40));
  lw.Text("ak47_288");
  lw.Leave();
}

void WriteSharingWeapon(LayoutWriter& lw, uint64_t defAt) {
  // The definition field holds the packed place of the earlier weapon's definition, so that weapon
  // must be written first, and no definition bytes follow here. The counts of 9 differ from the 2
  // and 1 of the first weapon; they must have no effect on the shared definition, whose arrays
  // keep their 16 and 8 bytes.
  lw.Emit(Rec(296).Ref(0).Ref(8, Packed(ZONE_BLOCK_MAIN, defAt)).U16(260, 9).U16(262, 9));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text("ak47_shared");
  lw.Leave();
}

void WriteAttachment(LayoutWriter& lw) {
  // The references are set by rising offset and written below in the same order. No count is set
  // in this header, so the plain blocks of 2, 3 and 76 bytes at +72, +80 and +120 have sizes that
  // the layout takes as given.
  lw.Emit(Rec(280).Ref(0).Ref(8).Ref(32).Inline(56).Inline(72).Inline(80).Inline(88).Inline(120).Inline(192).Inline(208)
              .Inline(216));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text("grip");
  lw.Text("grip_8");
  lw.Align(8);
  lw.Emit(Rec(512).Ref(8));
  WriteStandInRef(lw, ASSET_TYPE_XMODEL, "grip_model");
  lw.Align(4);
  lw.Emit(Rec(32).Ref(16));
  WriteStandInRef(lw, ASSET_TYPE_TRACER, "grip_tracer");
  // This block is aligned to 2 and the next one only to 1. The odd length of 3 leaves the stream
  // at a place that needs the alignment to 4 before the next record.
  lw.Data(2, Pattern(2, 0x72));
  lw.Data(1, Pattern(3, 0x80));
  lw.Align(4);
  lw.Emit(Rec(40).Ref(16));
  WriteStandInRef(lw, ASSET_TYPE_MATERIAL, "grip_mat");
  lw.Data(4, Pattern(76, 0x01));
  lw.Align(4);
  lw.Emit(Rec(64).Ref(24).Fill(56, 8, 0xAA));
  WriteStandInRef(lw, ASSET_TYPE_MATERIAL, "grip_w5");
  lw.Align(4);
  lw.Emit(Rec(16).Ref(0).Ref(8));
  lw.Text("a1_0");
  lw.Text("a1_8");
  lw.Align(4);
  lw.Emit(Rec(144).Ref(32).Ref(72).Ref(136));
  lw.Text("a2_32");
  WriteAliasName(lw, "a2_72");
  WriteAliasName(lw, "a2_136");
  lw.Leave();
}

void WriteVehicle(LayoutWriter& lw) {
  // The physics preset is at 184 + 16 = +200. The script-string indices at +956 and +968 are
  // resolved in place and have no bytes of their own. The weapon of +872 is read by the real
  // weapon reader, as a weapon inside another asset.
  lw.Emit(Rec(1552).Ref(0).Ref(16).Ref(184 + 16).Ref(872).Ref(920).U32(956, 1).U32(968, 2).Ref(1184).Ref(1248).Ref(1272)
              .Ref(1512).Ref(1536));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text("jeep");
  lw.Text("jeep_16");
  WriteStandInRef(lw, ASSET_TYPE_PHYSPRESET, "jeep_physics");
  lw.InlineAsset(ASSET_TYPE_WEAPON, [&] { WriteBareNamed(lw, 296, "jeep_gun"); });
  // Each alias is named after the offset of its field, so a mix-up in the order shows in the
  // checks.
  for (const char* alias : {"v920", "v1184", "v1248", "v1272", "v1512"}) WriteAliasName(lw, alias);
  lw.Text("jeep_end");
  lw.Leave();
}

class WeaponLayoutTest : public DamagedLayoutTest {
 protected:
  void SetUp() override {
    DamagedLayoutTest::SetUp();
    // Weapons, attachments and vehicles are left out of this list because their own readers are
    // tested, also when one asset holds another inline. The types listed here are read as a header
    // and a name only.
    DB_XAssetStreamReaders[ASSET_TYPE_PHYSPRESET] = ReadStandIn<ASSET_TYPE_PHYSPRESET>;
    DB_XAssetStreamReaders[ASSET_TYPE_PHYS_COLLMAP] = ReadStandIn<ASSET_TYPE_PHYS_COLLMAP>;
    DB_XAssetStreamReaders[ASSET_TYPE_XANIM] = ReadStandIn<ASSET_TYPE_XANIM>;
    DB_XAssetStreamReaders[ASSET_TYPE_XMODEL] = ReadStandIn<ASSET_TYPE_XMODEL>;
    DB_XAssetStreamReaders[ASSET_TYPE_MATERIAL] = ReadStandIn<ASSET_TYPE_MATERIAL>;
    DB_XAssetStreamReaders[ASSET_TYPE_SOUND] = ReadStandIn<ASSET_TYPE_SOUND>;
    DB_XAssetStreamReaders[ASSET_TYPE_FX] = ReadStandIn<ASSET_TYPE_FX>;
    DB_XAssetStreamReaders[ASSET_TYPE_TRACER] = ReadStandIn<ASSET_TYPE_TRACER>;
  }

  static const uint8_t* Sound(const char* name) { return FindAsset(ASSET_TYPE_SOUND, name); }

  // A fresh database with the zone of the weapon "ak47" loaded; "" when it loaded.
  std::string LoadWeaponZone() {
    // The writer may hold a plain reference to defAt because the zone is written and loaded within
    // this call. Of the weapon's aliases only "fire" is a listed sound, so "last" and "pickup"
    // become default entries.
    Fresh();
    LayoutWriter lw;
    uint64_t defAt = 0;
    return Load(WriteLayoutZone(lw, kStrings, {StandIn(ASSET_TYPE_SOUND, "null"), StandIn(ASSET_TYPE_SOUND, "fire"),
                                               {ASSET_TYPE_WEAPON, [&](LayoutWriter& w) { WriteWeapon(w, &defAt); }}}));
  }

  std::vector<LayoutCase> Cases() {
    std::vector<LayoutCase> cases;
    auto sounds = [](std::vector<ListedAsset> more) {
      // The sound "null" comes first in each case because it is the default that stands in for
      // aliases no zone holds, such as "last" and "pickup".
      std::vector<ListedAsset> all = {StandIn(ASSET_TYPE_SOUND, "null")};
      for (auto& a : more) all.push_back(std::move(a));
      return all;
    };
    // The writers run after Cases() has returned, so they share ownership of the offset. The
    // second one reads it when it runs, not when it is created, and therefore sees the value that
    // the first has stored; their order in the list matters.
    auto defAt = std::make_shared<uint64_t>(0);
    cases.push_back(
        {"weapon", kStrings,
         sounds({{ASSET_TYPE_WEAPON, [defAt](LayoutWriter& lw) { WriteWeapon(lw, defAt.get()); }},
                 {ASSET_TYPE_WEAPON, [defAt](LayoutWriter& lw) { WriteSharingWeapon(lw, *defAt); }}}),
         [](const uint8_t* h) {
           const uint8_t* weapon = FindAsset(ASSET_TYPE_WEAPON, "ak47");
           ASSERT_NE(weapon, nullptr);
           EXPECT_EQ(h, FindAsset(ASSET_TYPE_WEAPON, "ak47_shared"));
           const uint8_t* def = P(weapon, 8);
           EXPECT_EQ(P(h, 8), def);  // shared, not read again
           EXPECT_EQ(Text(def, 0), "ak47_def");
           EXPECT_EQ(P(P(def, 8), 0), FindAsset(ASSET_TYPE_XMODEL, "gun"));
           EXPECT_EQ(P(P(def, 8), 8), nullptr);
           EXPECT_EQ(P(def, 208), Sound("fire"));  // no zone holds it: an entry over the default
           EXPECT_NE(P(def, 1456 + 24), nullptr);  // materials keep no entry
           EXPECT_EQ(Text(def, 2136), "s2136");
           EXPECT_EQ(Data(def, 2152, 16), Pattern(16, 0x10));  // 2 elements: the header's count at +260
           EXPECT_EQ(Text(def, 2144), "s2144");
           EXPECT_EQ(Data(def, 2160, 8), Pattern(8, 0x20));
           EXPECT_EQ(P(def, 2368), FindAsset(ASSET_TYPE_TRACER, "tracer"));
           EXPECT_EQ(ScriptText(def, 2596), "tag_flash");
           EXPECT_EQ(ScriptText(def, 2700), "tag_brass");
           EXPECT_EQ(P(def, 2704), FindAsset(ASSET_TYPE_XMODEL, "world"));
           EXPECT_EQ(P(def, 584), Sound("last"));
           EXPECT_EQ(def[2000], 0x77);
           EXPECT_EQ(Text(weapon, 16), "ak47_16");
           EXPECT_EQ(ScriptText(P(weapon, 24), 124), "tag_brass");
           EXPECT_EQ(P(P(weapon, 32), 0), FindAsset(ASSET_TYPE_ATTACHMENT, "att"));
           EXPECT_EQ(P(P(weapon, 72), 8), FindAsset(ASSET_TYPE_XANIM, "reload"));
           EXPECT_EQ(P(P(weapon, 88), 8), Sound("pickup"));
           EXPECT_EQ(ScriptText(P(P(weapon, 136), 16), 92), "tag_flash");
           EXPECT_EQ(Data(weapon, 264, 16), Pattern(16, 0x30));
           EXPECT_EQ(Data(weapon, 272, 8), Pattern(8, 0x40));
           EXPECT_EQ(Text(weapon, 288), "ak47_288");
         }});
    cases.push_back({"attachment", {}, sounds({{ASSET_TYPE_ATTACHMENT, WriteAttachment}}), [](const uint8_t* h) {
                       EXPECT_EQ(h, FindAsset(ASSET_TYPE_ATTACHMENT, "grip"));
                       EXPECT_EQ(Text(h, 8), "grip_8");
                       EXPECT_EQ(P(P(h, 32), 8), FindAsset(ASSET_TYPE_XMODEL, "grip_model"));
                       EXPECT_EQ(P(P(h, 56), 16), FindAsset(ASSET_TYPE_TRACER, "grip_tracer"));
                       EXPECT_EQ(reinterpret_cast<uintptr_t>(P(h, 72)) % 2, 0u);
                       EXPECT_EQ(Data(h, 72, 2), Pattern(2, 0x72));
                       EXPECT_EQ(Data(h, 80, 3), Pattern(3, 0x80));
                       EXPECT_NE(P(P(h, 88), 16), nullptr);
                       EXPECT_EQ(Data(h, 120, 76), Pattern(76, 0x01));
                       EXPECT_NE(P(P(h, 192), 24), nullptr);
                       EXPECT_EQ(P(h, 192)[56], 0xAA);
                       EXPECT_EQ(Text(P(h, 208), 0), "a1_0");
                       EXPECT_EQ(Text(P(h, 208), 8), "a1_8");
                       EXPECT_EQ(Text(P(h, 216), 32), "a2_32");
                       EXPECT_EQ(P(P(h, 216), 72), Sound("a2_72"));
                       EXPECT_EQ(P(P(h, 216), 136), Sound("a2_136"));
                     }});
    // Of the five aliases only "v1248" is a sound of this zone; the others get default entries. In
    // both situations the field must hold the header that a lookup by name gives.
    cases.push_back({"vehicle", kStrings, sounds({StandIn(ASSET_TYPE_SOUND, "v1248"), {ASSET_TYPE_VEHICLE, WriteVehicle}}),
                     [](const uint8_t* h) {
                       EXPECT_EQ(h, FindAsset(ASSET_TYPE_VEHICLE, "jeep"));
                       EXPECT_EQ(Text(h, 16), "jeep_16");
                       EXPECT_EQ(P(h, 184 + 16), FindAsset(ASSET_TYPE_PHYSPRESET, "jeep_physics"));
                       EXPECT_EQ(P(h, 872), FindAsset(ASSET_TYPE_WEAPON, "jeep_gun"));
                       EXPECT_EQ(P(h, 920), Sound("v920"));
                       EXPECT_EQ(ScriptText(h, 956), "tag_flash");
                       EXPECT_EQ(ScriptText(h, 968), "tag_brass");
                       EXPECT_EQ(P(h, 1248), Sound("v1248"));
                       EXPECT_EQ(P(h, 1512), Sound("v1512"));
                       EXPECT_EQ(Text(h, 1536), "jeep_end");
                     }});
    return cases;
  }
};

TEST_F(WeaponLayoutTest, EachTypeLoadsIntoItsRecords) {
  for (const LayoutCase& c : Cases()) ExpectLoads(c);
}

TEST_F(WeaponLayoutTest, CutOrBadReferencesAreDamagedStreams) {
  for (const LayoutCase& c : Cases()) ExpectRefused(c);
}

// Three cases with 300 rounds each make 900 loads.
TEST_F(WeaponLayoutTest, DamagedBytesEndInSuccessOrTheDamagedStreamError) { ExpectDamageHandled(Cases(), 300); }

}  // namespace

namespace {

// The mark pass from a loaded weapon reaches its attachments, models, animations, tracer and
// sounds; a sound that is only a default entry while zones load stays unmarked without
// stopping the pass.
TEST_F(WeaponLayoutTest, MarkingAWeaponReachesWhatItRefersTo) {
  LayoutMarkWalks walks;
  // The zone is loaded anew for each value, so marks set by the first pass can't be taken for
  // those of the second.
  for (int32_t markWhileIdle : {1, 0}) {
    SCOPED_TRACE(markWhileIdle);
    ASSERT_EQ(LoadWeaponZone(), "");
    auto flags = [](XAssetType type, const char* name) {
      XAssetEntry* entry = DB_FindXAssetEntry(type, name);
      return entry ? entry->flags & ASSET_ENTRY_IN_USE : 0xFFu;
    };
    // "last" names no sound of the zone: a default entry, as yet unused.
    XAssetEntry* last = DB_FindXAssetEntry(ASSET_TYPE_SOUND, "last");
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(last->zoneIndex, 0u);
    // Cleared so that a mark found after the pass can only come from the pass.
    last->flags &= ~ASSET_ENTRY_IN_USE;
    DB_LockWrite();
    int32_t result = DB_RunMarkPass(DB_FindXAssetEntry(ASSET_TYPE_WEAPON, "ak47"), 1, markWhileIdle);
    DB_UnlockWrite();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(flags(ASSET_TYPE_WEAPON, "ak47"), ASSET_ENTRY_IN_USE);
    // The materials "w5" and "icon" are missing from this list because materials keep no entry
    // whose mark could be read.
    for (auto [type, name] : std::vector<std::pair<XAssetType, const char*>>{{ASSET_TYPE_ATTACHMENT, "att"},
                                                                             {ASSET_TYPE_XMODEL, "gun"},
                                                                             {ASSET_TYPE_XMODEL, "world"},
                                                                             {ASSET_TYPE_XANIM, "reload"},
                                                                             {ASSET_TYPE_TRACER, "tracer"},
                                                                             {ASSET_TYPE_SOUND, "fire"}}) {
      EXPECT_EQ(flags(type, name), ASSET_ENTRY_IN_USE) << name;
    }
    EXPECT_EQ(flags(ASSET_TYPE_SOUND, "last"), markWhileIdle ? static_cast<uint32_t>(ASSET_ENTRY_IN_USE) : 0u);
  }
}

// A reference field may hold bytes of the zone that are no asset at all (an array taken by
// offset is not walked when it is loaded): the pass fails at such a reference without reading
// through it, and a pointer to a record of the type's pool is still followed.
TEST_F(WeaponLayoutTest, AReferenceToNoAssetRecordFailsThePassUnread) {
  LayoutMarkWalks walks;
  ASSERT_EQ(LoadWeaponZone(), "");
  XAssetEntry* weapon = DB_FindXAssetEntry(ASSET_TYPE_WEAPON, "ak47");
  ASSERT_NE(weapon, nullptr);
  auto* h = static_cast<uint8_t*>(weapon->header.data);
  const uint8_t* attachment = FindAsset(ASSET_TYPE_ATTACHMENT, "att");
  ASSERT_NE(attachment, nullptr);
  EXPECT_TRUE(DB_IsXAssetPoolRecord(ASSET_TYPE_ATTACHMENT, attachment));

  // A record-sized run of zone bytes whose name field points nowhere readable.
  std::vector<uint64_t> bytes(DB_GetXAssetTypeSize(ASSET_TYPE_ATTACHMENT) / 8, 0xFDFDFDFFFFFFFFFFull);
  EXPECT_FALSE(DB_IsXAssetPoolRecord(ASSET_TYPE_ATTACHMENT, bytes.data()));
  // Six slots, as in the 48-byte array that WriteWeapon emits. The good record stands before the
  // bad one, so the test can tell that the first was followed and that the pass failed at the
  // second.
  const void* elements[6] = {attachment, bytes.data(), nullptr, nullptr, nullptr, nullptr};
  // The elements go into the zone's own array: the pass follows no array outside zone memory.
  uint8_t* array = AsPtr<uint8_t>(h + 32);
  ASSERT_NE(array, nullptr);
  uint8_t kept[sizeof(elements)];
  // The copy below changes the loaded weapon itself, so the old pointers are kept to be put back
  // at the end. Otherwise the zone would go on holding the address of the local vector after the
  // test has returned.
  std::memcpy(kept, array, sizeof(kept));
  std::memcpy(array, elements, sizeof(elements));
  DB_LockWrite();
  int32_t result = DB_RunMarkPass(weapon, 1, 1);
  DB_UnlockWrite();
  EXPECT_EQ(result, 0);
  // Failure at the second element doesn't take back what was done for the first: the pass returns
  // 0 and the attachment is still marked.
  EXPECT_EQ(DB_FindXAssetEntry(ASSET_TYPE_ATTACHMENT, "att")->flags & ASSET_ENTRY_IN_USE, ASSET_ENTRY_IN_USE);
  std::memcpy(array, kept, sizeof(kept));
}

}  // namespace
