// Effect marks: placement through the renderer's fragment clipping, the pools, owner lists,
// the near-limit rule, eviction and owner changes.
#include "fx/fx_marks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/math.h"
#include "core/threads.h"
#include "database/assets/effects.h"
#include "fx/fx_dvars.h"
#include "fx/fx_random.h"
#include "fx/fx_renderer.h"
#include "fx/fx_runtime.h"
#include "fx/fx_system.h"
#include "fx/fx_visual.h"

namespace {

// Takes a decal from request to stored record: the size, colour and materials are sampled from the
// element, the texture axes are turned, and the renderer's clipper is run once for the world and
// once for models. The clipped triangles come back through FX_AddMark, which sorts them by key,
// takes groups and a record from the free chains and links the record near related marks. All of
// this shares s_marks, where links are array indices and -1 ends a chain, so FX_InitMarks has to
// run first. Lists and free chains change under CRITSECT_FX_DRAW. When an owner changes, its list
// is walked and its marks are freed or renumbered.
constexpr int32_t kRadiusSlot = 26;
constexpr float kMinRadius = 0.1f;
constexpr int32_t kClassHeads = FX_MARK_ENTITY_LIMIT;

FxMarkSystem s_marks;

bool Enabled(const Dvar* d) { return d && d->current.enabled; }

float Dist(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Bone byte 0xC2 has bit 7 set, so the mark is special; (0xC2 >> 5) & 3 gives class 2 and the low
// five bits give model number 2.
int32_t SpecialClass(const FxMark* m) { return (m->key.bone >> 5) & 3; }

// The list head a mark hangs from; null for brush chains, which have none.
int32_t* HeadOf(const FxMark* m) {
  // The special test comes before the switch because special marks also have kind FX_MARK_BONE,
  // but they hang from the class heads that follow the entity heads. Class 2 uses
  // entityHeads[2050].
  if (FX_MarkIsSpecial(m)) return &s_marks.entityHeads[kClassHeads + SpecialClass(m)];
  switch (m->key.kind) {
    case FX_MARK_WORLD:
    case FX_MARK_WORLD_ALT:
      return &s_marks.worldHead;
    case FX_MARK_GLASS:
      return &s_marks.glassHead;
    case FX_MARK_ENTITY_MODEL:
    case FX_MARK_BONE:
      return m->key.owner < FX_MARK_ENTITY_LIMIT ? &s_marks.entityHeads[m->key.owner] : nullptr;
    default:
      return nullptr;
  }
}

// The head is found from the mark's key, so the key has to select the same list here as it did
// when the mark was linked. A brush mark has no head: when the first of a chain goes, its
// successor gets prev -1 and so becomes the one BrushChainFirst finds.
void Unlink(int32_t index) {
  FxMark* m = &s_marks.marks[index];
  if (m->prev != FX_MARK_NONE)
    s_marks.marks[m->prev].next = m->next;
  else if (int32_t* head = HeadOf(m); head && *head == index)
    *head = m->next;
  if (m->next != FX_MARK_NONE) s_marks.marks[m->next].prev = m->prev;
  m->prev = m->next = FX_MARK_NONE;
}

// With a null head and no predecessor the mark becomes a chain of its own, which is how the first
// mark of a brush starts.
void InsertAfter(int32_t* head, int32_t after, int32_t index) {
  FxMark* m = &s_marks.marks[index];
  if (after == FX_MARK_NONE) {
    m->prev = FX_MARK_NONE;
    m->next = head ? *head : FX_MARK_NONE;
    if (m->next != FX_MARK_NONE) s_marks.marks[m->next].prev = index;
    if (head) *head = index;
    return;
  }
  m->prev = after;
  m->next = s_marks.marks[after].next;
  if (m->next != FX_MARK_NONE) s_marks.marks[m->next].prev = index;
  s_marks.marks[after].next = index;
}

void FreeTriGroups(int32_t g) {
  while (g != FX_MARK_NONE) {
    // The link is read before it is overwritten, since the same field then threads the group onto
    // the free chain.
    const int32_t next = s_marks.tris[g].next;
    s_marks.tris[g].next = s_marks.freeTri;
    s_marks.freeTri = g;
    g = next;
  }
}

void FreeVertGroups(int32_t g) {
  while (g != FX_MARK_NONE) {
    const int32_t next = s_marks.verts[g].next;
    s_marks.verts[g].next = s_marks.freeVert;
    s_marks.freeVert = g;
    g = next;
  }
}

template <typename Pool>
int32_t PopGroup(Pool* pool, int32_t* freeHead) {
  // At most one mark is evicted. A stored mark holds at least one group of each pool, so that is
  // enough unless no evictable mark is left. Groups already popped for a mark still being built
  // belong to no record, so eviction can't take them back.
  if (*freeHead == FX_MARK_NONE) {
    FX_FreeOldestMark();
    if (*freeHead == FX_MARK_NONE) return FX_MARK_NONE;
  }
  const int32_t g = *freeHead;
  *freeHead = pool[g].next;
  pool[g].next = FX_MARK_NONE;
  return g;
}

// The oldest mark of the list with the same owner within r of the origin goes once there are
// limit - 1 of them.
void NearLimit(int32_t first, const float* origin, float r, const void* owner) {
  // With a limit of 4, the third nearby mark already stored triggers the free, leaving two and the
  // new one. A limit of 0 or less, or no dvar, turns the rule off.
  const int32_t limit = fx_marks_nearlimit ? fx_marks_nearlimit->current.integer : 0;
  if (limit <= 0) return;
  int32_t count = 0, oldest = FX_MARK_NONE;
  for (int32_t i = first; i != FX_MARK_NONE; i = s_marks.marks[i].next) {
    const FxMark& m = s_marks.marks[i];
    // The negated comparison also skips a distance that is not a number.
    if (m.owner != owner || !(Dist(m.origin, origin) < r)) continue;
    ++count;
    if (oldest == FX_MARK_NONE || m.created < s_marks.marks[oldest].created) oldest = i;
  }
  if (oldest != FX_MARK_NONE && count >= limit - 1) FX_FreeMark(oldest);
}

// After the last mark of the same owner and key, or overlapping the new one; else at the head.
int32_t LinkPoint(int32_t first, const FxMark* m) {
  // The walk does not stop at the first match, so the new mark ends up later in the list than all
  // the marks it overlaps or shares a key with.
  int32_t after = FX_MARK_NONE;
  for (int32_t i = first; i != FX_MARK_NONE; i = s_marks.marks[i].next) {
    const FxMark& o = s_marks.marks[i];
    const bool same = o.owner == m->owner && std::memcmp(&o.key, &m->key, sizeof(o.key)) == 0;
    if (same || Dist(o.origin, m->origin) < o.radius + m->radius) after = i;
  }
  return after;
}

int32_t BrushChainFirst(uint16_t brush, int32_t except) {
  // Brush chains are found by scanning the whole pool for a live brush mark of this index without
  // a predecessor, so the cost is the pool size and not the chain length.
  for (int32_t i = 0; i < FX_MARK_LIMIT; ++i) {
    const FxMark& m = s_marks.marks[i];
    if (i != except && m.lastDrawn != -1 && m.key.kind == FX_MARK_BRUSH && m.key.owner == brush &&
        m.prev == FX_MARK_NONE)
      return i;
  }
  return FX_MARK_NONE;
}

void FreeWhere(int32_t entity, bool (*match)(const FxMark&, uint8_t), uint8_t arg) {
  if (entity < 0 || entity >= FX_MARK_ENTITY_LIMIT) return;
  Sys_EnterCritSect(CRITSECT_FX_DRAW);
  for (int32_t i = s_marks.entityHeads[entity]; i != FX_MARK_NONE;) {
    // Freeing a mark reuses its next field for the free chain, so the successor is saved first.
    const int32_t next = s_marks.marks[i].next;
    if (match(s_marks.marks[i], arg)) FX_FreeMark(i);
    i = next;
  }
  Sys_LeaveCritSect(CRITSECT_FX_DRAW);
}

}  // namespace

FxMarkSystem* FX_GetMarkSystem() { return &s_marks; }

bool FX_MarkIsSpecial(const FxMark* m) { return m->key.kind == FX_MARK_BONE && (m->key.bone & 0x80); }

void FX_InitMarks() {
  std::memset(static_cast<void*>(&s_marks), 0, sizeof(s_marks));
  // Zero is a valid index, so after the clear each list head has to be set to -1 or an empty list
  // would appear to start at mark 0.
  s_marks.worldHead = s_marks.glassHead = FX_MARK_NONE;
  for (int32_t& h : s_marks.entityHeads) h = FX_MARK_NONE;
  for (int32_t i = 0; i < FX_MARK_LIMIT; ++i) {
    // lastDrawn at -1 is what tells a free record from a live one in the pool scans and in
    // FX_FreeMark.
    s_marks.marks[i].lastDrawn = -1;
    s_marks.marks[i].prev = FX_MARK_NONE;
    s_marks.marks[i].next = i + 1 < FX_MARK_LIMIT ? i + 1 : FX_MARK_NONE;
  }
  for (int32_t i = 0; i < FX_MARK_TRI_GROUPS; ++i) s_marks.tris[i].next = i + 1 < FX_MARK_TRI_GROUPS ? i + 1 : FX_MARK_NONE;
  for (int32_t i = 0; i < FX_MARK_VERT_GROUPS; ++i)
    s_marks.verts[i].next = i + 1 < FX_MARK_VERT_GROUPS ? i + 1 : FX_MARK_NONE;
  s_marks.time = 1;
  s_marks.freeHead = 0;
  s_marks.freeTri = 0;
  s_marks.freeVert = 0;
}

int32_t FX_CompareMarkFragments(const FxMarkFragmentTri* a, const FxMarkFragmentTri* b) {
  const FxMarkKey& x = a->key;
  const FxMarkKey& y = b->key;
  if (x.kind != y.kind) return x.kind < y.kind ? -1 : 1;
  if (x.owner != y.owner) return x.owner < y.owner ? -1 : 1;
  if (x.sortA != y.sortA) return x.sortA < y.sortA ? -1 : 1;
  if (x.sortB != y.sortB) return x.sortB < y.sortB ? -1 : 1;
  // Bone keys compare by model number only, leaving out the special and class bits. The data bytes
  // are not compared either, so a result of 0 does not mean that the two keys are identical.
  const uint8_t bx = x.kind == FX_MARK_BONE ? (x.bone & 0x1f) : x.bone;
  const uint8_t by = y.kind == FX_MARK_BONE ? (y.bone & 0x1f) : y.bone;
  if (bx != by) return bx < by ? -1 : 1;
  return 0;
}

void FX_FreeMark(int32_t index) {
  if (index < 0 || index >= FX_MARK_LIMIT) return;
  FxMark* m = &s_marks.marks[index];
  // A free record is left alone, so freeing the same index twice can't put it on the free chain
  // twice.
  if (m->lastDrawn == -1) return;
  if (FX_MarkIsSpecial(m) && s_marks.classCounts[SpecialClass(m)]) --s_marks.classCounts[SpecialClass(m)];
  // Unlinking and returning the groups have to come before next is reused as the free link,
  // because both still need the record's own key and links.
  Unlink(index);
  FreeTriGroups(m->firstTri);
  FreeVertGroups(m->firstVert);
  m->firstTri = m->firstVert = FX_MARK_NONE;
  m->lastDrawn = -1;
  m->next = s_marks.freeHead;
  s_marks.freeHead = index;
  ++s_marks.changeCount;
}

void FX_FreeOldestMark() {
  int32_t oldest = FX_MARK_NONE;
  for (int32_t i = 0; i < FX_MARK_LIMIT; ++i) {
    const FxMark& m = s_marks.marks[i];
    // Special marks are never evicted here; their number is held down by the class counts instead.
    if (m.lastDrawn == -1 || FX_MarkIsSpecial(&m)) continue;
    if (oldest == FX_MARK_NONE) {
      oldest = i;
      continue;
    }
    const FxMark& o = s_marks.marks[oldest];
    // The mark with the lowest lastDrawn goes, and created only breaks ties: lastDrawn 38 made at
    // time 30 goes before lastDrawn 40 made at time 10.
    if (m.lastDrawn < o.lastDrawn || (m.lastDrawn == o.lastDrawn && m.created < o.created)) oldest = i;
  }
  if (oldest != FX_MARK_NONE) FX_FreeMark(oldest);
}

bool FX_AddMark(const FxMarkFragmentTri* tris, int32_t triCount, int32_t vertCount, const FxMarkVertex* verts,
                const void* owner, const FxMarkQuery* query) {
  if (triCount <= 0 || triCount > FX_MARK_MAX_TRIS || vertCount <= 0 || vertCount > FX_MARK_MAX_VERTS) return false;
  // The sort buffer is about 420 KB, too much for a typical stack frame. One per thread keeps its
  // contents private when they are read again after the lock is released.
  static thread_local FxMarkFragmentTri sorted[FX_MARK_MAX_TRIS];
  std::copy(tris, tris + triCount, sorted);
  // A stable sort keeps the clipper's order among triangles that compare equal.
  std::stable_sort(sorted, sorted + triCount, [](const FxMarkFragmentTri& a, const FxMarkFragmentTri& b) {
    return FX_CompareMarkFragments(&a, &b) < 0;
  });
  // The lowest key stands for the whole mark: it decides the owner list, the class and the chain,
  // while each triangle group keeps its own key.
  const FxMarkKey& key = sorted[0].key;
  const bool special = key.kind == FX_MARK_BONE && (key.bone & 0x80);
  const int32_t cls = (key.bone >> 5) & 3;
  // An owner entity past the per-entity heads has no list to hang from.
  if ((key.kind == FX_MARK_ENTITY_MODEL || (key.kind == FX_MARK_BONE && !special)) && key.owner >= FX_MARK_ENTITY_LIMIT)
    return false;
  Sys_EnterCritSect(CRITSECT_FX_DRAW);
  // A class that holds 15 marks still accepts one more; at 16 the next is refused.
  if (special && s_marks.classCounts[cls] > FX_MARK_SPECIAL_MAX) {
    Sys_LeaveCritSect(CRITSECT_FX_DRAW);
    return false;
  }
  // Triangle groups: two triangles of one key share a group.
  int32_t firstTri = FX_MARK_NONE, lastTri = FX_MARK_NONE;
  bool ok = true;
  for (int32_t t = 0; t < triCount && ok;) {
    const int32_t g = PopGroup(s_marks.tris, &s_marks.freeTri);
    if (g == FX_MARK_NONE) {
      ok = false;
      break;
    }
    if (lastTri == FX_MARK_NONE)
      firstTri = g;
    else
      s_marks.tris[lastTri].next = g;
    lastTri = g;
    // Pairing needs the whole 200-byte key to match, not just the sorted fields. Keys A A A B give
    // three groups holding 2, 1 and 1 triangles.
    const bool pair = t + 1 < triCount && std::memcmp(&sorted[t].key, &sorted[t + 1].key, sizeof(FxMarkKey)) == 0;
    s_marks.tris[g].count = pair ? 2 : 1;
    t += pair ? 2 : 1;
  }
  int32_t firstVert = FX_MARK_NONE, lastVert = FX_MARK_NONE;
  // Five vertices need three groups; the unused half of the last one is zero-filled when the
  // vertices are copied.
  for (int32_t v = 0; v < (vertCount + 1) / 2 && ok; ++v) {
    const int32_t g = PopGroup(s_marks.verts, &s_marks.freeVert);
    if (g == FX_MARK_NONE) {
      ok = false;
      break;
    }
    if (lastVert == FX_MARK_NONE)
      firstVert = g;
    else
      s_marks.verts[lastVert].next = g;
    lastVert = g;
  }
  int32_t index = FX_MARK_NONE;
  if (ok) {
    if (s_marks.freeHead == FX_MARK_NONE) FX_FreeOldestMark();
    index = s_marks.freeHead;
    ok = index != FX_MARK_NONE;
  }
  // Until a record is filled in, the popped groups are known only through these two locals, so
  // they must go back here or they would be lost to the pool.
  if (!ok) {
    FreeTriGroups(firstTri);
    FreeVertGroups(firstVert);
    Sys_LeaveCritSect(CRITSECT_FX_DRAW);
    return false;
  }
  // The record leaves the free chain before NearLimit runs, because NearLimit may free a mark and
  // push it onto that same chain.
  s_marks.freeHead = s_marks.marks[index].next;
  FxMark* m = &s_marks.marks[index];
  m->key = key;
  m->owner = owner;
  m->radius = query->radius;
  m->fade = query->fade;
  std::memcpy(m->origin, query->origin, sizeof(m->origin));
  // The texture runs along the second axis; the first is the direction the mark is projected in.
  std::memcpy(m->texAxis, query->axis[1], sizeof(m->texAxis));
  m->material = query->material;
  m->color = query->color;
  m->prev = m->next = FX_MARK_NONE;
  if (key.kind == FX_MARK_BRUSH) {
    const int32_t first = BrushChainFirst(key.owner, index);
    if (first != FX_MARK_NONE) NearLimit(first, m->origin, m->radius, owner);
    // Looked up again because NearLimit may just have freed the first mark of the chain, or its
    // only one.
    const int32_t chain = BrushChainFirst(key.owner, index);
    if (chain == FX_MARK_NONE) {
      InsertAfter(nullptr, FX_MARK_NONE, index);
    } else {
      const int32_t after = LinkPoint(chain, m);
      if (after == FX_MARK_NONE) {
        // A new first mark of the chain: before the old first.
        m->next = chain;
        s_marks.marks[chain].prev = index;
      } else {
        InsertAfter(nullptr, after, index);
      }
    }
  } else {
    int32_t* head = HeadOf(m);
    // The head is read again for LinkPoint after this call, since the mark freed here may have
    // been the first of the list.
    NearLimit(*head, m->origin, m->radius, owner);
    InsertAfter(head, LinkPoint(*head, m), index);
    if (special) ++s_marks.classCounts[cls];
  }
  // -1 marks a free record: a mark made at time 0 must not look free.
  m->lastDrawn = s_marks.time > 0 ? s_marks.time - 1 : 0;
  m->created = s_marks.time;
  m->firstTri = firstTri;
  m->firstVert = firstVert;
  m->triCount = static_cast<uint16_t>(triCount);
  m->vertCount = static_cast<uint16_t>(vertCount);
  Sys_LeaveCritSect(CRITSECT_FX_DRAW);
  int32_t t = 0;
  // The groups are walked in the order they were taken, so each group's count hands out the sorted
  // triangles exactly as they were paired above.
  for (int32_t g = firstTri; g != FX_MARK_NONE; g = s_marks.tris[g].next) {
    FxMarkTriGroup& group = s_marks.tris[g];
    group.key = sorted[t].key;
    for (int32_t k = 0; k < group.count; ++k, ++t) std::memcpy(group.tris[k], sorted[t].verts, sizeof(group.tris[k]));
  }
  int32_t v = 0;
  for (int32_t g = firstVert; g != FX_MARK_NONE; g = s_marks.verts[g].next)
    for (int32_t k = 0; k < 2; ++k, ++v) s_marks.verts[g].verts[k] = v < vertCount ? verts[v] : FxMarkVertex{};
  ++s_marks.changeCount;
  return true;
}

void FX_PlaceMark(int32_t, const Material* worldMaterial, const Material* modelMaterial, const float* axis,
                  const float* origin, float rotation, uint32_t color, float radius, int32_t ownerEntity, bool special,
                  bool skipWorld, int32_t specialClass, uint8_t fade) {
  // Written as a negated comparison so that a radius that is not a number is refused along with
  // the small ones.
  if (!Enabled(fx_marks) || s_marks.disabled || !(radius >= kMinRadius)) return;
  FxMarkQuery q{};
  std::memcpy(q.origin, origin, sizeof(q.origin));
  q.radius = radius;
  q.radiusSq = radius * radius;
  std::memcpy(q.axis, axis, sizeof(q.axis));
  // The second texture axis turns about the first by the rotation; the third completes them.
  const float c = std::cos(rotation), s = std::sin(rotation);
  float second[3];
  float cross[3];
  Math_Vec3Cross(q.axis[0], q.axis[1], cross);
  // Relies on the first two rows being unit length and perpendicular. With the first along x, the
  // second along y and a quarter turn, the second becomes z and the third becomes -y.
  for (int32_t i = 0; i < 3; ++i) second[i] = q.axis[1][i] * c + cross[i] * s;
  std::memcpy(q.axis[1], second, sizeof(second));
  Math_Vec3Cross(q.axis[0], q.axis[1], q.axis[2]);
  q.ownerEntity = ownerEntity;
  q.special = special;
  q.specialClass = specialClass;
  q.fade = fade;
  q.color = color;
  const FxRendererServices* r = FX_Renderer();
  Sys_EnterCritSect(CRITSECT_FX_LISTS);
  // The material is set before each pass because FX_AddMark copies it from the query into the
  // mark. FX_AddMark takes the draw lock while the list lock is held here, so the two must not be
  // nested the other way round.
  q.material = worldMaterial;
  if (!skipWorld) r->clipMarks(&q, 0, worldMaterial);
  q.material = modelMaterial;
  if (Enabled(fx_marks_smodels) || Enabled(fx_marks_ents)) r->clipMarks(&q, 1, modelMaterial);
  Sys_LeaveCritSect(CRITSECT_FX_LISTS);
}

void FX_ImpactMark(int32_t localClient, const FxElemDef* def, const FxFrame* frame, uint32_t seed, int32_t ownerEntity,
                   bool special, bool skipWorld, int32_t specialClass) {
  if (s_marks.disabled || !def->visualCount) return;
  // This turns a full class away before any sampling or clipping; FX_AddMark tests the count again
  // under the lock.
  if (special && (specialClass < 0 || specialClass >= FX_MARK_SPECIAL_CLASSES ||
                  s_marks.classCounts[specialClass] > FX_MARK_SPECIAL_MAX))
    return;
  FxVisualSampler sampler;
  FX_SetupVisualSampler(def, nullptr, static_cast<int32_t>(seed), 0.0f, &sampler);
  const float* q = sampler.sample;
  const float rw = FX_RandomEntry(seed, kRadiusSlot);
  // A base of 4 and an amplitude of 2 with a random entry of 0.5 give a radius of 5. The same seed
  // gives the same radius again.
  const float radius = rw * q[17] + q[7];
  FxVisualState state{};
  FX_SampleVisualColor(&sampler, 1.0f, &state);
  uint32_t color = 0;
  for (int32_t i = 0; i < 4; ++i) {
    // Rounds to nearest, so 0.5 becomes 128. The clamp comes before the cast because converting a
    // negative float to an unsigned integer is undefined. Component 0 lands in the lowest byte.
    float b = std::floor(state.color[i] * 255.0f + 0.5f);
    b = b < 0.0f ? 0.0f : (b > 255.0f ? 255.0f : b);
    color |= static_cast<uint32_t>(b) << (8 * i);
  }
  // A mark visual is three materials: the world's, the models', and one the drawing of glass uses.
  const uint32_t visual = def->visualCount > 1 ? (def->visualCount * FX_Random16(seed, FX_RAND_VISUAL)) >> 16 : 0;
  const Material* const* materials = reinterpret_cast<const Material* const*>(def->visuals) + visual * 3;
  Axis3 axis;
  Math_QuatToAxis(frame->quat, axis);
  FX_PlaceMark(localClient, materials[0], materials[1], &axis[0][0], frame->origin, state.rotation, color, radius,
               ownerEntity, special, skipWorld, specialClass, def->markFade);
}

void FX_ClearEntityMarks(int32_t entity) {
  FreeWhere(entity, [](const FxMark&, uint8_t) { return true; }, 0);
}

void FX_ClearEntityMarksOfKind(int32_t entity, uint8_t kind) {
  FreeWhere(entity, [](const FxMark& m, uint8_t k) { return m.key.kind == k; }, kind);
}

void FX_SnapshotEntityModels(FxMarkModelSnapshot* snapshot, const void* const* models, const uint32_t* values,
                             int32_t modelCount, bool brush, uint16_t brushIndex) {
  std::memset(static_cast<void*>(snapshot), 0, sizeof(*snapshot));
  // Stops at 32 models because the key holds the model number in five bits.
  const int32_t n = models ? (modelCount < 32 ? modelCount : 32) : 0;
  for (int32_t i = 0; i < n; ++i) {
    snapshot->models[i] = models[i];
    snapshot->values[i] = values ? values[i] : 0;
  }
  snapshot->modelCount = n > 0 ? n : 0;
  snapshot->brush = brush;
  snapshot->brushIndex = brushIndex;
}

void FX_RemapEntityMarks(const FxMarkModelSnapshot* snapshot, int32_t entity, const void* const* newModels,
                         int32_t newModelCount, bool newBrush, uint16_t newBrushIndex) {
  if (entity < 0 || entity >= FX_MARK_ENTITY_LIMIT) return;
  // A changed or removed brush model takes only the entity-model marks with it; bone marks are
  // decided by the model lists below.
  if (snapshot->brush && (!newBrush || newBrushIndex != snapshot->brushIndex))
    FX_ClearEntityMarksOfKind(entity, FX_MARK_ENTITY_MODEL);
  if (snapshot->modelCount <= 0) return;
  if (!newModels || newModelCount <= 0) {
    FX_ClearEntityMarksOfKind(entity, FX_MARK_BONE);
    return;
  }
  // Maps old model numbers to new ones by pointer. Old models A, B, C and new models C, A give 1,
  // -1, 0: marks on B are freed, the others are renumbered. A model listed twice maps to its first
  // place in the new list.
  int32_t map[32];
  for (int32_t i = 0; i < 32; ++i) {
    map[i] = -1;
    if (i >= snapshot->modelCount) continue;
    for (int32_t j = 0; j < newModelCount && j < 32; ++j)
      if (newModels[j] == snapshot->models[i]) {
        map[i] = j;
        break;
      }
  }
  Sys_EnterCritSect(CRITSECT_FX_DRAW);
  for (int32_t i = s_marks.entityHeads[entity]; i != FX_MARK_NONE;) {
    FxMark& m = s_marks.marks[i];
    const int32_t next = m.next;
    if (m.key.kind == FX_MARK_BONE) {
      const int32_t to = map[m.key.bone & 0x1f];
      if (to < 0) {
        FX_FreeMark(i);
      } else {
        // Only the low five bits change. Each triangle group has its own copy of the key, so the
        // groups have to be renumbered together with the mark.
        m.key.bone = static_cast<uint8_t>((m.key.bone & 0xe0) | to);
        for (int32_t g = m.firstTri; g != FX_MARK_NONE; g = s_marks.tris[g].next)
          s_marks.tris[g].key.bone = static_cast<uint8_t>((s_marks.tris[g].key.bone & 0xe0) | to);
      }
    }
    i = next;
  }
  Sys_LeaveCritSect(CRITSECT_FX_DRAW);
}

// Elements of the decal kind leave their mark where they spawn, with the owner entity and the
// decal options (0x100 special class, 0x80 skip the world) that the effect's request carried.
void FX_SpawnImpactMark(FxEffect* effect, const FxElemDef* def, const FxFrame* frame, uint32_t seed) {
  if (!effect) {
    FX_ImpactMark(0, def, frame, seed, 2047, false, false, 0);
    return;
  }
  // Owner 2047 means no entity, which is also what a mark without an effect gets.
  const int32_t owner = effect->decalEntity < FX_DECAL_ENTITY_NONE ? effect->decalEntity : 2047;
  FX_ImpactMark(0, def, frame, seed, owner, (effect->effectFlags & 0x100) != 0, (effect->effectFlags & 0x80) != 0,
                effect->decalParams);
}
