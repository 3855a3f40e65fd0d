// Configstring indexers: look-up only, case rules by family, the stop at the first empty slot
// and the model table.
#include <gtest/gtest.h>

#include <cstring>

#include "common/error_trap.h"
#include "game/world/g_configstrings.h"
#include "script/scr_string.h"
#include "server/sv_local.h"

namespace {

// The model family's look-up without the model load of G_ModelIndex.
int32_t ModelFamily(const char* name) { return G_FindConfigstringIndex(name, CS_FAMILY_MODEL, CS_FAMILY_MODEL_COUNT); }

// Gives each test the same few names in three families. The string table is set up before the
// configstrings and reset only after they are cleared, so none of them outlives the table it was
// made in.
class ConfigstringIndex : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    ScrStr_InitTable();
    std::memset(&sv, 0, sizeof(sv));
    SV_InitConfigstrings();
    G_ClearModelTable();
    // Index 0 is the answer for a name not found, so each family is filled from its base + 1.
    SV_SetConfigstring(CS_FAMILY_MODEL + 1, "mp/body_a");
    SV_SetConfigstring(CS_FAMILY_MODEL + 2, "Weapon_B");  // kept lower-cased
    SV_SetConfigstring(CS_FAMILY_MODEL + 4, "after_gap");  // slot 3 is empty
    SV_SetConfigstring(CS_FAMILY_HINT + 1, "Press USE");
    SV_SetConfigstring(CS_FAMILY_EFFECT + 1, "fx/explosion");
  }
  void TearDown() override {
    G_ClearModelTable();
    SV_ClearConfigstrings();
    ScrStr_InitTable();
    ErrorTrapFixture::TearDown();
  }
};

TEST_F(ConfigstringIndex, NamesAreFoundByTheirFamilysCaseRule) {
  struct Case {
    const char* what;
    int32_t (*indexer)(const char*);
    const char* name;
    int32_t index;
  };
  // "after_gap" is present at slot 4, yet the search ends at the empty slot 3 and answers 0. The
  // hint family compares case exactly, while models and effects ignore it.
  const Case cases[] = {
      {"a model", ModelFamily, "mp/body_a", 1},
      {"a model in other case", ModelFamily, "MP/Body_A", 1},
      {"a model stored lower-cased", ModelFamily, "weapon_b", 2},
      {"after the first empty slot", ModelFamily, "after_gap", 0},
      {"an unknown model", G_ModelIndex, "mp/nothing", 0},
      {"an empty name", G_ModelIndex, "", 0},
      {"no name", G_ModelIndex, nullptr, 0},
      {"a hint in its case", G_HintStringIndex, "Press USE", 1},
      {"a hint differing in case", G_HintStringIndex, "press use", 0},
      {"an effect", G_EffectIndex, "FX/Explosion", 1},
      {"a name of another family", G_EffectIndex, "mp/body_a", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.indexer(c.name), c.index) << c.what;
}

TEST_F(ConfigstringIndex, IndexersAddNothing) {
  EXPECT_EQ(G_MaterialIndex("mtl_new"), 0);
  // The family's first slot is where a new name would have gone; it must still be empty.
  char text[64];
  SV_GetConfigstring(CS_FAMILY_MATERIAL + 1, text, sizeof(text));
  EXPECT_STREQ(text, "");
}

TEST_F(ConfigstringIndex, AModelAlreadyInTheTableIsNotLoadedAgain) {
  // A made-up address that the test only compares. Had the look-up loaded the model again, the
  // table would no longer hold it.
  XModel* stand = reinterpret_cast<XModel*>(0x1000);
  G_SetModelForIndex(1, stand);
  EXPECT_EQ(G_ModelIndex("mp/body_a"), 1);
  EXPECT_EQ(G_GetModelForIndex(1), stand);
  EXPECT_EQ(G_ModelIndex("mp/nothing"), 0);
  EXPECT_EQ(G_GetModelForIndex(3), nullptr);
  // Set as "Weapon_B", so the name comes back in its stored, lower-cased form.
  EXPECT_STREQ(ScrStr_ToText(G_ModelNameForIndex(2)), "weapon_b");
}

}  // namespace
