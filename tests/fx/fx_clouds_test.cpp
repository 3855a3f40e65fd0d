// Cloud, model and light elements against the recording renderer: the records filled, the
// reservations refused, the spark history blended, models and lights added or left out.
#include <gtest/gtest.h>

#include "core/dvar.h"
#include "fx/fx_clouds.h"
#include "fx/fx_entity_effects.h"
#include "fx/fx_pass_cmds.h"
#include "fx_draw_scene.h"

namespace {

// Places cloud, model and light elements by hand, draws them and checks what the recording
// renderer was given. Two routes are used: DrawAll runs the whole vertex job, which draws the
// clouds of list 2 and the spot light, while the model and light tests open a context and walk
// list 1 themselves with FX_DrawElemList. A context holds the fake's only code mesh, so
// BeginContext needs its EndContext before DrawAll can claim it. Definitions are copied by
// AddEffect, so their fields must be set before that call.
class FxCloudTest : public FxDrawScene {
 protected:
  // Elements are zeroed when added, so they start at time 0 and msec is also their age; the first
  // test draws at 250 and expects age 250.
  void DrawAll(int32_t msec) {
    system_->msecDraw = msec;
    FxVertsCmd cmd{};
    cmd.system = system_;
    FX_GenerateVerts(&cmd);
  }
  // Rebuilds history slot 0 from the ages, oldest first, and ties the element to it through its
  // extra entry. The count runs on past the ring size while the index wraps, so surplus ages
  // overwrite the oldest samples. A second call replaces the first history.
  FxSparkHistory* History(uint32_t elemHandle, std::initializer_list<float> ages) {
    FxSparkHistory* h = &system_->sparkHistories[0];
    std::memset(static_cast<void*>(h), 0, sizeof(*h));
    for (float age : ages) {
      GfxParticleCloud& s = h->samples[h->count++ % FX_SPARK_HISTORY_SAMPLES];
      s = {};
      s.quat[3] = 1.0f;
      s.position[0] = age;  // x marks the time
      s.age = age;
    }
    system_->extra[elemHandle] = 0;
    return h;
  }
};

TEST_F(FxCloudTest, ParticleCloudFillsOneRecord) {
  Material m = MakeMaterial("cloud");
  DrawVisuals vis(10.0f);
  FxElemDef* def = AddDef(6, &m, &vis);
  def->flags = 0x40000000u;  // flag bits 29-30 reach the record's flags
  FxEffect* effect = AddEffect({def});
  AddElem(effect, 2, 0, 100.0f, 0.0f, 0.0f)->velocityCarry[2] = 5.0f;
  DrawAll(250);
  EXPECT_EQ(system_->cloudCount, 1);
  ASSERT_EQ(fake().cloudReservations.size(), 1u);
  EXPECT_EQ(fake().cloudReservations[0].kind, 13);
  EXPECT_EQ(fake().cloudReservations[0].material, &m);
  const GfxParticleCloud& c = fake().clouds[0];
  EXPECT_FLOAT_EQ(c.position[0], 100.0f);
  // The velocity (0, 0, 5) counts only by direction: position z 0 minus one unit gives -1, not -5.
  EXPECT_FLOAT_EQ(c.start[2], -1.0f);  // one unit back along the velocity
  EXPECT_FLOAT_EQ(c.width, 10.0f);
  EXPECT_FLOAT_EQ(c.size2, 10.0f);
  EXPECT_FLOAT_EQ(c.scale, 1.0f);
  // The definition's 0x40000000 is bit 30, and 0x40000000 >> 29 = 2.
  EXPECT_EQ(c.flags, 2);
  EXPECT_FLOAT_EQ(c.age, 250.0f);
  EXPECT_FLOAT_EQ(c.color[3], 1.0f);
}

TEST_F(FxCloudTest, CloudsOffOrScaleZeroDrawNothing) {
  Material m = MakeMaterial("cloud");
  DrawVisuals vis(10.0f);
  // Both visual states are cleared, so blending between them gives 0 at whatever age is drawn.
  for (auto& q : vis.samples) q[9] = 0.0f;  // scale 0
  FxEffect* effect = AddEffect({AddDef(6, &m, &vis)});
  AddElem(effect, 2, 0, 100.0f, 0.0f, 0.0f);
  DrawAll(10);
  EXPECT_TRUE(fake().cloudReservations.empty());
  // The definition points at these samples, so the change reaches the effect already built. With
  // the scale back at 1, only the dvar can be what stops the second draw.
  for (auto& q : vis.samples) q[9] = 1.0f;
  Dvar_SetBoolByName("fx_drawClouds", false);
  DrawAll(10);
  EXPECT_TRUE(fake().cloudReservations.empty());
  EXPECT_EQ(system_->cloudCount, 0);
}

TEST_F(FxCloudTest, SparkCloudTakesThreeRecordsOrNone) {
  Material m = MakeMaterial("sparks");
  DrawVisuals vis(10.0f);
  FxEffect* effect = AddEffect({AddDef(7, &m, &vis)});
  AddElem(effect, 2, 0, 100.0f, 0.0f, 0.0f);
  History(0, {});
  DrawAll(100);  // an empty history draws nothing and counts nothing
  EXPECT_TRUE(fake().cloudReservations.empty());
  EXPECT_EQ(system_->cloudCount, 0);
  History(0, {0.0f, 50.0f});
  // The fake holds 32 records, and 30 + 3 = 33 is refused as a whole; the two free ones are not
  // handed out.
  fake().cloudsUsed = 30;  // two records left in the frame
  DrawAll(100);
  EXPECT_TRUE(fake().cloudReservations.empty());
  EXPECT_EQ(system_->cloudCount, 3);  // the system's count keeps what was asked
  fake().cloudsUsed = 0;
  DrawAll(100);
  ASSERT_EQ(fake().cloudReservations.size(), 1u);
  EXPECT_EQ(fake().cloudReservations[0].count, 3);
  EXPECT_EQ(fake().cloudReservations[0].kind, 14);
  EXPECT_EQ(fake().clouds[0].flags, 4);
}

TEST_F(FxCloudTest, SparkHistoryBlendsTheSamplesAroundTheWantedAges) {
  Material m = MakeMaterial("sparks");
  // The reach back is height * 1000 ms for the last record and half of that for the middle one.
  DrawVisuals vis(0.05f);  // height 0.05: samples wanted 25 and 50 ms back
  FxEffect* effect = AddEffect({AddDef(7, &m, &vis)});
  AddElem(effect, 2, 0, 0.0f, 0.0f, 0.0f);
  FxSparkHistory* h = History(0, {0.0f, 20.0f, 40.0f, 60.0f, 80.0f});
  FxElemDrawContext context;
  BeginContext(effect, &context);
  context.def = &effect->def->elemDefs[0];
  // The fill is called directly, without the list walk, so the age and height it reads have to be
  // set by hand.
  context.age = 90.0f;
  context.visState.height = 0.05f;
  GfxParticleCloud out[3] = {};
  // The element's own record sits right before the two being filled. The call receives only
  // &out[1], yet the x of 90 needed for the newest blend is found nowhere but here.
  out[0].age = 90.0f;
  out[0].position[0] = 90.0f;
  out[0].quat[3] = 1.0f;
  FX_FillSparkHistory(&context, h, &out[1]);
  // 90 - 25 = 65 lies a quarter of the way from 60 to 80, and 90 - 50 = 40 hits a sample.
  EXPECT_NEAR(out[1].age, 65.0f, 1e-4f);  // between 60 and 80
  EXPECT_NEAR(out[1].position[0], 65.0f, 1e-4f);
  // The samples' own start is 0, so 65 shows that start is rebuilt from the blended position.
  EXPECT_NEAR(out[1].start[0], 65.0f, 1e-4f);
  EXPECT_NEAR(out[2].age, 40.0f, 1e-4f);  // exactly a sample
  // Older than the oldest sample: the oldest is copied.
  context.visState.height = 1.0f;
  // The wanted ages are 90 - 500 = -410 and 90 - 1000 = -910, both before the first sample at 0.
  FX_FillSparkHistory(&context, h, &out[1]);
  EXPECT_FLOAT_EQ(out[1].age, 0.0f);
  EXPECT_FLOAT_EQ(out[2].age, 0.0f);
  // Newer than the newest sample: blended towards the element's own record.
  context.visState.height = 0.01f;  // 85 and 80 ms
  FX_FillSparkHistory(&context, h, &out[1]);
  // 85 is halfway between the newest sample at 80 and the element's own record at 90.
  EXPECT_NEAR(out[1].position[0], 85.0f, 1e-4f);
  EXPECT_NEAR(out[2].position[0], 80.0f, 1e-4f);
  EndContext();
}

TEST_F(FxCloudTest, ModelsAndLights) {
  Material modelVisual = MakeMaterial("not really a model");
  Material lightDef = MakeMaterial("spot");
  DrawVisuals vis(10.0f);
  FxElemDef* model = AddDef(9, &modelVisual, &vis);
  model->flags = 0x800;
  FxElemDef* omni = AddDef(10, &modelVisual, &vis);
  FxElemDef* spot = AddDef(11, &lightDef, &vis);
  // Only the address matters here: the test checks that the pointer arrives unchanged.
  uint8_t extension[24] = {};
  spot->extended = extension;
  FxEffect* effect = AddEffect({model, omni, spot});
  AddElem(effect, 1, 0, 100.0f, 0.0f, 0.0f);
  AddElem(effect, 1, 1, 100.0f, 20.0f, 0.0f);
  FxElem* spotElem = AddElem(effect, 1, 2, 100.0f, 0.0f, 30.0f);
  // AddElem chained the elements 0, 1, 2; ending the chain after 1 leaves the spot light reachable
  // only through the system's spot light fields set below.
  effect->elemLists[1] = 0;
  system_->next[1] = FX_HANDLE_NONE;  // the spot light is kept apart from the lists
  system_->spotLightElemCount = 1;
  system_->spotLightElem = 2;
  system_->spotLightEffect = FX_EffectToHandle(system_, effect);
  (void)spotElem;
  FxElemDrawContext context;
  BeginContext(effect, &context);
  FX_DrawElemList(system_, effect, 1, 10, &context);
  EndContext();
  ASSERT_EQ(fake().models.size(), 1u);
  EXPECT_EQ(fake().models[0].flags, 0xD01u);
  // The renderer gets the address of the element's extra entry, not its value.
  EXPECT_EQ(fake().models[0].slot, &system_->extra[0]);
  EXPECT_FLOAT_EQ(fake().models[0].position[0], 100.0f);
  EXPECT_FLOAT_EQ(fake().models[0].quat[3], 1.0f);
  ASSERT_EQ(fake().lights.size(), 1u);
  EXPECT_FALSE(fake().lights[0].spot);
  EXPECT_FLOAT_EQ(fake().lights[0].radius, 10.0f);
  EXPECT_FLOAT_EQ(fake().lights[0].color[0], 1.0f);
  // The spot light comes from the verts job's own walk, once.
  fake().Reset();
  // The Reset above drops the omni light already recorded, so the single light counted next must
  // come from this draw.
  DrawAll(10);
  EXPECT_EQ(fake().lightPreparations, 1);
  ASSERT_EQ(fake().lights.size(), 1u);  // list 1 is the workers': only the spot light here
  EXPECT_TRUE(fake().lights[0].spot);
  EXPECT_EQ(fake().lights[0].def, &lightDef);
  EXPECT_EQ(fake().lights[0].extension, extension);
  EXPECT_FLOAT_EQ(fake().lights[0].position[2], 30.0f);
}

TEST_F(FxCloudTest, NoLightWithoutRadiusOrWhileHidden) {
  Material m = MakeMaterial("light");
  DrawVisuals none(0.0f), lit(10.0f);
  FxElemDef* zero = AddDef(10, &m, &none);
  FxElemDef* ten = AddDef(10, &m, &lit);
  FxEffect* effect = AddEffect({zero, ten});
  AddElem(effect, 1, 0, 100, 0, 0);
  AddElem(effect, 1, 1, 100, 0, 0);
  FxElemDrawContext context;
  BeginContext(effect, &context);
  FX_DrawElemList(system_, effect, 1, 10, &context);
  EXPECT_EQ(fake().lights.size(), 1u);
  system_->flags |= 0x80;
  FX_DrawElemList(system_, effect, 1, 10, &context);
  // The fake was not reset, so a count still at 1 means the second walk added nothing, not even
  // the light of radius 10.
  EXPECT_EQ(fake().lights.size(), 1u);
  EndContext();
}

TEST_F(FxCloudTest, ModelWithScaleZeroAddsNothing) {
  Material m = MakeMaterial("model");
  DrawVisuals vis(10.0f);
  for (auto& q : vis.samples) q[9] = 0.0f;
  FxEffect* effect = AddEffect({AddDef(9, &m, &vis)});
  AddElem(effect, 1, 0, 100, 0, 0);
  FxElemDrawContext context;
  BeginContext(effect, &context);
  FX_DrawElemList(system_, effect, 1, 10, &context);
  EndContext();
  EXPECT_TRUE(fake().models.empty());
}

}  // namespace

namespace {

TEST_F(FxCloudTest, KillingAnEntitysEffectsLeavesOthers) {
  Material m = MakeMaterial("quad");
  DrawVisuals vis(10.0f);
  FxElemDef* def = AddDef(0, &m, &vis);
  FxEffect* bound = AddEffect({def});
  FxEffect* other = AddEffect({def});
  bound->bolt = 0;
  // An effect names its bolt by index, and the packed value in that bolt is what the kill matches:
  // 42 hits the first effect, while 43 spares the other although both share one definition.
  system_->bolts[0].packed = 42;
  other->bolt = 1;
  system_->bolts[1].packed = 43;
  AddElem(bound, 0, 0, 100, 0, 0);
  AddElem(other, 0, 0, 100, 0, 0);
  FX_KillEntityEffects(0, 42);
  EXPECT_EQ(bound->elemLists[0], FX_HANDLE_NONE);  // its elements are gone
  EXPECT_NE(other->elemLists[0], FX_HANDLE_NONE);
  FX_KillEntityEffects(1, 43);  // no such client system: nothing
  EXPECT_NE(other->elemLists[0], FX_HANDLE_NONE);
}

}  // namespace
