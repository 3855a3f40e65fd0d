// Simple collision spaces, the pair filters and the collider table.
#include "physics/collide/phys_space.h"

#include <cstring>

#include "physics/dynamics/phys_world.h"

namespace {

// One cell of the dispatch table. fn takes its geometries in one fixed order; a set reverse means
// the cell's pair comes the other way round, so Phys_CollideGeoms swaps the arguments and negates
// the normals. A null fn yields no contacts.
struct ColliderEntry {
  PhysColliderFn fn;
  int32_t reverse;
};

ColliderEntry s_colliders[PHYS_GEOM_CLASS_COUNT][PHYS_GEOM_CLASS_COUNT];
bool s_collidersReady;
PhysSimpleSpace s_spaces[PHYS_WORLD_COUNT];

// A geometry without a body counts as awake.
bool BodyAsleep(const PhysGeom* g) { return g->body && (g->body->flags & PHYS_BODY_DISABLED); }

// Adding and removing a member both call this, since either can shift the positions that
// cursorIndex counts.
void ClearCursor(PhysSpace* space) {
  space->cursorGeom = nullptr;
  space->cursorIndex = 0;
}

// prevLink points at whichever pointer leads to this geometry, the space's first or the previous
// member's next, so the head needs no special case. Both links end up null, which makes a second
// call harmless.
void Unlink(PhysGeom* geom) {
  if (geom->prevLink) *geom->prevLink = geom->next;
  if (geom->next) geom->next->prevLink = geom->prevLink;
  geom->next = nullptr;
  geom->prevLink = nullptr;
}

void LinkAtHead(PhysSpace* space, PhysGeom* geom) {
  geom->next = space->first;
  if (geom->next) geom->next->prevLink = &geom->next;
  geom->prevLink = &space->first;
  space->first = geom;
}

void PairFilter(void* context, PhysGeom* g1, PhysGeom* g2, PhysNearCallback callback) {
  // Two geometries without bodies also stop here, as null equals null. Phys_CollideGeoms differs:
  // it rejects a shared body only when there is one.
  if (g1->body == g2->body) return;
  // One matching direction is enough to let the pair through.
  if (!(g1->categoryBits & g2->collideBits) && !(g2->categoryBits & g1->collideBits)) return;
  const float* a = g1->bounds;
  const float* b = g2->bounds;
  for (int32_t axis = 0; axis < 3; ++axis) {
    // The comparison is strict, so bounds that just touch go on: a max x of 4 against a min x of 4
    // is kept.
    if (a[axis * 2] > b[axis * 2 + 1] || b[axis * 2] > a[axis * 2 + 1]) return;
  }
  // Either geometry can reject the pair after testing the other's bounds itself.
  if (!Phys_GeomTestBounds(g1, g2, g2->bounds)) return;
  if (!Phys_GeomTestBounds(g2, g1, g1->bounds)) return;
  callback(context, g1, g2);
}

// The space collider's context: how many contacts may still be written, and where.
struct SpaceColliderContext {
  int32_t flags;
  PhysContact* write;
  int32_t stride;
};

void SpaceColliderNear(void* context, PhysGeom* g1, PhysGeom* g2) {
  auto* c = static_cast<SpaceColliderContext*>(context);
  // A used-up budget ends the work for this pair, but the space walk still goes on to the
  // remaining ones.
  if ((c->flags & PHYS_CONTACT_COUNT_MASK) == 0) return;
  const int32_t n = Phys_CollideGeoms(g1, g2, c->flags, c->write, c->stride);
  c->write = Phys_ContactAt(c->write, n, c->stride);
  // The remaining count shares this word with other flag bits, so n must not exceed it or the
  // subtraction would borrow from them. With 8 left and 3 written, 5 remain.
  c->flags -= n;
}

int32_t SpaceCollider(PhysGeom* g1, PhysGeom* g2, int32_t flags, PhysContact* contacts, int32_t stride) {
  SpaceColliderContext c = {flags, contacts, stride};
  Phys_SpaceCollide2(g1, g2, &c, SpaceColliderNear);
  return (flags & PHYS_CONTACT_COUNT_MASK) - (c.flags & PHYS_CONTACT_COUNT_MASK);
}

// Collides the child in place of the transform. The child borrows the transform's final pose and
// body for the nested call, so the same-body test in Phys_CollideGeoms sees the body the transform
// is bound to.
int32_t TransformCollider(PhysGeom* g1, PhysGeom* g2, int32_t flags, PhysContact* contacts, int32_t stride) {
  auto* t = static_cast<PhysGeomTransform*>(g1);
  PhysGeom* child = t->child;
  if (!child) return 0;
  if (t->flags & PHYS_GEOM_STALE) Phys_TransformUpdateFinalPose(t);
  float* savedPosition = child->position;
  float* savedRotation = child->rotation;
  PhysBody* savedBody = child->body;
  child->position = t->finalPosition;
  child->rotation = t->finalRotation;
  child->body = t->body;
  const int32_t n = Phys_CollideGeoms(child, g2, flags, contacts, stride);
  // The pose members are pointers, so the saved ones must go back or the child would keep
  // following the transform's pose.
  child->position = savedPosition;
  child->rotation = savedRotation;
  child->body = savedBody;
  return n;
}

void SetEntry(int32_t i, int32_t j, PhysColliderFn fn, int32_t reverse) {
  s_colliders[i][j].fn = fn;
  s_colliders[i][j].reverse = reverse;
}

// The first writer of a cell wins, which makes the call order in Phys_InitColliders a priority
// order.
void SetIfEmpty(int32_t i, int32_t j, PhysColliderFn fn, int32_t reverse) {
  if (!s_colliders[i][j].fn) SetEntry(i, j, fn, reverse);
}

}  // namespace

// ---------------------------------------------------------------- collider table

void Phys_InitColliders() {
  if (s_collidersReady) return;
  s_collidersReady = true;
  std::memset(s_colliders, 0, sizeof(s_colliders));
  // Spaces claim their row and column first. A transform against a space therefore goes to
  // SpaceCollider, which hands the transform to the members one by one.
  for (int32_t j = 0; j < PHYS_GEOM_CLASS_COUNT; ++j) {
    SetIfEmpty(PHYS_GEOM_SIMPLE_SPACE, j, SpaceCollider, 0);
    SetIfEmpty(j, PHYS_GEOM_SIMPLE_SPACE, SpaceCollider, 1);
  }
  SetIfEmpty(PHYS_GEOM_BOX, PHYS_GEOM_BOX, Phys_BoxBoxCollider, 0);
  // For two transforms the forward entry stays. The first is unwrapped to its child, and a box
  // child against the second then finds the reversed transform entry, which unwraps that one too.
  for (int32_t j = 0; j < PHYS_GEOM_CLASS_COUNT; ++j) {
    SetIfEmpty(PHYS_GEOM_TRANSFORM, j, TransformCollider, 0);
    SetIfEmpty(j, PHYS_GEOM_TRANSFORM, TransformCollider, 1);
  }
}

void Phys_ResetColliders() { s_collidersReady = false; }

// Asks class a for a collider against i, then class i for one against a. The class that answers
// gets its own geometry as the first argument, and both cells are filled so the pair works in
// either order.
void Phys_ResolveUserCollider(int32_t a, int32_t i) {
  const PhysGeomClass* ca = Phys_GetGeomClass(a);
  PhysColliderFn r = ca && ca->getCollider ? ca->getCollider(i) : nullptr;
  if (r) {
    SetEntry(a, i, r, 0);
    SetEntry(i, a, r, 1);
    return;
  }
  const PhysGeomClass* ci = Phys_GetGeomClass(i);
  r = ci && ci->getCollider ? ci->getCollider(a) : nullptr;
  if (r) {
    SetEntry(a, i, r, 1);
    SetEntry(i, a, r, 0);
  }
}

void Phys_ResolveUserColliders() {
  // This must come before the lookups: a first fill clears the whole table and would wipe resolved
  // entries.
  Phys_InitColliders();
  for (int32_t a = PHYS_USER_CLASS_FIRST; a < PHYS_GEOM_CLASS_COUNT; ++a) {
    if (!Phys_GetGeomClass(a)) continue;
    for (int32_t i = 0; i < PHYS_GEOM_CLASS_COUNT; ++i) {
      // Pairs with both cells filled are left alone, so the space and transform entries take
      // precedence over what a user class offers.
      if (!s_colliders[a][i].fn || !s_colliders[i][a].fn) Phys_ResolveUserCollider(a, i);
    }
  }
}

int32_t Phys_CollideGeoms(PhysGeom* g1, PhysGeom* g2, int32_t flags, PhysContact* contacts, int32_t stride) {
  if (g1 == g2) return 0;
  if (g1->body && g1->body == g2->body) return 0;
  if (g1->type < 0 || g1->type >= PHYS_GEOM_CLASS_COUNT || g2->type < 0 || g2->type >= PHYS_GEOM_CLASS_COUNT) return 0;
  const ColliderEntry& e = s_colliders[g1->type][g2->type];
  if (!e.fn) return 0;
  if (!e.reverse) return e.fn(g1, g2, flags, contacts, stride);
  const int32_t n = e.fn(g2, g1, flags, contacts, stride);
  // The contacts were made for the swapped pair, so a normal of (0, 0, 1) becomes (0, 0, -1) in
  // the caller's order.
  for (int32_t i = 0; i < n; ++i) {
    PhysContact* c = Phys_ContactAt(contacts, i, stride);
    for (float& v : c->normal) v = -v;
  }
  return n;
}

// ---------------------------------------------------------------- spaces

PhysSimpleSpace* Phys_GetSpace(int32_t worldIndex) { return &s_spaces[worldIndex]; }

// Members still listed are forgotten, not destroyed or unlinked; Phys_SpaceEmpty is the call that
// releases them.
void Phys_SpaceInit(PhysSimpleSpace* space) {
  Phys_InitGeom(space, nullptr, 0, nullptr);
  space->type = PHYS_GEOM_SIMPLE_SPACE;
  space->count = 0;
  space->first = nullptr;
  space->ownsMembers = 1;
  ClearCursor(space);
  space->lockCount = 0;
}

void Phys_SpaceReinit(PhysSimpleSpace* space) { Phys_SpaceInit(space); }

// The geometry must not be linked in another space, because its links are overwritten without
// being unlinked first. Placing it at the head and flagging it dirty keeps the dirty members in
// front, as Phys_SpaceCleanGeoms needs.
void Phys_SpaceAddGeom(PhysSpace* space, PhysGeom* geom) {
  geom->parentSpace = space;
  LinkAtHead(space, geom);
  ++space->count;
  ClearCursor(space);
  geom->flags |= PHYS_GEOM_DIRTY | PHYS_GEOM_STALE;
  Phys_GeomMoved(space);
}

void Phys_SpaceRemoveGeom(PhysSpace* space, PhysGeom* geom) {
  Unlink(geom);
  --space->count;
  geom->parentSpace = nullptr;
  ClearCursor(space);
  Phys_GeomMoved(space);
}

// Only moves the member to the front of the list; the dirty flag itself is not set here.
void Phys_SpaceMarkGeomDirty(PhysSpace* space, PhysGeom* geom) {
  Unlink(geom);
  LinkAtHead(space, geom);
}

PhysGeom* Phys_SpaceGeomAtIndex(PhysSpace* space, int32_t index) {
  PhysGeom* g;
  // Walking indices upwards costs one step per call: after index 4, index 5 is the cursor's next.
  // Other indices restart from the head, as does the call after one that ran off the end.
  if (space->cursorGeom && space->cursorIndex == index - 1) {
    g = space->cursorGeom->next;
  } else {
    g = space->first;
    for (int32_t i = 0; g && i < index; ++i) g = g->next;
  }
  space->cursorIndex = index;
  space->cursorGeom = g;
  return g;
}

void Phys_SpaceComputeBounds(PhysSpace* space) {
  if (!space->first) {
    for (float& b : space->bounds) b = 0.0f;
    return;
  }
  // Starts inverted so that the first member's bounds replace every value.
  float bounds[6] = {PHYS_FLOAT_MAX, -PHYS_FLOAT_MAX, PHYS_FLOAT_MAX, -PHYS_FLOAT_MAX, PHYS_FLOAT_MAX, -PHYS_FLOAT_MAX};
  for (PhysGeom* g = space->first; g; g = g->next) {
    if (g->flags & PHYS_GEOM_STALE) {
      Phys_GeomComputeBounds(g);
      // The dirty flag stays set, because the member still sits in the front run that
      // Phys_SpaceCleanGeoms has to visit.
      g->flags &= ~PHYS_GEOM_STALE;
    }
    for (int32_t axis = 0; axis < 3; ++axis) {
      if (g->bounds[axis * 2] < bounds[axis * 2]) bounds[axis * 2] = g->bounds[axis * 2];
      if (g->bounds[axis * 2 + 1] > bounds[axis * 2 + 1]) bounds[axis * 2 + 1] = g->bounds[axis * 2 + 1];
    }
  }
  std::memcpy(space->bounds, bounds, sizeof(bounds));
}

void Phys_SpaceCleanGeoms(PhysSpace* space) {
  ++space->lockCount;
  // Dirty members are always at the front of the list.
  for (PhysGeom* g = space->first; g && (g->flags & PHYS_GEOM_DIRTY); g = g->next) {
    // A nested space cleans its members before its own bounds are computed from them.
    if (g->type == PHYS_GEOM_SIMPLE_SPACE) Phys_SpaceCleanGeoms(static_cast<PhysSpace*>(g));
    if (g->flags & PHYS_GEOM_STALE) Phys_GeomComputeBounds(g);
    g->flags &= ~(PHYS_GEOM_DIRTY | PHYS_GEOM_STALE);
  }
  --space->lockCount;
}

// Offers each unordered pair once, since g2 starts after g1: four members give at most six pairs.
// The next links are read after the callback, so the callback must not remove or relink members.
void Phys_SpaceCollideAllPairs(PhysSpace* space, void* context, PhysNearCallback callback) {
  ++space->lockCount;
  Phys_SpaceCleanGeoms(space);
  for (PhysGeom* g1 = space->first; g1; g1 = g1->next) {
    if (!(g1->flags & PHYS_GEOM_ENABLED)) continue;
    const bool asleep = BodyAsleep(g1);
    for (PhysGeom* g2 = g1->next; g2; g2 = g2->next) {
      // Two sleeping bodies never meet.
      if (asleep && BodyAsleep(g2)) continue;
      if (!(g2->flags & PHYS_GEOM_ENABLED)) continue;
      PairFilter(context, g1, g2, callback);
    }
  }
  --space->lockCount;
}

void Phys_SpaceCollideWithGeom(PhysSpace* space, void* context, PhysGeom* geom, PhysNearCallback callback) {
  ++space->lockCount;
  Phys_SpaceCleanGeoms(space);
  if (geom->flags & PHYS_GEOM_STALE) {
    Phys_GeomComputeBounds(geom);
    // Only the stale flag is cleared; the dirty flag belongs to the list order of the geometry's
    // own space.
    geom->flags &= ~PHYS_GEOM_STALE;
  }
  for (PhysGeom* m = space->first; m; m = m->next) {
    if (BodyAsleep(m) || !(m->flags & PHYS_GEOM_ENABLED)) continue;
    PairFilter(context, m, geom, callback);
  }
  --space->lockCount;
}

void Phys_CollideSpaceWithWorld(PhysSpace* space, PhysGeom* worldGeom, void* context, PhysNearCallback callback) {
  for (PhysGeom* m = space->first; m;) {
    // Taken before the callback, so the callback may unlink m, though not the member after it.
    PhysGeom* next = m->next;
    if ((m->flags & PHYS_GEOM_ENABLED) && !BodyAsleep(m)) callback(context, m, worldGeom);
    m = next;
  }
}

void Phys_SpaceCollide2(PhysGeom* g1, PhysGeom* g2, void* context, PhysNearCallback callback) {
  const bool space1 = g1->type == PHYS_GEOM_SIMPLE_SPACE;
  const bool space2 = g2->type == PHYS_GEOM_SIMPLE_SPACE;
  if (space1 && space2) {
    auto* s1 = static_cast<PhysSpace*>(g1);
    auto* s2 = static_cast<PhysSpace*>(g2);
    if (s1 == s2) {
      Phys_SpaceCollideAllPairs(s1, context, callback);
      return;
    }
    // Walks the space with fewer members and tests each against the other: 3 against 200 means 3
    // passes over the larger list.
    PhysSpace* walked = s1->count < s2->count ? s1 : s2;
    PhysSpace* other = walked == s1 ? s2 : s1;
    for (PhysGeom* m = walked->first; m; m = m->next) {
      if (!BodyAsleep(m)) Phys_SpaceCollideWithGeom(other, context, m, callback);
    }
    return;
  }
  if (space1) {
    if (!BodyAsleep(g2)) Phys_SpaceCollideWithGeom(static_cast<PhysSpace*>(g1), context, g2, callback);
    return;
  }
  if (space2) {
    if (!BodyAsleep(g1)) Phys_SpaceCollideWithGeom(static_cast<PhysSpace*>(g2), context, g1, callback);
    return;
  }
  // Two plain geometries reach the callback directly, without the bounds and category tests.
  callback(context, g1, g2);
}

void Phys_SpaceEmpty(PhysSpace* space) {
  for (PhysGeom* g = space->first; g;) {
    // Read first, because destroying or removing g takes its links away.
    PhysGeom* next = g->next;
    if (space->ownsMembers) Phys_GeomDestroy(g);
    else Phys_SpaceRemoveGeom(space, g);
    g = next;
  }
}

void Phys_SpaceDestroyMembers(PhysSpace* space) { Phys_SpaceEmpty(space); }
