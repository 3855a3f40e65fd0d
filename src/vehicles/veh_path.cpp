// The path cursor: a vehicle's place on a chain of vehicle nodes, advanced toward a look-ahead
// point, placed at a given position, and the "trigger" notifies of the nodes it passes.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/math.h"
#include "game/world/g_entity.h"
#include "script/scr_string.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_path.h"
#include "vehicles/veh_script.h"

namespace {

// One advance moves the cursor by its speed times this, so a speed of 176 moves it 8.8 units.
constexpr float kStep = 0.05f;

float Wrap(float a) { return Math_AngleDiff180(a, 0.0f); }

VehicleNode& N(int32_t i) { return g_vehicleNodes[i]; }
bool Valid(int32_t i) { return i >= 0 && i < g_vehicleNodeCount; }

// Copying a node record copies bare string ids, so a copy that is kept takes its own references
// here and gives them back through ReleaseStrings.
void AddStringRefs(const VehicleNode& n) {
  for (uint32_t s : {n.targetname, n.target, n.script_linkname, n.script_noteworthy})
    if (s) ScrStr_AddRef(s);
}

void ReleaseStrings(VehicleNode* n) {
  for (uint32_t* s : {&n->targetname, &n->target, &n->script_linkname, &n->script_noteworthy})
    if (*s) {
      ScrStr_Release(*s);
      *s = 0;
    }
}

// While a cursor operation runs, the table's node named by the cursor's start node holds the
// cursor's private version of it (its own next link).
class PrivateLink {
 public:
  explicit PrivateLink(const VehiclePathCursor* c) : cursor_(c) {
    const uint32_t name = c->startNode.targetname;
    // No private link is set, as after VEH_PathStartAt, so the table is used as it stands.
    if (!name) return;
    // The start node's own slot: a map may give two nodes one name, and the copy must not
    // land on the other one.
    const int32_t own = c->startNode.index;
    if (Valid(own) && N(own).targetname == name) {
      slot_ = own;
    } else {
      for (int32_t i = 0; i < g_vehicleNodeCount; ++i)
        if (N(i).targetname == name) {
          slot_ = i;
          break;
        }
    }
    if (slot_ >= 0) N(slot_) = c->startNode;
  }
  // Runs on early returns too, so the table is restored on every way out. It writes back the copy
  // held by the cursor, which must therefore outlive this object and keep its backup unchanged
  // meanwhile.
  ~PrivateLink() {
    if (slot_ >= 0) N(slot_) = cursor_->startNodeBackup;
  }
  PrivateLink(const PrivateLink&) = delete;
  PrivateLink& operator=(const PrivateLink&) = delete;

 private:
  const VehiclePathCursor* cursor_;
  int32_t slot_ = -1;
};

// The look-ahead point s ahead of (or behind) the cursor along the chain.
void LookaheadPoint(const VehiclePathCursor* c, float s, bool reverse, float* out) {
  int32_t n = c->node;
  float e;
  if (!reverse) {
    // With a fraction of 0.5 on a link of 100 and s at 80, e is 130; the walk steps to the next
    // node with 30 left.
    e = c->fraction * N(n).length + s;
    for (int32_t steps = 0; steps < g_vehicleNodeCount; ++steps) {
      const VehicleNode& v = N(n);
      if (v.next < 0 || v.length == 0.0f || e < v.length) break;
      e -= v.length;
      n = v.next;
    }
  } else {
    // The same start in reverse gives 50 - 80 = -30; the previous link of 100 is added, and the
    // point lies 70 along it.
    e = N(n).length * c->fraction - s;
    for (int32_t steps = 0; steps < g_vehicleNodeCount; ++steps) {
      const int32_t p = N(n).prev;
      if (e > 0.0f || p < 0 || N(p).length == 0.0f) break;
      n = p;
      e += N(n).length;
    }
  }
  // A chain end has had no direction set, so it is zero and the point stays on the node however
  // much of e is left. Behind the first node e is negative, and the point runs straight back from
  // it.
  Math_Vec3MA(N(n).origin, e, N(n).dir, out);
}

// The unit directions from a node toward its previous and next nodes; an end of the chain
// points straight away from its one neighbour.
void NeighbourDirs(int32_t n, float* toPrev, float* toNext) {
  const VehicleNode& v = N(n);
  const bool hasPrev = Valid(v.prev), hasNext = Valid(v.next);
  if (hasNext) {
    float d[3];
    Math_Vec3Sub(N(v.next).origin, v.origin, d);
    Math_Vec3NormalizeTo(d, toNext);
  }
  if (hasPrev) {
    float d[3];
    Math_Vec3Sub(N(v.prev).origin, v.origin, d);
    Math_Vec3NormalizeTo(d, toPrev);
  }
  if (!hasPrev && hasNext) Math_Vec3Scale(toNext, -1.0f, toPrev);
  if (!hasNext && hasPrev) Math_Vec3Scale(toPrev, -1.0f, toNext);
  // A lone node gets an arbitrary but opposite pair along x, so the corner computation still has
  // directions to work with.
  if (!hasPrev && !hasNext) {
    Math_Vec3Set(toNext, 1, 0, 0);
    Math_Vec3Set(toPrev, -1, 0, 0);
  }
}

// The corner line of a node: through the node along the bisector of its two neighbour
// directions. Returns the unit normal of that line that points to the outgoing side, and
// whether the node is straight.
bool CornerNormal(int32_t n, float* normal) {
  // For a path coming in along +x and leaving along +y, toPrev is (-1,0,0) and toNext is (0,1,0).
  // The bisector is (-0.707,0.707,0), and taking that part out of toNext leaves a normal of
  // (0.707,0.707,0): points past the corner have a positive side.
  float toPrev[3], toNext[3], b[3];
  NeighbourDirs(n, toPrev, toNext);
  Math_Vec3Add(toPrev, toNext, b);
  bool straight = false;
  // On a straight run the two directions cancel out and the bisector has no direction of its own.
  if (Math_Vec3Normalize(b) < 1e-5f) {
    straight = true;
    // The horizontal perpendicular of the outgoing direction.
    Math_Vec3Set(b, -toNext[1], toNext[0], 0.0f);
    // A vertical path has no horizontal perpendicular, so the y axis stands in.
    if (Math_Vec3Normalize(b) == 0.0f) Math_Vec3Set(b, 0, 1, 0);
  }
  float along = Math_Vec3Dot(toNext, b);
  Math_Vec3MA(toNext, -along, b, normal);
  // Nothing is left when the path doubles back on itself, since toNext then lies along the
  // bisector; the outgoing direction serves as the normal.
  if (Math_Vec3Normalize(normal) == 0.0f) Math_Vec3Copy(toNext, normal);
  return straight;
}

float SideOf(int32_t n, const float* normal, const float* p) {
  float d[3];
  Math_Vec3Sub(p, N(n).origin, d);
  return Math_Vec3Dot(d, normal);
}

// The distance along the node's link in world units. It is negative behind the node and can exceed
// the link's length, so callers divide or clamp it themselves.
float Project(int32_t n, const float* p) {
  float d[3];
  Math_Vec3Sub(p, N(n).origin, d);
  return Math_Vec3Dot(d, N(n).dir);
}

// Steps over nodes while the position is past the next node's corner line, so a short link can be
// skipped within one move.
void UpdateForward(VehiclePathCursor* c) {
  for (int32_t steps = 0; steps <= g_vehicleNodeCount; ++steps) {
    const int32_t n = c->node;
    const VehicleNode& v = N(n);
    if (v.next < 0 || v.length == 0.0f) {
      c->fraction = 0.0f;
      return;
    }
    const int32_t m = v.next;
    float normalM[3], normalN[3];
    const bool straight = CornerNormal(m, normalM);
    // At a straight node the test is the distance from this node against the link's length; the
    // corner line decides only at a real bend.
    const bool moveOn = straight ? Math_Vec3Distance(c->position, v.origin) > v.length
                                 : SideOf(m, normalM, c->position) > 0.0f;
    if (moveOn) {
      c->node = static_cast<int16_t>(m);
      continue;
    }
    CornerNormal(n, normalN);
    const float d0 = std::fabs(SideOf(n, normalN, c->position));
    const float d1 = std::fabs(SideOf(m, normalM, c->position));
    // The share of the distances to the two corner lines: 30 from this one and 10 from the next
    // gives 0.75.
    c->fraction = d0 + d1 > 0.0f ? d0 / (d0 + d1) : 0.0f;
    return;
  }
}

void UpdateReverse(VehiclePathCursor* c, const float* m) {
  for (int32_t steps = 0; steps <= g_vehicleNodeCount; ++steps) {
    const VehicleNode& v = N(c->node);
    if (v.next >= 0 && v.length != 0.0f) {
      float a[3], b[3];
      Math_Vec3Sub(c->position, N(v.next).origin, a);
      Math_Vec3Sub(v.origin, c->position, b);
      // o is how far travel along m has come from the next node, and g how far it still has to go
      // to this one. On a link from 0 to 100, at 40 and moving back, o is 60 and g is 40, so the
      // cursor is on this link with a fraction of 0.4. At -10 g turns negative and the walk goes
      // on to the previous node.
      const float o = Math_Vec3Dot(m, a), g = Math_Vec3Dot(m, b);
      if ((o == 0.0f && g == 0.0f) || (o < 0.0f && g > 0.0f)) {
        c->fraction = 0.0f;
        return;
      }
      if (o >= 0.0f && g >= 0.0f) {
        const float f = Project(c->node, c->position) / v.length;
        c->fraction = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        return;
      }
    }
    if (v.prev < 0) {
      c->fraction = 0.0f;
      return;
    }
    c->node = v.prev;
  }
}

// The end flag, then speed and look-ahead interpolated toward the next node.
void FinishSegment(VehiclePathCursor* c, bool reverse) {
  const VehicleNode& v = N(c->node);
  // Forward, standing on a node without a next link is the end. In reverse the first node's link
  // must still be travelled, so its fraction has to reach 0.
  if ((!reverse && v.next < 0) || (reverse && v.prev < 0 && c->fraction == 0.0f)) c->flags |= VEH_CURSOR_AT_END;
  if (v.next >= 0) {
    const VehicleNode& w = N(v.next);
    c->speed = v.speed + (w.speed - v.speed) * c->fraction;
    c->lookahead = v.lookahead + (w.lookahead - v.lookahead) * c->fraction;
  } else {
    c->speed = v.speed;
    c->lookahead = v.lookahead;
  }
}

void Rotate(VehiclePathCursor* c, const float* travel) {
  const VehicleNode& v = N(c->node);
  const bool rotHere = (v.flags & VEH_NODE_ROTATE) != 0;
  const bool rotNext = v.next >= 0 && (N(v.next).flags & VEH_NODE_ROTATE);
  // Without a rotate node at either end, the angles set by the caller stay.
  if (!rotHere && !rotNext) return;
  if (v.next < 0) {
    Math_Vec3Copy(v.angles, c->angles);
    return;
  }
  // An end that is no rotate node contributes the direction of travel, so the vehicle turns
  // smoothly into and out of a rotate node's angles.
  const float* from = rotHere ? v.angles : travel;
  const float* to = rotNext ? N(v.next).angles : travel;
  // Both wraps matter: from 170 to -170 the turn is 20, not -340, and at a fraction of 0.25 the
  // angle is 175.
  for (int32_t i = 0; i < 3; ++i) c->angles[i] = Wrap(from[i] + Wrap(to[i] - from[i]) * c->fraction);
}

// Where the notify node lies along the link that now bypasses it: 30 units along a link of 120
// gives 0.25. The 0 for a node without one looks like a real position, so callers check notifyNode
// as well.
float VEH_NodeNotifyFraction(int32_t n) {
  const VehicleNode& v = N(n);
  if (!Valid(v.notifyNode) || v.length == 0.0f) return 0.0f;
  const float f = Project(n, N(v.notifyNode).origin) / v.length;
  return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

bool Usable(const VehiclePathCursor* c) { return Valid(c->node); }

}  // namespace

// A node of -1 makes the cursor unusable, and the path operations then return early. String
// references are overwritten and not released, so a cursor that holds some needs
// VEH_PathCursorReleaseStrings first.
void VEH_PathCursorInit(VehiclePathCursor* cursor) {
  std::memset(cursor, 0, sizeof(*cursor));
  cursor->node = -1;
  VEH_ResetNodeRecord(&cursor->startNode);
  VEH_ResetNodeRecord(&cursor->startNodeBackup);
}

void VEH_PathCursorReset(VehiclePathCursor* cursor) { VEH_PathCursorInit(cursor); }

void VEH_PathCursorReleaseStrings(VehiclePathCursor* cursor) {
  ReleaseStrings(&cursor->startNode);
  ReleaseStrings(&cursor->startNodeBackup);
}

bool VEH_PathStartAt(VehiclePathCursor* cursor, int32_t node) {
  // Notify nodes are off the chain and can't be a start. On failure the cursor is left as it was.
  if (!Valid(node) || (N(node).flags & VEH_NODE_NOTIFY)) return false;
  // Has to come before the records are reset below, which would lose the ids.
  VEH_PathCursorReleaseStrings(cursor);
  const VehicleNode& v = N(node);
  cursor->node = static_cast<int16_t>(node);
  cursor->flags = 0;
  cursor->fraction = 0.0f;
  cursor->speed = v.speed;
  cursor->lookahead = v.lookahead;
  Math_Vec3Copy(v.origin, cursor->position);
  Math_Vec3Copy(v.angles, cursor->angles);
  Math_Vec3Copy(v.origin, cursor->lookaheadPos);
  VEH_ResetNodeRecord(&cursor->startNode);
  VEH_ResetNodeRecord(&cursor->startNodeBackup);
  return true;
}

// Gives this cursor its own link from a to b without changing the table. The cursor's node is not
// set here, and VEH_PathStartAt clears the private link, so attach after starting.
void VEH_PathAttach(VehiclePathCursor* cursor, int32_t a, int32_t b) {
  VEH_PathCursorReleaseStrings(cursor);
  VEH_ResetNodeRecord(&cursor->startNode);
  VEH_ResetNodeRecord(&cursor->startNodeBackup);
  if (!Valid(a) || !Valid(b)) return;
  cursor->startNode = N(a);
  cursor->startNodeBackup = N(a);
  // Added twice because startNode and startNodeBackup are each released on their own.
  AddStringRefs(N(a));
  AddStringRefs(N(a));
  VehicleNode& s = cursor->startNode;
  s.next = static_cast<int16_t>(b);
  float d[3];
  Math_Vec3Sub(N(b).origin, N(a).origin, d);
  // Length and direction belong to the old link and must be measured again for the new one.
  s.length = Math_Vec3NormalizeTo(d, s.dir);
}

bool VEH_PathAtEnd(const VehiclePathCursor* cursor) { return (cursor->flags & VEH_CURSOR_AT_END) != 0; }
// The flag is sticky: VEH_PathAdvance and VEH_PathSetPosition do nothing until it is cleared.
void VEH_PathClearEnd(VehiclePathCursor* cursor) { cursor->flags &= static_cast<uint16_t>(~VEH_CURSOR_AT_END); }

void VEH_PathAdvance(VehiclePathCursor* c, bool reverse) {
  if (VEH_PathAtEnd(c) || !Usable(c)) return;
  PrivateLink link(c);
  // The look-ahead distance grows with speed: 176 with a look-ahead of 0.5 aims 88 units on.
  LookaheadPoint(c, c->speed * c->lookahead, reverse, c->lookaheadPos);
  float d[3];
  Math_Vec3Sub(c->lookaheadPos, c->position, d);
  // With the aim point on the cursor there is no direction to move in, so this counts as the end.
  if (Math_Vec3LengthSq(d) == 0.0f) {
    c->flags |= VEH_CURSOR_AT_END;
    return;
  }
  float travel[3], m[3];
  Math_VecToAngles(d, travel);
  for (float& a : travel) a = Wrap(a);
  Math_Vec3Copy(travel, c->angles);
  Math_Vec3NormalizeTo(d, m);
  // Moves at the speed found by the previous step; FinishSegment sets the one for the next step
  // from the new fraction, which Rotate needs as well.
  Math_Vec3MA(c->position, c->speed * kStep, m, c->position);
  if (reverse) UpdateReverse(c, m);
  else UpdateForward(c);
  FinishSegment(c, reverse);
  Rotate(c, travel);
}

void VEH_PathLookahead(VehiclePathCursor* c, float extra, bool reverse) {
  if (!Usable(c)) return;
  PrivateLink link(c);
  LookaheadPoint(c, c->speed * c->lookahead + extra, reverse, c->lookaheadPos);
}

// Unlike VEH_PathAdvance, this takes the place and the angles from the caller, finds the matching
// link by projection and leaves the angles as given.
void VEH_PathSetPosition(VehiclePathCursor* c, const float* position, const float* angles, bool reverse) {
  if (VEH_PathAtEnd(c) || !Usable(c)) return;
  PrivateLink link(c);
  Math_Vec3Copy(position, c->position);
  Math_Vec3Copy(angles, c->angles);
  for (int32_t steps = 0; steps <= g_vehicleNodeCount; ++steps) {
    const VehicleNode& v = N(c->node);
    const float proj = Project(c->node, c->position);
    if (!reverse) {
      if (proj > v.length && v.next >= 0 && v.length != 0.0f) {
        c->node = v.next;
        continue;
      }
      c->fraction = proj > 0.0f && v.length != 0.0f ? proj / v.length : 0.0f;
      break;
    }
    // Going in reverse the search doesn't step forward, so a point beyond the link is held at its
    // far end.
    if (proj > v.length) {
      c->fraction = 1.0f;
      break;
    }
    if (proj > 0.0f) {
      c->fraction = v.length != 0.0f ? proj / v.length : 0.0f;
      break;
    }
    if (v.prev < 0) {
      c->fraction = 0.0f;
      break;
    }
    c->node = v.prev;
  }
  FinishSegment(c, reverse);
}

// Sends the triggers for what lies between two states of one cursor and tells whether waitNode was
// among the nodes walked. Only the private link of from is put in place.
bool VEH_PathNotifyPassed(const VehiclePathCursor* from, const VehiclePathCursor* to, int32_t vehicleEnt,
                          int32_t waitNode, bool silent, bool reverse) {
  if (!Usable(from) || !Usable(to)) return false;
  PrivateLink link(from);
  auto trigger = [&](int32_t n) {
    if (!silent && Valid(n)) VEH_NotifyNodeTrigger(n, vehicleEnt);
  };
  const int32_t o = from->node, c = to->node;
  if (o == c) {
    const VehicleNode& v = N(o);
    if (reverse && v.prev < 0 && from->fraction > 0.0f && to->fraction == 0.0f) trigger(o);
    if (Valid(v.notifyNode)) {
      const float f = VEH_NodeNotifyFraction(o);
      // The range leaves out the old fraction and takes in the new one, so successive moves
      // trigger once. With the notify node at 0.25, moving from 0.2 to 0.25 triggers it and moving
      // on to 0.3 does not.
      if (!reverse ? (from->fraction < f && f <= to->fraction) : (to->fraction <= f && f < from->fraction))
        trigger(v.notifyNode);
    }
    return false;
  }
  // The nodes walked, from the old node on.
  int16_t walked[VEH_MAX_NODES];
  int32_t count = 0;
  walked[count++] = static_cast<int16_t>(o);
  // The count limit keeps the walk inside the array and ends it on a closed loop.
  for (int32_t n = o; count < g_vehicleNodeCount;) {
    if (!reverse) {
      n = N(n).next;
      if (!Valid(n) || n == o) break;
      walked[count++] = static_cast<int16_t>(n);
      if (n == c) break;
    } else {
      n = N(n).prev;
      // In reverse the new node is left out, because the cursor is on its link and hasn't come
      // back to the node itself. From C to A over B the walk holds C and B; forward from A to C it
      // holds all three.
      if (!Valid(n) || n == o || n == c) break;
      walked[count++] = static_cast<int16_t>(n);
    }
  }
  bool metWait = false;
  // Goes from the newest node back to the old one, so later nodes trigger first.
  for (int32_t i = count - 1; i >= 0; --i) {
    const int32_t n = walked[i];
    if (n == waitNode) metWait = true;
    const int32_t notifyNode = N(n).notifyNode;
    const bool hasNotify = Valid(notifyNode);
    // The old node itself was passed earlier when going forward, so only its notify node can still
    // be due, if it lay ahead of the old fraction. In reverse the node is crossed now and triggers
    // too.
    if (i == 0) {
      const float f = VEH_NodeNotifyFraction(n);
      if (hasNotify && (!reverse ? f > from->fraction : f <= from->fraction)) trigger(notifyNode);
      if (reverse) trigger(n);
      continue;
    }
    if (hasNotify && (reverse || n != c || VEH_NodeNotifyFraction(n) <= to->fraction)) trigger(notifyNode);
    trigger(n);
  }
  return metWait;
}

void VEH_PathCursorAdvance(VehiclePathCursor* cursor, int32_t dir) { VEH_PathAdvance(cursor, dir == 1); }

// The triggers go out while the vehicle still holds its old cursor, which is needed to see what
// was passed.
bool VEH_PathCursorMoveTo(VehicleInstance* veh, const VehiclePathCursor* target) {
  const int32_t ent = veh->entity ? G_EntityNumber(veh->entity) : NoEntityNumber;
  const bool met = VEH_PathNotifyPassed(&veh->pathCursor, target, ent, veh->waitNode, false, veh->pathDir == 1);
  // Copies string ids without adding references, so the target has to be derived from this same
  // cursor, as in VEH_PathCursorProject.
  veh->pathCursor = *target;
  return met;
}

// The distance comes on top of the cursor's own speed times look-ahead. A cursor without a node
// yields its stored position.
void VEH_PathCursorLookahead(VehiclePathCursor* cursor, float distance, int32_t dir, float* out) {
  if (!Usable(cursor)) {
    Math_Vec3Copy(cursor->position, out);
    return;
  }
  VEH_PathLookahead(cursor, distance, dir == 1);
  Math_Vec3Copy(cursor->lookaheadPos, out);
}

void VEH_PathCursorProject(VehicleInstance* veh, const float* point) {
  // Works on a copy so that old and new states can be compared.
  VehiclePathCursor moved = veh->pathCursor;
  if (!Usable(&moved)) return;
  // Remembered so that "reached_end_node" is sent on arrival only and not again while the vehicle
  // stays at the end.
  const bool wasAtEnd = VEH_PathAtEnd(&moved);
  VEH_PathSetPosition(&moved, point, veh->angles, veh->pathDir == 1);
  const bool met = VEH_PathCursorMoveTo(veh, &moved);
  if (met && veh->waitNode >= 0) VEH_Notify(veh->entity, "reached_wait_node");
  if (!wasAtEnd && VEH_PathAtEnd(&veh->pathCursor)) VEH_Notify(veh->entity, "reached_end_node");
}
