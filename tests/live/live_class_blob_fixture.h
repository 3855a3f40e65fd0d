/*
 * Describes one small class blob twice, as structured-data definitions and as raw bytes, so a test
 * can damage a chosen field and know its exact offset. ClassBlobLayout turns member, loadout and
 * setup indices into byte offsets, ClassBlobDefs builds definitions with those same offsets, and
 * the ClassBlob_ writers fill a buffer to match. Field offsets inside a record are repeated as
 * plain numbers in all three, so moving a field means changing each place. A test adds the
 * definitions and tables to its asset database, writes the valid blob, then breaks it through the
 * layout helpers.
 */
#pragma once
// Test support for companion classes: a small class-blob definition and a player-data
// definition that share the squad member layout, with writers of a blob that passes every
// check. Offsets in bytes:
//   blob root: squadMembers[2] of member @0, squadMembers_ex[2] of exMember @4240, dogType int @5616
//   player data root: squadMembers[2] of member @0, experience int @5000 (no stats groups)
//   member (2120): inUse byte @0, name string[8] @4, head @12, helmet @16, body @20, patch @24,
//     patchbacking @28, background @32, squadMemXP @36, commendationsEarned @40,
//     experienceToPrestige @44, ai_loadout @48 (ints), loadouts[6] of loadout @52,
//     challengeState {ch_x int} @2116
//   loadout (344): inUse byte @0, name string[8] @4, type string[8] @12, weaponSetups[2] of
//     setup @20, perks string[8][11] @132, assaultStreaks @220, supportStreaks @244 (string[8][3]),
//     specialistStreaks string[16][3] @268, specialistStreakKills int[3] @316,
//     abilitiesPicked bool[7][5] @328, specialistBonusStreaks bool[7][5] @335
//   setup (56): buff @0, weapon @8, camo @16, attachment[3] @24, reticle @48 (string[8])
//   exMember (688): loadouts[2] of loadout @0
#include <cstring>
#include <memory>
#include <vector>

#include "live/live_storage_fixture.h"

struct ClassBlobLayout {
  static constexpr const char* kDefName = "mp/ostrelCreateAClass.def";
  // Far larger than the fields need: the last one, dogType, ends at byte 5620, and the rest stays
  // zero.
  static constexpr uint32_t kBlobSize = 65536;
  static constexpr int32_t kMembers = 2;
  // Build repeats this count and the other two as literals in its arrays, so they have to change
  // together.
  static constexpr int32_t kLoadouts = 6;
  static constexpr int32_t kExtraLoadouts = 2;
  // 52 bytes of header fields, 6 loadouts of 344 (2064) and the 4-byte challengeState make 2120.
  static constexpr uint32_t kMember = 2120;
  // The last field, specialistBonusStreaks, ends at byte 342; two unused bytes round the record up
  // to 344.
  static constexpr uint32_t kLoadout = 344;
  static constexpr uint32_t kSetup = 56;
  // The extra members start right behind the two regular ones, 2 * 2120 = 4240, and end at 4240 +
  // 2 * 688 = 5616, where dogType sits.
  static constexpr uint32_t kExMembers = 4240;
  static constexpr uint32_t kExMember = 688;
  static constexpr uint32_t kDogType = 5616;

  // None of these helpers checks its index: a negative one wraps to a huge offset, and one past
  // the count lands in the next record.
  static uint32_t Member(int32_t m) { return static_cast<uint32_t>(m) * kMember; }
  static uint32_t Loadout(int32_t m, int32_t j) { return Member(m) + 52 + static_cast<uint32_t>(j) * kLoadout; }
  // Example: ExtraLoadout(1, 1) = 4240 + 688 + 344 = 5272, the last loadout before dogType.
  static uint32_t ExtraLoadout(int32_t m, int32_t k) {
    return kExMembers + static_cast<uint32_t>(m) * kExMember + static_cast<uint32_t>(k) * kLoadout;
  }
  // Takes the byte offset of a loadout, not its index, so it serves regular and extra loadouts
  // alike.
  static uint32_t Setup(uint32_t loadout, int32_t s) { return loadout + 20 + static_cast<uint32_t>(s) * kSetup; }
  // Members have the same offsets in both definitions, so this is also the place to write a
  // challenge value in the player data.
  static uint32_t Challenge(int32_t m) { return Member(m) + 2116; }
};

struct ClassBlobDefs {
  // The builders are declared before the sets and so are destroyed after them; anything a
  // definition still refers to in its builder outlives the set.
  SdDefBuilder blob;
  SdDefBuilder player;
  std::unique_ptr<SdDefSet> blobSet, playerSet;

  ClassBlobDefs() {
    // Struct positions: 0 root, 1 member, 2 loadout, 3 setup, 4 challengeState, 5 exMember.
    Build(&blob, true);
    blobSet = std::make_unique<SdDefSet>(
        ClassBlobLayout::kDefName,
        std::vector<StructuredDataDef>{blob.Build(1, 0xCAC1u, sdtype::Struct(0), ClassBlobLayout::kBlobSize)});
    Build(&player, false);
    playerSet = std::make_unique<SdDefSet>(
        LIVE_PLAYER_DATA_DEF,
        std::vector<StructuredDataDef>{player.Build(3, 0xCAC2u, sdtype::Struct(0), LIVE_PLAYER_DATA_SIZE)});
  }

 private:
  // Both definitions go through the same calls and differ only in the root struct. That keeps the
  // struct positions and member offsets equal, which lets one offset helper serve both buffers.
  static void Build(SdDefBuilder* b, bool isBlob) {
    uint32_t text3 = b->AddIndexedArray(3, sdtype::Str(8), 8);
    uint32_t perks = b->AddIndexedArray(11, sdtype::Str(8), 8);
    uint32_t special = b->AddIndexedArray(3, sdtype::Str(16), 16);
    uint32_t kills = b->AddIndexedArray(3, sdtype::Int(), 4);
    // The flags are packed as bits: five fit in one byte, and the grid below steps one byte per
    // row, so 7 rows take 7 bytes (328 to 334).
    uint32_t flags = b->AddIndexedArray(5, sdtype::Bool(), 1);
    uint32_t grid = b->AddIndexedArray(7, sdtype::Indexed(flags), 1);
    // Struct numbers used here refer to structs added further down. They are positions in the
    // order of the AddStruct calls, so reordering those calls would silently point the arrays at
    // the wrong records.
    uint32_t setups = b->AddIndexedArray(2, sdtype::Struct(3), ClassBlobLayout::kSetup);
    uint32_t loadouts = b->AddIndexedArray(6, sdtype::Struct(2), ClassBlobLayout::kLoadout);
    uint32_t exLoadouts = b->AddIndexedArray(2, sdtype::Struct(2), ClassBlobLayout::kLoadout);
    uint32_t members = b->AddIndexedArray(2, sdtype::Struct(1), ClassBlobLayout::kMember);
    uint32_t exMembers = b->AddIndexedArray(2, sdtype::Struct(5), ClassBlobLayout::kExMember);
    if (isBlob) {
      b->AddStruct({{"squadMembers", sdtype::Indexed(members), 0},
                    {"squadMembers_ex", sdtype::Indexed(exMembers), ClassBlobLayout::kExMembers},
                    {"dogType", sdtype::Int(), ClassBlobLayout::kDogType}},
                   static_cast<int32_t>(ClassBlobLayout::kBlobSize));
    } else {
      // experience at 5000 lies clear of the members, which end at 4240. The extra-member array
      // exists here too, but this root doesn't reach it.
      b->AddStruct({{"squadMembers", sdtype::Indexed(members), 0}, {"experience", sdtype::Int(), 5000}},
                   static_cast<int32_t>(LIVE_PLAYER_DATA_SIZE));
    }
    b->AddStruct({{"inUse", sdtype::Byte(), 0},
                  {"name", sdtype::Str(8), 4},
                  {"head", sdtype::Int(), 12},
                  {"helmet", sdtype::Int(), 16},
                  {"body", sdtype::Int(), 20},
                  {"patch", sdtype::Int(), 24},
                  {"patchbacking", sdtype::Int(), 28},
                  {"background", sdtype::Int(), 32},
                  {"squadMemXP", sdtype::Int(), 36},
                  {"commendationsEarned", sdtype::Int(), 40},
                  {"experienceToPrestige", sdtype::Int(), 44},
                  {"ai_loadout", sdtype::Int(), 48},
                  {"loadouts", sdtype::Indexed(loadouts), 52},
                  {"challengeState", sdtype::Struct(4), 2116}},
                 static_cast<int32_t>(ClassBlobLayout::kMember));
    b->AddStruct({{"inUse", sdtype::Byte(), 0},
                  {"name", sdtype::Str(8), 4},
                  {"type", sdtype::Str(8), 12},
                  {"weaponSetups", sdtype::Indexed(setups), 20},
                  {"perks", sdtype::Indexed(perks), 132},
                  {"assaultStreaks", sdtype::Indexed(text3), 220},
                  {"supportStreaks", sdtype::Indexed(text3), 244},
                  {"specialistStreaks", sdtype::Indexed(special), 268},
                  {"specialistStreakKills", sdtype::Indexed(kills), 316},
                  {"abilitiesPicked", sdtype::Indexed(grid), 328},
                  {"specialistBonusStreaks", sdtype::Indexed(grid), 335}},
                 static_cast<int32_t>(ClassBlobLayout::kLoadout));
    b->AddStruct({{"buff", sdtype::Str(8), 0},
                  {"weapon", sdtype::Str(8), 8},
                  {"camo", sdtype::Str(8), 16},
                  {"attachment", sdtype::Indexed(text3), 24},
                  {"reticle", sdtype::Str(8), 48}},
                 static_cast<int32_t>(ClassBlobLayout::kSetup));
    b->AddStruct({{"ch_x", sdtype::Int(), 0}}, 4);
    b->AddStruct({{"loadouts", sdtype::Indexed(exLoadouts), 0}}, static_cast<int32_t>(ClassBlobLayout::kExMember));
  }
};

// Clears the whole field first, so a shorter text leaves no tail of the old one. Text as long as
// the field or longer is cut without a terminator: "locked_ks_2" needs field = 16, since 8 would
// keep only "locked_k".
inline void ClassBlob_PutText(uint8_t* data, uint32_t offset, const char* text, uint32_t field = 8) {
  std::memset(data + offset, 0, field);
  std::memcpy(data + offset, text, std::min<size_t>(std::strlen(text), field));
}

// The cast keeps the bit pattern, so -1 is stored as 0xFFFFFFFF and reads back as a negative int.
inline void ClassBlob_PutInt(uint8_t* data, uint32_t offset, int32_t value) {
  LiveStorage_WriteLE32(data + offset, static_cast<uint32_t>(value));
}

// Writes the in-use byte and the texts only. Streak kills, abilities and bonus streaks keep what
// the buffer held, so the caller has to zero it first, as ClassBlob_WriteValid does.
inline void ClassBlob_WriteLoadout(uint8_t* data, uint32_t at) {
  data[at] = 1;
  ClassBlob_PutText(data, at + 4, "class");
  ClassBlob_PutText(data, at + 12, "custom");
  for (int32_t s = 0; s < 2; ++s) {
    uint32_t setup = ClassBlobLayout::Setup(at, s);
    ClassBlob_PutText(data, setup, "buff");
    ClassBlob_PutText(data, setup + 8, "gun");
    ClassBlob_PutText(data, setup + 16, "none");
    for (uint32_t a = 0; a < 3; ++a) ClassBlob_PutText(data, setup + 24 + a * 8, "none");
    ClassBlob_PutText(data, setup + 48, "none");
  }
  for (uint32_t p = 0; p < 11; ++p) ClassBlob_PutText(data, at + 132 + p * 8, "perk");
  for (uint32_t s = 0; s < 3; ++s) {
    ClassBlob_PutText(data, at + 220 + s * 8, "uav");
    ClassBlob_PutText(data, at + 244 + s * 8, "drop");
    // The unlock check looks up the part before "_ks", here "spec". These entries are 16 bytes
    // wide, so both the step and the field size differ from the other streaks.
    ClassBlob_PutText(data, at + 268 + s * 16, "spec_ks", 16);
  }
}

// A blob that passes every check with empty item tables.
inline void ClassBlob_WriteValid(uint8_t* data) {
  // The zeros are valid values too: patch backing 0 is the first table row, AI loadout 0 the first
  // loadout, and no ability is picked. The buffer must hold all kBlobSize bytes.
  std::memset(data, 0, ClassBlobLayout::kBlobSize);
  for (int32_t m = 0; m < ClassBlobLayout::kMembers; ++m) {
    uint32_t at = ClassBlobLayout::Member(m);
    data[at] = 1;
    ClassBlob_PutText(data, at + 4, m == 0 ? "alpha" : "bravo");
    for (int32_t j = 0; j < ClassBlobLayout::kLoadouts; ++j) ClassBlob_WriteLoadout(data, ClassBlobLayout::Loadout(m, j));
    for (int32_t k = 0; k < ClassBlobLayout::kExtraLoadouts; ++k)
      ClassBlob_WriteLoadout(data, ClassBlobLayout::ExtraLoadout(m, k));
  }
}

// The tables the class checks read, each as small as the valid blob needs: one locked item
// (unlocked by challenge "ch_x"), two ranks, a patch backing, nine abilities, a gun and a reticle.
struct ClassBlobTables {
  // None of the names in the valid blob is "locked", so this row stays without effect until a test
  // writes that name.
  LiveTestTable items{"mp/squadUnlockTable.csv", {{"locked", "", "", "ch_x"}}};
  // The rows have to agree with each other: "maxrank" names the last rank, 1, and the 800 that
  // ends rank row 0 is the 800 in the third cell of row 1.
  LiveTestTable ranks{"mp/rankTable.csv",
                      {{"maxrank", "1", "", "", "", "", "", ""},
                       {"0", "1", "0", "", "", "", "", "800"},
                       {"1", "2", "800", "", "", "", "", "2500"}}};
  LiveTestTable backings{"mp/cac/patchbackings.csv", {{"plain"}}};
  LiveTestTable abilities{"mp/cacAbilityTable.csv",
                          std::vector<std::vector<const char*>>(9, std::vector<const char*>(9, "ability"))};
  LiveTestTable weapons{"mp/statsTable.csv", {{"", "", "gun", "", "gun"}}};
  LiveTestTable reticles{"mp/reticleTable.csv", {{"dot"}}};

  // The pointers lead into this object, so it has to outlive whatever uses them.
  std::vector<LiveTestTable*> All() { return {&items, &ranks, &backings, &abilities, &weapons, &reticles}; }
};
