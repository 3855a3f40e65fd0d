// Light grid sampling.
#include "renderer/scene/r_light_grid_sample.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "collision/cm_trace.h"
#include "core/dvar.h"
#include "core/math.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/scene/r_light_cache.h"
#include "renderer/scene/r_fx_services.h"
#include "renderer/scene/r_scene.h"
#include "renderer/scene/r_world.h"

namespace {

// World coordinates are kept within plus or minus this value. A grid point sits at cell * 32 -
// 131072 horizontally and cell * 64 - 131072 vertically, so cell 4099 on x is the point x = 96.
constexpr float GRID_HALF_RANGE = 131072.0f;
constexpr uint8_t KIND_DIRECTIONAL = 1;
constexpr uint8_t KIND_SPOT = 2;
// Nothing in this program reserves lights, so no light index is a reserved one.
constexpr int32_t kReservedLightCount = 0;

// Borrowed and possibly null: SetOf, LightOf and the hero light loops all test it before use.
const LightGridLights* s_lights;

bool DefaultSight(const float* from, const float* to) {
  static const Bounds point{};
  return CM_SightTrace(0, from, to, &point, 0, 0x2001, &CM_GlassFilterClient) == 0;
}
// Never null, because the setter puts DefaultSight back when given null; R_LightGridCornerVisible
// calls it without a test.
LightGridSightFn s_sight = DefaultSight;

// Counts claimed slots of s_patches. RecordPatch can push it above 2 for a moment, so readers must
// clamp it.
std::atomic<uint32_t> s_patchCount;
LightGridPatch s_patches[2];

std::mutex s_logLock;
std::vector<uint64_t> s_log;  // x, y, z cells packed 16 bits each, so sorted by x, then y, then z
constexpr uint32_t kLogCapacity = 8388608;

bool Enabled(const Dvar* d, bool fallback) { return d ? d->current.enabled : fallback; }
int32_t Integer(const Dvar* d, int32_t fallback) { return d ? d->current.integer : fallback; }
float Value(const Dvar* d, float fallback) { return d ? d->current.value : fallback; }

// Null for a missing table or an id out of range. Id 0 gets no special treatment here; callers
// that take 0 as "no set" test for it themselves.
const LightSetRecord* SetOf(uint32_t id) {
  if (!s_lights || !s_lights->sets || id >= s_lights->setCount) return nullptr;
  return &s_lights->sets[id];
}
const PrimaryLight* LightOf(uint32_t index) {
  if (!s_lights || !s_lights->lights || index >= s_lights->lightCount) return nullptr;
  return &s_lights->lights[index];
}
// A null set counts as empty, so loops bounded by this need no null test, and no loop reads beyond
// the fourth light whatever the stored count says.
uint32_t LightCountOf(const LightSetRecord* s) { return s ? std::min<uint32_t>(s->count, 4) : 0; }

bool IsReservedLight(uint32_t light) {
  return kReservedLightCount > 0 && light >= static_cast<uint32_t>(2048 - kReservedLightCount);
}
bool IsSingleReserved(uint32_t set) {
  const LightSetRecord* s = SetOf(set);
  return s && s->count == 1 && IsReservedLight(s->lights[0]);
}

// Equal ids match even when both are 0, but 0 never matches another id. Otherwise one common light
// is enough: {5, 9} and {9, 12} share light 9. An unknown id has no lights and so matches only
// itself.
bool SetsShareLight(uint32_t a, uint32_t b) {
  if (a == b) return true;
  if (a == 0 || b == 0) return false;
  const LightSetRecord* sa = SetOf(a);
  const LightSetRecord* sb = SetOf(b);
  for (uint32_t i = 0; i < LightCountOf(sa); ++i)
    for (uint32_t j = 0; j < LightCountOf(sb); ++j)
      if (sa->lights[i] == sb->lights[j]) return true;
  return false;
}

// Keeps the light set of the heaviest offer, with two exceptions: a held 0 gives way to whatever
// comes next, and a 0 never replaces a held set. Offers (0, 0.5), (7, 0.1), (9, 0.3), (0, 0.6) end
// at set 9. Equal weights keep the earlier set, so the order of offers matters.
struct SetChoice {
  uint32_t set = 0;
  float best = 0.0f;
  void Offer(uint32_t d, float w) {
    bool take;
    if (set == 0)
      take = true;
    else if (d == 0)
      take = false;
    else if (IsSingleReserved(set))
      take = true;
    else if (IsSingleReserved(d))
      take = false;
    else
      take = w > best;
    if (take) set = d, best = w;
  }
};

void ClampPosition(const float* in, float* out) {
  for (int32_t i = 0; i < 3; ++i) out[i] = std::clamp(in[i], -GRID_HALF_RANGE, GRID_HALF_RANGE);
  // std::clamp passes NaN through because its comparisons fail, so NaN is replaced here before it
  // can be turned into a cell number.
  for (int32_t i = 0; i < 3; ++i)
    if (std::isnan(in[i])) out[i] = -GRID_HALF_RANGE;
}

// Trilinear weights, which add up to 1. Bit 2 of the corner number steps along the first
// horizontal axis, bit 1 along the second and bit 0 along z; everything indexed by corner follows
// this order. With fractions 0.25, 0.5 and 0, corner 6 gets 0.25 * 0.5 * 1 = 0.125 and corner 7
// gets 0.
void CornerWeights(const float f1, const float f2, const float fz, float weights[8]) {
  for (int32_t k = 0; k < 8; ++k) {
    const float a = (k & 4) ? f1 : 1.0f - f1;
    const float b = (k & 2) ? f2 : 1.0f - f2;
    const float c = (k & 1) ? fz : 1.0f - fz;
    weights[k] = a * b * c;
  }
}

// The tree form decides every corner's traces from the flags of corners 0 and 1: bit 0 from
// corner 0's lookup and bit 1 from corner 1's. Kept here alone so it can change in one place.
uint8_t TreeTraceFlags(const LightGridTreeResult results[8]) {
  return static_cast<uint8_t>((results[0].traceFlags & 1) | (results[1].traceFlags & 2));
}

// Adds the eight corner cells to the sorted log, each cell once. Cell (1, 2, 3) becomes the key
// 0x000100020003. Which horizontal axis a corner bit stands for does not matter here, since the
// eight combinations cover the same cells either way.
void LogCells(const int32_t cell[3]) {
  std::lock_guard<std::mutex> guard(s_logLock);
  for (int32_t k = 0; k < 8; ++k) {
    const uint64_t x = static_cast<uint16_t>(cell[0] + ((k & 4) ? 1 : 0));
    const uint64_t y = static_cast<uint16_t>(cell[1] + ((k & 2) ? 1 : 0));
    const uint64_t z = static_cast<uint16_t>(cell[2] + (k & 1));
    const uint64_t key = (x << 32) | (y << 16) | z;
    // The binary search serves both to find duplicates and to give the insertion point that keeps
    // the log sorted. Known cells leave the loop before the capacity test, so a full log warns
    // only about new ones.
    auto at = std::lower_bound(s_log.begin(), s_log.end(), key);
    if (at != s_log.end() && *at == key) continue;
    if (s_log.size() > kLogCapacity - 1) {
      R_SceneLimitWarning(R_WARN_LIGHT_GRID_POINTS);
      continue;
    }
    s_log.insert(at, key);
  }
}

// Blocked corners before the first unblocked one are offered to the choice and cleared by it;
// after it they lose colour and weight.
uint16_t ResolveCorners(const uint8_t traceMask[8], bool bitsKnown, uint8_t* bits, const LightGrid* grid,
                        const int32_t cell[3], const float* position, float weights[8], LightGridEntry entries[8]) {
  SetChoice choice;
  bool unblockedSeen = false;
  for (int32_t k = 0; k < 8; ++k) {
    if (entries[k].colorIndex == 0) {
      weights[k] = 0.0f;
      continue;
    }
    // Corners of negligible weight are dropped before the sight test, which saves a trace. Every
    // corner that survives therefore weighs at least 0.001, and R_LightGridSample relies on that
    // when it divides by the total.
    if (weights[k] < 0.001f) {
      weights[k] = 0.0f;
      entries[k].colorIndex = 0;
      continue;
    }
    bool blocked;
    // With known bits no trace is made. Otherwise the blocked bits are ORed into *bits, so the
    // caller must pass it in as 0.
    if (bitsKnown) {
      blocked = (*bits >> k) & 1;
    } else {
      // The mask is tested first: a corner that asks for no trace counts as unblocked and costs
      // nothing.
      blocked = traceMask[k] && !R_LightGridCornerVisible(grid, k, cell, position);
      if (blocked) *bits = static_cast<uint8_t>(*bits | (1u << k));
    }
    // The first unblocked corner restarts the choice with its own set, even set 0, and wipes the
    // corners before it. If 0, 1 and 3 are blocked and 2 is open, only 2 survives. If no corner is
    // open, none is wiped and the blocked ones light the point, so a fully enclosed position still
    // gets a colour. Weights are not rescaled here; users divide by the total.
    if (!unblockedSeen) {
      if (!blocked) {
        unblockedSeen = true;
        choice.set = entries[k].lightSet;
        choice.best = weights[k];
        for (int32_t j = 0; j < k; ++j) {
          entries[j].colorIndex = 0;
          weights[j] = 0.0f;
        }
      } else {
        choice.Offer(entries[k].lightSet, weights[k]);
      }
    } else if (blocked) {
      entries[k].colorIndex = 0;
      weights[k] = 0.0f;
    } else {
      choice.Offer(entries[k].lightSet, weights[k]);
    }
  }
  return static_cast<uint16_t>(choice.set);
}

// Missing tables or an index out of range give all-zero coefficients, so out is filled on those
// paths too.
void DecodeColor(const LightGrid* grid, uint32_t colorIndex, LightGridSH* out) {
  if (!grid->shData || !grid->shOffsets || colorIndex >= grid->shColorCount) {
    std::memset(out, 0, sizeof(*out));
    return;
  }
  R_DecodeSHColor(grid->shThreshold8, grid->shThreshold16, grid->shData + grid->shOffsets[colorIndex], out);
}

// Adds a light from unit direction d with colour c, in the coefficient order of LightGridSH. For d
// = (0, 0, 1) the constant term gets 0.235 * c, the z term 0.471 * c, the 3z^2-1 term 0.147 * c
// and the rest nothing. The unused fourth channel is left alone.
void AddDirectionalLight(LightGridSH* sh, const float* d, const float* c) {
  const float x = d[0], y = d[1], z = d[2];
  const float terms[9] = {0.23529443f,          0.47058916f * x,     0.47058916f * y,
                          0.47058916f * z,      0.8823523f * x * z,  0.8823523f * y * z,
                          0.8823523f * x * y,   0.07352961f * (3.0f * z * z - 1.0f), 0.22058807f * (x * x - y * y)};
  for (int32_t t = 0; t < 9; ++t)
    for (int32_t ch = 0; ch < 3; ++ch) sh->v[t][ch] += terms[t] * c[ch];
}

void RecordPatch(const LightGridRequest& q, const LightGridResult& o) {
  // The atomic add gives each thread its own slot without a lock. A caller that finds both slots
  // taken undoes its add, so the counter settles back at 2.
  const uint32_t slot = s_patchCount.fetch_add(1, std::memory_order_relaxed);
  if (slot >= 2) {
    s_patchCount.fetch_sub(1, std::memory_order_relaxed);
    R_SceneLimitWarning(R_WARN_LIGHT_GRID_PATCHES);
    return;
  }
  LightGridPatch& p = s_patches[slot];
  std::memset(&p, 0, sizeof(p));
  p.tag = q.tag;
  p.count = o.count;
  for (uint32_t i = 0; i < o.count; ++i) {
    p.colors[i] = o.colors[i];
    p.weights[i] = o.weights[i];
  }
  p.sharedFraction = o.sharedFraction;
  p.total = o.total;
  // FLT_MAX marks a patch without a hero position; a fallback colour is marked the same way, as
  // hero lights are not added to it.
  for (int32_t i = 0; i < 3; ++i) p.heroOrigin[i] = (q.heroOrigin && !o.fallbackUsed) ? q.heroOrigin[i] : FLT_MAX;
  if (q.ambientA) std::memcpy(p.ambientA, q.ambientA, 12), p.hasAmbientA = 1;
  if (q.ambientB) std::memcpy(p.ambientB, q.ambientB, 12), p.hasAmbientB = 1;
}

}  // namespace

// Keeps the pointer, not a copy, so the tables must outlive all sampling. Null turns set, light
// and hero lookups off.
void R_SetLightGridLights(const LightGridLights* lights) { s_lights = lights; }
void R_SetLightGridSightForTest(LightGridSightFn sight) { s_sight = sight ? sight : DefaultSight; }

const LightGridPatch* R_GetLightGridPatches(uint32_t* count) {
  *count = std::min<uint32_t>(s_patchCount.load(std::memory_order_relaxed), 2);
  return s_patches;
}
// Resets only the counter; old contents stay in the array until RecordPatch claims the slot and
// clears it.
void R_ResetLightGridPatches() { s_patchCount.store(0, std::memory_order_relaxed); }

uint32_t R_GetLightGridLogCount() {
  std::lock_guard<std::mutex> guard(s_logLock);
  return static_cast<uint32_t>(s_log.size());
}
void R_ClearLightGridLog() {
  std::lock_guard<std::mutex> guard(s_logLock);
  s_log.clear();
  // clear() alone keeps the allocation, which can be large, so the vector is also asked to give
  // its memory back.
  s_log.shrink_to_fit();
}

// Returns a scale from 0 to 1 without the light's colour; a null normal leaves out the facing
// term. Directional lights ignore distance. Others fall off linearly: radius 200 at distance 50
// gives 0.75. For a spot with outer cosine 0.5, inner 0.8 and exponent 2, a cosine of 0.65 gives t
// = 0.5, so the result is 0.75 * 0.25 = 0.1875.
float R_PrimaryLightIntensityAt(const PrimaryLight* light, const float* position, const float* normal) {
  if (light->kind == KIND_DIRECTIONAL) return normal ? std::clamp(Math_Vec3Dot(light->dir, normal), 0.0f, 1.0f) : 1.0f;
  float d[3];
  Math_Vec3Sub(light->origin, position, d);
  const float distSq = Math_Vec3LengthSq(d);
  if (distSq > light->radius * light->radius) return 0.0f;
  const float dist = std::sqrt(distSq);
  // Must come before the division by dist. At the light itself there is no direction, so facing
  // and cone are skipped and the light counts in full.
  if (dist < 0.001f) return 1.0f;
  const float u[3] = {d[0] / dist, d[1] / dist, d[2] / dist};
  const float base = (normal ? std::clamp(Math_Vec3Dot(u, normal), 0.0f, 1.0f) : 1.0f) *
                     (1.0f - std::clamp(dist / light->radius, 0.0f, 1.0f));
  if (light->kind != KIND_SPOT) return base;
  const float c = Math_Vec3Dot(u, light->dir);
  if (!(c > light->cosHalfFovOuter)) return 0.0f;
  // Having passed the outer test, c below the inner cosine means inner is greater than outer, so
  // the divisor is positive.
  if (c < light->cosHalfFovInner) {
    const float t = (c - light->cosHalfFovOuter) / (light->cosHalfFovInner - light->cosHalfFovOuter);
    if (t < 1.0f) return base * std::pow(t, static_cast<float>(light->exponent));
  }
  return base;
}

// Returns 0 when the point is beyond the radius or outside the cone, 3 when it is at the light's
// origin, and 2 when it is lit. Only 2 means that both direction and color are written, so callers
// must test for exactly 2.
int32_t R_HeroLightAt(const HeroLight* light, const float* position, float* direction, float* color) {
  float d[3];
  Math_Vec3Sub(light->origin, position, d);
  const float distSq = Math_Vec3LengthSq(d);
  if (distSq > light->radius * light->radius) return 0;
  const float dist = std::sqrt(distSq);
  if (dist < 0.001f) return 3;
  for (int32_t i = 0; i < 3; ++i) direction[i] = d[i] / dist;
  float factor = 1.0f;
  if (light->kind == KIND_SPOT) {
    const float c = Math_Vec3Dot(direction, light->dir);
    if (c <= light->cosHalfFovOuter) return 0;
    if (c < light->cosHalfFovInner) {
      const float t = (c - light->cosHalfFovOuter) / (light->cosHalfFovInner - light->cosHalfFovOuter);
      if (t < 1.0f) {
        factor = 1.0f;
        // Whole-number power by repeated multiplication; an exponent of 0 or less leaves the
        // factor at 1.
        for (int32_t i = 0; i < light->exponent; ++i) factor *= t;
      }
    }
  }
  const float falloff = factor * (1.0f - std::clamp(dist / light->radius, 0.0f, 1.0f));
  for (int32_t i = 0; i < 3; ++i) color[i] = light->color[i] * falloff;
  return 2;
}

// Rebuilds the corner's world position from the cell and asks for sight from the sampled position
// to it. In the tree form, corner 5 of cell (4096, 4096, 2048) is the point (32, 0, 64).
bool R_LightGridCornerVisible(const LightGrid* grid, int32_t corner, const int32_t cell[3], const float* position) {
  // The first horizontal axis is x in the tree form and the row axis in the other.
  const uint32_t first = grid->treeForm ? 0 : (grid->rowAxis & 1);
  const uint32_t second = 1 - first;
  float point[3];
  for (int32_t i = 0; i < 2; ++i) point[i] = static_cast<float>(cell[i]) * 32.0f - GRID_HALF_RANGE;
  point[2] = static_cast<float>(cell[2]) * 64.0f - GRID_HALF_RANGE;
  if (corner & 4) point[first] += 32.0f;
  if (corner & 2) point[second] += 32.0f;
  if (corner & 1) point[2] += 64.0f;
  float d[3];
  Math_Vec3Sub(position, point, d);
  float len = Math_Vec3Length(d);
  // When the position lies exactly on the corner, d is zero; a length of 1 avoids 0 / 0 and leaves
  // the end point where it is.
  if (len == 0.0f) len = 1.0f;
  // The trace ends 0.01 units short of the corner, on the sampled position's side, so a surface
  // passing through the grid point itself does not have to block it.
  const float moved[3] = {point[0] + d[0] / len * 0.01f, point[1] + d[1] / len * 0.01f, point[2] + d[2] / len * 0.01f};
  return s_sight(position, moved);
}

uint16_t R_LightGridSampleTree(const LightGrid* grid, const float* position, float weights[8],
                               LightGridEntry entries[8], uint8_t* open) {
  float p[3];
  ClampPosition(position, p);
  int32_t cell[3];
  float f[3];
  R_LightGridCell(p, cell, f);
  CornerWeights(f[0], f[1], f[2], weights);
  LightGridTreeResult results[8];
  for (int32_t k = 0; k < 8; ++k) {
    // The lookup's return value is not needed, since a colour index of 0 already marks an absent
    // corner below.
    R_LightGridTreeLookup(&grid->tree, static_cast<uint16_t>(cell[0] + ((k & 4) ? 1 : 0)),
                          static_cast<uint16_t>(cell[1] + ((k & 2) ? 1 : 0)), static_cast<uint16_t>(cell[2] + (k & 1)),
                          &results[k]);
    entries[k] = LightGridEntry{results[k].colorIndex, results[k].lightSet, 0, 0};
  }
  const uint8_t flags = TreeTraceFlags(results);
  uint8_t mask[8] = {};
  bool anyTrace = false;
  for (int32_t k = 0; k < 8; ++k) {
    if (entries[k].colorIndex == 0) continue;
    const int32_t zo = k & 1;
    // Flag bit 0 traces the four lower corners, and the upper ones too while the position is in
    // the lower half of the cell; bit 1 mirrors this for the upper side. With only bit 0 set, a z
    // fraction of 0.25 traces all eight corners, while 0.75 traces only the lower four.
    mask[k] = ((zo == 0 || f[2] < 0.5f) && (flags & 1)) || ((zo == 1 || f[2] >= 0.5f) && (flags & 2));
    anyTrace = anyTrace || mask[k];
  }
  if (Integer(r_vc_makelog, 0) != 0) LogCells(cell);
  *open = 1;
  // A grid without openBelow reports open only above its highest cell; otherwise the result stays
  // 1.
  if (grid->openBelow == 0) *open = cell[2] > grid->maxCell[2] ? 1 : 0;
  uint8_t bits = 0;
  bool known = true;
  // When no corner needs a trace the cache is left alone: known stays true with bits 0, which
  // reads as all corners unblocked. After a miss the bits are cleared, gathered by ResolveCorners
  // and stored under the same clamped position.
  if (anyTrace) known = R_GridPointVisCacheFind(p, &bits);
  if (!known) bits = 0;
  const uint16_t set = ResolveCorners(mask, known, &bits, grid, cell, p, weights, entries);
  if (!known) R_GridPointVisCacheStore(p, bits);
  return set;
}

uint16_t R_LightGridSampleRows(const LightGrid* grid, const float* position, float weights[8],
                               LightGridEntry entries[8], uint8_t* open) {
  float p[3];
  ClampPosition(position, p);
  int32_t cell[3];
  float f[3];
  R_LightGridCell(p, cell, f);
  const uint32_t R = grid->rowAxis & 1, C = grid->columnAxis & 1;
  CornerWeights(f[R], f[C], f[2], weights);
  *open = 1;
  const LightGridEntry* found[8];
  // The four entries for this row fill corners 0 to 3 and those for the next row corners 4 to 7,
  // which matches the weight order with the row axis as first axis. *open is set to 1 beforehand
  // because the fetch only ever clears it.
  R_LightGridFetchRowEntries(grid, cell, found, open);
  int32_t next[3] = {cell[0], cell[1], cell[2]};
  next[R] += 1;
  R_LightGridFetchRowEntries(grid, next, found + 4, open);
  uint8_t mask[8] = {};
  for (int32_t k = 0; k < 8; ++k) {
    if (found[k]) {
      entries[k] = *found[k];
      // Bit k of an entry's mask answers for its role as corner k of this cell; the same entry has
      // other corner numbers in neighbouring cells.
      mask[k] = (found[k]->traceMask >> k) & 1;
    } else {
      entries[k] = LightGridEntry{};
      weights[k] = 0.0f;
    }
  }
  if (Integer(r_vc_makelog, 0) != 0) LogCells(cell);
  uint8_t bits = 0;
  // This form does not use the visibility cache: masked corners are traced on each call and the
  // collected bits are dropped.
  return ResolveCorners(mask, false, &bits, grid, cell, p, weights, entries);
}

// Samples the corners, settles the light set and merges the surviving corners by colour. Corners
// coloured 12, 12 and 30 with weights 0.25, 0.5 and 0.25 become colours {12, 30} with weights
// {0.75, 0.25}. *totalWeight covers survivors only, so it can be less than 1. Callers must provide
// room for eight colours and weights.
uint16_t R_LightGridGatherCorners(const LightGrid* grid, const float* position, int32_t fallbackLightSet,
                                  uint32_t colors[8], float weights[8], uint8_t* count, uint8_t* open,
                                  float* sharedWeight, float* reservedWeight, float* totalWeight) {
  float p[3];
  ClampPosition(position, p);
  float w[8];
  LightGridEntry e[8];
  const uint16_t f = grid->treeForm ? R_LightGridSampleTree(grid, p, w, e, open) : R_LightGridSampleRows(grid, p, w, e, open);
  uint32_t result = f;
  const LightSetRecord* fs = SetOf(f);
  if (fs && fs->count == 1 && fs->lights[0] != 0 && IsReservedLight(fs->lights[0]))
    result = static_cast<uint32_t>(kReservedLightCount - 2047 + fs->lights[0]);
  else if (f == 0 && grid->fallbackFlag && fallbackLightSet != -1)
    result = static_cast<uint32_t>(fallbackLightSet);

  *count = 0;
  *totalWeight = *sharedWeight = *reservedWeight = 0.0f;
  int32_t cell[3];
  float frac[3];
  R_LightGridCell(p, cell, frac);
  for (int32_t k = 0; k < 8; ++k) {
    if (e[k].colorIndex == 0) continue;
    if (SetsShareLight(e[k].lightSet, result)) {
      *sharedWeight += w[k];
    } else if (result != 0 && IsSingleReserved(e[k].lightSet)) {
      // The corner point, as the trace places it.
      const uint32_t first = grid->treeForm ? 0 : (grid->rowAxis & 1);
      float corner[3] = {std::floor(p[0] / 32.0f) * 32.0f, std::floor(p[1] / 32.0f) * 32.0f,
                         std::floor(p[2] / 64.0f) * 64.0f};
      if (k & 4) corner[first] += 32.0f;
      if (k & 2) corner[1 - first] += 32.0f;
      if (k & 1) corner[2] += 64.0f;
      const LightSetRecord* rs = SetOf(result);
      for (uint32_t i = 0; i < LightCountOf(rs); ++i) {
        const PrimaryLight* l = LightOf(rs->lights[i]);
        if (!l) continue;
        // The first light that reaches the corner settles it, so the corner's weight is added at
        // most once.
        if (l->kind == KIND_DIRECTIONAL || R_PrimaryLightReachesPoint(l, corner)) {
          *reservedWeight += w[k];
          break;
        }
      }
    }
    *totalWeight += w[k];
    uint8_t i = 0;
    while (i < *count && colors[i] != e[k].colorIndex) ++i;
    if (i == *count) {
      colors[i] = e[k].colorIndex;
      weights[i] = 0.0f;
      ++*count;
    }
    weights[i] += w[k];
  }
  return static_cast<uint16_t>(result);
}

// The order matters: the fallback is settled first so that there is always at least one colour,
// then the patch is recorded, then the coefficients are blended, and only then are hero and
// ambient light added. The average is read last and so includes them.
void R_LightGridSample(const LightGrid* grid, LightGridRequest* q, LightGridResult* o) {
  std::memset(o, 0, sizeof(*o));
  float shared = 0.0f, reserved = 0.0f;
  o->lightSet = R_LightGridGatherCorners(grid, q->position, q->fallbackLightSet, o->colors, o->weights, &o->count,
                                         &q->open, &shared, &reserved, &o->total);
  // A nonzero count means a corner of at least 0.001 survived, so the total is above zero.
  o->sharedFraction = (o->count && o->lightSet) ? shared / o->total : 0.0f;
  if (o->count == 0) {
    o->count = 1;
    o->weights[0] = 1.0f;
    o->total = 1.0f;
    o->lightSet = 0;
    if (q->kind == 1 && q->open == 0 && Enabled(r_showMissingLightGrid, false)) {
      o->colors[0] = 0;
      o->fallbackUsed = 1;
    } else if (grid->shColorCount > q->open) {
      o->colors[0] = q->open;
      o->sharedFraction = 1.0f;
      o->fallbackUsed = 0;
    } else {
      o->colors[0] = grid->defaultColorIndex;
      o->fallbackUsed = 1;
    }
  }
  if (!(q->flags & LIGHT_GRID_NO_PATCH) && !R_GetModelLightCache()->resetting) RecordPatch(*q, *o);

  if (o->count == 1) {
    DecodeColor(grid, o->colors[0], &o->sh);
  } else if (o->total > 0.0f) {
    for (uint32_t i = 0; i < o->count; ++i) {
      if (o->weights[i] == 0.0f) continue;
      LightGridSH c;
      DecodeColor(grid, o->colors[i], &c);
      // Dividing by the total makes up for dropped corners: weights 0.3 and 0.1 blend as 0.75 and
      // 0.25.
      const float s = o->weights[i] / o->total;
      for (int32_t t = 0; t < 9; ++t)
        for (int32_t ch = 0; ch < 4; ++ch) o->sh.v[t][ch] += c.v[t][ch] * s;
    }
  }

  const bool hero = Enabled(r_heroLighting, true);
  // Turning hero lighting off still lets ambient through when ambientB is given. If both ambients
  // are present, ambientA is the one added.
  if (!o->fallbackUsed && (q->heroOrigin || q->ambientA || q->ambientB) && (hero || q->ambientB)) {
    const float* ambient = q->ambientA ? q->ambientA : q->ambientB;
    if (ambient)
      for (int32_t ch = 0; ch < 3; ++ch) o->sh.v[0][ch] += ambient[ch];
    if (hero && q->heroOrigin && s_lights && s_lights->heroLights) {
      for (int32_t h = 0; h < s_lights->heroCount; ++h) {
        float dir[3], color[3];
        if (R_HeroLightAt(&s_lights->heroLights[h], q->heroOrigin, dir, color) == 2) AddDirectionalLight(&o->sh, dir, color);
      }
    }
  }

  if (q->flags & LIGHT_GRID_NO_AVERAGE) return;  // average and share stay zero
  for (int32_t ch = 0; ch < 3; ++ch) o->average[ch] = o->sh.v[0][ch];
  o->lightShare = 0.0f;
  const LightSetRecord* set = o->lightSet ? SetOf(o->lightSet) : nullptr;
  if (!set) return;
  const uint32_t n = LightCountOf(set);
  // Normalising averages over the set's lights and scales by how much of the sample shares them:
  // two lights and a shared fraction of 0.5 give each a factor of 0.25. An empty set gives 0
  // instead of dividing by zero.
  const float factor = q->normalise ? (n ? o->sharedFraction / static_cast<float>(n) : 0.0f) : 1.0f;
  static const float up[3] = {0.0f, 0.0f, 1.0f};
  for (uint32_t i = 0; i < n; ++i) {
    const PrimaryLight* l = LightOf(set->lights[i]);
    if (!l) continue;
    float share;
    switch (q->lightMode) {
      case 0: share = R_PrimaryLightIntensityAt(l, q->position, up); break;
      case 1: share = R_PrimaryLightIntensityAt(l, q->position, nullptr) * 0.25f; break;
      case 2: share = R_PrimaryLightIntensityAt(l, q->position, nullptr) * 0.235294461f; break;
      default: share = 0.0f; break;
    }
    share *= factor;
    o->lightShare += share;
    if (q->flags & LIGHT_GRID_ADD_LIGHT_COLOR)
      for (int32_t ch = 0; ch < 3; ++ch) o->average[ch] += share * l->color[ch];
  }
}

// Returns 0 and leaves out untouched when the grid has no coefficient colours, so callers should
// initialise out. Otherwise out receives the average colour and the light share; a null out skips
// that work. Hero lights are requested only along with ambientA.
uint16_t R_LightGridSampleModel(const LightGrid* grid, const float* position, int32_t fallbackLightSet, uint16_t tag,
                                uint8_t kind, const float* ambientA, const float* ambientB, float* out) {
  if (!grid->shColors) return 0;
  LightGridRequest q{};
  q.tag = tag;
  q.kind = kind;
  q.fallbackLightSet = fallbackLightSet;
  q.flags = out ? 0 : LIGHT_GRID_NO_AVERAGE;
  q.lightMode = 0;
  q.normalise = true;
  std::memcpy(q.position, position, sizeof(q.position));
  q.heroOrigin = ambientA ? position : nullptr;
  q.ambientA = ambientA;
  q.ambientB = ambientB;
  LightGridResult r;
  R_LightGridSample(grid, &q, &r);
  if (out) {
    std::memcpy(out, r.average, 12);
    out[3] = r.lightShare;
  }
  return r.lightSet;
}

// Turns float weights into 1/256 steps that add up to exactly 256. Three equal weights round to 85
// each, 255 in all, so the first becomes 86. The largest takes the correction because it shows
// least there. The unsigned subtraction may wrap, but the cast to 16 bits still gives the right
// value. A total of 0 puts all 256 on the first entry.
void R_LightGridBlendWeights(uint32_t count, const float* weights, float total, uint16_t* out) {
  uint32_t sum = 0, largest = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const float w = total > 0.0f ? weights[i] / total * 256.0f + 0.5f : 0.0f;
    out[i] = static_cast<uint16_t>(std::clamp(w, 0.0f, 256.0f));
    sum += out[i];
    if (out[i] > out[largest]) largest = i;
  }
  if (count) out[largest] = static_cast<uint16_t>(out[largest] + 256 - sum);
}

void R_LightGridBlendColors(const LightGrid* grid, uint32_t count, const uint32_t* colors, const float* weights,
                            float total, const float* heroOrigin, const float* ambientA, const float* ambientB,
                            uint8_t out[LIGHT_GRID_COLOR_BYTES]) {
  uint16_t w[8];
  count = std::min<uint32_t>(count, 8);
  R_LightGridBlendWeights(count, weights, total, w);
  uint32_t sums[LIGHT_GRID_COLOR_BYTES] = {};
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* rec = R_LightGridGetColorBytes(grid, colors[i]);
    // A missing record adds nothing and its weight is not passed on, so the result gets darker.
    if (!rec) continue;
    for (int32_t b = 0; b < LIGHT_GRID_COLOR_BYTES; ++b) sums[b] += w[i] * rec[b];
  }
  for (uint32_t& s : sums) s &= 0xFFFF;  // 16-bit sums
  const bool hero = Enabled(r_heroLighting, true);
  if ((heroOrigin || ambientA || ambientB) && (hero || ambientB)) {
    float linear[LIGHT_GRID_COLOR_BYTES];
    for (int32_t b = 0; b < LIGHT_GRID_COLOR_BYTES; ++b) {
      // The sums are bytes times 256, and the constant is 1 / 32640, so 65280 becomes 2.0 and
      // squares to 4.0. Light is added to these squared values; the square root times 32640 below
      // is the way back.
      const float v = static_cast<float>(sums[b]) * 3.0637257e-5f;
      linear[b] = v * v;
    }
    if (hero && heroOrigin && s_lights && s_lights->heroLights) {
      for (int32_t h = 0; h < s_lights->heroCount; ++h) {
        float dir[3], color[3];
        if (R_HeroLightAt(&s_lights->heroLights[h], heroOrigin, dir, color) != 2) continue;
        for (int32_t d = 0; d < LIGHT_GRID_DIRECTIONS; ++d) {
          const float c = Math_Vec3Dot(dir, g_lightGridDirections[d]);
          if (c > 0.0f)
            for (int32_t ch = 0; ch < 3; ++ch) linear[3 * d + ch] += color[ch] * c;
        }
      }
    }
    const float* ambient = ambientA ? ambientA : ambientB;
    for (int32_t b = 0; b < LIGHT_GRID_COLOR_BYTES; ++b) {
      if (ambient) linear[b] += ambient[b % 3];
      // fmax turns negative values and NaN into 0 before the square root.
      const float e = std::trunc(std::sqrt(std::fmax(linear[b], 0.0f)) * 32640.0f);
      sums[b] = static_cast<uint32_t>(std::fmin(e, 65280.0f));
    }
    if (Enabled(r_lightGridEnableTweaks, false) && Enabled(r_lightGridUseTweakedValues, true) && hero) {
      const uint32_t i = static_cast<uint16_t>(Value(r_lightGridIntensity, 1.0f) * 256.0f + 0.5f);
      uint64_t total16 = 0;
      for (uint32_t& s : sums) {
        const uint64_t scaled = static_cast<uint64_t>(i) * s;
        // The product is shifted down by 8 bits, and anything that would exceed 65280 is held
        // there; an intensity of 1.0 gives i = 256 and changes nothing.
        s = scaled >= 0xFF0100u ? 65280u : static_cast<uint32_t>(scaled >> 8);
        total16 += s;
      }
      const int64_t c = static_cast<int64_t>((Value(r_lightGridContrast, 0.0f) + 1.0f) * 256.0f + 0.5f);
      const int64_t m = static_cast<int64_t>(total16 / LIGHT_GRID_COLOR_BYTES);
      for (uint32_t& s : sums) {
        // Stretches each value away from the mean m. Contrast 0 gives c = 256 and returns s
        // unchanged; contrast 1 gives c = 512, so with m = 10000 a value of 12000 becomes 14000.
        const int64_t v = m - ((m * c) >> 8) + ((c * static_cast<int64_t>(s)) >> 8);
        s = static_cast<uint32_t>(v < 1 ? 0 : std::min<int64_t>(v, 65280));
      }
    }
  }
  // Rounds to the nearest byte, with an exact half going down. The 65280 ceiling matters here:
  // 65535 would come out as 256 and wrap to 0.
  for (int32_t b = 0; b < LIGHT_GRID_COLOR_BYTES; ++b) out[b] = static_cast<uint8_t>((sums[b] + 127) >> 8);
}

// With coefficient colours, the sampled average plus the unnormalised primary light colours is
// used, and no patch is recorded. Otherwise the direction records are blended and averaged into
// one colour.
void R_LightGridSampleFxColor(const LightGrid* grid, const float* position, float* rgb) {
  if (grid->shColors) {
    LightGridRequest q{};
    q.fallbackLightSet = -1;
    q.flags = LIGHT_GRID_NO_PATCH | LIGHT_GRID_ADD_LIGHT_COLOR;
    q.lightMode = Integer(r_FXAverageColorFunc, 2);
    std::memcpy(q.position, position, sizeof(q.position));
    LightGridResult r;
    R_LightGridSample(grid, &q, &r);
    std::memcpy(rgb, r.average, 12);
    return;
  }
  uint32_t colors[8];
  float weights[8], shared, reserved, total;
  uint8_t count, open = 1;
  R_LightGridGatherCorners(grid, position, -1, colors, weights, &count, &open, &shared, &reserved, &total);
  uint8_t blended[LIGHT_GRID_COLOR_BYTES];
  const uint8_t* rec;
  if (count >= 2) {
    R_LightGridBlendColors(grid, count, colors, weights, total, nullptr, nullptr, nullptr, blended);
    rec = blended;
  } else {
    // One colour needs no blending, and with no surviving corner record 1 is used.
    rec = R_LightGridGetColorBytes(grid, count == 1 ? colors[0] : 1);
  }
  for (int32_t ch = 0; ch < 3; ++ch) {
    uint32_t sum = 0;
    if (rec)
      for (int32_t d = 0; d < LIGHT_GRID_DIRECTIONS; ++d) sum += rec[3 * d + ch];
    // The mean over the directions is mapped from 0..255 to 0..2, so a mean of 255 gives 2.0. A
    // missing record gives 0.
    rgb[ch] = static_cast<float>(sum / LIGHT_GRID_DIRECTIONS) / 255.0f * 2.0f;
  }
}

// The record holds the raw bytes of four floats: average red, green and blue, then the light
// share. They start at zero, so without a world or coefficient colours the record is all zero and
// the returned set is 0.
uint16_t R_LightCacheGridSample(const float* position, uint16_t lightSet, uint32_t slot, uint32_t, uint32_t,
                                uint8_t record[16]) {
  const GfxMap* world = R_GetWorldInUse();
  float out[4] = {};
  const uint16_t set = world ? R_LightGridSampleModel(&world->lightGrid, position, lightSet, static_cast<uint16_t>(slot),
                                                      1, nullptr, nullptr, out)
                             : 0;
  std::memcpy(record, out, 16);
  return set;
}

void R_LightGridSampleColor(const float* position, float* out) {
  const GfxMap* world = R_GetWorldInUse();
  if (!world) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  R_LightGridSampleFxColor(&world->lightGrid, position, out);
}
