// Class data validation of companion class blobs: every rule on a small blob definition, one
// broken rule at a time, and blobs shorter than their definition.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/dvar.h"
#include "core/dvar_test_fixture.h"
#include "live/live_class_blob_fixture.h"
#include "live/live_class_validation.h"
#include "live/live_social_config.h"
#include "live/live_storage.h"
#include "live/live_test_assets.h"

namespace {

using L = ClassBlobLayout;

// Every cell but one holds "ability", a name the item table doesn't list and so doesn't lock.
// Picking the first bit of the first row therefore trips the unlock check, while picks from row 1
// on test the counts alone.
std::vector<std::vector<const char*>> AbilityRows() {
  std::vector<std::vector<const char*>> rows(9, std::vector<const char*>(9, "ability"));
  rows[2][4] = "locked";  // category 0, ability 0
  return rows;
}

// Each test starts from a blob that passes, changes bytes in blob_ or player_, and asks Rejected
// for the verdict. player_ starts as zeros, so challenge "ch_x" is not completed for either
// member.
class LiveClassValidationTest : public DvarFixture {
 public:
  // The case loop below calls this again on top of the call gtest has made, and TearDown likewise
  // runs once more after the last case. Both have to bear being called twice in a row.
  void SetUp() override {
    DvarFixture::SetUp();
    db_ = std::make_unique<LiveTestAssetDatabase>();
    db_->Add(defs_.blobSet.get());
    db_->Add(defs_.playerSet.get());
    for (LiveTestTable* t : {&items_, &backings_, &abilities_, &weapons_, &reticles_}) db_->Add(t);
    LiveStorage_ResetForTest();
    LiveStorage_Init();
    Live_ResetSocialConfigForTest();
    blob_.assign(L::kBlobSize, 0);
    player_.assign(LIVE_PLAYER_DATA_SIZE, 0);
    ClassBlob_WriteValid(blob_.data());
  }
  // Undoes SetUp backwards: the live state is reset while the database still exists, and the
  // database goes before the tables and definitions it was given, which are members of the
  // fixture.
  void TearDown() override {
    Live_ResetSocialConfigForTest();
    LiveStorage_ResetForTest();
    db_.reset();
    DvarFixture::TearDown();
  }

  // True means the blob was refused. blobSize is only the length the buffer claims; the definition
  // keeps its full size, which is how a short blob is presented.
  bool Rejected(uint32_t blobSize = L::kBlobSize) {
    const StructuredDataDef* def = &defs_.blobSet->set.defs[0];
    StructuredDataBuffer blob{blob_.data(), blobSize};
    StructuredDataBuffer player{player_.data(), LIVE_PLAYER_DATA_SIZE};
    StructuredDataCursor members, extra;
    StructuredData_BeginPath(def, &members);
    // Copied while still at the root, because both keys are looked up there; after the first step
    // the cursor would already be inside squadMembers.
    extra = members;
    StructuredData_StepByScriptKey(&members, ScrStr_FromText("squadMembers", 4));
    StructuredData_StepByScriptKey(&extra, ScrStr_FromText("squadMembers_ex", 4));
    return LiveStorage_ValidateClassBlob(&members, 0, &blob, &extra, &player);
  }
  uint8_t* B() { return blob_.data(); }
  // Sets count flags in a row, five to a byte. Pick(g, 9) fills bits 0 to 4 of byte g and bits 0
  // to 3 of byte g + 1.
  void Pick(uint32_t gridOffset, int32_t count) {
    for (int32_t i = 0; i < count; ++i) B()[gridOffset + static_cast<uint32_t>(i / 5)] |= uint8_t(1u << (i % 5));
  }

  ClassBlobDefs defs_;
  // "locked" is refused until the member's ch_x in the player data says otherwise; the cases below
  // use 0 for locked and 2 for unlocked.
  LiveTestTable items_{"mp/squadUnlockTable.csv", {{"locked", "", "", "ch_x"}}};
  // Two rows make 1 the last valid patch backing and 2 the first one refused.
  LiveTestTable backings_{"mp/cac/patchbackings.csv", {{"plain"}, {"stripes"}}};
  LiveTestTable abilities_{"mp/cacAbilityTable.csv", AbilityRows()};
  LiveTestTable weapons_{"mp/statsTable.csv", {{"", "", "gun", "", "gun"}}};
  LiveTestTable reticles_{"mp/reticleTable.csv", {{"dot"}}};
  std::unique_ptr<LiveTestAssetDatabase> db_;
  std::vector<uint8_t> blob_;
  std::vector<uint8_t> player_;
};

TEST_F(LiveClassValidationTest, EachRuleRefusesTheBlobOnItsOwn) {
  // One change to a fresh valid blob and the verdict expected from it. Accepted cases sit beside
  // refused ones to mark where a limit lies, such as AI loadout 5 against 6 for six loadouts.
  struct Case {
    const char* what;
    std::function<void(LiveClassValidationTest*)> change;
    bool rejected;
  };
  // Loadout 0 of member 0, at byte 52. Array cases often hit a later element, to show that the
  // check doesn't stop at the first: 132 + 10 * 8 is the last of 11 perks, 316 + 8 the last kill
  // count.
  const uint32_t l0 = L::Loadout(0, 0);
  const std::vector<Case> cases = {
      {"unchanged", [](auto*) {}, false},
      {"member 0 not in use", [](auto* t) { t->B()[L::Member(0)] = 0; }, true},
      {"member 1 not in use", [](auto* t) { t->B()[L::Member(1)] = 0; }, false},
      {"empty member name", [](auto* t) { ClassBlob_PutText(t->B(), L::Member(1) + 4, ""); }, true},
      {"member name fills its field",
       [](auto* t) { std::memcpy(t->B() + L::Member(1) + 4, "12345678", 8); }, true},
      {"last patch backing", [](auto* t) { ClassBlob_PutInt(t->B(), L::Member(0) + 28, 1); }, false},
      {"patch backing past the table", [](auto* t) { ClassBlob_PutInt(t->B(), L::Member(0) + 28, 2); }, true},
      {"negative patch backing", [](auto* t) { ClassBlob_PutInt(t->B(), L::Member(0) + 28, -1); }, true},
      {"negative squad member XP", [](auto* t) { ClassBlob_PutInt(t->B(), L::Member(1) + 36, -1); }, true},
      {"negative prestige experience", [](auto* t) { ClassBlob_PutInt(t->B(), L::Member(0) + 44, -5); }, true},
      {"last AI loadout", [](auto* t) { ClassBlob_PutInt(t->B(), L::Member(0) + 48, 5); }, false},
      {"AI loadout past the loadouts", [](auto* t) { ClassBlob_PutInt(t->B(), L::Member(0) + 48, 6); }, true},
      {"loadout 2 unused in an unused member",
       [](auto* t) {
         // An unused member 1 passes by itself, as an earlier case shows, so the refusal comes
         // from loadout 2. Loadout 3 may be unused, as the next case shows.
         t->B()[L::Member(1)] = 0;
         t->B()[L::Loadout(1, 2)] = 0;
       },
       true},
      {"loadout 3 unused", [](auto* t) { t->B()[L::Loadout(0, 3)] = 0; }, false},
      {"unused loadout 4 with a locked perk",
       [](auto* t) {
         // Clearing the in-use byte is what lets the locked perk through: the items of an unused
         // loadout from this range are not checked.
         t->B()[L::Loadout(0, 4)] = 0;
         ClassBlob_PutText(t->B(), L::Loadout(0, 4) + 132, "locked");
       },
       false},
      {"empty loadout type", [l0](auto* t) { ClassBlob_PutText(t->B(), l0 + 12, ""); }, true},
      {"empty loadout name", [](auto* t) { ClassBlob_PutText(t->B(), L::Loadout(0, 4) + 4, ""); }, true},
      {"locked perk", [l0](auto* t) { ClassBlob_PutText(t->B(), l0 + 132 + 10 * 8, "locked"); }, true},
      {"locked perk once unlocked in the player data",
       [l0](auto* t) {
         ClassBlob_PutText(t->B(), l0 + 132, "locked");
         // Written to the player data, not the blob: a blob can't vouch for its own unlocks.
         ClassBlob_PutInt(t->player_.data(), L::Challenge(0), 2);
       },
       false},
      {"locked perk unlocked for another member",
       [](auto* t) {
         ClassBlob_PutText(t->B(), L::Loadout(1, 0) + 132, "locked");
         // Member 0 has completed the challenge but the perk belongs to member 1, whose own value
         // at byte 4236 is still 0.
         ClassBlob_PutInt(t->player_.data(), L::Challenge(0), 2);
       },
       true},
      {"empty perk", [l0](auto* t) { ClassBlob_PutText(t->B(), l0 + 132 + 8, ""); }, true},
      {"locked weapon", [l0](auto* t) { ClassBlob_PutText(t->B(), L::Setup(l0, 1) + 8, "locked"); }, true},
      {"empty buff", [l0](auto* t) { ClassBlob_PutText(t->B(), L::Setup(l0, 0), ""); }, true},
      {"empty attachment", [l0](auto* t) { ClassBlob_PutText(t->B(), L::Setup(l0, 0) + 40, ""); }, true},
      {"reticle without a reticle attachment",
       [l0](auto* t) { ClassBlob_PutText(t->B(), L::Setup(l0, 0) + 48, "dot"); }, true},
      {"empty reticle", [l0](auto* t) { ClassBlob_PutText(t->B(), L::Setup(l0, 1) + 48, ""); }, true},
      {"locked specialist streak before its _ks",
       [l0](auto* t) { ClassBlob_PutText(t->B(), l0 + 268 + 16, "locked_ks_2", 16); }, true},
      {"locked assault streak", [l0](auto* t) { ClassBlob_PutText(t->B(), l0 + 220 + 16, "locked"); }, true},
      {"negative streak kills", [l0](auto* t) { ClassBlob_PutInt(t->B(), l0 + 316 + 8, -1); }, true},
      {"nine abilities", [l0](auto* t) { t->Pick(l0 + 328 + 1, 9); }, false},
      {"ten abilities", [l0](auto* t) { t->Pick(l0 + 328 + 1, 10); }, true},
      {"a locked ability", [l0](auto* t) { t->B()[l0 + 328] = 1; }, true},
      {"ten bonus streaks", [l0](auto* t) { t->Pick(l0 + 335 + 1, 10); }, false},
      {"eleven bonus streaks", [l0](auto* t) { t->Pick(l0 + 335 + 1, 11); }, true},
      {"broken extra loadout while extended loadouts are off",
       [](auto* t) { ClassBlob_PutText(t->B(), L::ExtraLoadout(1, 1) + 132, "locked"); }, false},
  };
  // Every case gets a fresh setup, so no change leaks into the next. EXPECT lets the loop go on to
  // TearDown and the remaining cases after a failure, and the text names the case.
  for (const Case& c : cases) {
    SetUp();
    c.change(this);
    EXPECT_EQ(Rejected(), c.rejected) << c.what;
    TearDown();
  }
}

// The extra loadouts count only when both the dvar and an applied social configuration are
// present, so the same broken blob passes first and is refused once the second is set.
TEST_F(LiveClassValidationTest, ExtraLoadoutsAreCheckedOnlyWhenExtendedLoadoutsAreOn) {
  ClassBlob_PutText(B(), L::ExtraLoadout(1, 1) + 132, "locked");
  Dvar_SetIntByName("extendedLoadoutsEnable", 1);
  EXPECT_FALSE(Rejected()) << "no social configuration applied yet";
  Live_SetSocialConfigAppliedForTest(true);
  EXPECT_TRUE(Rejected());
  // Extra loadouts count as in use: an unused one is still checked.
  ClassBlob_PutText(B(), L::ExtraLoadout(1, 1) + 132, "perk");
  // The earlier perk is repaired first, so the refusal can come only from the locked streak in
  // this unused loadout.
  B()[L::ExtraLoadout(0, 0)] = 0;
  ClassBlob_PutText(B(), L::ExtraLoadout(0, 0) + 220, "locked");
  EXPECT_TRUE(Rejected());
  ClassBlob_PutText(B(), L::ExtraLoadout(0, 0) + 220, "uav");
  // The in-use byte is still 0 here, so an unused extra loadout is accepted as long as its
  // contents pass.
  EXPECT_FALSE(Rejected());
}

TEST_F(LiveClassValidationTest, ABlobShorterThanItsDefinitionIsRefusedWithoutReadingPastIt) {
  // The second member and the extra loadouts lie past these sizes; the sanitizers pin the reads.
  for (uint32_t size : {0u, 100u, L::Member(1) + 10, 4000u}) {
    // Holds exactly size bytes, so a read past the end leaves the vector. Passing a small size
    // over the full buffer would hide such a read. Size 2130 cuts through the name of member 1,
    // and 4000 through its last loadout.
    std::vector<uint8_t> shortBlob(blob_.begin(), blob_.begin() + size);
    blob_.swap(shortBlob);
    EXPECT_TRUE(Rejected(size)) << size;
    // The full blob sits in shortBlob during the check and would be destroyed with it, so it has
    // to be swapped back before the iteration ends.
    blob_.swap(shortBlob);
  }
  // The restored blob passes, so the refusals above came from the length and not from its
  // contents.
  EXPECT_FALSE(Rejected());
}

}  // namespace
