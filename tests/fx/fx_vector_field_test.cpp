// Vector-field instances: the table of 256, trilinear sampling, force and velocity sums, the
// nearby search and the asset names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "database/assets/effects.h"
#include "fx/fx_vector_field.h"

namespace {

// A 2 x 2 x 2 grid over a box of 10 units, one cell.
struct TestField {
  VectorField field{};
  // Four floats for each grid point; the fourth stays zero.
  float cells[8][4]{};
  TestField(uint32_t kind, uint8_t flags = 0) {
    for (int i = 0; i < 8; ++i) {
      // The index is x + 2y + 4z, so the first component shows which corners were blended and with
      // what weights: a quarter step along x adds 0.25, three quarters along z add 3.
      cells[i][0] = static_cast<float>(i);  // the grid index
      cells[i][1] = 1.0f;
      cells[i][2] = (i & 4) ? 10.0f : 0.0f;  // grows with z
    }
    // The field points into this very object, so a copied TestField would still refer to the cells
    // of the one it was copied from.
    field.cells = reinterpret_cast<uint8_t*>(cells);
    for (int a = 0; a < 3; ++a) {
      field.boxMin[a] = 0;
      field.boxMax[a] = 10;
      field.cellSize[a] = 10;
    }
    // Sizes count grid points, not cells: two points on an axis enclose one cell of 10 units.
    field.sizeX = field.sizeY = field.sizeZ = 2;
    field.fieldKind = kind;
    field.flags = flags;
  }
};

class FxVectorFieldTest : public testing::Test {
 protected:
  // The instance table is shared by the whole process, so leftovers from another test would shift
  // the slot numbers expected here.
  void SetUp() override { FX_ClearVectorFieldInstances(); }
  void TearDown() override { FX_ClearVectorFieldInstances(); }
  static int32_t Place(const VectorField* field, float x, float y, float z, int32_t owner) {
    // The frame is an origin followed by three axes, here the identity, so the field is moved but
    // not turned.
    float frame[12] = {x, y, z, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    return FX_AddVectorFieldInstance(field, frame, owner);
  }
  // Sets the origin along with the strength, so the position has to be given again. A newly placed
  // instance has strength 0 and adds nothing to a sum until this is called.
  static void SetStrength(int32_t owner, float x, float y, float z, float strength) {
    float frame[12] = {x, y, z, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    FX_MoveVectorFieldInstances(owner, frame, strength);
  }
};

TEST_F(FxVectorFieldTest, TheTableRefusesThe257thAndFreesByOwner) {
  TestField f(FX_VECTOR_FIELD_FORCE);
  // Owner 0 gets the even slots and owner 1 the odd ones, so removing owner 1 frees slots 1, 3, 5
  // and so on.
  for (int32_t i = 0; i < FX_VECTOR_FIELD_INSTANCE_LIMIT; ++i) ASSERT_EQ(Place(&f.field, 0, 0, 0, i % 2), i);
  EXPECT_EQ(Place(&f.field, 0, 0, 0, 5), -1);
  FX_RemoveVectorFieldInstances(1);
  EXPECT_EQ(Place(&f.field, 0, 0, 0, 5), 1);  // the first freed slot
  EXPECT_TRUE(FX_GetVectorFieldInstance(0)->inUse);
  EXPECT_FALSE(FX_GetVectorFieldInstance(3)->inUse);
  SetStrength(5, 7, 8, 9, 0.5f);
  EXPECT_EQ(FX_GetVectorFieldInstance(1)->strength, 0.5f);
  EXPECT_EQ(FX_GetVectorFieldInstance(1)->origin[0], 7.0f);
  EXPECT_EQ(FX_GetVectorFieldInstance(0)->strength, 0.0f);
}

TEST_F(FxVectorFieldTest, SamplingBlendsTheEightCornersInsideTheBoxOnly) {
  TestField f(FX_VECTOR_FIELD_FORCE);
  const int32_t slot = Place(&f.field, 100, 0, 0, 1);
  struct Case {
    float point[3];
    bool inside;
    float expected[3];
  } cases[] = {
      {{100, 0, 0}, true, {0, 1, 0}},      // the minimum corner: the first grid vector
      {{110, 10, 10}, true, {7, 1, 10}},   // the maximum corner: the last one
      {{105, 5, 5}, true, {3.5f, 1, 5}},   // the centre: the mean
      {{102.5f, 0, 0}, true, {0.25f, 1, 0}},
      {{100, 0, 7.5f}, true, {3, 1, 7.5f}},
      {{99.9f, 5, 5}, false, {0, 0, 0}},
      {{105, 5, 10.1f}, false, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Filled with 9 so that a point outside shows whether the output is really set to zero.
    float v[3] = {9, 9, 9};
    // Both ends of the box count as inside. At the maximum corner the grid position is already the
    // last point, and the blend must not read a neighbour beyond it.
    EXPECT_EQ(FX_SampleVectorField(slot, c.point, v), c.inside) << c.point[0] << " " << c.point[2];
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(v[a], c.expected[a], 1e-5f) << c.point[0] << " " << c.point[2];
  }
  float v[3];
  // Minus one is what a full table returns instead of a slot, so sampling has to accept it and
  // report no field.
  EXPECT_FALSE(FX_SampleVectorField(-1, cases[0].point, v));
  EXPECT_FALSE(FX_SampleVectorField(FX_VECTOR_FIELD_INSTANCE_LIMIT, cases[0].point, v));
}

TEST_F(FxVectorFieldTest, SumsTakeOnlyTheAskedKindScaledByStrength) {
  TestField force(FX_VECTOR_FIELD_FORCE), velocity(FX_VECTOR_FIELD_VELOCITY),
      uniform(FX_VECTOR_FIELD_FORCE, 1);
  uint32_t slots[3] = {static_cast<uint32_t>(Place(&force.field, 0, 0, 0, 1)),
                       static_cast<uint32_t>(Place(&velocity.field, 0, 0, 0, 2)),
                       static_cast<uint32_t>(Place(&uniform.field, 0, 0, 0, 3))};
  SetStrength(1, 0, 0, 0, 2.0f);
  SetStrength(2, 0, 0, 0, 1.0f);
  SetStrength(3, 0, 0, 0, 3.0f);
  const float centre[3] = {5, 5, 5};
  float sum[3] = {0, 0, 0};
  EXPECT_TRUE(FX_SumVectorFields(centre, sum, 3, slots, FX_VECTOR_FIELD_FORCE));
  // Twice the blended (3.5, 1, 5) plus three times the uniform field's first vector (0, 1, 0).
  EXPECT_NEAR(sum[0], 7.0f, 1e-5f);
  // Twice 1 from the blended field plus three times 1 from the uniform one; the velocity field
  // would have added another 1.
  EXPECT_NEAR(sum[1], 5.0f, 1e-5f);
  EXPECT_NEAR(sum[2], 10.0f, 1e-5f);
  float only[3] = {0, 0, 0};
  EXPECT_TRUE(FX_SumVectorFields(centre, only, 3, slots, FX_VECTOR_FIELD_VELOCITY));
  EXPECT_NEAR(only[0], 3.5f, 1e-5f);
  const float outside[3] = {50, 5, 5};
  float none[3] = {0, 0, 0};
  // The box also bounds the uniform field: x = 50 is beyond its 10 units, so it adds nothing
  // although its vector is the same everywhere inside.
  EXPECT_FALSE(FX_SumVectorFields(outside, none, 3, slots, FX_VECTOR_FIELD_FORCE));
  EXPECT_EQ(none[0], 0.0f);
  EXPECT_EQ(none[1], 0.0f);
}

TEST_F(FxVectorFieldTest, AFieldWithoutAGridOrWithZeroCellsSamplesZeroWithoutFault) {
  TestField f(FX_VECTOR_FIELD_FORCE);
  // Dividing by this size would give an infinity or a NaN. The point still counts as inside, and z
  // is blended as usual, half way from 0 to 10.
  f.field.cellSize[0] = 0;
  const int32_t slot = Place(&f.field, 0, 0, 0, 1);
  const float point[3] = {5, 5, 5};
  float v[3];
  EXPECT_TRUE(FX_SampleVectorField(slot, point, v));
  EXPECT_NEAR(v[2], 5.0f, 1e-5f);
  TestField empty(FX_VECTOR_FIELD_FORCE);
  empty.field.cells = nullptr;
  const int32_t emptySlot = Place(&empty.field, 0, 0, 0, 2);
  // The box alone decides the result: without cells the point is still inside and the vector is
  // zero.
  EXPECT_TRUE(FX_SampleVectorField(emptySlot, point, v));
  EXPECT_EQ(v[0], 0.0f);
}

TEST_F(FxVectorFieldTest, NearbyFieldsAreFoundByTheirReachAndTheListStopsWhenFull) {
  TestField f(FX_VECTOR_FIELD_FORCE);  // reach 10
  Place(&f.field, 0, 0, 0, 1);
  Place(&f.field, 20, 0, 0, 2);
  Place(&f.field, 100, 0, 0, 3);
  uint32_t slots[4];
  const float point[3] = {0, 0, 0};
  // The second field is 20 away, and its reach squared, 100, falls short of 400.
  EXPECT_EQ(FX_FindVectorFieldsNear(point, 0.0f, slots, 4), 1);
  // 10^2 + 18^2 = 424 > 20^2: the second is within reach.
  EXPECT_EQ(FX_FindVectorFieldsNear(point, 18.0f, slots, 4), 2);
  EXPECT_EQ(slots[1], 1u);
  // The squares are added, not the lengths: 10 + 17 = 27 would reach past 20, but 100 + 289 stays
  // below 400.
  EXPECT_EQ(FX_FindVectorFieldsNear(point, 17.0f, slots, 4), 1);  // 389 < 400
  // All three are in reach, but the array has room for two, and the search must not write past it.
  EXPECT_EQ(FX_FindVectorFieldsNear(point, 1000.0f, slots, 2), 2);
}

TEST(FxVectorFieldNames, NamesGoUnderTheFieldFolderUnlessAlreadyThere) {
  struct Case {
    const char* visual;
    const char* name;
  } cases[] = {
      {"wind", "vectorfields/wind"},
      {"vectorfields/wind", "vectorfields/wind"},
      {"VectorFields/Wind", "VectorFields/Wind"},
      {"vectorfieldsx", "vectorfieldsx"},
      {"vectorfield", "vectorfields/vectorfield"},
  };
  // The folder is compared as a bare prefix, without its slash and without regard to case, so
  // "vectorfieldsx" passes unchanged while "vectorfield", one letter short, gets the folder. A
  // name that passes keeps its own case.
  for (const Case& c : cases) {
    char out[256];
    FX_VectorFieldAssetName(c.visual, out, sizeof(out));
    EXPECT_STREQ(out, c.name) << c.visual;
  }
  char out[256];
  // Folder, slash and 300 letters make 313 characters; they are cut to 255 so that the closing
  // zero fits into the 256 bytes.
  FX_VectorFieldAssetName(std::string(300, 'a').c_str(), out, sizeof(out));
  EXPECT_EQ(std::strlen(out), 255u);
}

}  // namespace
