// Trace and contact builtins on the sample arena's collision (its crates, walls and ground)
// and on entities linked into the server world, through assembled scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "collision/cm_world_sectors.h"
#include "collision_map_writer/cm_map_image.h"
#include "collision_map_writer/cm_map_source.h"
#include "common/fixture_resets.h"
#include "script_probe_fixture.h"
#include "server/sv_world.h"

namespace {

// sighttracepassed 130, linetracepassed 131, tracetopoint 132, traceplayerbox 133,
// groundposition 134, ispointinentity 538, split 279, dropped weapons 2; methods: entity trace
// 33713, capsule trace 33714, istouching 32930, gettouching 32931.
const char* kScript = R"(
function sight
  50
  138
  159 0
  86 0 -168 32
  86 -400 -168 32
  30 130
  36 crate
  138
  159 0
  86 0 -168 100
  86 -400 -168 100
  30 130
  36 over
  138
  159 0
  86 -100 300 24
  86 -100 -300 24
  30 130
  36 bodyignored
  138
  159 1
  86 -100 300 24
  86 -100 -300 24
  30 130
  36 bodyseen
  85 body
  159 1
  86 -100 300 24
  86 -100 -300 24
  30 130
  36 bodyskipped
  138
  159 1
  86 -100 300 24
  86 -100 -300 24
  30 131
  36 lineblocked
  85 body
  138
  159 1
  86 -100 300 24
  86 -100 -300 24
  31 131
  36 linesecond
  138
  159 0
  86 -100 300 24
  86 -100 -300 24
  30 131
  36 linethrough
  52
function badsight
  50
  159 0
  86 0 0 32
  86 1 0 32
  29 130
  36 three
  52
function points
  50
  86 0 0 -100
  86 0 0 100
  28 132
  36 down
  86 -400 -168 10
  86 0 -168 10
  28 133
  36 box
  159 10
  86 0 0 100
  28 134
  36 ground
  159 10
  86 -168 -168 100
  28 134
  36 cratetop
  159 0
  43 1000
  159 10
  86 0 0 -64
  30 134
  36 insolid
  159 10
  86 -168 -168 10
  28 134
  36 fromcrate
  85 body
  86 -100 0 24
  28 538
  36 inside
  85 body
  86 100 0 24
  28 538
  36 outside
  52
function entitytraces
  50
  159 1
  159 1
  159 10
  159 5
  86 0 0 -100
  86 0 0 100
  65
  174 6 33713
  36 hit
  159 1
  159 1
  159 10
  159 5
  86 0 0 200
  86 0 0 100
  65
  174 6 33713
  36 miss
  83 "h"
  83 "r"
  86 0 0 -100
  86 0 0 100
  65
  172 33713
  36 ownshape
  159 10
  159 5
  86 0 0 -100
  86 0 0 100
  65
  172 33714
  36 capsuleblocked
  159 10
  159 5
  86 0 0 200
  86 0 0 100
  65
  172 33714
  36 capsuleclear
  52
function touching
  50
  85 body
  65
  169 32930
  36 touchbody
  26 2
  65
  169 32931
  36 touchlist
  83 ","
  83 ""
  28 279
  65
  169 32931
  36 touchnone
  52
function badtouching
  50
  83 ","
  83 "a,b"
  28 279
  65
  169 32931
  36 touchtexts
  85 body
  65
  169 32930
  36 touchshapes
  52
function keep
  50
  65
  36 body
  52
)";

class Traces : public ScriptProbeFixture {
 protected:
  const char* ProbeScript() const override { return kScript; }
  std::vector<std::string> ProbeFunctions() const override {
    return {"sight", "badsight", "points", "entitytraces", "touching", "badtouching", "keep"};
  }
  void SetUp() override {
    ScriptProbeFixture::SetUp();
    std::ifstream in(std::string(QZ_SOURCE_DIR) + "/content/maps/mp_stadium.map");
    std::stringstream text;
    text << in.rdbuf();
    CmsMap map;
    std::string error;
    ASSERT_TRUE(CMS_BuildFromText(text.str(), &map, &error)) << error;
    image_ = CMS_InstallImage(map);
    QzTest_ClearWorldSectors();
    // A body standing across the line x = -100 between y = 300 and y = -300.
    body_ = Linked({-100, 0, 0}, {{0, 0, 35}, {15, 15, 35}}, 0x2000000);
    ASSERT_EQ(RunOn(G_EntityNumber(body_), "keep"), 0u);
  }
  void TearDown() override {
    for (gentity& e : g_entities)
      if (e.world.linked) SV_UnlinkWorldEntity(&e.world);
    image_.reset();
    ScriptProbeFixture::TearDown();
  }
  static gentity* Linked(const std::vector<float>& origin, const Bounds& box, int32_t contents) {
    gentity* ent = G_Spawn();
    G_SetEntityOrigin(ent, origin.data());
    ent->world.shape = WORLD_SHAPE_BOX;
    ent->world.box = box;
    ent->world.contents = contents;
    SV_LinkWorldEntity(&ent->world);
    return ent;
  }
  static std::vector<float> LevelVector(const char* field) {
    ScrValue v = Scr_GetObjectFieldValue(Scr_GetLevelObject(), ScrStr_Canonical(field));
    std::vector<float> out;
    if (v.type == SCR_VECTOR) out.assign(v.u.vectorValue, v.u.vectorValue + 3);
    Scr_Release(v);
    return out;
  }
  static void ExpectNear(const char* field, std::vector<float> expected) {
    const std::vector<float> got = LevelVector(field);
    ASSERT_EQ(got.size(), 3u) << field;
    for (int32_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], expected[k], 0.2f) << field << " " << k;
  }
  // A field of a record returned into a level field.
  static std::string RecordField(const char* field, const char* key) {
    ScrValue record = Scr_GetObjectFieldValue(Scr_GetLevelObject(), ScrStr_Canonical(field));
    std::string text = "no record";
    if (record.type == SCR_OBJECT) {
      const ScrStringId id = ScrStr_FromText(key, 0);
      const uint32_t c = Scr_FindChild(record.u.objectValue, id);
      text = c ? Describe(Scr_GetChildScrValue(Scr_PoolOf(record.u.objectValue), c)) : "absent";
      ScrStr_ReleaseReference(id);
    }
    Scr_Release(record);
    return text;
  }
  CmsImageHandle image_;
  gentity* body_ = nullptr;
};

TEST_F(Traces, SightAndLineTestsWithTheirMasksAndIgnores) {
  EXPECT_EQ(RunOnLevel("sight"), 0u);
  const std::pair<const char*, const char*> expected[] = {
      {"crate", "int 0"},       {"over", "int 1"},         {"bodyignored", "int 1"}, {"bodyseen", "int 0"},
      {"bodyskipped", "int 1"}, {"lineblocked", "int 0"}, {"linesecond", "int 1"},
      {"linethrough", "int 1"}};  // without characters the line passes the body
  for (const auto& [field, value] : expected) EXPECT_EQ(Level(field), value) << field;
  EXPECT_EQ(RunOnLevel("badsight"), 1u);  // the ignore argument must be there
}

TEST_F(Traces, PointsBoxesGroundDropsAndPointsInEntities) {
  EXPECT_EQ(RunOnLevel("points"), 0u);
  ExpectNear("down", {0, 0, 0});
  ExpectNear("box", {-121, -168, 10});  // the player box stops at the crate's face
  ExpectNear("ground", {0, 0, 0});
  ExpectNear("cratetop", {-168, -168, 64});
  ExpectNear("insolid", {0, 0, -64});  // started in the ground: the origin as given
  // Radius 10 and no start height: the drop starts 64 above the origin, over the crate's top.
  ExpectNear("fromcrate", {-168, -168, 64});
  EXPECT_EQ(Level("inside"), "int 1");
  EXPECT_EQ(Level("outside"), "int 0");
}

TEST_F(Traces, EntityTraceRecordsAndCapsules) {
  gentity* probe = Linked({0, 0, 100}, {{0, 0, 0}, {100, 100, 100}}, 0);
  EXPECT_EQ(RunOn(G_EntityNumber(probe), "entitytraces"), 0u);
  const std::string fraction = RecordField("hit", "fraction");
  ASSERT_EQ(fraction.rfind("float ", 0), 0u) << fraction;
  EXPECT_NEAR(std::stof(fraction.substr(6)), 0.5f, 0.01f);  // the capsule's foot reaches the ground
  EXPECT_EQ(RecordField("hit", "entity"), "undefined");  // the world
  EXPECT_EQ(RecordField("hit", "normal"), "vector (0, 0, 1)");
  EXPECT_EQ(RecordField("hit", "surfacetype"), "string 'brick'");  // the concrete material's type 2
  EXPECT_EQ(RecordField("hit", "stairs"), "absent");
  EXPECT_EQ(RecordField("miss", "fraction"), "float 1");
  EXPECT_EQ(RecordField("miss", "normal"), "vector (0, 0, 1)");  // the trace's own direction
  EXPECT_EQ(RecordField("miss", "surfacetype"), "string 'none'");
  EXPECT_EQ(RecordField("miss", "stairs"), "absent");
  // Texts for radius and height: the entity's own box, 100 tall below its origin.
  ExpectNear("ownshape", {0, 0, 100});
  EXPECT_EQ(Level("capsuleblocked"), "int 0");
  EXPECT_EQ(Level("capsuleclear"), "int 1");
}

TEST_F(Traces, TouchTestsBetweenBoxesAndOtherShapes) {
  gentity* near = Linked({-110, 0, 0}, {{0, 0, 35}, {15, 15, 35}}, 0x2000000);
  gentity* far = Linked({500, 0, 0}, {{0, 0, 35}, {15, 15, 35}}, 0x2000000);
  EntHandle_Set(&level.levelEntityHandles[0], far);
  EntHandle_Set(&level.levelEntityHandles[1], body_);
  EXPECT_EQ(RunOn(G_EntityNumber(near), "touching"), 0u);
  EXPECT_EQ(Level("touchbody"), "int 1");
  EXPECT_EQ(Level("touchlist"), "array [entity " + std::to_string(G_EntityNumber(body_)) + "]");
  EXPECT_EQ(Level("touchnone"), "array []");
  // A flat box touches as a cylinder at least as tall as it is wide: this one, 4 high and 60
  // wide, hovers 10 above the head of the body, here an upright cylinder.
  gentity* flat = Linked({-100, 0, 80}, {{0, 0, 0}, {30, 30, 2}}, 0x2000000);
  body_->world.shape = WORLD_SHAPE_CYLINDER;
  EXPECT_EQ(RunOn(G_EntityNumber(flat), "touching"), 0u);
  EXPECT_EQ(Level("touchbody"), "int 1");
  body_->world.shape = WORLD_SHAPE_BOX;
  // Texts are no entities; two shapes that are not boxes cannot be compared.
  near->world.shape = 1;
  body_->world.shape = 1;
  EXPECT_EQ(RunOn(G_EntityNumber(near), "badtouching"), 2u);
  EntHandle_Set(&level.levelEntityHandles[0], nullptr);
  EntHandle_Set(&level.levelEntityHandles[1], nullptr);
}

}  // namespace
