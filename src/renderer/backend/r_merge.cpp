/*
 * Draws the sub-lists of a surface list either merged by sort key or one after another.
 * R_SubListBounds turns a sub-list into a byte range, a cursor pairs that range with its
 * operations, and the cursors stay sorted so the one with the smallest key draws next. A draw
 * moves the range forward, after which the cursor takes a new key and sinks back into place. The
 * light merge adds up to four light lists with their own scissor rectangles, and the splitter runs
 * the same merge with skip instead of draw to cut a list into pieces.
 */
#include "renderer/backend/r_merge.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Bytes per unit of a sub-list's count, indexed by sub-list number. Where the entry is 1, the
// count is already in bytes.
constexpr uint32_t kEntrySize[R_SUBLIST_COUNT] = {4, 1, 1, 4, 16, 16, 32, 232, 32, 4, 4};

// Sequential drawing follows the order in these arrays; in a merge the key decides first. Callers
// pass the length by hand, so it must change with the array.
const int32_t kFull[] = {0, 1, 2, 4, 6, 7, 8, 9, 10};
const int32_t kThree[] = {0, 1, 2};
const int32_t kDepth[] = {0, 1, 2, 4};
const int32_t kNonWorld[] = {1, 2, 4, 6, 7, 8, 9, 10};
const int32_t kLightKinds[] = {0, 3, 1, 2, 4, 6, 7, 8, 9, 10};

bool Empty(const SubListBounds& b) { return b.next >= b.end; }

// Adds a cursor only for a non-empty range, because the key is read from its first entry. The
// cursor points into set->bounds, so the set must stay where it is while cursors live.
void Push(MergeSet* set, int32_t setIndex, int32_t sub, uint32_t id, const SubListOpsTable ops) {
  const SubListBounds& b = set->bounds[setIndex][sub];
  if (Empty(b) || set->live >= static_cast<uint32_t>(R_MERGE_LIGHT_CURSORS)) return;
  MergeCursor& c = set->cursors[set->live++];
  c.zero = 0;
  c.id = id;
  c.ops = &ops[sub];
  c.bounds = &set->bounds[setIndex][sub];
  c.key = c.ops->key(c.bounds);
}

void Prologue(DrawContext context, const SurfaceList* list) {
  R_SetLightSet(context.source, list->batch.lightSetId, false, false,
                static_cast<const LightingParams*>(list->batch.lightingSource));
  R_CommitViewport(context);
}

// Clears the remembered placements and the projection override, so state left by this list's
// batches does not carry over into the next one.
void Epilogue(DrawContext context) {
  CodeConstantSource* s = context.source;
  for (auto& p : s->lastWorldPlacement) p = nullptr;
  s->lastPlacement = nullptr;
  R_SetProjectionOverride(s, false);
  const int32_t kind = s->sceneFlag ? 0 : -1;
  if (context.state->depthRangeKind != kind) R_SetDepthRange(context.state, kind);
}

// Keys matter only while two or more cursors compete. The last one left is drained without reading
// keys or reinserting.
void RunSimple(const BatchDrawArgs* args, MergeSet* set) {
  if (set->live == 0) return;
  if (set->live > 1) R_MergeSortCursors(set);
  while (set->live > 1) {
    MergeCursor& c = set->cursors[set->first];
    if (c.ops->draw(args, c.bounds)) {
      c.key = c.ops->key(c.bounds);
      R_MergeReinsertFirst(set);
    } else {
      ++set->first;
      --set->live;
    }
  }
  MergeCursor& last = set->cursors[set->first];
  while (last.ops->draw(args, last.bounds)) {
  }
}

// The technique type is a separate parameter so that the depth merge can replace the one in the
// batch block. The sub-list number serves as cursor id, so on equal keys the lower sub-list draws
// first.
void SimpleMerge(DrawContext context, const SurfaceList* list, const int32_t* subs, int32_t n, int32_t techniqueType,
                 const SubListOpsTable ops) {
  Prologue(context, list);
  const BatchDrawArgs args{context, &list->batch, techniqueType};
  MergeSet set{};
  for (int32_t i = 0; i < n; ++i) set.bounds[0][subs[i]] = R_SubListBounds(list, subs[i]);
  for (int32_t i = 0; i < n; ++i) Push(&set, 0, subs[i], static_cast<uint32_t>(subs[i]), ops);
  RunSimple(&args, &set);
  Epilogue(context);
}

void Sequential(DrawContext context, const SurfaceList* list, const int32_t* subs, int32_t n,
                const SubListOpsTable ops) {
  Prologue(context, list);
  const BatchDrawArgs args{context, &list->batch, list->batch.techniqueType};
  for (int32_t i = 0; i < n; ++i) {
    SubListBounds b = R_SubListBounds(list, subs[i]);
    if (Empty(b)) continue;
    while (ops[subs[i]].draw(&args, &b)) {
    }
  }
  Epilogue(context);
}

bool SameRect(const CodeRect& a, const CodeRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Rectangles that do not overlap, or only touch, give a zero-sized one at b's corner, never a
// negative size.
CodeRect Intersect(const CodeRect& a, const CodeRect& b) {
  const int32_t x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int32_t x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  if (x1 <= x0 || y1 <= y0) return {b.x, b.y, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
}  // namespace

SubListBounds R_SubListBounds(const SurfaceList* list, int32_t sub) {
  const uint8_t* start = static_cast<const uint8_t*>(list->data[sub]);
  const uint32_t count = list->count[sub];
  // Three null pointers count as an empty range, so callers need no separate check for absent
  // data.
  if (!start) return {nullptr, nullptr, nullptr};
  uint32_t bytes;
  if (sub == SUBLIST_WORLD_RUNS || sub == SUBLIST_LIGHT_WORLD_RUNS)
    bytes = count <= 1 ? 0 : (count - 1) * 4;  // the count holds one terminator word
  else
    bytes = count * kEntrySize[sub];
  const bool stream = sub == SUBLIST_SMODELS || sub == SUBLIST_SMODELS_INSTANCED;
  return {start, start + bytes, stream ? list->groupRecords[sub - SUBLIST_SMODELS] : nullptr};
}

// Orders by key, then by id. Full equality counts as already in order, so sorting does not swap
// equal cursors.
bool R_MergeCursorPrecedes(const MergeCursor* a, const MergeCursor* b) {
  if (a->key != b->key) return a->key < b->key;
  const uint64_t ia = static_cast<uint64_t>(a->id) << 32 | a->zero;
  const uint64_t ib = static_cast<uint64_t>(b->id) << 32 | b->zero;
  return ia <= ib;
}

// Insertion sort from the back: the cursors after i are already sorted, and cursor i sinks to its
// place. Keys 7, 3, 5 become 7, 3, 5 and then 3, 5, 7.
void R_MergeSortCursors(MergeSet* set) {
  MergeCursor* c = set->cursors + set->first;
  const int32_t n = static_cast<int32_t>(set->live);
  for (int32_t i = n - 2; i >= 0; --i)
    for (int32_t j = i; j + 1 < n && !R_MergeCursorPrecedes(&c[j], &c[j + 1]); ++j) std::swap(c[j], c[j + 1]);
}

// Needs all cursors but the first to be in order already, which holds when only the first one's
// key has changed.
void R_MergeReinsertFirst(MergeSet* set) {
  MergeCursor* c = set->cursors + set->first;
  const uint32_t n = set->live;
  for (uint32_t j = 0; j + 1 < n && !R_MergeCursorPrecedes(&c[j], &c[j + 1]); ++j) std::swap(c[j], c[j + 1]);
}

void R_MergeFull(DrawContext context, const SurfaceList* list, const SubListOpsTable ops) {
  SimpleMerge(context, list, kFull, 9, list->batch.techniqueType, ops);
}
void R_MergeThree(DrawContext context, const SurfaceList* list, const SubListOpsTable ops) {
  SimpleMerge(context, list, kThree, 3, list->batch.techniqueType, ops);
}
void R_MergeDepth(DrawContext context, const SurfaceList* list, int32_t techniqueType, const SubListOpsTable ops) {
  SimpleMerge(context, list, kDepth, 4, techniqueType, ops);
}
void R_DrawSequentialFull(DrawContext context, const SurfaceList* list, const SubListOpsTable ops) {
  Sequential(context, list, kFull, 9, ops);
}
// Passes a length of 1, so only sub-list 0 is drawn; R_DrawSequentialNonWorld draws the other
// eight of the full set.
void R_DrawSequentialWorld(DrawContext context, const SurfaceList* list, const SubListOpsTable ops) {
  Sequential(context, list, kThree, 1, ops);
}
void R_DrawSequentialNonWorld(DrawContext context, const SurfaceList* list, const SubListOpsTable ops) {
  Sequential(context, list, kNonWorld, 8, ops);
}

// Finds the circle where sight lines from the eye touch the sphere, and projects its four extreme
// points. A bound that cannot be found stays at the screen edge, so the rectangle errs towards
// being too large.
CodeRect R_LightScreenRect(const MergeView* view, const float* origin, float radius) {
  float bound[4] = {1.0f, -1.0f, 1.0f, -1.0f};  // x-max, x-min, y-max, y-min
  const float d[3] = {origin[0] - view->origin[0], origin[1] - view->origin[1], origin[2] - view->origin[2]};
  const float h = Dot3(d, d);
  const float s = h - radius * radius;
  // s is the squared tangent length. With the eye inside the sphere or almost on it there is no
  // usable circle, and the whole viewport is returned.
  if (s > 1.0f) {
    float centre[3];
    // For distance 5 and radius 3, h is 25 and s is 16: the circle's centre lies 3.2 from the eye
    // and its radius is 2.4.
    for (int32_t k = 0; k < 3; ++k) centre[k] = view->origin[k] + d[k] * (s / h);
    const float circle = radius * std::sqrt(s / h);
    for (int32_t i = 0; i < 4; ++i) {
      const float* other = i < 2 ? view->axis[2] : view->axis[1];
      float dir[3] = {d[1] * other[2] - d[2] * other[1], d[2] * other[0] - d[0] * other[2],
                      d[0] * other[1] - d[1] * other[0]};
      float len = std::sqrt(Dot3(dir, dir));
      // The cross product is zero when the light lies exactly along the axis; a length of 1 then
      // avoids dividing by zero and leaves p at the centre.
      if (!(len > 0.0f)) len = 1.0f;
      const float sign = (i % 2 == 0) ? 1.0f : -1.0f;
      float p[3];
      for (int32_t k = 0; k < 3; ++k) p[k] = centre[k] + sign * circle * dir[k] / len;
      // The side planes must come in the order of bound: x-max, x-min, y-max, y-min.
      const float* plane = view->sidePlanes[i];
      if (Dot3(plane, p) + plane[3] <= 0.0f) continue;
      const float rel[3] = {p[0] - view->origin[0], p[1] - view->origin[1], p[2] - view->origin[2]};
      const float (*m)[4] = view->projection;
      const float w = rel[0] * m[0][3] + rel[1] * m[1][3] + rel[2] * m[2][3] + m[3][3];
      // A point at or behind the eye has no valid perspective divide.
      if (!(w > 0.0f)) continue;
      const int32_t col = i < 2 ? 0 : 1;
      const float v = (rel[0] * m[0][col] + rel[1] * m[1][col] + rel[2] * m[2][col] + m[3][col]) / w;
      bound[i] = std::clamp(v, -1.0f, 1.0f);
    }
  }
  const float W = static_cast<float>(view->viewport.width), H = static_cast<float>(view->viewport.height);
  CodeRect r;
  // Near edges round down and far edges up, so partly covered pixels are kept. At width 1280,
  // bounds -0.5 and 0.25 give x 320 and width 480. Screen y runs downwards, so the top comes from
  // y-max.
  r.x = static_cast<int32_t>(std::floor((bound[1] + 1.0f) * W * 0.5f));
  r.y = static_cast<int32_t>(std::floor((1.0f - bound[2]) * H * 0.5f));
  r.width = static_cast<int32_t>(std::ceil((bound[0] + 1.0f) * W * 0.5f)) - r.x;
  r.height = static_cast<int32_t>(std::ceil((1.0f - bound[3]) * H * 0.5f)) - r.y;
  r.x += view->viewport.x;
  r.y += view->viewport.y;
  return r;
}

void R_MergeLightScissored(DrawContext context, const MergeView* view, const SurfaceList* list, bool includeLightLists,
                           const SubListOpsTable ops) {
  Prologue(context, list);
  MergeSet set{};
  // Uses the set index as cursor id, so on equal keys the base list draws before the light lists.
  // Returns false if no cursor was added; the slot can then be reused, as nothing points into it.
  auto pushList = [&](int32_t setIndex, const SurfaceList* l) {
    for (int32_t sub : kLightKinds) set.bounds[setIndex][sub] = R_SubListBounds(l, sub);
    const uint32_t before = set.live;
    for (int32_t sub : kLightKinds) Push(&set, setIndex, sub, static_cast<uint32_t>(setIndex), ops);
    return set.live > before;
  };
  pushList(0, list);
  set.rects[0] = view->scissor;
  set.wholeView[0] = 1;
  set.blocks[0] = &list->batch;
  set.setCount = 1;
  if (includeLightLists) {
    const uint32_t n = std::min<uint32_t>(view->lightListCount, 4);
    for (uint32_t j = 0; j < n; ++j) {
      const SurfaceList* l = view->lightLists[j];
      if (!l || !pushList(static_cast<int32_t>(set.setCount), l)) continue;
      const uint32_t light = R_SingleLightOfSet(l->batch.lightSetId);
      CodeRect rect = view->scissor;
      if (view->lightSpheres && light < view->lightCount)
        rect = Intersect(R_LightScreenRect(view, view->lightSpheres[light], view->lightSpheres[light][3]), view->scissor);
      set.rects[set.setCount] = rect;
      set.wholeView[set.setCount] = SameRect(rect, view->scissor) ? 1 : 0;
      set.blocks[set.setCount] = &l->batch;
      ++set.setCount;
    }
  }
  if (set.live > 1) R_MergeSortCursors(&set);
  uint32_t currentSet = 0;
  bool previousWhole = true;
  while (set.live > 0) {
    MergeCursor* c = &set.cursors[set.first];
    const uint32_t i = c->id;
    const BatchBlock* block = set.blocks[i];
    if (block->lightSetId != currentSet) {
      // The call is skipped only when the scissor in force and the new one both equal the view's.
      if (!(set.wholeView[i] && previousWhole)) R_SetScissor(context.state, &set.rects[i]);
      R_SetLightSet(context.source, block->lightSetId, false, false,
                    static_cast<const LightingParams*>(block->lightingSource));
      currentSet = block->lightSetId;
    }
    previousWhole = set.wholeView[i] != 0;
    // Lets the cursor go on drawing while it stays below the runner-up's key. With keys 5 and 9
    // the limit is 8, so reaching 9 causes a reinsert, where the id settles the tie.
    const uint64_t limit =
        set.live > 1 ? std::max(c->key, set.cursors[set.first + 1].key - 1) : ~0ull;
    const BatchDrawArgs args{context, block, block->techniqueType};
    bool reinserted = false;
    while (c->ops->draw(&args, c->bounds)) {
      c->key = c->ops->key(c->bounds);
      if (c->key > limit) {
        R_MergeReinsertFirst(&set);
        reinserted = true;
        break;
      }
    }
    if (!reinserted) {
      ++set.first;
      --set.live;
    }
  }
  if (!previousWhole) R_SetScissor(context.state, &set.rects[0]);
  Epilogue(context);
}

// Cuts lists[0] into pieces of equal batch count and returns the total. Only data, count and group
// records of the first three sub-lists are written; the caller must supply the pieces' other
// fields.
uint32_t R_SplitSurfaceList(SurfaceList* lists, int32_t pieces, const SubListOpsTable ops) {
  auto skipMerge = [&](const SurfaceList* l, MergeSet* set) {
    *set = {};
    for (int32_t sub : kThree) set->bounds[0][sub] = R_SubListBounds(l, sub);
    for (int32_t sub : kThree) Push(set, 0, sub, static_cast<uint32_t>(sub), ops);
    if (set->live > 1) R_MergeSortCursors(set);
  };
  auto skipOne = [&](MergeSet* set) {
    MergeCursor& c = set->cursors[set->first];
    if (c.ops->skip(c.bounds)) {
      c.key = c.ops->key(c.bounds);
      R_MergeReinsertFirst(set);
    } else {
      ++set->first;
      --set->live;
    }
  };
  MergeSet set;
  skipMerge(&lists[0], &set);
  uint32_t batches = 0;
  while (set.live > 0) {
    skipOne(&set);
    ++batches;
  }
  if (pieces <= 1) return batches;
  // The last piece takes the remainder: 10 batches in 3 pieces give 3, 3 and 4. With fewer batches
  // than pieces, per is 0 and everything moves to the last piece.
  const uint32_t per = batches / static_cast<uint32_t>(pieces);
  for (int32_t k = 0; k + 1 < pieces; ++k) {
    skipMerge(&lists[k], &set);
    for (uint32_t b = 0; b < per && set.live > 0; ++b) skipOne(&set);
    for (int32_t sub : kThree) {
      const uint8_t* start = static_cast<const uint8_t*>(lists[k].data[sub]);
      const SubListBounds& at = set.bounds[0][sub];
      // A skip may leave next beyond the end, so the cut is clamped to keep rest from wrapping
      // around.
      const uint8_t* cut = at.next ? std::min(at.next, at.end) : start;
      const uint8_t* end = at.end;
      const uint32_t kept = start ? static_cast<uint32_t>(cut - start) : 0;
      const uint32_t rest = start ? static_cast<uint32_t>(end - cut) : 0;
      const bool words = sub == SUBLIST_WORLD_RUNS;
      // Adds back the terminator word that R_SubListBounds takes off: 12 bytes kept give a count
      // of 4, which reads back as 12 bytes.
      lists[k].count[sub] = words ? (kept ? kept / 4 + 1 : 0) : kept;
      lists[k + 1].data[sub] = start ? cut : nullptr;
      if (sub != SUBLIST_WORLD_RUNS) lists[k + 1].groupRecords[sub - 1] = lists[k].groupRecords[sub - 1];
      lists[k + 1].count[sub] = words ? (rest ? rest / 4 + 1 : 0) : rest;
    }
  }
  return batches;
}

bool R_SkipDrawSurfBatch(SubListBounds* b) {
  const SceneDrawSurf* s = reinterpret_cast<const SceneDrawSurf*>(b->next);
  const SceneDrawSurf* end = reinterpret_cast<const SceneDrawSurf*>(b->end);
  // Bit 24 and bits 30 to 63 must match for surfaces to share a batch. Keys that differ only in
  // bits 0 to 23 or 25 to 29 stay together.
  constexpr uint64_t kKeyBits = (1ull << 24) | ~((1ull << 30) - 1);
  const SceneDrawSurf* next = s + 1;
  while (next < end && next->data == s->data && ((next->key ^ s->key) & kKeyBits) == 0) ++next;
  b->next = reinterpret_cast<const uint8_t*>(next);
  return next < end;
}

// Sorts in place by data, then key, which brings together the runs that R_SkipDrawSurfBatch looks
// for. Quicksort splits ranges above eight entries, and selection sort finishes the rest. Entries
// equal in both fields may change order.
void R_SortDrawSurfs(SceneDrawSurf* a, uint32_t count) {
  auto less = [](const SceneDrawSurf& x, const SceneDrawSurf& y) {
    return x.data != y.data ? x.data < y.data : x.key < y.key;
  };
  struct Range {
    int64_t lo, hi;
  };
  Range stack[30];
  int32_t depth = 0;
  // Signed 64-bit indices let an empty array give hi = -1, which falls into the small case and
  // returns at once.
  int64_t lo = 0, hi = static_cast<int64_t>(count) - 1;
  for (;;) {
    if (hi - lo + 1 <= 8) {
      for (int64_t end = hi; end > lo; --end) {
        int64_t m = lo;
        for (int64_t i = lo + 1; i <= end; ++i)
          if (less(a[m], a[i])) m = i;  // the first of equal largest ones stays
        std::swap(a[m], a[end]);
      }
      if (depth == 0) return;
      --depth;
      lo = stack[depth].lo;
      hi = stack[depth].hi;
      continue;
    }
    std::swap(a[lo], a[lo + (hi - lo + 1) / 2]);
    const SceneDrawSurf pivot = a[lo];
    int64_t i = lo + 1, j = hi;
    for (;;) {
      while (i <= hi && !less(pivot, a[i])) ++i;
      while (j > lo && !less(a[j], pivot)) --j;
      if (i >= j) break;
      std::swap(a[i], a[j]);
    }
    // j now marks the last entry not above the pivot, so this swap puts the pivot in its final
    // place and both parts exclude it.
    std::swap(a[lo], a[j]);
    // Go on with the smaller part; the larger waits on the stack.
    Range left{lo, j - 1}, right{j + 1, hi};
    if (left.hi - left.lo > right.hi - right.lo) std::swap(left, right);
    // Going on with the smaller part at least halves the range with each push. A 32-bit count
    // falls to eight or fewer before 30 ranges wait, so the depth test drops no range.
    if (right.hi > right.lo && depth < 30) stack[depth++] = right;
    lo = left.lo;
    hi = left.hi;
    if (hi < lo) {
      lo = hi = 0;
      if (depth == 0) return;
      --depth;
      lo = stack[depth].lo;
      hi = stack[depth].hi;
    }
  }
}
