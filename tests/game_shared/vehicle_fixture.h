/*
 * Lets a test drive the shared vehicle movement step by step and read the outcome from the player
 * state. The movement code asks for traces, the definition, bones and tag frames through plain
 * function pointers, so static thunks pass each request to the live fixture through one shared
 * pointer, which allows one fixture at a time. A test shapes the definition, the world and the
 * tags first, then calls Step, and position and speed carry over from one step to the next. The
 * callback row and the context are global, so teardown must undo both before another test runs.
 */
#pragma once
// A ridden vehicle in a small analytic world: an in-memory definition, a model whose base pose
// places the wheel tags, and the server row of the vehicle callbacks pointed at them.
#include <gtest/gtest.h>

#include <cstring>
#include <array>
#include <cmath>
#include <map>
#include <memory>

#include "anim/dobj.h"
#include "anim/xmodel.h"
#include "database/assets/models.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/vehicles/bg_vehicle.h"
#include "move_world.h"

constexpr int32_t kVehicleEnt = 100;

class VehicleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    s_self = this;
    world.Install();
    VehicleSideCallbacks& row = g_vehicleSideCallbacks[PMOVE_SIDE_SERVER];
    row = VehicleSideCallbacks{};
    row.trace = &TraceThunk;
    row.vehicleDef = &DefThunk;
    row.boneIndex = &BoneThunk;
    row.tagTransform = &TagThunk;
    // Kept so that teardown can hand the old context back; the one set here dies with the fixture.
    previousContext = BG_GetContext();
    context = std::make_unique<BgContext>();
    std::memset(static_cast<void*>(context.get()), 0, sizeof(BgContext));
    context->entityModel = &ModelThunk;
    BG_SetContext(context.get());
    ps = MakeRestingPlayer();
    ps->vehicleEnt = kVehicleEnt;
    ps->vehicleTargetEnt = 2047;
    ps->position[0] = -5000.0f;  // the driver stands well away from the vehicle's path
    ps->entityFlags = 0x20;
  }
  void TearDown() override {
    BG_SetContext(previousContext);
    g_vehicleSideCallbacks[PMOVE_SIDE_SERVER] = VehicleSideCallbacks{};
    MoveWorld::Uninstall();
    s_self = nullptr;
  }

  // Wheel tags at (+-x, +-y) in the base pose, bones 1..4 (front left, front right, back left,
  // back right); bone 0 is the root.
  void AddFourWheels(float x, float y, float z = 0.0f) {
    const float pos[4][2] = {{x, y}, {x, -y}, {-x, y}, {-x, -y}};
    std::memset(baseMats, 0, sizeof(baseMats));
    // A zeroed quaternion is no rotation at all; w = 1 makes each bone unrotated.
    for (int i = 0; i < 5; ++i) baseMats[i].quat[3] = 1.0f;
    for (int w = 0; w < 4; ++w) {
      baseMats[w + 1].trans[0] = pos[w][0];
      baseMats[w + 1].trans[1] = pos[w][1];
      baseMats[w + 1].trans[2] = z;
      tags[VEH_TAG_WHEEL + w] = w + 1;
    }
    std::memset(static_cast<void*>(&model), 0, sizeof(model));
    model.numBones = 5;
    model.baseMat = reinterpret_cast<uint8_t*>(baseMats);
    std::memset(static_cast<void*>(&obj), 0, sizeof(obj));
    XModel* list = &model;
    // The buffer holds one model pointer followed by a zero byte. The object keeps addresses into
    // this fixture, so model, matrices and buffer have to be members rather than locals.
    std::memcpy(modelBytes, &list, sizeof(list));
    modelBytes[sizeof(list)] = 0;
    obj.models = modelBytes;
    obj.modelCount = 1;
    obj.boneCount = 5;
    hasModel = true;
  }

  // One movement step of the vehicle with the given stick.
  void Step(int32_t msec, int8_t forward, int8_t right, uint32_t buttons = 0) {
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), msec, forward, right, buttons);
    PlayerMoveLocals pml{};
    pml.stepMsec = msec;
    pml.stepSeconds = static_cast<float>(msec) * 0.001f;
    BG_VehicleMove(&pm, &pml);
  }
  // The context refers to this fixture's player state, so changes made through it are seen by the
  // test.
  PlayerMoveContext Context() {
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), 50, 0, 0, 0);
    return pm;
  }

  float Speed2D() const {
    return std::sqrt(ps->vehicleMove[0] * ps->vehicleMove[0] + ps->vehicleMove[1] * ps->vehicleMove[1]);
  }

  MoveWorld world;
  VehicleMoveDef def{};
  std::unique_ptr<PlayerState> ps;
  std::map<int32_t, int32_t> tags;
  std::map<int32_t, std::array<float, 12>> tagFrames;  // bone -> axis rows then origin
  bool hasModel = false;
  DObjBoneMatrix baseMats[5];
  XModel model;
  DObj obj;
  uint8_t modelBytes[16];
  std::unique_ptr<BgContext> context;
  BgContext* previousContext = nullptr;

 private:
  static inline VehicleFixture* s_self = nullptr;
  static void TraceThunk(TraceResult* r, const float* start, const float* end, const Bounds* bounds, int32_t,
                         int32_t mask, const uint8_t*) {
    s_self->world.Trace(r, start, end, bounds, mask);
  }
  static const VehicleMoveDef* DefThunk(const PlayerState*) { return &s_self->def; }
  static int32_t BoneThunk(const PlayerState*, int32_t kind) {
    // A tag kind that is not in the map gives -1, which is how tests take away a wheel or a
    // barrel.
    auto it = s_self->tags.find(kind);
    return it == s_self->tags.end() ? -1 : it->second;
  }
  static bool TagThunk(const PlayerState*, int32_t bone, float axis[3][3], float* origin) {
    auto it = s_self->tagFrames.find(bone);
    if (it == s_self->tagFrames.end()) return false;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) axis[r][c] = it->second[r * 3 + c];
    // Twelve numbers per bone: nine for the axis rows, then the origin from index 9.
    for (int i = 0; i < 3; ++i) origin[i] = it->second[9 + i];
    return true;
  }
  // Null until AddFourWheels has run, so a test that skips it drives a vehicle with no wheel
  // contacts.
  static const DObj* ModelThunk(int32_t, int32_t entity) {
    return entity == kVehicleEnt && s_self->hasModel ? &s_self->obj : nullptr;
  }
};
