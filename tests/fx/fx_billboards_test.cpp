// Queued billboards: the queue's limit, world, minimum and constant screen sizes, the raised
// form, and the quad each becomes.
#include <gtest/gtest.h>

#include "fx/fx_hud_sprites.h"
#include "fx/fx_pass_cmds.h"
#include "fx_draw_scene.h"

namespace {

// Queues billboards ahead of or behind the camera, runs the vertex job over the queue and compares
// the quads that reach the recording renderer with worked-out sizes. Queue adds one entry and
// DrawFrame passes the whole queue to FX_GenerateVerts, so an entry has to be queued before the
// frame meant to show it. The queue is reached without going through the system, so it is emptied
// before and after each test.
class FxBillboardTest : public FxDrawScene {
 protected:
  void SetUp() override {
    FxDrawScene::SetUp();
    FX_ClearHudSprites();
    system_->camera.tanHalfFov[0] = system_->camera.tanHalfFov[1] = 1.0f;
  }
  void TearDown() override {
    FX_ClearHudSprites();
    FxDrawScene::TearDown();
  }
  void Queue(float x, float size, float minSize, int32_t flags) {
    FxBillboard b{};
    b.material = &material_;
    b.colour[0] = b.colour[1] = b.colour[2] = b.colour[3] = 1.0f;
    b.position[0] = x;
    b.size = size;
    b.extra = minSize;
    b.sizeMode = flags;
    FX_QueueBillboard(&b);
  }
  void DrawFrame() {
    system_->msecDraw = 10;
    FxVertsCmd cmd{};
    cmd.system = system_;
    cmd.billboards = FX_GetBillboardQueue();
    FX_GenerateVerts(&cmd);
  }
  Material material_ = MakeMaterial("icon");
};

TEST_F(FxBillboardTest, TheQueueHoldsFifty) {
  for (int i = 0; i < 51; ++i) Queue(100.0f, 1.0f, 0.0f, 0);
  EXPECT_EQ(FX_GetBillboardQueue()->count, FX_MAX_HUD_SPRITES);
}

TEST_F(FxBillboardTest, SizesOnTheScreen) {
  // With a tangent of 1 the expected values fit half = 2 * x * fraction: 2 * 50 * 0.1 = 10
  // replaces size 5, 2 * 50 * 0.01 = 1 does not, and the constant size gives 2 * 100 * 0.1 = 20.
  struct Case {
    const char* name;
    float x, size, minSize;
    int32_t flags;
    bool drawn;
    float half;  // the drawn half side
    float lift;
  } cases[] = {
      {"world size", 50, 5, 0, 0, true, 5, 0},
      {"minimum screen size met", 50, 5, 0.01f, 0, true, 5, 0},
      {"minimum screen size: twice as large", 50, 5, 0.1f, 0, true, 10, 0},
      {"minimum size behind the camera", -50, 5, 0.1f, 0, false, 0, 0},
      {"constant screen size", 100, 0.1f, 0, FX_SPRITE_CONSTANT_SIZE, true, 20, 0},
      {"constant size behind the camera", -100, 0.1f, 0, FX_SPRITE_CONSTANT_SIZE, false, 0, 0},
      {"raised", 50, 5, 0, FX_SPRITE_RAISED, true, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake().Reset();
    // Without this the previous case's billboard would still be queued and be drawn again.
    FX_ClearHudSprites();
    Queue(c.x, c.size, c.minSize, c.flags);
    DrawFrame();
    ASSERT_EQ(fake().surfs.size(), c.drawn ? 1u : 0u);
    if (!c.drawn) continue;
    EXPECT_EQ(fake().surfs[0].material, &material_);
    EXPECT_EQ(fake().surfs[0].indexCount, 6u);
    // v: centre + left + up; v+2: centre - left - up (left +y, up +z).
    EXPECT_NEAR(fake().Vertex(0).position[1], c.half, 1e-4f);
    // In the raised case lift 5 and half 5 put the top edge at z = 10 and the bottom edge at 0.
    EXPECT_NEAR(fake().Vertex(0).position[2], c.lift + c.half, 1e-4f);
    EXPECT_NEAR(fake().Vertex(2).position[1], -c.half, 1e-4f);
    EXPECT_NEAR(fake().Vertex(2).position[2], c.lift - c.half, 1e-4f);
    EXPECT_EQ(fake().Vertex(0).position[3], 1.0f);
    EXPECT_FLOAT_EQ(FX_HalfToFloat(fake().Vertex(1).texCoord[0]), 1.0f);  // (s1, t0)
    EXPECT_FLOAT_EQ(FX_HalfToFloat(fake().Vertex(1).texCoord[1]), 0.0f);
    const uint16_t want[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(fake().indices[i], want[i]);
  }
}

}  // namespace
