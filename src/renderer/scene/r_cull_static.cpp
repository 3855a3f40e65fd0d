/*
 * Marks the static models and world surfaces that a set of planes can see, by walking the world's
 * cull tree. R_CellStaticCull stores the chosen set's bit arrays in the calling thread's context,
 * R_CullTreeBuildSigns prepares the planes, and R_CullTreeNode recurses, dropping planes that a
 * box is fully in front of. The context must be set before the other two run, because the node
 * walk takes its output arrays from there. Bits are only added here, never cleared.
 */
#include "renderer/scene/r_cull_static.h"

#include <atomic>

#include "core/worker_jobs.h"

namespace {
// Each worker keeps its own pair; commands for different sets run side by side.
thread_local WorkerCullContext t_cullContext;

void AtomicMark(uint32_t* bits, uint32_t n) {
  // Other workers may mark elements that share this word, and a plain read and write could lose
  // their bits. Relaxed order is enough because no other data is published through the bit.
  // Element 70 is in word 2.
  std::atomic_ref<uint32_t>(bits[n >> 5]).fetch_or(R_VisBit(n), std::memory_order_relaxed);
}

bool Marked(const uint32_t* bits, uint32_t n) {
  // A bit another worker has just set may be missed, which only costs a repeated box test.
  return (std::atomic_ref<const uint32_t>(bits[n >> 5]).load(std::memory_order_relaxed) & R_VisBit(n)) != 0;
}

// n . (c + s * h, 1): the box corner farthest along the normal (s the sign vector), or the
// nearest one with -s.
float CornerDistance(const float* plane, const float* sign, const float* centre, const float* half, float dir) {
  const float px = centre[0] + dir * sign[0] * half[0];
  const float py = centre[1] + dir * sign[1] * half[1];
  const float pz = centre[2] + dir * sign[2] * half[2];
  return plane[0] * px + plane[1] * py + plane[2] * pz + plane[3];
}

// The smallest of the largest distances over the planes, starting at 1.
float MinLargestDistance(const float* centre, const float* half, const CullPlanePair* const* planes, int32_t count) {
  // A result of 0 or less means the whole box is behind at least one plane. With no planes the
  // result stays 1, which counts as visible.
  float least = 1.0f;
  for (int32_t i = 0; i < count; ++i) {
    const float d = CornerDistance(planes[i]->plane, planes[i]->sign, centre, half, 1.0f);
    if (d < least) least = d;
  }
  return least;
}
}  // namespace

WorkerCullContext* R_GetWorkerCullContext() { return &t_cullContext; }

void R_CellStaticCull(const CellStaticCmd* cmd) {
  const SceneWorld* world = R_GetSceneWorld();
  if (!world || !world->visSets || cmd->setIndex >= R_VIS_SET_COUNT) return;
  t_cullContext.smodelBits = world->visSets->sets[cmd->setIndex];
  // The surface sets follow the model sets in the same array, R_VIS_SET_COUNT entries later.
  t_cullContext.surfaceBits = world->visSets->sets[cmd->setIndex + R_VIS_SET_COUNT];
  R_CullTreeBuildSigns(cmd);
}

void R_CullTreeBuildSigns(const CellStaticCmd* cmd) {
  if (!cmd->root) return;
  CullPlanePair pairs[R_CULL_MAX_PLANES];
  const CullPlanePair* list[R_CULL_MAX_PLANES];
  // Planes past the limit are left out, which can only mark more elements, never fewer.
  const int32_t count = cmd->planeCount > R_CULL_MAX_PLANES ? R_CULL_MAX_PLANES : cmd->planeCount;
  for (int32_t i = 0; i < count; ++i) {
    const CullPlane& p = cmd->planes[i];
    CullPlanePair& pair = pairs[i];
    pair.plane[0] = p.normal[0];
    pair.plane[1] = p.normal[1];
    pair.plane[2] = p.normal[2];
    // Added, not subtracted, in CornerDistance: a point is in front when normal . p + dist > 0,
    // the opposite sign convention to CellNodePlane.
    pair.plane[3] = p.dist;
    for (int32_t k = 0; k < 3; ++k) pair.sign[k] = p.normal[k] >= 0.0f ? 1.0f : -1.0f;
    pair.sign[3] = 0.0f;
    list[i] = &pair;
  }
  R_CullTreeNode(cmd->root, list, count);
}

void R_CullTreeNode(const CullTreeNode* node, const CullPlanePair* const* planes, int32_t planeCount) {
  const CullPlanePair* kept[R_CULL_MAX_PLANES];
  int32_t keptCount = 0;
  float least = 1.0f;
  for (int32_t i = 0; i < planeCount; ++i) {
    const CullPlanePair* pair = planes[i];
    const float smallest = CornerDistance(pair->plane, pair->sign, node->centre, node->halfSize, -1.0f);
    const float largest = CornerDistance(pair->plane, pair->sign, node->centre, node->halfSize, 1.0f);
    // Only a plane the box crosses or lies behind is passed on. For normal (1, 0, 0) and dist -10,
    // a box at x 12 with half-size 4 spans -2 to 6, so the plane is kept; at x 20 it spans 6 to 14
    // and is dropped. Dropping it for the whole subtree relies on child boxes lying inside their
    // parent's.
    if (smallest < 0.0f) kept[keptCount++] = pair;
    if (largest < least) least = largest;
  }
  if (least <= 0.0f) return;

  const WorkerCullContext& ctx = t_cullContext;
  const WorldDpvs* dpvs = R_GetSceneWorld()->dpvs;
  const uint32_t* surfaceList = dpvs->cullTreeSurfaces + node->firstSurface;
  // The whole box is in front of every plane, so its elements are marked without tests or descent.
  // An inner node's lists must therefore cover everything below it.
  if (keptCount == 0) {
    for (uint16_t i = 0; i < node->smodelCount; ++i) AtomicMark(ctx.smodelBits, node->smodels[i]);
    for (uint16_t i = 0; i < node->surfaceCount; ++i) AtomicMark(ctx.surfaceBits, surfaceList[i]);
    return;
  }
  if (node->childCount) {
    // childOffset is in bytes from this node, and the children lie next to each other.
    const auto* child = reinterpret_cast<const CullTreeNode*>(reinterpret_cast<const uint8_t*>(node) + node->childOffset);
    for (uint16_t i = 0; i < node->childCount; ++i) R_CullTreeNode(child + i, kept, keptCount);
    return;
  }
  // A straddling leaf: each element's own box against the planes it straddles.
  for (uint16_t i = 0; i < node->smodelCount; ++i) {
    const uint16_t n = node->smodels[i];
    // An element can already be marked through another node or command; skipping it saves the box
    // test.
    if (Marked(ctx.smodelBits, n)) continue;
    const StaticModelBounds& b = dpvs->smodelBounds[n];
    if (MinLargestDistance(b.centre, b.halfSize, kept, keptCount) > 0.0f) AtomicMark(ctx.smodelBits, n);
  }
  for (uint16_t i = 0; i < node->surfaceCount; ++i) {
    const uint32_t s = surfaceList[i];
    if (Marked(ctx.surfaceBits, s)) continue;
    const SurfaceBounds& b = dpvs->surfaceBounds[s];
    if (MinLargestDistance(b.centre, b.halfSize, kept, keptCount) > 0.0f) AtomicMark(ctx.surfaceBits, s);
  }
}

void R_CellStaticJob(const void* cmd) { R_CellStaticCull(static_cast<const CellStaticCmd*>(cmd)); }
