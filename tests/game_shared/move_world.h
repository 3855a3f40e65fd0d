/*
 * Gives movement code a small solid world to collide with, plus a player and a command to run
 * through it. A test fills the brush list, and Install then points the server callback row at
 * static thunks that forward to the one current world. Trace sweeps a box against each brush and
 * keeps the nearest hit, while counters and the feedback list record what the movement asked for.
 * Since the thunks use a raw pointer, the world must stay alive and in place until Uninstall runs.
 */
#pragma once
// A small analytic world for movement tests: convex brushes given by planes, traced with an
// axis-aligned box the way the collision model does (the 0.125 back-off included), and
// installed as the server row's trace callback.
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "game/shared/movement/bg_pmove.h"

struct MoveBrush {
  std::vector<std::array<float, 4>> planes;  // normal, distance: solid where dot(n, p) < d for all
  int32_t contents = 1;
  // Matches the groundEntity that MakeRestingPlayer sets, so a default brush is what that player
  // stands on.
  uint16_t entity = 2046;
  int32_t surfaceFlags = 0;
};

class MoveWorld {
 public:
  static constexpr float kBackOff = 0.125f;

  std::vector<MoveBrush> brushes;
  int32_t traceCount = 0;
  std::vector<float> feedbackSeconds;

  // The returned reference points into the brushes vector, so adding another brush may invalidate
  // it; change its fields first.
  MoveBrush& AddBox(float x0, float y0, float z0, float x1, float y1, float z1, int32_t contents = 1) {
    MoveBrush b;
    // The order is +x, -x, +y, -y, +z, -z, and AddSlope relies on index 4 being the top. Lower
    // faces negate both normal and distance: -x < -x0 means x > x0.
    b.planes = {{{1, 0, 0, x1}}, {{-1, 0, 0, -x0}}, {{0, 1, 0, y1}}, {{0, -1, 0, -y0}}, {{0, 0, 1, z1}}, {{0, 0, -1, -z0}}};
    b.contents = contents;
    brushes.push_back(b);
    return brushes.back();
  }
  // The floor: everything below z.
  MoveBrush& AddFloor(float z) { return AddBox(-4096, -4096, z - 64, 4096, 4096, z); }
  // A slope through (0, 0, 0) rising along +x with the given normal z, under which all is solid,
  // cut to a block of 1024 units.
  MoveBrush& AddSlope(float normalZ) {
    // Keeps the normal at unit length, so normalZ must lie within -1 to 1. For example, 0.8 gives
    // nx = -0.6, a surface climbing 0.75 per unit of x.
    float nx = -std::sqrt(1.0f - normalZ * normalZ);
    MoveBrush& b = AddBox(-512, -512, -600, 512, 512, 600);
    b.planes[4] = {{nx, 0.0f, normalZ, 0.0f}};
    return b;
  }

  void Install() {
    s_current = this;
    EntitySideCallbacks& row = g_entitySideCallbacks[PMOVE_SIDE_SERVER];
    row = EntitySideCallbacks{};
    row.trace = &TraceThunk;
    row.moveFeedback = &FeedbackThunk;
  }
  static void Uninstall() {
    // The row is cleared before the pointer, because the thunks dereference s_current without a
    // null check.
    g_entitySideCallbacks[PMOVE_SIDE_SERVER] = EntitySideCallbacks{};
    s_current = nullptr;
  }

  // Nothing hit: all zero with fraction 1.
  static void ResetResult(TraceResult* r) {
    std::memset(r, 0, sizeof(*r));
    r->fraction = 1.0f;
    r->hitId = 2047;
  }
  // Inside solid of the world from start to end.
  static void MarkAllSolid(TraceResult* r, int32_t contents, uint16_t entity) {
    // Leaves normal, surfaceFlags and walkable untouched, so a reused result needs ResetResult
    // first.
    r->startSolid = 1;
    r->allSolid = 1;
    r->fraction = 0.0f;
    r->contents = contents;
    r->hitType = 1;
    r->hitId = entity;
  }

  void Trace(TraceResult* r, const float* start, const float* end, const Bounds* bounds, int32_t mask) {
    ++traceCount;
    ResetResult(r);
    float s[3], e[3];
    for (int i = 0; i < 3; ++i) {
      s[i] = start[i] + bounds->midPoint[i];
      e[i] = end[i] + bounds->midPoint[i];
    }
    for (const MoveBrush& b : brushes) {
      if (!(b.contents & mask)) continue;
      float enter = -1.0f, leave = 1.0f;
      const float* hitNormal = nullptr;
      bool startOut = false, endOut = false, miss = false;
      for (const auto& p : b.planes) {
        // Pushing each plane out by the box's half sizes lets the box be traced as a single point,
        // its centre.
        float dist = p[3] + std::fabs(p[0]) * bounds->halfSize[0] + std::fabs(p[1]) * bounds->halfSize[1] +
                     std::fabs(p[2]) * bounds->halfSize[2];
        float d1 = p[0] * s[0] + p[1] * s[1] + p[2] * s[2] - dist;
        float d2 = p[0] * e[0] + p[1] * e[1] + p[2] * e[2] - dist;
        if (d2 > 0) endOut = true;
        if (d1 > 0) startOut = true;
        // Starting in front and ending at least the back-off away, or no closer, means this plane
        // separates the box from the brush. It also catches d1 == d2 in front, so the divisions
        // below cannot be by zero.
        if (d1 > 0 && (d2 >= kBackOff || d2 >= d1)) {
          miss = true;
          break;
        }
        if (d1 <= 0 && d2 <= 0) continue;
        if (d1 > d2) {
          // Stops the box 0.125 short of the plane: d1 = 10.125 and d2 = -9.875 give 10 / 20 =
          // 0.5. A start already within the gap goes negative and is clamped to 0.
          float f = (d1 - kBackOff) / (d1 - d2);
          if (f < 0) f = 0;
          if (f > enter) {
            enter = f;
            hitNormal = p.data();
          }
        } else {
          float f = (d1 + kBackOff) / (d1 - d2);
          if (f > 1) f = 1;
          if (f < leave) leave = f;
        }
      }
      if (miss) continue;
      // A start inside the brush shortens the move only when the end is inside too; otherwise the
      // box may still travel out.
      if (!startOut) {
        r->startSolid = 1;
        if (!endOut) {
          r->allSolid = 1;
          r->fraction = 0.0f;
        }
        r->contents = b.contents;
        r->hitType = 1;
        r->hitId = b.entity;
        continue;
      }
      // The box touches the brush only if it enters the last plane before leaving the first. The
      // strict comparison with fraction keeps the earlier brush on a tie.
      if (enter < leave && enter > -1 && enter < r->fraction && hitNormal) {
        r->fraction = enter < 0 ? 0 : enter;
        for (int i = 0; i < 3; ++i) r->normal[i] = hitNormal[i];
        r->contents = b.contents;
        r->surfaceFlags = b.surfaceFlags;
        r->hitType = 1;
        r->hitId = b.entity;
        r->walkable = hitNormal[2] >= 0.7f ? 1 : 0;
      }
    }
  }

 private:
  static inline MoveWorld* s_current = nullptr;
  static void TraceThunk(TraceResult* r, const float* start, const float* end, const Bounds* bounds, int32_t,
                         int32_t mask, const uint8_t*) {
    s_current->Trace(r, start, end, bounds, mask);
  }
  static void FeedbackThunk(const float*, const float*, const PlayerState*, float seconds, bool) {
    s_current->feedbackSeconds.push_back(seconds);
  }
};

// A living standing player resting on a floor at z = 0 (the back-off above it).
inline std::unique_ptr<PlayerState> MakeRestingPlayer() {
  auto ps = std::make_unique<PlayerState>();
  std::memset(ps.get(), 0, sizeof(PlayerState));
  ps->lastCommandTime = 1000;
  ps->moveType = MOVE_NORMAL;
  ps->runSpeed = 190;
  ps->gravityAccel = 800;
  ps->position[2] = MoveWorld::kBackOff;
  ps->groundEntity = 2046;
  ps->moverEnt = 2047;
  ps->vehicleEnt = 2047;
  ps->eyeHeight = 55.0f;
  ps->eyeHeightGoal = 55;
  ps->scriptSpeedFactor = 1.0f;
  ps->yawWhenDead = 999;
  return ps;
}

inline void MakeMoveContext(PlayerMoveContext* pm, PlayerState* ps, int32_t msec, int8_t forward, int8_t right,
                            uint32_t buttons, float yawDegrees = 0.0f) {
  std::memset(pm, 0, sizeof(*pm));
  pm->player = ps;
  pm->command.time = ps->lastCommandTime + msec;
  pm->command.moveForward = forward;
  pm->command.moveRight = right;
  pm->command.buttonBits = buttons;
  // Converts degrees to 16-bit angle units, 65536 to a turn: 90 becomes 16384, and -90 wraps to
  // 49152.
  pm->command.aimAngles[1] = static_cast<int32_t>(std::lround(yawDegrees * 65536.0f / 360.0f)) & 0xFFFF;
  // Both commands share buttons, stick and angles and differ in time alone, so a test of a fresh
  // press must edit previousCommand.
  pm->previousCommand = pm->command;
  pm->previousCommand.time = ps->lastCommandTime;
  // Includes bit 0, so brushes with the default contents of 1 are hit.
  pm->contentMask = 0x2814011;
  pm->side = PMOVE_SIDE_SERVER;
}
