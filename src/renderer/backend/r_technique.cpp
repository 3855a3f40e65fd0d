/*
 * Turns a batch's material key and the recording's technique type into the material and technique
 * to draw with, then binds the batch's lights. R_SelectBatchTechnique unpacks the key, works out a
 * technique number and hands it to R_BindMaterialTechnique or, for the two depth types, to
 * StoreAndCheckPasses. Lit batches go on to R_SetLightSet, which compares the set with the one
 * remembered in the constant source and updates the slots whose light differs. The light-set table
 * and the material services are file-wide state that the setters replace.
 */
#include "renderer/backend/r_technique.h"

#include <cmath>
#include <cstring>

#include "core/dvar.h"
#include "database/assets/materials.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/scene/r_material_fields.h"
#include "renderer/scene/r_scene.h"

namespace {
const LightSetRecord* s_sets;
uint32_t s_setCount;
uint32_t s_firstSingle;

const TechniqueServices* DefaultServices();
const TechniqueServices* s_services;
const TechniqueServices* Services() { return s_services ? s_services : DefaultServices(); }

// Key bits used here: 0-13 sort index, 14 alternate technique, 15 and 55 the two light flags, 16
// forced technique, 32-47 light-set id, 48-54 vertex kind.
uint32_t KindOf(uint64_t key) { return static_cast<uint32_t>(key >> 48) & 0x7F; }
uint32_t LightSetOf(uint64_t key) { return static_cast<uint32_t>(key >> 32) & 0xFFFF; }
bool KindVariant(uint32_t kind) { return kind == 3 || kind == 5; }

// The alternate is taken only if the material has it, so a key with bit 14 set can still end with
// the plain technique.
int32_t Alternate(const Material* m, uint64_t key, int32_t n) {
  if ((key & (1ull << 14)) && R_MaterialTechnique(m, n + R_TECHNIQUE_ALTERNATE)) return n + R_TECHNIQUE_ALTERNATE;
  return n;
}

struct ResolvedSet {
  uint32_t count;
  uint16_t lights[4];
};
ResolvedSet Resolve(uint32_t id) {
  ResolvedSet r{};
  if (id < s_setCount && s_sets) {
    r.count = s_sets[id].count > 4 ? 4 : s_sets[id].count;
    for (uint32_t i = 0; i < r.count; ++i) r.lights[i] = s_sets[id].lights[i];
  } else {
    r.count = 1;
    // An id past the stored sets stands for a single light: with 100 stored sets and a first
    // single light of 2, id 103 gives light 5.
    r.lights[0] = static_cast<uint16_t>(id - s_setCount + s_firstSingle);
  }
  return r;
}

bool CastsShadow(const CodeConstantSource* s, const LightingParams* params, uint16_t light) {
  const ViewLightData* v = s->viewLights;
  if (!params || !params->shadowSwitch || !v || !v->shadowedLights) return false;
  // Light 37 is bit 5 of word 1.
  return (v->shadowedLights[light >> 5] >> (light & 31)) & 1u;
}

// Kind 1 takes the fixed record and ignores shadowIndex. For other kinds a negative or too large
// index means no record, and BindShadow then leaves the slot as it was.
const ShadowRecord* ShadowOf(const CodeConstantSource* s, uint16_t light) {
  const ViewLightData* v = s->viewLights;
  if (!v || !v->lights || light >= v->lightCount) return nullptr;
  const LightRecord& l = v->lights[light];
  if (l.kind == 1) return v->fixedShadow;
  if (!v->shadows || l.shadowIndex < 0 || static_cast<uint32_t>(l.shadowIndex) >= v->shadowCount) return nullptr;
  return &v->shadows[l.shadowIndex];
}

void BindShadow(CodeConstantSource* s, int32_t slot, uint16_t light) {
  const ShadowRecord* rec = ShadowOf(s, light);
  // The skip compares light numbers, not matrices, and avoids uploading again for a light that
  // already holds the slot.
  if (!rec || s->boundShadowLight[slot] == light) return;
  s->boundShadowLight[slot] = light;
  CodeMatrix m;
  std::memcpy(m.m, rec->matrix, sizeof m.m);
  R_SetInputMatrix(s, &m, slot);
}

// Records the new id, count and flags even when nothing changed, and hands out the old count
// before overwriting it. The flags live in bits 1 and 3 of lightFlags; the other bits are kept.
bool FlagsChanged(CodeConstantSource* s, uint32_t id, bool f1, bool f2, const ResolvedSet& set, uint32_t* previous) {
  const bool changed = s->lastLightSet != id || f1 != ((s->lightFlags >> 1) & 1) || f2 != ((s->lightFlags >> 3) & 1);
  *previous = s->lastLightCount;
  s->lastLightSet = id;
  s->lastLightCount = set.count;
  s->lightFlags = static_cast<uint8_t>((s->lightFlags & ~0x0Au) | (f1 ? 2u : 0u) | (f2 ? 8u : 0u));
  return changed;
}

void StoreLights(CodeConstantSource* s, const ResolvedSet& set) {
  for (uint32_t i = 0; i < 4; ++i) s->lastLights[i] = i < set.count ? set.lights[i] : 0;
}

// Path for sets of three or four lights. A slot is left alone only if it holds the same light and
// the previous set also came this way. Slots without a shadowed light get their matrix group's
// version counted up instead of a new matrix.
void SetLightSetMany(CodeConstantSource* s, uint32_t id, bool f1, bool f2, const LightingParams* params,
                     const ResolvedSet& set) {
  uint32_t previous = 0;
  const uint16_t before[4] = {s->lastLights[0], s->lastLights[1], s->lastLights[2], s->lastLights[3]};
  if (!FlagsChanged(s, id, f1, f2, set, &previous)) return;
  for (uint32_t i = 0; i < set.count; ++i) {
    const uint16_t light = set.lights[i];
    if (light == before[i] && previous >= 3) continue;
    if (CastsShadow(s, params, light))
      BindShadow(s, static_cast<int32_t>(i), light);
    else
      ++s->groupVersions[CODE_MATRIX_INPUT_0 + i];
  }
  for (uint32_t i = set.count; i < 4; ++i) ++s->groupVersions[CODE_MATRIX_INPUT_0 + i];
  StoreLights(s, set);
}

// Material and technique are stored even on refusal, while techniqueType changes only on success.
// Passes are numbered across the material: a first pass of 6 and two passes ask about 6 and 7,
// stopping at the first that draws.
bool StoreAndCheckPasses(DrawContext c, const Material* m, int32_t n) {
  const MaterialTechnique* t = R_MaterialTechnique(m, n);
  c.state->material = m;
  c.state->technique = t;
  if (!t || t->passCount == 0) return false;
  const uint32_t first = Services()->firstPassIndex(m, n);
  bool draws = false;
  for (uint32_t p = 0; p < t->passCount && !draws; ++p) draws = Services()->passDraws(m, first + p);
  if (!draws) return false;
  c.state->techniqueType = n;
  return true;
}
}  // namespace

#include "renderer/backend/r_material_depth.h"

namespace {
const TechniqueServices* DefaultServices() {
  // With these defaults there is no shared depth material, and techniques with flag bit 0 are
  // refused.
  static const TechniqueServices services = {R_MaterialBySortIndex, R_MaterialDefaultDepthBit, R_MaterialFirstPass,
                                             R_MaterialPassDraws, nullptr, false};
  return &services;
}
}  // namespace

void R_SetTechniqueServicesForTest(const TechniqueServices* services) { s_services = services; }
// The pointer is kept, not copied, so the records must outlive their use here.
void R_SetTechniqueLightSets(const LightSetRecord* records, uint32_t count, uint32_t firstSingleLight) {
  s_sets = records;
  s_setCount = count;
  s_firstSingle = firstSingleLight;
}

const MaterialTechnique* R_MaterialTechnique(const Material* m, int32_t n) {
  if (!m || !m->techniqueSet || n < 0 || n >= TECHNIQUE_SET_SLOT_COUNT) return nullptr;
  return m->techniqueSet->techniques[n];
}

bool R_BindMaterialTechnique(DrawContext c, const Material* m, int32_t n) {
  const MaterialTechnique* t = R_MaterialTechnique(m, n);
  c.state->material = m;
  c.state->technique = t;
  if (!t) return false;
  if ((t->flags & 0x1) && !Services()->optionalFeature) return false;
  // Techniques 2 and 3 with this flag are refused until at least one of the listed constants has a
  // nonzero version.
  if ((n == 2 || n == 3) && (t->flags & 0x10)) {
    bool any = false;
    for (int32_t k : {4, 11, 18, 25, 44, 45, 46, 47}) any = any || c.source->constantVersions[k] != 0;
    if (!any) return false;
  }
  if (t->flags & 0x20) {
    c.state->techniqueFlags = 1;
    c.source->flags |= 1u;  // the override only; the merge's end switches it off properly
  } else {
    c.state->techniqueFlags = 0;
  }
  c.state->techniqueType = n;
  return true;
}

bool R_SelectBatchTechnique(const BatchDrawArgs* args, uint64_t key) {
  DrawContext c = args->context;
  const Material* m = Services()->bySortIndex(static_cast<uint32_t>(key & 0x3FFF));
  const uint32_t k = KindOf(key);
  const int32_t T = args->techniqueType;
  bool ok = false;
  if (T == R_TECHNIQUE_LIT) {
    const ViewLightData* v = c.source->viewLights;
    const uint32_t entry = k + LightSetOf(key);
    // A table entry of 9 with kind 3 becomes 9 + 103 = 112, and 318 if the key asks for an
    // alternate the material has. A missing table or entry leaves -1, which refuses the batch.
    int32_t n = v && v->litTechniques && entry < v->litTechniqueCount ? v->litTechniques[entry] : -1;
    if (n >= 0) {
      if (key & (1ull << 16)) n = R_TECHNIQUE_FORCED;
      if (KindVariant(k)) n += R_TECHNIQUE_KIND_VARIANT;
      n = Alternate(m, key, n);
      // Lights are bound only after the technique is accepted, so a refused batch leaves the light
      // slots untouched.
      ok = R_BindMaterialTechnique(c, m, n);
      if (ok) {
        const LightingParams* params = args->block ? static_cast<const LightingParams*>(args->block->lightingSource) : nullptr;
        R_SetLightSet(c.source, LightSetOf(key), (key >> 15) & 1, (key >> 55) & 1, params);
      }
    }
  } else if (T == R_TECHNIQUE_DEPTH) {
    int32_t n = KindVariant(k) ? R_TECHNIQUE_KIND_VARIANT : 0;
    n = Alternate(m, key, n);
    // Bits 46-47 of the sort key; 2 means no depth drawing, and a missing material counts as that.
    const uint32_t mode = m ? static_cast<uint32_t>(R_MaterialSortKey(m) >> 46) & 3 : 2;
    if (mode != 2) {
      const Material* drawn = m;
      // The limit of 102 keeps kind variants (103) and alternates (206 and up) on their own
      // material.
      if (mode == 0 && Services()->defaultDepthBit(m) && n <= 102 && Services()->defaultDepthMaterial)
        drawn = Services()->defaultDepthMaterial;
      ok = StoreAndCheckPasses(c, drawn, n);
    }
  } else if (T == R_TECHNIQUE_DEPTH_2) {
    // 104 is technique 1 plus the kind variant offset.
    int32_t n = KindVariant(k) ? 104 : 1;
    n = Alternate(m, key, n);
    ok = StoreAndCheckPasses(c, m, n);
  } else if (T == R_TECHNIQUE_SPECIAL) {
    ok = R_BindMaterialTechnique(c, m, k == 8 ? 101 : 100);
  } else {
    int32_t n = T;
    if (key & (1ull << 16)) n = R_TECHNIQUE_FORCED;
    if (KindVariant(k)) n += R_TECHNIQUE_KIND_VARIANT;
    n = Alternate(m, key, n);
    ok = R_BindMaterialTechnique(c, m, n);
  }
  if (!ok) c.state->material = nullptr;
  return ok;
}

void R_SetLightSet(CodeConstantSource* s, uint32_t id, bool f1, bool f2, const LightingParams* params) {
  // Id 0 leaves the previously bound lights and flags in place.
  if (id == 0) return;
  const ResolvedSet set = Resolve(id);
  if (set.count >= 3) {
    SetLightSetMany(s, id, f1, f2, params, set);
    return;
  }
  uint32_t previous = 0;
  const uint16_t before[4] = {s->lastLights[0], s->lastLights[1], s->lastLights[2], s->lastLights[3]};
  if (!FlagsChanged(s, id, f1, f2, set, &previous)) return;
  for (uint32_t i = 0; i < set.count; ++i) {
    const uint16_t light = set.lights[i];
    // The mirror of the test in SetLightSetMany: a slot is trusted only if the previous set had
    // fewer than three lights.
    if (light == before[i] && previous < 3) continue;
    if (CastsShadow(s, params, light)) BindShadow(s, static_cast<int32_t>(i), light);
  }
  StoreLights(s, set);
}

uint32_t R_SingleLightOfSet(uint32_t id) { return Resolve(id).lights[0]; }

// Compares stored sets light by light. Single-light ids past the table match only themselves.
bool R_LightSetsShareLight(uint32_t a, uint32_t b) {
  if (a == b) return true;
  if (a == 0 || b == 0 || !s_sets || a >= s_setCount || b >= s_setCount) return false;
  const LightSetRecord& A = s_sets[a];
  const LightSetRecord& B = s_sets[b];
  const uint32_t na = A.count > 4 ? 4 : A.count, nb = B.count > 4 ? 4 : B.count;
  for (uint32_t i = 0; i < na; ++i)
    for (uint32_t j = 0; j < nb; ++j)
      if (A.lights[i] == B.lights[j]) return true;
  return false;
}

bool R_SetModelLightingValue(CodeConstantSource* s, float value) {
  if (s->modelLightingValue == value) return false;  // NaN never compares equal
  s->modelLightingValue = value;
  return true;
}

bool R_SetModelLightingId(CodeConstantSource* s, int32_t id) {
  if (s->modelLightingId == id) return false;
  s->modelLightingId = id;
  return true;
}

bool R_UseNvidiaPath() {
  return r_nvidiaGPU && r_nvidiaGPU->current.enabled && r_nvidiaGPUCount && r_nvidiaGPUCount->current.integer != 0 &&
         !(r_amdGPU && r_amdGPU->current.enabled);
}
