// Model draw surfaces and the model surface cache.
#include "renderer/scene/r_model_surfaces.h"

#include <cstring>

#include "anim/dobj.h"
#include "anim/xmodel.h"
#include "database/assets/materials.h"
#include "database/assets/models.h"
#include "renderer/scene/r_cells.h"
#include "renderer/scene/r_entity_surfaces.h"
#include "renderer/scene/r_scene.h"
#include "renderer/scene/r_scene_ents.h"

namespace {
// Eight 32-bit words of part bits start here, laid out like the hidden-part words they are tested
// against.
constexpr size_t kPartBitsOffset = 164;  // of a surface

ModelSurfaceFrame s_frame;

// Copying the bytes lets records be read at any offset without alignment or aliasing trouble; the
// caller must name the right type and offset.
template <typename T>
T Get(const void* base, size_t at) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(base) + at, sizeof v);
  return v;
}
template <typename T>
void Put(void* base, size_t at, T v) {
  std::memcpy(static_cast<uint8_t*>(base) + at, &v, sizeof v);
}

// Replaces bits lo to lo + bits - 1 and leaves the rest of the word alone. A value too wide is
// cut, not carried into the next field: 70 in a 6-bit field stores 6. bits must stay below 64.
uint64_t Field(uint64_t word, int32_t lo, int32_t bits, uint64_t value) {
  const uint64_t mask = ((1ull << bits) - 1) << lo;
  return (word & ~mask) | ((value << lo) & mask);
}

uint64_t KeyTemplate(const Material* m) { return Get<uint64_t>(m, R_MATERIAL_KEY_TEMPLATE_OFFSET); }
uint64_t DataTemplate(const Material* m) { return Get<uint64_t>(m, R_MATERIAL_DATA_TEMPLATE_OFFSET); }
uint8_t CameraList(const Material* m) { return Get<uint8_t>(m, R_MATERIAL_CAMERA_LIST_OFFSET); }
bool HasTechnique(const Material* m, int32_t technique) {
  return m && m->techniqueSet && technique >= 0 && technique < TECHNIQUE_SET_SLOT_COUNT &&
         m->techniqueSet->techniques[technique];
}
// Bits 21..26 of the data word after the lowering step.
uint64_t Lowered(uint64_t data, uint64_t lowering) { return Field(data, 21, 6, ((data - (lowering << 21)) >> 21) & 63); }

// A pool set in the entity surface frame takes precedence over the frame's own. ScenePoolOf makes
// the same choice, so that entries are read from the pool they were written to.
uint8_t* SceneData() {
  FrameData* frame = R_GetFrameData();
  SceneSurfacePool* pool = R_GetEntitySurfaceFrame()->surfaces ? R_GetEntitySurfaceFrame()->surfaces
                                                               : frame ? &frame->sceneSurfaces : nullptr;
  return pool ? R_SceneSurfaceData(pool) : nullptr;
}
SceneSurfacePool* ScenePoolOf() {
  FrameData* frame = R_GetFrameData();
  if (R_GetEntitySurfaceFrame()->surfaces) return R_GetEntitySurfaceFrame()->surfaces;
  return frame ? &frame->sceneSurfaces : nullptr;
}

// The first word of an entry tells its kind: R_SURF_HEADER_HIDDEN is a bare 4-byte placeholder,
// values of -4 and below are cached entries, and R_SurfRecordSize turns the value into the step to
// the next entry.
int32_t Header(const uint8_t* entry) { return Get<int32_t>(entry, 0); }

// The handles of all levels share one array, and surfIndex is where this level's run begins. The
// level is not range-checked here.
const Material* SurfaceMaterial(const XModel* model, int32_t lod, uint32_t surface) {
  if (!model || !model->materialHandles) return nullptr;
  return model->materialHandles[model->lodInfo[lod].surfIndex + surface];
}

// Mode 0 counts every brush as far and mode 2 none; otherwise the squared distance from the view
// to the box decides. An axis on which the view lies within the box adds nothing: centre 0, half
// size 10 and view 30 give 20, adding 400.
bool BrushIsFar(const uint8_t* brush) {
  if (s_frame.farMode == 0) return true;
  if (s_frame.farMode == 2) return false;
  float d2 = 0.0f;
  for (int32_t i = 0; i < 3; ++i) {
    const float centre = Get<float>(brush, 4 * i), half = Get<float>(brush, 12 + 4 * i);
    float d = s_frame.viewOrigin[i] - centre;
    d = (d < 0 ? -d : d) - half;
    if (d > 0) d2 += d * d;
  }
  return d2 >= s_frame.farDistanceSq;
}

// Sets the camera's bit for each light in the set. A record is 10 bytes, four 16-bit lights and
// then their count, so the count is capped at 4. Bits run from the lowest up: light 37 is bit 5 of
// word 1.
void MarkLightSet(uint16_t lightSet) {
  if (!s_frame.lightSets || lightSet >= s_frame.lightSetCount) return;
  const uint8_t* record = s_frame.lightSets + 10 * lightSet;
  const uint8_t count = record[8];
  for (uint8_t i = 0; i < count && i < 4; ++i) {
    const uint16_t light = Get<uint16_t>(record, 2 * i);
    if (light < 256) s_frame.cameraLightBits[light / 32] |= 1u << (light % 32);
  }
}

// The surface count of a brush model record.
uint16_t BrushSurfaceCount(const uint8_t* brush) { return Get<uint16_t>(brush, 56); }
}  // namespace

ModelSurfaceFrame* R_GetModelSurfaceFrame() { return &s_frame; }

// The atomic add gives parallel callers distinct slots. A result of R_MAX_SCENE_MODELS or more
// means there was no room, and the caller must test for it.
uint32_t R_AllocSceneModel(std::atomic<uint32_t>* counter) {
  const uint32_t slot = counter->fetch_add(1, std::memory_order_relaxed);
  if (slot >= R_MAX_SCENE_MODELS) {
    // Putting the counter back to the limit keeps repeated failures from running it up towards a
    // wrap; it does not fall below the limit, so no slot is given out twice.
    counter->store(R_MAX_SCENE_MODELS, std::memory_order_relaxed);
    R_SceneLimitWarning(R_WARN_SCENE_MODELS, static_cast<int32_t>(R_MAX_SCENE_MODELS));
  }
  return slot;
}

// Builds one entry per surface of the level in a thread-local buffer, then copies the whole run
// into the scene pool with a single reservation. On a bad level, a null model or a full pool it
// returns false and leaves the instance record untouched. previousPlacement is read only when
// motionBlur is set.
bool R_BuildModelSurfaceCache(ModelInstanceRecord* out, const XModel* model, const DObj* animated,
                              const float placement[7], float scale, const float previousPlacement[7],
                              float previousScale, bool motionBlur, uint16_t lightingHandle, int32_t lod) {
  if (lod < 0 || !model || lod >= static_cast<int32_t>(XMODEL_MAX_LODS)) return false;
  const XSurface* surfaces = nullptr;
  const int32_t count = XModel_GetLodSurfaces(model, &surfaces, lod);
  uint32_t hidden[8] = {};
  if (animated) DObj_GetHiddenParts(animated, hidden);

  // The soft limit, one cached entry past it, and 4 bytes for every further surface.
  static thread_local uint8_t buffer[R_MODEL_CACHE_SOFT_LIMIT + R_CACHED_ENTRY_SIZE + 4 * 256];
  static thread_local uint8_t blur[R_MODEL_BLUR_LIMIT];
  uint32_t used = 0, blurUsed = 0;
  for (int32_t i = 0; i < count && i < 256; ++i) {
    const XSurface* surface = &surfaces[i];
    // The test comes before the write, so one full entry may start exactly at the limit; after it
    // each surface takes 4 bytes, which is what the buffer's tail is sized for.
    if (used > R_MODEL_CACHE_SOFT_LIMIT) {
      R_SceneLimitWarning(R_WARN_SURFACE_BUFFER);
      // The placeholder keeps entries and surfaces in step. The functions that add draw surfaces
      // walk both together, so leaving it out would pair later entries with the wrong materials.
      Put<int32_t>(buffer, used, R_SURF_HEADER_HIDDEN);
      used += 4;
      continue;
    }
    bool isHidden = false;
    // One hidden part among those the surface uses is enough to hide the whole surface.
    if (animated)
      for (int32_t w = 0; w < 8; ++w) isHidden |= (Get<uint32_t>(surface, kPartBitsOffset + 4 * w) & hidden[w]) != 0;
    if (isHidden) {
      Put<int32_t>(buffer, used, R_SURF_HEADER_HIDDEN);
      used += 4;
      continue;
    }
    uint8_t* e = buffer + used;
    std::memset(e, 0, R_CACHED_ENTRY_SIZE);
    Put<int32_t>(e, 0, -4);
    Put<uint16_t>(e, R_CACHE_LIGHTING_HANDLE_OFFSET, lightingHandle);
    // 0xFFFF means no previous frame; it stays that way when the blur buffer has no room.
    Put<uint16_t>(e, R_CACHE_BLUR_OFFSET, 0xFFFF);
    Put<const XSurface*>(e, R_CACHE_SURFACE_OFFSET, surface);
    Put<float>(e, R_CACHE_SCALE_OFFSET, scale);
    std::memcpy(e + R_CACHE_PLACEMENT_OFFSET, placement, 28);
    Put<uint16_t>(e, R_CACHE_TRIANGLES_OFFSET, Get<uint16_t>(surface, 4));
    if (motionBlur) {
      if (blurUsed + 32 > R_MODEL_BLUR_LIMIT) {
        R_SceneLimitWarning(R_WARN_MOTION_BLUR_BUFFER);
      } else {
        // A blur record is 32 bytes: the previous scale, then the seven floats of the previous
        // placement.
        std::memcpy(blur + blurUsed, &previousScale, 4);
        std::memcpy(blur + blurUsed + 4, previousPlacement, 28);
        Put<uint16_t>(e, R_CACHE_BLUR_OFFSET, static_cast<uint16_t>(blurUsed));
        blurUsed += 32;
      }
    }
    used += R_CACHED_ENTRY_SIZE;
  }
  if (blurUsed) {
    // The entries' offsets become places in the frame's motion-blur area; when it is full the
    // entries keep no previous frame.
    ScenePool* area = R_GetEntitySurfaceFrame()->scenePool;
    const int32_t at = area ? R_ReserveScenePool(area, blurUsed) : -1;
    for (uint32_t off = 0; off < used;) {
      uint8_t* e = buffer + off;
      const int32_t h = Header(e);
      // Placeholders are just 4 bytes long and have no blur field; writing one there would
      // overwrite the entry that follows.
      if (h <= -4) {
        const uint16_t b = Get<uint16_t>(e, R_CACHE_BLUR_OFFSET);
        // The stored offset changes from bytes in the local buffer to 4-byte words in the shared
        // area: an area start of 256 and a local offset of 32 give 72.
        if (b != 0xFFFF)
          Put<uint16_t>(e, R_CACHE_BLUR_OFFSET, at >= 0 ? static_cast<uint16_t>((static_cast<uint32_t>(at) + b) / 4) : 0xFFFF);
      }
      off += R_SurfRecordSize(h);
    }
    if (at >= 0) std::memcpy(area->data + at, blur, blurUsed);
  }
  SceneSurfacePool* pool = ScenePoolOf();
  const int32_t offset = R_ReserveSceneSurfaces(pool, used);
  if (offset < 0) return false;
  out->lit = lightingHandle != 0;
  out->lod = static_cast<uint8_t>(lod);
  // Stored in 4-byte words to fit 16 bits; readers multiply by 4 to get the byte offset back.
  out->firstWord = static_cast<uint16_t>(static_cast<uint32_t>(offset) / 4);
  std::memcpy(R_SceneSurfaceData(pool) + offset, buffer, used);
  return true;
}

// Null when there is no world or it has no brush models. The index itself is not checked.
const uint8_t* R_GetBrushModel(uint32_t index) {
  const CellWorld* w = R_GetCellWorld();
  return w && w->brushModels ? w->brushModels + static_cast<size_t>(index) * w->brushModelStride : nullptr;
}

// Appends a draw surface for each brush surface whose material has the technique, and returns the
// advanced cursor. At the end of the list it warns and stops, keeping what was already written.
SceneDrawSurf* R_AddBModelSurfaces(uint32_t firstWord, const uint8_t* brush, int32_t technique, SceneDrawSurf* cursor,
                                   SceneDrawSurf* end) {
  const uint8_t* data = SceneData();
  if (!data || !brush) return cursor;
  const bool far = BrushIsFar(brush);
  for (uint32_t i = 0; i < BrushSurfaceCount(brush); ++i) {
    // Brush entries are six words (24 bytes) long with the surface pointer at byte 8: first word
    // 100 and surface 2 give word 112, so the pointer is read at byte 456. The word also goes into
    // the key's low 16 bits, which lead back to the entry.
    const uint32_t word = firstWord + 6 * i;
    const uint8_t* surface = Get<const uint8_t*>(data, 4 * word + 8);
    const Material* material = surface ? Get<const Material*>(surface, 24) : nullptr;
    if (!HasTechnique(material, technique)) continue;
    if (cursor >= end) {
      R_SceneLimitWarningText(R_WARN_SCENE_DRAWSURFS, "R_AddBModelSurfaces", 0);
      break;
    }
    uint64_t key = Field(KeyTemplate(material), 0, 16, word);
    key = Field(key, 16, 8, 0xFF);
    key = Field(key, 25, 5, 31);
    // In key bits 43-45 a far brush has value 3 turned into 2; other values stay as the material
    // gave them.
    if (far && ((key >> 43) & 7) == 3) key = Field(key, 43, 3, 2);
    uint64_t d = Field(DataTemplate(material), 17, 4, R_SURF_KIND_BRUSH);
    d = Field(d, 0, 16, 0);
    *cursor++ = {key, d};
  }
  return cursor;
}

// Like R_AddBModelSurfaces, but the material chooses the list, and the cursors are advanced in
// place. The key carries the pass and the surface's own low five bits of byte 32, the data word
// its light set.
void R_AddBModelSurfacesCamera(uint32_t firstWord, const uint8_t* brush, SceneDrawSurf** cursors,
                               SceneDrawSurf* const* ends, uint8_t pass) {
  const uint8_t* data = SceneData();
  if (!data || !brush) return;
  const bool far = BrushIsFar(brush);
  // The first entry's pointer decides motion blur for the whole brush model.
  const bool blur = Get<const void*>(data, 4 * firstWord + 16) != nullptr;
  for (uint32_t i = 0; i < BrushSurfaceCount(brush); ++i) {
    const uint32_t word = firstWord + 6 * i;
    const uint8_t* surface = Get<const uint8_t*>(data, 4 * word + 8);
    const Material* material = surface ? Get<const Material*>(surface, 24) : nullptr;
    if (!material) continue;
    const uint8_t list = CameraList(material);
    if (list >= R_CAMERA_LISTS) continue;
    if (cursors[list] >= ends[list]) {
      R_SceneLimitWarningText(R_WARN_SCENE_DRAWSURFS, "R_AddBModelSurfacesCamera", list);
      return;  // the whole brush model stops
    }
    const uint16_t lightSet = Get<uint16_t>(surface, 34);
    uint64_t key = Field(KeyTemplate(material), 0, 16, word);
    key = Field(key, 16, 8, pass);
    key = Field(key, 25, 5, surface[32] & 31);
    if (far && ((key >> 43) & 7) == 3) key = Field(key, 43, 3, 2);
    uint64_t d = Field(DataTemplate(material), 17, 4, R_SURF_KIND_BRUSH);
    d = Field(d, 0, 16, lightSet);
    // Done after the capacity check, so a surface that was dropped marks no lights.
    MarkLightSet(lightSet);
    *cursors[list]++ = {key, d};
    // The motion-blur list gets a second copy; when that list is full only the copy is lost and
    // the loop goes on.
    if (blur) {
      if (cursors[R_CAMERA_LIST_MOTION_BLUR] >= ends[R_CAMERA_LIST_MOTION_BLUR])
        R_SceneLimitWarningText(R_WARN_SCENE_DRAWSURFS, "R_AddBModelMotionblurSurfaceCamera motionblur",
                                R_CAMERA_LIST_MOTION_BLUR);
      else
        *cursors[R_CAMERA_LIST_MOTION_BLUR]++ = {key, d};
    }
  }
}

// Walks the entity's entries, which lie in one run across its models, so the position carries over
// from model to model. A model whose level is out of range is taken to have no entries in the run.
SceneDrawSurf* R_AddDObjSurfaces(const SceneEntity* ent, int32_t technique, SceneDrawSurf* cursor, SceneDrawSurf* end) {
  const DObj* obj = static_cast<const DObj*>(ent->dobj);
  SceneSurfacePool* pool = ScenePoolOf();
  if (!obj || !pool) return cursor;
  const uint8_t* data = R_SceneSurfaceData(pool);
  const uint64_t entityFlag = (ent->renderFlags & 0x7F) ? 1 : 0;
  uint32_t at = ent->surfaceState.surfaceOffset;
  for (int32_t m = 0; m < obj->modelCount && m < 32; ++m) {
    const XModel* model = DObj_GetModel(obj, m);
    const int32_t lod = ent->surfaceState.levels[m];
    if (!model || lod < 0 || lod >= static_cast<int32_t>(XMODEL_MAX_LODS)) continue;
    const uint32_t count = model->lodInfo[lod].numsurfs;
    bool full = false;
    for (uint32_t s = 0; s < count; ++s) {
      if (at + 4 > pool->capacity) return cursor;
      const uint8_t* entry = data + at;
      const int32_t h = Header(entry);
      const uint32_t size = R_SurfRecordSize(h);
      const uint32_t word = at / 4;
      // The step is taken before any surface is skipped; otherwise the next surface would read
      // this entry again.
      at += size;
      if (h == R_SURF_HEADER_HIDDEN || full) continue;
      const Material* material = SurfaceMaterial(model, lod, s);
      if (!HasTechnique(material, technique)) continue;
      if (cursor >= end) {
        R_SceneLimitWarningText(R_WARN_SCENE_DRAWSURFS, "R_AddDObjSurfaces", 0);
        full = true;  // the rest of this model is dropped; its entries are still passed over
        continue;
      }
      uint64_t key = Field(KeyTemplate(material), 0, 16, word);
      key = Field(key, 16, 8, 0xFF);
      key |= 1ull << 48;
      key = Field(key, 24, 5, entityFlag);
      key |= 1ull << 29;
      const uint64_t base = DataTemplate(material);
      // Headers below the hidden value are cached entries, the remaining ones skinned.
      uint64_t d = Field(base, 17, 4, h < R_SURF_HEADER_HIDDEN ? R_SURF_KIND_CACHED : R_SURF_KIND_SKINNED);
      d |= 1ull << 16;
      d = Field(d, 0, 16, 0);
      // Lowers bits 21-26 by one for a flagged entity, wrapping within the six bits: 5 becomes 4
      // and 0 becomes 63. The mask keeps the borrow out of the higher bits.
      d = Field(d, 21, 6, ((base - (entityFlag << 21)) >> 21) & 63);
      *cursor++ = {key, d};
    }
  }
  return cursor;
}

// Adds the entries R_BuildModelSurfaceCache stored for this instance, starting at its firstWord.
// The surface index picks the material, so hidden entries still count.
SceneDrawSurf* R_AddXModelSurfaces(const ModelInstanceRecord* instance, uint8_t instanceFlags, const XModel* model,
                                   int32_t technique, SceneDrawSurf* cursor, SceneDrawSurf* end) {
  SceneSurfacePool* pool = ScenePoolOf();
  if (!pool || !model) return cursor;
  const uint8_t* data = R_SceneSurfaceData(pool);
  uint32_t at = 4u * instance->firstWord;
  const uint32_t count = model->lodInfo[instance->lod % XMODEL_MAX_LODS].numsurfs;
  for (uint32_t s = 0; s < count; ++s) {
    if (at + 4 > pool->capacity) break;
    const int32_t h = Header(data + at);
    const uint32_t word = at / 4;
    at += R_SurfRecordSize(h);
    if (h == R_SURF_HEADER_HIDDEN) continue;
    const Material* material = SurfaceMaterial(model, instance->lod, s);
    if (!HasTechnique(material, technique)) continue;
    if (cursor >= end) {
      R_SceneLimitWarningText(R_WARN_SCENE_DRAWSURFS, "R_AddXModelSurfaces", 0);
      break;
    }
    uint64_t key = Field(KeyTemplate(material), 0, 16, word);
    key = Field(key, 16, 8, 0xFF);
    key = Field(key, 24, 1, instanceFlags & 1);
    key = Field(key, 25, 4, 0);
    key |= 1ull << 29;
    uint64_t d = Field(DataTemplate(material), 17, 4, R_SURF_KIND_CACHED);
    d = Field(d, 0, 16, 0);
    *cursor++ = {key, d};
  }
  return cursor;
}

// Besides filling the camera lists, this writes the lighting slot and lighting record into the
// pool entries themselves, so the instance's cache must have been built first. A full list ends
// the whole model, and later entries keep their old lighting.
void R_AddXModelSurfacesCamera(const ModelInstanceRecord* instance, uint8_t instanceFlags, const XModel* model,
                               uint32_t lightingSlot, uint16_t lightSet, uint32_t lowering, SceneDrawSurf** cursors,
                               SceneDrawSurf* const* ends, uint8_t pass, uint32_t mode) {
  SceneSurfacePool* pool = ScenePoolOf();
  if (!pool || !model) return;
  uint8_t* data = R_SceneSurfaceData(pool);
  const bool depthMode = s_frame.depthPrepass && (mode & 1);
  uint32_t at = 4u * instance->firstWord;
  const uint32_t count = model->lodInfo[instance->lod % XMODEL_MAX_LODS].numsurfs;
  for (uint32_t s = 0; s < count; ++s) {
    if (at + 4 > pool->capacity) return;
    uint8_t* entry = data + at;
    const int32_t h = Header(entry);
    const uint32_t word = at / 4;
    at += R_SurfRecordSize(h);
    if (h == R_SURF_HEADER_HIDDEN) continue;
    const Material* material = SurfaceMaterial(model, instance->lod, s);
    if (!material) continue;
    uint8_t list = CameraList(material);
    bool substituted = false;
    const Material* dataSource = material;
    if (depthMode) {
      // A material with the depth technique moves to the depth list but keeps its own key; the
      // replacement, if set, lends just data bits 21-26.
      if (HasTechnique(material, R_TECHNIQUE_DEPTH_PREPASS)) {
        list = R_CAMERA_LIST_DEPTH;
        substituted = true;
        // Without that technique, mode 1 exactly swaps in the replacement entirely, camera list
        // included. Other odd modes leave the material and its list as they were.
        if (s_frame.depthReplacement) dataSource = s_frame.depthReplacement;
      } else if (mode == 1 && s_frame.depthReplacement) {
        material = s_frame.depthReplacement;
        dataSource = material;
        list = CameraList(material);
      }
    }
    if (list >= R_CAMERA_LISTS) continue;
    if (cursors[list] >= ends[list]) {
      R_SceneLimitWarningText(R_WARN_SCENE_DRAWSURFS, "R_AddXModelSurfacesCamera", list);
      return;
    }
    uint64_t key = Field(KeyTemplate(material), 0, 16, word);
    key = Field(key, 16, 8, pass);
    key = Field(key, 24, 1, instanceFlags & 1);
    key = Field(key, 25, 1, substituted ? 1 : 0);
    key = Field(key, 26, 4, 0);
    uint64_t d = Field(DataTemplate(material), 17, 4, R_SURF_KIND_CACHED);
    d = Field(d, 0, 16, lightSet);
    // A substituted surface takes bits 21-26 unlowered from its data source; the others have them
    // lowered by the caller's amount.
    d = substituted ? Field(d, 21, 6, (DataTemplate(dataSource) >> 21) & 63) : Lowered(d, lowering);
    Put<uint16_t>(entry, R_CACHE_LIGHTING_SLOT_OFFSET, static_cast<uint16_t>(lightingSlot));
    // Starts at zero so that a missing lightingRecord hook stores a zero record, not stale bytes.
    uint8_t record[16] = {};
    if (s_frame.lightingRecord) s_frame.lightingRecord(lightingSlot, record);
    if (h <= -4) std::memcpy(entry + R_CACHE_LIGHTING_RECORD_OFFSET, record, sizeof record);
    *cursors[list]++ = {key, d};
    // The header is tested first because the blur offset is read from cached entries; in depth
    // mode no motion-blur copy is made.
    if (!depthMode && h <= -4 && Get<uint16_t>(entry, R_CACHE_BLUR_OFFSET) != 0xFFFF) {
      if (cursors[R_CAMERA_LIST_MOTION_BLUR] >= ends[R_CAMERA_LIST_MOTION_BLUR])
        R_SceneLimitWarningText(R_WARN_SCENE_DRAWSURFS, "R_AddXModelSurfacesCamera motionblur", R_CAMERA_LIST_MOTION_BLUR);
      else
        *cursors[R_CAMERA_LIST_MOTION_BLUR]++ = {key, d};
    }
  }
}
