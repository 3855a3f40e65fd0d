// The sample arena's effects-side records, written by the map writer into a zone and loaded
// through the real database: the fx_map's pane, the dynamic props, and the trace job's pass.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "collision/cm_map.h"
#include "collision/cm_trace_job.h"
#include "collision_map_writer/cm_map_zone.h"
#include "core/hunk.h"
#include "database/fastfile_test_builder.h"
#include "fastfile_writer/zone_stream_writer.h"
#include "fx/dynent.h"
#include "fx/glass_panes.h"

namespace {

// The glass box spans 100 to 104, -310 to -250 and -240 to -150, which puts the pane's centre at
// 102, -280, -195 with its thin side along x. The brush prop stands at x = -400, on the path of
// the trace below.
const char* const kArena = R"(
name maps/mp/mp_fxtest.d3dbsp
world -1024 -1024 -256 1024 1024 512
material concrete 0x200000 1
material pane 0x300000 0x10
box -1024 -1024 -256 1024 1024 -240 mat concrete
box 100 -310 -240 104 -250 -150 mat pane glass 1
model -32 -32 -32 32 32 32 mat concrete
dynent model props/crate 0 500 -240
dynent brush 1 -400 0 -200
)";

class FxMapZoneTest : public fftest::FastFileFixture {
 protected:
  void SetUp() override {
    FastFileFixture::SetUp();
    // The hunk outlives a single test, so it is set up only when no earlier one has done so.
    if (!g_hunk.base) Hunk_Init();
    Sys_SetDatabaseIdle(true);
    Glass_SetWorldForTest(nullptr);
  }
  // Trees go first, since a test may have built one over its own local node array, then the clip
  // map, and the base fixture last.
  void TearDown() override {
    DynEnt_ResetTrees();
    std::memset(&cm(), 0, sizeof(ClipMap));
    FastFileFixture::TearDown();
  }
  // Returns an empty string on success, otherwise a message whose prefix names the stage that
  // failed. Later stages are not run after a failure.
  std::string Load(const char* text) {
    CmsMap map;
    std::string error;
    if (!CMS_BuildFromText(text, &map, &error)) return "description: " + error;
    FFWZone zone;
    // Both writers add to the same zone, and the second runs only if the first succeeded, so error
    // belongs to the one that failed.
    if (!CMS_AddToZone(&zone, map, &error) || !CMS_AddFxMapToZone(&zone, map, &error)) return "zone: " + error;
    FFWLayout layout;
    if (!FFW_LayOutZone(zone, &layout, &error)) return "layout: " + error;
    return Fatal([&] { ReadFromMemory(fftest::PlainStored(layout.stream)); });
  }
};

TEST_F(FxMapZoneTest, ThePaneOfTheGlassBrushIsReadBack) {
  ASSERT_EQ(Load(kArena), "");
  float origin[3];
  Axis3 axis;
  ASSERT_TRUE(Glass_GetPaneOrigin(0, origin));
  EXPECT_FLOAT_EQ(origin[0], 102.0f);
  EXPECT_FLOAT_EQ(origin[1], -280.0f);
  EXPECT_FLOAT_EQ(origin[2], -195.0f);
  ASSERT_TRUE(Glass_GetPaneAxis(0, axis));
  // The sign is dropped because the normal may point to either side of the pane.
  EXPECT_NEAR(std::fabs(axis[2][0]), 1.0f, 1e-5f);  // the pane faces along x, its thin side
  // The arena has one pane, so index 1 is out of range. The call fails and also overwrites the 102
  // left in origin with 0.
  EXPECT_FALSE(Glass_GetPaneOrigin(1, origin));
  EXPECT_FLOAT_EQ(origin[0], 0.0f);
}

TEST_F(FxMapZoneTest, TheDynamicPropsArriveAndTheTracePassLeavesTracesAlone) {
  ASSERT_EQ(Load(kArena), "");
  // Index 0 counts the model props and index 1 the brush props; the same number is the first
  // argument of the DynEnt calls.
  ASSERT_EQ(cm().dynEntCount[0], 1);
  ASSERT_EQ(cm().dynEntCount[1], 1);
  const DynEntDef* model = DynEnt_GetDef(0, 0);
  const DynEntDef* brush = DynEnt_GetDef(1, 0);
  ASSERT_NE(model, nullptr);
  const XModel* xmodel = model->model;
  ASSERT_NE(xmodel, nullptr);
  // Reads the start of the model as a pointer to its name.
  EXPECT_STREQ(*reinterpret_cast<const char* const*>(xmodel), "props/crate");
  const uint16_t brushModel = brush->brushModel;
  EXPECT_EQ(brushModel, 1);
  EXPECT_FLOAT_EQ(brush->origin[0], -400.0f);
  EXPECT_NE(DynEnt_GetPose(1, 0), nullptr);  // runtime arrays of the load

  // Traces from x = -800 to x = 0 at y = 0, z = -200, straight through the brush prop. The flag
  // alone decides whether the job includes the dynamic entity pass.
  auto trace = [](bool dynents) {
    TraceJobResult out{};
    TraceJob job;
    std::memset(static_cast<void*>(&job), 0, sizeof(job));
    job.destination = &out;
    job.flags = static_cast<uint8_t>(TRACE_JOB_WORLD | (dynents ? TRACE_JOB_DYNAMIC_ENTITIES : 0));
    job.targetEntity = -1;
    job.contentMask = job.query.contentMask = 1;
    const float start[3] = {-800, 0, -200}, end[3] = {0, 0, -200};
    for (int a = 0; a < 3; ++a) {
      job.start[a] = job.query.extents.start[a] = start[a];
      job.end[a] = job.query.extents.end[a] = end[a];
    }
    // Runs after both end points are filled in, as it works on the extents they belong to.
    CM_SetupTraceExtents(&job.query.extents);
    CM_RunTraceJob(&job);
    return out.result;
  };
  const TraceResult plain = trace(false);
  TraceResult result = trace(true);  // no trees: the server's case
  EXPECT_EQ(result.fraction, plain.fraction);
  // With the tree built over the loaded props the pass walks them, and no kind blocks traces.
  DynEntTreeNode nodes[16];
  const float centre[3] = {0, 0, 0}, half[3] = {1024, 1024, 512};
  DynEnt_BuildTree(1, centre, half, nodes, 16);
  // Matches the job's content mask of 1, so a miss cannot be put down to the contents.
  DynEnt_GetClient(1, 0)->contents = 1;
  // The prop's x and y bounds, 32 units either side of -400 and 0.
  const float mins[2] = {-432, -32}, maxs[2] = {-368, 32};
  DynEnt_Link(1, 0, mins, maxs);
  // A nonzero node shows the prop is linked into the tree; otherwise the equal results below would
  // prove nothing.
  ASSERT_NE(DynEnt_GetTree(1)->entries[0].node, 0);
  result = trace(true);
  EXPECT_EQ(result.fraction, plain.fraction);
  EXPECT_EQ(result.hitType, plain.hitType);
}

}  // namespace
