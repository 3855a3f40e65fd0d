// Helicopters that follow a player as drones: a route through the AI path-node graph flown
// in climb and descent legs, a direct line to a near visible player, and a hold beside and
// above the player that slides away from walls.
#include <cmath>
#include <cstring>

#include "ai/nav/ai_path.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/path_search.h"
#include "collision/cm_trace.h"
#include "core/math.h"
#include "game/players/p_game_client.h"
#include "game/world/g_entity.h"
#include "game/world/g_glass.h"
#include "game/world/g_random.h"
#include "game/world/g_trace.h"
#include "script/scr_string.h"
#include "vehicles/veh_drone.h"
#include "vehicles/veh_heli.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_script.h"

// Steers a drone in fixed steps of 0.05 seconds. VEH_DroneFollowPlayer stores target and offset
// and builds the first path; after that VEH_DroneFollow runs once per step and picks the point to
// fly to. Path waypoints are turned one at a time into a few flight legs, and droneNav tells
// whether the drone is on such legs, on the direct line or between the two. VEH_DroneMoveStep does
// the actual flying for travel and hold alike. The route state lives as raw bytes inside the
// helicopter state, so its size and offsets are pinned here.
static_assert(sizeof(DroneRouteState) == 496, "drone route state size");
static_assert(offsetof(DroneRouteState, dronePath) == 212 - 184 && offsetof(DroneRouteState, droneRoute) == 604 - 184);
static_assert(offsetof(DroneRouteState, droneRouteFinal) == 656 - 184 &&
              offsetof(DroneRouteState, droneLastClear) == 668 - 184);

namespace {

constexpr float kStep = 0.05f;
constexpr int32_t kMask = 0x0A31;
constexpr int32_t kNodeMask = 0x2820015;
// Height above a waypoint or floor that is used when the wanted height cannot be reached directly.
constexpr float kClearance = 60.0f;

// Pairs the trace result with the point reached, which Box and Point work out from the fraction.
struct Trace {
  TraceResult r;
  float end[3];
};

// The drone's own entity number is passed so that its traces do not stop on itself.
int32_t Pass(const VehicleInstance* veh) { return veh->entity ? veh->entity->entityState.entityNum : 2047; }

void Lerp(const float* a, const float* b, float f, float* out) {
  for (int32_t i = 0; i < 3; ++i) out[i] = a[i] + (b[i] - a[i]) * f;
}

Trace Box(const VehicleInstance* veh, const float* a, const float* b, float half, int32_t mask = kMask) {
  Trace t;
  const Bounds box = {{0, 0, 0}, {half, half, half}};
  G_TraceWorld(&t.r, a, b, &box, Pass(veh), mask);
  Lerp(a, b, t.r.fraction, t.end);
  return t;
}

Trace Point(const VehicleInstance* veh, const float* a, const float* b, int32_t mask = kMask) {
  Trace t;
  G_TraceWorldPoint(&t.r, a, b, Pass(veh), mask, nullptr);
  Lerp(a, b, t.r.fraction, t.end);
  return t;
}

// A trace that starts inside something does not count as clear, even at full fraction.
bool Clear(const Trace& t) { return t.r.fraction == 1.0f && !t.r.startSolid; }

// Half size of the cube used for tracing: the largest half extent, but at most 12. Half sizes {20,
// 20, 8} give 12 and {6, 6, 4} give 6. The vehicle must have an entity.
float HalfSize(const VehicleInstance* veh) {
  const float* h = veh->entity->world.box.halfSize;
  const float m = std::fmax(h[0], std::fmax(h[1], h[2]));
  return m < 12.0f ? m : 12.0f;
}

float Horizontal(const float* a, const float* b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

const gentity* Target(const VehicleInstance* veh) { return EntHandle_Get(&veh->droneTarget); }

// For a client the player state holds the position to follow; other targets use their world
// origin.
void TargetOrigin(const gentity* player, float* out) {
  if (player->gameClient) Math_Vec3Copy(player->gameClient->playerState.position, out);
  else Math_Vec3Copy(player->world.origin, out);
}

bool IsLadderMark(const pathnode* node) {
  if (!node || !node->animscript) return false;
  const char* s = ScrStr_ToText(node->animscript);
  return s && (std::strcmp(s, "ladder_up") == 0 || std::strcmp(s, "ladder_down") == 0);
}

// Scratch record shared by all drones. VEH_DroneBuildPath sets it up, copies the waypoints out and
// clears it again, so nothing in it lasts between calls.
AIPath s_path;

}  // namespace

DroneRouteState* VEH_DroneState(VehicleInstance* veh) {
  return reinterpret_cast<DroneRouteState*>(veh->heli.droneRoute);
}
const DroneRouteState* VEH_DroneState(const VehicleInstance* veh) {
  return reinterpret_cast<const DroneRouteState*>(veh->heli.droneRoute);
}

// Tells whether the stored counts and indices can be used on the fixed arrays. The path index is
// checked against the array size and not the path count, because a failed search parks it at
// DRONE_MAX_PATH with a count of 0.
bool VEH_DroneRouteInRange(const VehicleInstance* veh) {
  const DroneRouteState* r = reinterpret_cast<const DroneRouteState*>(veh->heli.droneRoute);
  auto within = [](int32_t v, int32_t hi) { return v >= 0 && v <= hi; };
  if (!within(r->dronePathCount, DRONE_MAX_PATH) || !within(r->dronePathIndex, DRONE_MAX_PATH)) return false;
  if (!within(r->droneRouteCount, DRONE_MAX_LEGS) || !within(r->droneRouteIndex, r->droneRouteCount)) return false;
  // A route in use always has a leg ahead.
  if (r->droneNav == DRONE_NAV_ROUTE && r->droneRouteIndex >= r->droneRouteCount) return false;
  return true;
}

// Bends the velocity towards a new point at once, more strongly in the horizontal than in the
// vertical. Flying at (100, 0, 0) with the point straight along +y gives (40, 60, 0), about 72
// long. The speed field keeps its old value, so the next move step still aims for the old speed. A
// point at the drone's own position changes nothing.
void VEH_DroneRedirect(VehicleInstance* veh, const float* point) {
  HeliMoveState* h = &veh->heli;
  const float s = Math_Vec3Length(h->velocity);
  float d[3], n[3];
  Math_Vec3Sub(point, h->origin, d);
  if (Math_Vec3NormalizeTo(d, n) == 0.0f) return;
  for (int32_t i = 0; i < 2; ++i) h->velocity[i] = 0.4f * h->velocity[i] + 0.6f * s * n[i];
  h->velocity[2] = 0.6f * h->velocity[2] + 0.4f * s * n[2];
}

// Searches from the ground under the drone to the ground under the goal. True means that the
// search succeeded, though the waypoint list can still be empty; on false there are no waypoints
// ahead and the drone can only fly direct or hold.
bool VEH_DroneBuildPath(VehicleInstance* veh, const float*) {
  HeliMoveState* h = &veh->heli;
  DroneRouteState* r = VEH_DroneState(veh);
  float start[3], end[3], below[3];
  Math_Vec3Set(below, h->origin[0], h->origin[1], h->origin[2] - 1000.0f);
  Math_Vec3Copy(Point(veh, h->origin, below).end, start);
  start[2] += 24.0f;
  Math_Vec3Set(below, h->goal[0], h->goal[1], h->goal[2] - 1000.0f);
  Math_Vec3Copy(Point(veh, h->goal, below).end, end);
  end[2] += 24.0f;

  // The plane lies across the flight direction, 12 units ahead, with its normal pointing back at
  // the drone. Flying along +x from x = 100 gives normal -1 and distance -112, the plane x = 112.
  // Without horizontal speed there is no direction and no plane.
  PathNodePlanes planes = {};
  const float hv = std::hypot(h->velocity[0], h->velocity[1]);
  if (hv > 0.0f) {
    planes.normal[0][0] = -h->velocity[0] / hv;
    planes.normal[0][1] = -h->velocity[1] / hv;
    planes.dist[0] = planes.normal[0][0] * h->origin[0] + planes.normal[0][1] * h->origin[1] - 12.0f;
    planes.count = 1;
  }
  pathnode* goalNode = PathNode_FindNearest(end, kNodeMask, &planes);
  // The goal search loosens step by step: first with the plane, then without it, then any node
  // within 200 units.
  if (!goalNode) goalNode = PathNode_FindNearest(end, kNodeMask, nullptr);
  if (!goalNode) goalNode = PathNode_FindNearestWithin(end, 200.0f);
  pathnode* startNode = PathNode_FindNearest(start, kNodeMask, nullptr);
  if (!startNode) startNode = PathNode_FindNearestWithin(start, 200.0f);

  bool ok = false;
  AIPath_InitRecord(&s_path);
  s_path.clipMask = kNodeMask;
  if (goalNode && startNode) {
    AIPathQuery q = AIPathQuery_Neutral();
    q.path = &s_path;
    q.startPos = start;
    q.goalPos = end;
    q.startNode = startNode;
    q.goalNode = goalNode;
    // Ladders are traversals: the route climbs them like a player would.
    q.allowTraversals = 1;
    q.allowLadders = 1;
    ok = AIPath_RunQuery(&q) != 0;
  }
  // The path index already points past the waypoint being flown to, so that waypoint is one back.
  // It has to be saved before the list is overwritten.
  const int32_t headingFor = r->dronePathIndex - 1 > 0 ? r->dronePathIndex - 1 : 0;
  float remembered[3];
  Math_Vec3Copy(r->dronePath[headingFor < DRONE_MAX_PATH ? headingFor : 0], remembered);
  r->dronePathCount = r->dronePathIndex = 0;
  if (!ok) {
    // An index at the array's end with a count of 0 leaves no waypoint to take.
    r->dronePathIndex = DRONE_MAX_PATH;
    AIPath_Clear(&s_path);
    return false;
  }
  const pathnode* markedBy = nullptr;
  // The search result is read from its end, which puts dronePath in flying order.
  for (int32_t w = s_path.count - 1; w >= 0 && r->dronePathCount < DRONE_MAX_PATH; --w) {
    const pathnode* node = PathNode_FromIndex(s_path.waypoints[w].node);
    if (!node) continue;
    float p[3];
    PathNode_GetOrigin(node, p);
    // The mark comes from the node before this one and applies to this node only.
    const pathnode* mark = markedBy;
    markedBy = IsLadderMark(node) ? node : nullptr;
    // Leading waypoints less than 8 units away horizontally are dropped, so the drone does not
    // turn back to one it is already over. Ladder marks are kept because the next node needs them.
    if (r->dronePathCount == 0 && !IsLadderMark(node) && Horizontal(p, h->origin) < 8.0f) continue;
    // Makes the ladder stretch vertical by giving both ends the x and y of the lower one. Going up
    // from (100, 50, 0) to (120, 50, 200), the top becomes (100, 50, 200); going down, the top
    // point is already stored and is changed there.
    if (mark && r->dronePathCount > 0 &&
        (node->type == 18 || node->type == 28 || node->type == 29 || node->type == 30)) {
      float* prev = r->dronePath[r->dronePathCount - 1];
      if (std::strcmp(ScrStr_ToText(mark->animscript), "ladder_up") == 0) {
        p[0] = prev[0];
        p[1] = prev[1];
      } else {
        prev[0] = p[0];
        prev[1] = p[1];
      }
    }
    Math_Vec3Copy(p, r->dronePath[r->dronePathCount++]);
  }
  // If the waypoint being flown to is also on the new path, flying resumes there and not at the
  // start. The last waypoint is not compared, and without a match the index stays 0.
  for (int32_t i = 0; i + 1 < r->dronePathCount; ++i)
    if (std::memcmp(r->dronePath[i], remembered, sizeof(remembered)) == 0) {
      r->dronePathIndex = i;
      break;
    }
  AIPath_Clear(&s_path);
  return true;
}

// Starts a follow and returns whether a path was found. A dead player puts the drone in the
// reached state without a search, so VEH_DroneFollow will hold.
bool VEH_DroneFollowPlayer(VehicleInstance* veh, gentity* player, const float* offset) {
  HeliMoveState* h = &veh->heli;
  DroneRouteState* r = VEH_DroneState(veh);
  veh->droneFollow = 1;
  TargetOrigin(player, h->goal);
  Math_Vec3Copy(offset, r->droneOffset);
  Math_Vec3Copy(h->origin, r->droneLastClear);
  EntHandle_Set(&veh->droneTarget, player);
  r->droneNav = DRONE_NAV_NONE;
  if (player->health <= 0) {
    h->state = HELI_GOAL_REACHED;
    return false;
  }
  h->stopAtGoal = 1;
  h->state = HELI_GOAL_MOVING;
  h->braking = 0;
  h->droneLost = 0;
  // The path search starts from the helicopter origin, so it must match the vehicle first. With
  // both origins equal, the first leg test sees no step.
  Math_Vec3Copy(veh->origin, h->origin);
  Math_Vec3Copy(veh->origin, h->prevOrigin);
  return VEH_DroneBuildPath(veh, offset);
}

// The legs toward waypoint w of the path.
void BuildLegs(VehicleInstance* veh, int32_t wi) {
  HeliMoveState* h = &veh->heli;
  DroneRouteState* r = VEH_DroneState(veh);
  const float* w = r->dronePath[wi];
  const bool last = wi == r->dronePathCount - 1;
  const float o = r->droneOffset[2];
  const float half = HalfSize(veh);
  r->droneRouteCount = 0;
  auto leg = [&](const float* p) {
    if (r->droneRouteCount < DRONE_MAX_LEGS) Math_Vec3Copy(p, r->droneRoute[r->droneRouteCount++]);
  };
  float down[3] = {h->origin[0], h->origin[1], h->origin[2] - 200.0f};
  float ground[3];
  Math_Vec3Copy(Point(veh, h->origin, down).end, ground);
  float up[3] = {w[0], w[1], w[2] + o}, p[3];
  // Finds p, the highest point up to the offset above the waypoint where the cube fits. If the
  // cube cannot rise at all, a thin trace finds the ceiling and half the cube is taken off: a
  // ceiling 50 above with half 12 gives 38.
  const Trace rise = Box(veh, w, up, half);
  if (rise.r.fraction > 0.0f && !rise.r.startSolid) {
    Math_Vec3Copy(rise.end, p);
  } else {
    float higher[3] = {w[0], w[1], w[2] + o + half};
    const Trace pt = Point(veh, w, higher);
    if (pt.r.fraction > 0.0f && !pt.r.startSolid) Math_Vec3Set(p, pt.end[0], pt.end[1], pt.end[2] - half);
    else Math_Vec3Set(p, w[0], w[1], w[2] + kClearance);
  }
  if (Clear(Box(veh, h->origin, p, half))) {
    leg(p);
    r->droneRouteFinal = 1;
    return;
  }
  const float heightH = h->origin[2] - ground[2];
  const float heightP = p[2] - w[2];
  float mine[3], theirs[3];
  Math_Vec3Copy(h->origin, mine);
  Math_Vec3Copy(p, theirs);
  // Brings both ends to the lower of the two heights above their own floor. With offset 60, a
  // drone 90 up and p 60 up, both ends go to 60, which puts mine 30 units below the drone.
  if (std::fabs(heightH - o) >= 6.0f || o > heightP) {
    const float common = std::fmin(heightH, heightP);
    mine[2] = ground[2] + common;
    theirs[2] = w[2] + common;
  }
  if (Clear(Box(veh, mine, theirs, half))) {
    // A climb crosses at the low height and rises at the end, while a descent drops first and then
    // crosses. Vertical parts shorter than 6 units are left out.
    if (h->origin[2] < p[2]) {
      leg(theirs);
      r->droneRouteFinal = 1;
      if (Math_Vec3Distance(p, theirs) >= 6.0f) {
        leg(p);
        r->droneRouteFinal = 0;
      }
    } else {
      if (Math_Vec3Distance(h->origin, mine) >= 6.0f) leg(mine);
      leg(p);
      r->droneRouteFinal = 1;
    }
    return;
  }
  // A waypoint higher than the ground under the drone counts as the floor, so the descent does not
  // sink below the ledge it must reach.
  float floor = ground[2];
  if (h->origin[2] > w[2] + half && ground[2] < w[2]) floor = w[2];
  if (h->origin[2] > floor + kClearance && h->origin[2] - (floor + kClearance) >= 6.0f) {
    const float d[3] = {h->origin[0], h->origin[1], floor + kClearance};
    leg(d);
  }
  // When p is high, the drone first goes to 60 above the waypoint. If the slanted line there is
  // blocked, it crosses level at its present height and then changes height over the waypoint.
  if (p[2] > w[2] + kClearance) {
    const float* from = r->droneRouteCount ? r->droneRoute[r->droneRouteCount - 1] : h->origin;
    const float above[3] = {w[0], w[1], w[2] + kClearance};
    if (Clear(Point(veh, from, above))) {
      leg(above);
    } else {
      const float level[3] = {above[0], above[1], from[2]};
      leg(level);
      leg(above);
    }
  }
  // With further waypoints to come, the legs so far are enough and p is left out.
  if (r->droneRouteCount == 0 || last) leg(p);
  r->droneRouteFinal = last ? 1 : 0;
}

// Changes the planned horizontal velocity change in place when the drone would arrive too fast.
// Vertical speed is not touched.
void VEH_DroneBrake(const VehicleInstance* veh, const float* d, bool hold, float* dv) {
  const HeliMoveState* h = &veh->heli;
  const DroneRouteState* r = VEH_DroneState(veh);
  const float* v = h->velocity;
  const int32_t left = r->dronePathCount - r->dronePathIndex;
  // Braking applies at any distance when holding, flying direct, on a route not marked final, or
  // with at most two waypoints left. Otherwise it starts within 24 units at a speed of 20 or more.
  const bool forced =
      hold || r->droneNav == DRONE_NAV_DIRECT || (r->droneNav == DRONE_NAV_ROUTE && (!r->droneRouteFinal || left <= 2));
  const float dh = std::hypot(d[0], d[1]);
  const float f = std::hypot(v[0], v[1]);
  if (dh >= 1.0f && h->stopAtGoal && (forced || (dh <= 24.0f && f >= 20.0f))) {
    const float n[2] = {v[0] + dv[0], v[1] + dv[1]};
    const float nl = std::hypot(n[0], n[1]);
    if (nl > 0.0f) {
      const float excess = std::fmax(f - 20.0f, 0.0f);
      // This is the slowing per step that uses up the speed above 20 over the remaining distance.
      // At speed 120 with 100 units to go it is 100 * 100 / 200 * 0.05 = 2.5. It replaces the
      // planned change only if that falls clearly short.
      const float need = excess * excess / (2.0f * dh) * kStep;
      if (need > 1.3f * std::fabs(nl - f) + 1.0f) {
        dv[0] = n[0] * (f - need) / nl - v[0];
        dv[1] = n[1] * (f - need) / nl - v[1];
      }
    }
  }
}

// Flies one step towards the point. There is no collision test on the way, so callers must pass
// points whose path they have traced. A point at the drone's own position leaves it unmoved.
void VEH_DroneMoveStep(VehicleInstance* veh, const float* point, bool hold, float half) {
  HeliMoveState* h = &veh->heli;
  float d[3];
  Math_Vec3Sub(point, h->origin, d);
  const float dist = Math_Vec3Length(d);
  if (!(dist > 0.0f)) return;
  const float speedTo = hold ? h->hoverSpeed : h->maxSpeed;
  const float acc = hold ? h->hoverAccel : h->maxAccel;
  const float dec = hold ? h->hoverAccel / 2.0f : h->maxDecel;
  float u = h->speed;
  // The speed moves towards its target by at most one step's acceleration and does not overshoot
  // it.
  if (h->braking) u = u > dec * kStep ? u - dec * kStep : 0.0f;
  else u = u < speedTo ? std::fmin(u + acc * kStep, speedTo) : std::fmax(u - acc * kStep, speedTo);
  const float cap = hold ? h->hoverSpeed : h->maxSpeed;
  float dir[3], dv[3];
  Math_Vec3Scale(d, 1.0f / dist, dir);
  for (int32_t i = 0; i < 3; ++i) dv[i] = dir[i] * u - h->velocity[i];
  const float* v = h->velocity;
  // While the drone is already heading roughly the right way, the part of the change that opposes
  // its motion is removed, so a turn costs no speed. With velocity (100, 0), a change of (-20, 30)
  // becomes (0, 30).
  if (!h->braking && h->maxSpeed >= h->speed && dir[0] * v[0] + dir[1] * v[1] > 0.0f &&
      dv[0] * v[0] + dv[1] * v[1] < 0.0f) {
    const float vl = std::hypot(v[0], v[1]);
    const float along = (dv[0] * v[0] + dv[1] * v[1]) / vl;
    dv[0] -= v[0] / vl * along;
    dv[1] -= v[1] / vl * along;
  }
  const float e = acc * kStep;
  const float dvl = Math_Vec3Length(dv);
  if (dvl > e) Math_Vec3Scale(dv, e / dvl, dv);

  // Comes after the acceleration limit, so braking may be harder than that limit allows.
  VEH_DroneBrake(veh, d, hold, dv);
  const float vz = v[2];
  // Damps vertical overshoot. Rising at 50 with 5 units left means arrival in 0.1 seconds, so the
  // rise is cut by a quarter to 37.5. Within 12 units and moving away from the height, it is cut
  // by 30 percent.
  if (std::fabs(dv[2]) >= 0.001f && std::fabs(vz) >= 0.001f) {
    if (d[2] * vz > 0.0f && d[2] / vz < 0.2f) dv[2] = -0.25f * vz;
    else if (d[2] * vz <= 0.0f && std::fabs(d[2]) < 12.0f) dv[2] = -0.3f * vz;
  }
  Math_Vec3Add(h->velocity, dv, h->velocity);
  // The stored acceleration is averaged with its last value to smooth out jumps, and is kept
  // within one step's limit.
  for (int32_t i = 0; i < 3; ++i) h->accel[i] = (h->accel[i] + dv[i]) / 2.0f;
  const float al = Math_Vec3Length(h->accel);
  if (al > e) Math_Vec3Scale(h->accel, e / al, h->accel);
  const float vl = Math_Vec3Length(h->velocity);
  // When holding, the cap is the hover speed, so a faster drone drops to it within this step.
  if (vl > cap) Math_Vec3Scale(h->velocity, cap / vl, h->velocity);
  h->speed = Math_Vec3Length(h->velocity);
  Math_Vec3Copy(h->origin, h->prevOrigin);
  Math_Vec3MA(h->origin, kStep, h->velocity, h->origin);

  const Trace glass = Box(veh, h->prevOrigin, h->origin, half * 0.75f, 0x10);
  // The glass id counts from one, with 0 for no glass, hence the subtraction.
  if (const uint16_t id = CM_TraceHitGlassId(&glass.r)) {
    float along[3];
    Math_Vec3NormalizeTo(h->velocity, along);
    G_GlassDamagePiece(id - 1u, 100000u, h->origin, along);
  }
  VEH_HeliOrient(h, dir, dist);
}

// Also decides when to leave the hold: a player farther away than three hover radii gets a new
// path.
void VEH_DroneHold(VehicleInstance* veh) {
  HeliMoveState* h = &veh->heli;
  DroneRouteState* r = VEH_DroneState(veh);
  const float half = HalfSize(veh);
  const gentity* player = Target(veh);
  float po[3] = {0, 0, 0}, fwd[3] = {1, 0, 0}, right[3] = {0, -1, 0}, up[3] = {0, 0, 1};
  // A negative distance stands for no living player.
  float d = -1.0f;
  if (player && player->health > 0) {
    TargetOrigin(player, po);
    Math_AnglesToVectors(player->world.angles, fwd, right, up);
    d = Horizontal(po, h->origin);
  }
  if (d > 3.0f * h->hoverRadius) {
    Math_Vec3Copy(po, h->goal);
    // A successful search can leave an empty list, so at least one waypoint is required before
    // leaving the hold.
    if (VEH_DroneBuildPath(veh, r->droneOffset) && r->dronePathCount >= 1) {
      h->state = HELI_GOAL_MOVING;
      r->droneNav = DRONE_NAV_NONE;
      return;
    }
  }
  float hold[3];
  bool wander = true;
  // Once set, droneLost keeps the drone hovering in place until VEH_DroneFollowPlayer clears it,
  // although the new path above is still tried.
  if (d < 0.0f || d > 500.0f || h->droneLost) {
    Math_Vec3Copy(h->origin, hold);
    h->droneLost = 1;
  } else {
    const float* o = r->droneOffset;
    // Looks for free space over the player's head, from 36 up to the offset height but at most 60.
    // If there is none, the side traces start at the drone itself.
    const float a[3] = {po[0], po[1], po[2] + 36.0f};
    const float b[3] = {po[0], po[1], po[2] + std::fmin(o[2], 60.0f)};
    const Trace ab = Box(veh, a, b, half);
    float from[3];
    if (ab.r.fraction == 0.0f || ab.r.startSolid) Math_Vec3Copy(h->origin, from);
    else Math_Vec3Copy(ab.end, from);
    // The two candidates mirror each other to the player's right and left, at the same distance
    // behind and above. The second is traced only if the first is blocked, and wins only if it
    // gets farther.
    float candidate[2][3];
    for (int32_t i = 0; i < 3; ++i) {
      const float back = -fwd[i] * o[1] + up[i] * o[2];
      candidate[0][i] = po[i] + right[i] * o[0] + back;
      candidate[1][i] = po[i] - right[i] * o[0] + back;
    }
    Trace best = Box(veh, from, candidate[0], half);
    if (best.r.fraction < 1.0f) {
      const Trace other = Box(veh, from, candidate[1], half);
      if (other.r.fraction > best.r.fraction) best = other;
    }
    const Trace toward = Box(veh, h->origin, best.end, half);
    // Inside something, the drone returns to its last clear position. Blocked at once, it backs
    // off along the surface normal by a quarter of its half size, 3 units for 12. Neither case
    // wanders, since that could lead back into the wall.
    if (toward.r.startSolid) {
      Math_Vec3Copy(r->droneLastClear, hold);
      wander = false;
    } else if (toward.r.fraction == 0.0f) {
      Math_Vec3MA(h->origin, half / 4.0f, toward.r.normal, hold);
      wander = false;
    } else {
      Math_Vec3Copy(h->origin, r->droneLastClear);
      // A spot within 20 units of the space over the player's head is too close, so the drone
      // stays where it is.
      if (Math_Vec3Distance(toward.end, from) < 20.0f) Math_Vec3Copy(h->origin, hold);
      else Math_Vec3Copy(toward.end, hold);
    }
  }
  h->droneWanderTime += kStep;
  if (h->droneWanderTime >= 2.0f) {
    h->droneWanderTime = 0.0f;
    h->droneWander[0] = G_RandomFloatRange(-3.0f, 3.0f);
    h->droneWander[1] = G_RandomFloatRange(-3.0f, 3.0f);
    h->droneWander[2] = G_RandomFloatRange(-1.0f, 1.0f);
  }
  float target[3];
  Math_Vec3Copy(hold, target);
  if (wander) {
    float wanted[3];
    Math_Vec3Add(hold, h->droneWander, wanted);
    const Trace t = Box(veh, h->origin, wanted, half);
    Math_Vec3Copy(t.end, target);
    // Adding two seconds makes the next hold step pick a new drift at once and not keep pushing
    // against the obstacle.
    if (t.r.fraction < 1.0f || t.r.startSolid) h->droneWanderTime += 2.0f;
    if (t.r.fraction == 0.0f || t.r.startSolid) Math_Vec3Copy(hold, target);
  } else {
    float toTarget[3];
    Math_Vec3Sub(target, h->origin, toTarget);
    // Momentum away from the escape point is dropped so that the drone does not drift further into
    // the wall.
    if (Math_Vec3Dot(toTarget, h->velocity) < 0.0f) {
      Math_Vec3Set(h->velocity, 0, 0, 0);
      h->speed = 0.0f;
    }
  }
  VEH_DroneMoveStep(veh, target, true, half);
}

// Runs one step in a fixed order: goal check, leg progress, direct line, next waypoint, shortcut
// check, then the move. Each stage may change droneNav for the ones after it.
void VEH_DroneFollow(VehicleInstance* veh) {
  HeliMoveState* h = &veh->heli;
  DroneRouteState* r = VEH_DroneState(veh);
  const float half = HalfSize(veh);
  const float small = half * 0.8f;
  const float t[3] = {h->goal[0], h->goal[1], h->goal[2] + r->droneOffset[2]};
  const float e = Math_Vec3Distance(t, h->origin);
  bool reached = h->state == HELI_GOAL_REACHED;
  if (!reached) {
    if (h->nearGoalDist != 0.0f && e < h->nearGoalDist && h->entity) VEH_Notify(h->entity, "near_goal");
    VEH_HeliCheckGoal(h, e);
    reached = h->state == HELI_GOAL_REACHED;
    // Arriving faster than hover speed would carry the drone past the goal, so the velocity is
    // scaled down at once.
    if (reached && h->speed > h->hoverSpeed) {
      Math_Vec3Scale(h->velocity, h->hoverSpeed / h->speed, h->velocity);
      h->speed = Math_Vec3Length(h->velocity);
    }
  }
  if (!reached) {
    if (r->droneNav == DRONE_NAV_ROUTE) {
      const float* leg = r->droneRoute[r->droneRouteIndex];
      float step[3], ahead[3];
      Math_Vec3Sub(h->origin, h->prevOrigin, step);
      Math_Vec3Sub(leg, h->origin, ahead);
      const float ss = Math_Vec3LengthSq(step);
      // k measures how many steps like the last one still lie before the leg point. With a step of
      // 10 and the point 6 ahead it is 0.6, so the next step would pass it; at 15 ahead it is 1.5.
      // Within 4 units also counts as passed.
      const float k = ss > 0.0f ? Math_Vec3Dot(step, ahead) / ss : -1.0f;
      const bool passed = (k >= 0.0f && k < 1.0f) ||
                          (Horizontal(leg, h->origin) <= 4.0f && std::fabs(leg[2] - h->origin[2]) <= 4.0f);
      if (passed) {
        if (++r->droneRouteIndex < r->droneRouteCount) VEH_DroneRedirect(veh, r->droneRoute[r->droneRouteIndex]);
        else r->droneNav = DRONE_NAV_NONE;
      }
    }
    // Tried only between waypoints and within 400 units. If the player is hit in the first half of
    // the line, it is traced again without mask bit 0x2000000. The direct point is fixed here and
    // does not follow the player.
    if (r->droneNav == DRONE_NAV_NONE && e < 400.0f) {
      const gentity* player = Target(veh);
      const int32_t playerNum = player ? player->entityState.entityNum : -1;
      Trace line = Box(veh, h->origin, t, small, 0x2814A31);
      if (line.r.fraction < 0.5f && player && CM_TraceHitEntityNum(&line.r) == playerNum)
        line = Box(veh, h->origin, t, small, 0x814A31);
      if (line.r.fraction == 1.0f || (player && CM_TraceHitEntityNum(&line.r) == playerNum)) {
        r->droneNav = DRONE_NAV_DIRECT;
        Math_Vec3Copy(t, r->droneDirectPoint);
        VEH_DroneRedirect(veh, t);
      }
    }
    if (r->droneNav == DRONE_NAV_NONE && r->dronePathIndex < r->dronePathCount) {
      BuildLegs(veh, r->dronePathIndex);
      // Advancing here keeps the waypoint being flown to at index minus one, which
      // VEH_DroneBuildPath relies on.
      ++r->dronePathIndex;
      r->droneRouteIndex = 0;
      r->droneNav = DRONE_NAV_ROUTE;
      if (r->droneRouteCount > 0) VEH_DroneRedirect(veh, r->droneRoute[0]);
      r->droneRecheckFrames = 0;
    }
  }
  // After a check the next ten calls only count down, which limits the number of traces.
  if (r->droneRecheckFrames > 0) {
    --r->droneRecheckFrames;
  } else if (r->droneNav == DRONE_NAV_ROUTE && r->dronePathIndex < r->dronePathCount) {
    r->droneRecheckFrames = 10;
    const float* w = r->dronePath[r->dronePathIndex];
    const float top[3] = {w[0], w[1], w[2] + r->droneOffset[2]};
    // Finds how high the drone can sit over the next waypoint. If that point can be reached in a
    // straight line, it replaces the remaining legs and the waypoint counts as taken.
    Trace rise = Box(veh, w, top, half);
    if (rise.r.fraction == 0.0f) rise = Point(veh, w, top);
    const float p[3] = {w[0], w[1], w[2] + r->droneOffset[2] * rise.r.fraction};
    const Trace shortcut = Box(veh, h->origin, p, small);
    if (shortcut.r.fraction == 1.0f && !shortcut.r.startSolid) {
      Math_Vec3Copy(p, r->droneRoute[0]);
      r->droneRouteCount = 1;
      ++r->dronePathIndex;
      r->droneRouteIndex = 0;
      r->droneRouteFinal = 1;
      VEH_DroneRedirect(veh, p);
    }
    if (shortcut.r.fraction > 0.0f && !shortcut.r.startSolid) Math_Vec3Copy(h->origin, r->droneLastClear);
    // The last leg must lead on to the waypoint now ahead; a leg that cannot is raised.
    if (r->droneRouteCount > 0 && r->dronePathIndex < r->dronePathCount) {
      float* q = r->droneRoute[r->droneRouteCount - 1];
      const float* v = r->dronePath[r->dronePathIndex];
      const float across[3] = {v[0], v[1], q[2]};
      if (Point(veh, q, across).r.fraction < 1.0f) {
        const int32_t ahead = r->droneRouteCount - r->droneRouteIndex;
        // The raised end has to be reachable from the leg before it, or from the drone when only
        // one leg is left.
        const float* s = ahead >= 2 ? r->droneRoute[r->droneRouteCount - 2] : h->origin;
        const float raised[3] = {q[0], q[1], w[2] + kClearance};
        if (Clear(Box(veh, s, raised, half))) {
          q[2] = raised[2];
          if (r->droneRouteIndex < r->droneRouteCount) VEH_DroneRedirect(veh, r->droneRoute[r->droneRouteIndex]);
        }
      }
    }
  }
  if (reached || r->droneNav == DRONE_NAV_NONE) {
    VEH_DroneHold(veh);
    return;
  }
  // The leg index is held to the last leg so that the read stays inside the route.
  const float* point = r->droneNav == DRONE_NAV_DIRECT ? r->droneDirectPoint
                                                       : r->droneRoute[r->droneRouteIndex < r->droneRouteCount
                                                                           ? r->droneRouteIndex
                                                                           : r->droneRouteCount - 1];
  VEH_DroneMoveStep(veh, point, false, half);
}
