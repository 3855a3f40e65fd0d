// What technique selection reads of a material record: the default-depth bit, the first pass of
// a technique and whether a pass draws.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "database/assets/materials.h"
#include "renderer/backend/r_material_depth.h"
#include "renderer/backend/r_material_pass.h"

namespace {

TEST(MaterialDepth, TheRecordsFieldsAnswer) {
  auto m = std::make_unique<Material>();
  std::memset(m.get(), 0, sizeof(Material));
  // Without pass records every pass draws and every technique starts at pass 0.
  EXPECT_FALSE(R_MaterialDefaultDepthBit(m.get()));
  EXPECT_EQ(R_MaterialFirstPass(m.get(), 7), 0);
  EXPECT_TRUE(R_MaterialPassDraws(m.get(), 3));

  uint8_t first[TECHNIQUE_SET_SLOT_COUNT] = {};
  first[7] = 2;
  MaterialPassState states[4] = {};
  states[2].words[1] = 1;  // pass 2 draws
  states[3].words[1] = 2;  // pass 3 has other bits only
  MaterialPassFields f{};
  f.firstPassState = first;
  f.passStates = states;
  R_SetMaterialPassFields(m.get(), f);
  reinterpret_cast<uint8_t*>(m.get())[352] = 3;
  struct Case {
    uint32_t pass;
    bool draws;
  };
  for (const Case& c : {Case{2, true}, Case{3, false}, Case{0, false}}) EXPECT_EQ(R_MaterialPassDraws(m.get(), c.pass), c.draws) << c.pass;
  EXPECT_EQ(R_MaterialFirstPass(m.get(), 7), 2);
  EXPECT_EQ(R_MaterialFirstPass(m.get(), -1), 0);
  EXPECT_TRUE(R_MaterialDefaultDepthBit(m.get()));
  reinterpret_cast<uint8_t*>(m.get())[352] = 2;
  EXPECT_FALSE(R_MaterialDefaultDepthBit(m.get()));
  EXPECT_FALSE(R_MaterialDefaultDepthBit(nullptr));
}

}  // namespace
