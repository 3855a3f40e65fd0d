// Reactive sound emitters, tracer lifetimes and rumble slots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "common/error_trap.h"
#include "database/assets/effects.h"
#include "database/assets/sounds.h"
#include "fx/fx_tracer_queue.h"
#include "game/world/g_tracers.h"
#include "ui/cg_dvars.h"
#include "ui/client/cg_client_state.h"
#include "ui/client/cg_hud.h"
#include "ui/client/cg_pose.h"
#include "ui/client/cg_reactions.h"

namespace {

// Checks the client's short-lived reactions to events: emitters that sound near explosions,
// tracers that live between two times and queue a beam, and rumbles that occupy slots and drive
// the motors. Everything hangs on the client time, which tests move with SetTime before calling
// the code, and on tables for client 0 that are edited in place. Those tables are global, so the
// fixture empties them around each test. Dropped captures the message of a call that ends in a
// drop error.
class Reactions : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    Reset();
  }
  void TearDown() override {
    Reset();
    ErrorTrapFixture::TearDown();
  }
  static void Reset() {
    *CG_GetMutableGameState() = CgGameState{};
    *CG_GetHudView(0) = CgHudView{};
    CG_SetReactiveEmitterCount(0);
    // Puts all tracers back on the free list, so each test starts with the full pool.
    CG_InitLocalEntities(0);
    for (int32_t i = 0; i < CG_RUMBLE_INFOS; ++i) CG_GetRumbleInfos(0)[i] = CgRumbleInfo{};
    for (int32_t i = 0; i < CG_RUMBLE_SLOTS; ++i) CG_GetRumbleSlots(0)[i] = CgRumbleSlot{};
    CL_ClearConfigStrings();
    for (int32_t e = 0; e < 16; ++e) *CG_GetEntityPose(0, e) = EntityPose{};
  }
  static void SetTime(int32_t t) { CG_GetMutableGameState()->time = t; }
  // Returns an empty text when f finishes normally. Otherwise it gives the drop message without
  // its leading 0x1f character, and resets the error state so that the next call can be judged by
  // itself.
  static std::string Dropped(const std::function<void()>& f) {
    std::string text;
    if (QzTest_Unwound(f)) {
      text = Com_GetErrorMessage();
      if (!text.empty() && text[0] == '\x1f') text.erase(0, 1);
      Com_ResetErrorStateForTest();
    }
    return text;
  }
};

TEST_F(Reactions, TheThreeEmittersNearestTheViewSoundAndThenStayQuiet) {
  SndAlias entry{};
  SndAliasList alias{"bang", &entry, 1, {}};
  int32_t count = 0;
  ReactiveSoundEmitter* e = CG_GetReactiveEmitters(&count);
  // Five emitters on the x axis around an explosion at x = 0; the view is at x = 1000.
  const float xs[5] = {-300, 100, 200, 300, 900};
  for (int32_t i = 0; i < 5; ++i) e[i] = ReactiveSoundEmitter{{xs[i], 0, 0}, {}, &alias, 50.0f, 0};
  e[4].radius = 10.0f;  // beyond range + radius: not offered
  CG_SetReactiveEmitterCount(5);
  // Measured from x = 1000, emitters 0 to 3 lie 1300, 900, 800 and 700 away. Three may sound, so
  // emitter 0 is left out; the others fall quiet until 1000 + 3000 = 4000.
  CG_GetHudView(0)->origin[0] = 1000.0f;
  SetTime(1000);
  const float blast[3] = {0, 0, 0};
  EXPECT_EQ(CG_PlayReactiveSounds(0, blast, 400), 0);
  const int32_t quiet[5] = {0, 4000, 4000, 4000, 0};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(e[i].quietUntil, quiet[i]) << i;

  // A closer explosion within the quiet time sounds only the emitter that did not sound.
  SetTime(3999);
  const float nearer[3] = {250, 0, 0};
  CG_PlayReactiveSounds(0, nearer, 600);
  EXPECT_EQ(e[0].quietUntil, 6999);
  EXPECT_EQ(e[1].quietUntil, 4000);

  // An explosion too far from the view offers nothing, even beside an emitter.
  SetTime(10000);
  CG_GetHudView(0)->origin[0] = 100000.0f;
  const float besideEmitter[3] = {100, 0, 0};
  CG_PlayReactiveSounds(0, besideEmitter, 400);
  EXPECT_EQ(e[1].quietUntil, 4000);
  EXPECT_EQ(CG_PlayEmitterSound(0, 1025, &e[0], nullptr), -1);
}

TEST_F(Reactions, TracersLiveFromTheirStartUntilTheirEnd) {
  SetTime(1000);
  const struct {
    int32_t start, end;
    bool kept;
  } cases[] = {{900, 1500, true}, {900, 1000, false}, {1200, 1500, false}, {0, 999, false}, {1000, 1001, true}};
  // At time 1000 a tracer stays if start <= 1000 < end. The end is exclusive, so 900 to 1000 is
  // freed while 1000 to 1001 stays, and one that starts later is freed instead of waiting.
  for (const auto& c : cases) {
    CgTracer* t = CG_AllocLocalEntity(0);
    ASSERT_NE(t, nullptr);
    t->trajectory.type = 2;
    t->trajectory.startTime = c.start;
    t->trajectory.delta[0] = 1000.0f;
    t->endTime = c.end;
    t->length = 100.0f;
    t->maxLength = 50.0f;
  }
  EXPECT_EQ(CG_CountActiveTracers(0), 5);
  CG_UpdateTracers(0);
  EXPECT_EQ(CG_CountActiveTracers(0), 2);
  // Exactly the end of the longest tracer, which therefore goes as well.
  SetTime(1500);
  CG_UpdateTracers(0);
  EXPECT_EQ(CG_CountActiveTracers(0), 0);
  // Every freed tracer went back to the free list.
  for (int32_t i = 0; i < CG_MAX_TRACERS; ++i) ASSERT_NE(CG_AllocLocalEntity(0), nullptr) << i;
  // An empty pool answers null and does not reuse a live tracer, so callers must check the result.
  EXPECT_EQ(CG_AllocLocalEntity(0), nullptr);
}

TEST_F(Reactions, ALiveTracerQueuesItsBeamFromItsHeadForItsRemainingLength) {
  TracerDef def = {};
  const float segmentLength = 100.0f;
  // The length is written at its byte offset in the definition.
  std::memcpy(reinterpret_cast<uint8_t*>(&def) + TRACER_OFS_LENGTH, &segmentLength, sizeof(segmentLength));
  SetTime(1000);
  const struct {
    float length, maxLength;  // the beam's whole length and its cap
    const TracerDef* definition;
    float endX;  // -1: no beam
    int32_t segments;
  } cases[] = {
      {300.0f, 50.0f, &def, 150.0f, 4},    // capped
      {160.0f, 500.0f, &def, 160.0f, 4},   // the tail is what is left of the length past the head
      {300.0f, 50.0f, nullptr, -1.0f, 0},  // nothing to draw the beam with
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    // Both the pool and the queue are emptied for each case, so shot 0 is the one this case
    // produced.
    CG_InitLocalEntities(0);
    FX_ClearTracerShots();
    CgTracer* t = CG_AllocLocalEntity(0);
    ASSERT_NE(t, nullptr);
    t->trajectory.type = 2;
    t->trajectory.startTime = 900;
    t->trajectory.base[1] = 7.0f;
    t->trajectory.delta[0] = 1000.0f;  // the head is 100 units along at the client's time
    t->endTime = 2000;
    t->length = c.length;
    t->maxLength = c.maxLength;
    t->definition = c.definition;
    CG_UpdateTracers(0);
    if (c.endX < 0.0f) {
      EXPECT_EQ(FX_GetTracerShotCount(), 0);
      continue;
    }
    ASSERT_EQ(FX_GetTracerShotCount(), 1);
    const TracerShot* shot = FX_GetTracerShot(0);
    EXPECT_FLOAT_EQ(shot->start[0], 100.0f);
    EXPECT_FLOAT_EQ(shot->start[1], 7.0f);
    EXPECT_FLOAT_EQ(shot->end[0], c.endX);
    EXPECT_FLOAT_EQ(shot->end[1], 7.0f);
    EXPECT_EQ(shot->segments, c.segments);
  }
  // Reset does not touch the shot queue, so the test leaves it empty itself.
  FX_ClearTracerShots();
}

TEST_F(Reactions, FreeingAFreeTracerIsADropError) {
  CgTracer* t = CG_AllocLocalEntity(0);
  CG_FreeLocalEntity(0, t);
  EXPECT_EQ(Dropped([&] { CG_FreeLocalEntity(0, t); }), "CG_FreeLocalEntity: not active");
  // The refused second free must not lower the count again.
  EXPECT_EQ(CG_CountActiveTracers(0), 0);
}

TEST_F(Reactions, RumblesAreFoundByTheirRegisteredNames) {
  // A rumble's number is its offset from config string 1056 and also its index in the infos.
  // Number 4 has a name but a zeroed info, which leads to the second message instead of the first.
  CL_SetConfigString(1056 + 3, "damage_heavy");
  CL_SetConfigString(1056 + 4, "not_loaded");
  CgRumbleInfo* infos = CG_GetRumbleInfos(0);
  infos[3] = CgRumbleInfo{1, 1000, 500.0f, 0, nullptr, nullptr, 0, 1};
  const float at[3] = {10, 0, 0};
  EXPECT_EQ(Dropped([&] { CG_PlayRumbleAtPosition(0, "unknown", at); }),
            "Could not play rumble asset 'unknown' because it was not registered and loaded.");
  EXPECT_EQ(Dropped([&] { CG_PlayRumbleAtPosition(0, "not_loaded", at); }),
            "Could not play rumble 'not_loaded' because it was not registered and loaded.  Make sure to "
            "\"precacheRumble\" before playing from script.");
  // Both errors are raised before a slot is taken.
  EXPECT_EQ(CG_GetRumbleSlots(0)[0].info, nullptr);
}

TEST_F(Reactions, TheSameRumbleAtTheSamePlaceRestartsItsSlot) {
  CL_SetConfigString(1056 + 1, "quake");
  CgRumbleGraph graph{};
  // Two points make a straight fall from 1 at the start to 0 at the end.
  graph.points[0][0] = 0.0f;
  graph.points[0][1] = 1.0f;
  graph.points[1][0] = 1.0f;
  graph.points[1][1] = 0.0f;
  graph.pointCount = 2;
  CG_GetRumbleInfos(0)[1] = CgRumbleInfo{1, 1000, 1000.0f, 0, &graph, nullptr, 1, 0};
  CgRumbleSlot* slots = CG_GetRumbleSlots(0);
  const float here[3] = {500, 0, 0};
  const float there[3] = {0, 500, 0};
  SetTime(100);
  // Not broadcast: a position rumble records nothing.
  CG_PlayRumbleAtPosition(0, "quake", here);
  EXPECT_EQ(slots[0].info, nullptr);

  CG_GetRumbleInfos(0)[1].broadcast = 1;
  CG_PlayRumbleAtPosition(0, "quake", here);
  ASSERT_NE(slots[0].info, nullptr);
  EXPECT_EQ(slots[0].startTime, 100);
  // The slot keeps the scale as a byte, with 1.0 stored as 255.
  EXPECT_EQ(slots[0].scale, 255);
  // The source is 500 units from the view, yet the motor gets the full 1.0: a broadcast rumble is
  // not weakened by distance. That is why broadcast is turned off again before the fade is
  // measured.
  EXPECT_FLOAT_EQ(CG_GetRumbleMotorValues(0)[0], 1.0f);
  SetTime(600);
  CG_PlayRumbleAtPosition(0, "quake", here);
  EXPECT_EQ(slots[0].startTime, 600);
  EXPECT_EQ(slots[1].info, nullptr);
  CG_PlayRumbleAtPosition(0, "quake", there);
  EXPECT_NE(slots[1].info, nullptr);
  // Scale outside 0..1 counts as 1; an update only changes the scale.
  CG_PlayRumble(0, "quake", false, CG_RUMBLE_POSITION, 0, there, 0.5f, true);
  // 0.5 x 255 = 127.5, and the fraction is cut off.
  EXPECT_EQ(slots[1].scale, 127);
  CG_PlayRumble(0, "quake", false, CG_RUMBLE_POSITION, 0, there, 7.0f, true);
  EXPECT_EQ(slots[1].scale, 255);
  // Brings the scale down to 127 first, so that the 255 checked afterwards can come from nothing
  // but the next call.
  CG_PlayRumble(0, "quake", false, CG_RUMBLE_POSITION, 0, there, 0.5f, true);
  CG_PlayRumble(0, "quake", false, CG_RUMBLE_POSITION, 0, there, std::nanf(""), true);
  EXPECT_EQ(slots[1].scale, 255) << "no number: like a scale outside 0..1";

  // Half-way through, the graph gives 0.5; with the distance fade, 500 of 1000 units halves it.
  CG_GetRumbleInfos(0)[1].broadcast = 0;
  // Both slots started at 600 and lie 500 units away, so each gives 0.5 x 0.5 = 0.25. The motor
  // also reads 0.25, so equal rumbles are not added up. The second motor has no graph and stays at
  // 0.
  SetTime(1100);
  CG_UpdateRumbleOutput(0, slots, CG_GetHudView(0)->origin);
  EXPECT_FLOAT_EQ(CG_GetRumbleMotorValues(0)[0], 0.25f);
  EXPECT_FLOAT_EQ(CG_GetRumbleMotorValues(0)[1], 0.0f);
}

TEST_F(Reactions, AFullSetOfRumbleSlotsGivesUpTheMostAdvancedOne) {
  CL_SetConfigString(1056 + 2, "buzz");
  CG_GetRumbleInfos(0)[2] = CgRumbleInfo{1, 1000, 1000.0f, 0, nullptr, nullptr, 0, 1};
  CgRumbleSlot* slots = CG_GetRumbleSlots(0);
  for (int32_t i = 0; i < CG_RUMBLE_SLOTS; ++i) {
    SetTime(1000 + i * 10);
    // A different place for each rumble; at the same place the call would restart one slot and
    // never fill the set.
    const float p[3] = {static_cast<float>(i), 0, 0};
    CG_PlayRumble(0, "buzz", i == 0, CG_RUMBLE_POSITION, 0, p, 1.0f, false);
  }
  // Slot 0 loops and is kept; slot 1 started earliest of the others.
  SetTime(2000);
  const float p[3] = {99, 0, 0};
  CG_PlayRumbleAtPosition(0, "buzz", p);
  EXPECT_EQ(slots[1].source.position[0], 99.0f);
  EXPECT_EQ(slots[0].source.position[0], 0.0f);
}

}  // namespace
