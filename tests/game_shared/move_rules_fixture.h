#pragma once
// A player driven through the movement step command by command in an analytic world, with the
// events it raised collected from its event ring.
#include <gtest/gtest.h>

#include <vector>

#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/movement/bg_pmove.h"
#include "move_world.h"

struct RaisedEvent {
  int32_t event;
  int32_t parameter;
};

class MoveRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.Install();
    ps = MakeRestingPlayer();
    ps->entityNumber = 3;
    ps->chargeTarget = ENTITYNUM_NONE;
    ps->linkWords[4] = ENTITYNUM_NONE;
    ps->turretEnt = ENTITYNUM_NONE;
  }
  void TearDown() override { MoveWorld::Uninstall(); }

  // One command of msec; events raised by it are appended to `events`.
  void Run(int32_t msec, int8_t forward, int8_t right, uint32_t buttons = 0, float yaw = 0.0f, float pitch = 0.0f) {
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), msec, forward, right, buttons, yaw);
    pm.command.aimAngles[0] = static_cast<int32_t>(std::lround(pitch * 65536.0f / 360.0f)) & 0xFFFF;
    pm.previousCommand = last;
    pm.previousCommand.time = ps->lastCommandTime;
    const int32_t before = ps->events.sequence;
    const UserCmd sent = pm.command;
    BG_PlayerMove(&pm);
    for (int32_t s = before; s < ps->events.sequence; ++s) {
      const EventSlot& slot = ps->events.events[s & 3];
      events.push_back({slot.event, slot.parameter});
    }
    last = sent;  // the previous command is the one the client sent, not the step's copy
    box = pm.box;
  }
  void RunFor(int32_t steps, int8_t forward, int8_t right, uint32_t buttons = 0, float yaw = 0.0f) {
    for (int32_t i = 0; i < steps; ++i) Run(50, forward, right, buttons, yaw);
  }
  int32_t Count(int32_t event) const {
    int32_t n = 0;
    for (const RaisedEvent& e : events) n += e.event == event;
    return n;
  }
  const RaisedEvent* Find(int32_t event) const {
    for (const RaisedEvent& e : events)
      if (e.event == event) return &e;
    return nullptr;
  }

  MoveWorld world;
  std::unique_ptr<PlayerState> ps;
  UserCmd last{};
  Bounds box{};
  std::vector<RaisedEvent> events;
};

// Surface flags carrying a ground material.
constexpr int32_t MaterialSurface(int32_t material) { return material << 20; }
