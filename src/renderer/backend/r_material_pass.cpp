// Material pass set-up and shader arguments.
#include "renderer/backend/r_material_pass.h"

#include <cmath>
#include <cstring>

#include "core/dvar.h"
#include "core/error.h"
#include "database/assets/materials.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_render_targets.h"
#include "renderer/backend/r_water.h"
#include "renderer/scene/r_material_fields.h"
#include "renderer/scene/r_world.h"

namespace {
// Where the pass set-up's fields sit in the material and pass records.
constexpr size_t kMaterialFieldsOffset = 384;
constexpr size_t kPassFieldsOffset = 40;
// The packed fields take bytes 40 to 53 of the pass. The pointer to the argument array sits apart
// from them, at byte 64.
constexpr size_t kPassArgsOffset = 64;
constexpr uint32_t kMapDiscard = 4;
// The same numbers as the R_SHADER_STAGE constants of the immediate context.
constexpr int32_t kStageVertex = 0, kStageHull = 1, kStageDomain = 2, kStagePixel = 3;

// An exact image of the bytes in the pass record, where field order and sizes matter. The
// three-element arrays are indexed by argument group: 0 per primitive, 1 per object, 2 stable.
struct PackedPassFields {
  uint8_t counts[3];
  uint8_t zoneSlot;
  uint8_t bufferIndex[3];
  uint8_t flags;
  uint16_t sizes[3];
};
static_assert(sizeof(PackedPassFields) == 14);

DebugTextureImages s_debugImages;
PassDebugSettings s_debugSettings;

int32_t Integer(const Dvar* dvar, int32_t fallback) { return dvar ? dvar->current.integer : fallback; }

// Where a group's registers begin in the shared key array, and the memory in which its values are
// put together before upload.
struct GroupInfo {
  int32_t firstKey;
  float (*staging)[4];
};
// The keys of the three groups lie one after another in a single array, so each group starts where
// the registers of those before it end.
GroupInfo Group(DeviceStateCache* s, int32_t group) {
  switch (group) {
    case 0:
      return {0, s->perPrimConstants};
    case 1:
      return {R_PER_PRIM_REGISTERS, s->perObjectConstants};
    default:
      return {R_PER_PRIM_REGISTERS + R_PER_OBJECT_REGISTERS, s->stableConstants};
  }
}

// Writes a code constant or matrix rows unless the destination already holds them.
bool SetCodeConstant(DrawContext c, const GroupInfo& g, const ShaderArgument& arg) {
  DeviceStateCache* s = c.state;
  // The argument packs three numbers: the low 16 bits are the index, the next 8 the first row and
  // the top 8 the row count. 0x04000020 means index 32, from row 0, four rows.
  const uint16_t index = static_cast<uint16_t>(arg.value & 0xFFFF);
  const uint8_t firstRow = static_cast<uint8_t>(arg.value >> 16);
  const uint8_t rowCount = static_cast<uint8_t>(arg.value >> 24);
  // Plain constants have a version each. Matrices share one among four neighbouring indices, so a
  // change to the group makes all four count as new.
  const uint16_t version = index < R_CODE_CONSTANT_COUNT
                               ? c.source->constantVersions[index]
                               : c.source->groupVersions[(index - R_CODE_MATRIX_FIRST) / 4 % R_CODE_MATRIX_GROUPS];
  // The key says what a register holds: the argument in the low half, the row in bits 32 and 33,
  // and the version above them. Version 5 gives 20 in the upper half, and row 2 of it gives 22.
  // Two bits for the row mean that a constant spans at most four registers.
  const uint64_t key = arg.value | static_cast<uint64_t>(static_cast<uint32_t>(version) << 2) << 32;
  uint64_t* keys = s->constantKeys + g.firstKey;
  const uint64_t old = keys[arg.destination];
  // Looking at the first register is enough, because the step below spoils that key whenever a
  // later row is overwritten.
  if (old == key) return false;
  const uint32_t oldRow = static_cast<uint32_t>(old >> 32) & 3;
  // Say a matrix fills registers 8 to 11 and a constant now goes to 10. The old key there has row
  // 2, so the key of register 8 is made unknown. Without this the matrix would later look complete
  // while one of its rows was gone.
  if (old != R_UNKNOWN_KEY && oldRow != 0 && arg.destination >= oldRow) {
    // The older constant loses its later row: its first row must be written again.
    uint64_t& first = keys[arg.destination - oldRow];
    // With the row bits cleared, the old key equals the key of its own first row. If another
    // constant has taken that register since, the keys differ and it is left alone.
    if (first == (old & ~(3ull << 32))) first = R_UNKNOWN_KEY;
  }
  // Marks the registers row by row, so a later write into the middle can find its way back to the
  // first.
  for (uint32_t i = 0; i < rowCount; ++i) keys[arg.destination + i] = key | static_cast<uint64_t>(i) << 32;
  const float* from = index < R_CODE_CONSTANT_COUNT ? c.source->constants[index]
                                                    : R_GetCodeMatrix(c.source, index, firstRow);
  std::memcpy(g.staging[arg.destination], from, 16u * rowCount);
  return true;
}

// One argument can serve several stages, so the bits are tested one by one and not as
// alternatives.
void SetResourceForStages(DeviceStateCache* s, uint8_t mask, int32_t slot, RenderImage* image) {
  if (mask & SHADER_ARG_VERTEX) R_SetVertexResource(s, slot, image);
  if (mask & SHADER_ARG_DOMAIN) R_SetDomainResource(s, slot, image);
  if (mask & SHADER_ARG_PIXEL) R_SetPixelResource(s, slot, image);
}
void SetSamplerForStages(DeviceStateCache* s, uint8_t mask, int32_t slot, uint8_t sampler) {
  if (mask & SHADER_ARG_VERTEX) R_SetVertexSampler(s, slot, sampler);
  if (mask & SHADER_ARG_DOMAIN) R_SetDomainSampler(s, slot, sampler);
  if (mask & SHADER_ARG_PIXEL) R_SetPixelSampler(s, slot, sampler);
}
// The low three bits hold the filter and the others are kept. Sampler 114 has filter 2; with a
// maximum of 1 it becomes 113. A filter under the limit is never raised.
uint8_t LimitFilter(uint8_t sampler, uint8_t maximum) {
  return (sampler & 7) > maximum ? static_cast<uint8_t>((sampler & ~7) | maximum) : sampler;
}

const MaterialTextureDef* FindTexture(const Material* material, uint32_t key) {
  const MaterialPassFields f = R_GetMaterialPassFields(material);
  // The first entry with the key wins. A null result makes the caller skip the argument, so the
  // slot keeps what it had.
  for (uint8_t i = 0; f.textures && i < f.textureCount; ++i)
    if (f.textures[i].key == key) return &f.textures[i];
  return nullptr;
}

RenderImage* DebugReplacement(const CodeConstantSource* source, const MaterialTextureDef& t, RenderImage* image) {
  // Images are replaced only for world surfaces, with debug textures on, and for images of
  // category 3; otherwise the material's own image goes through.
  if (!s_debugSettings.debugTextures || !(source->stateFlags & CODE_SOURCE_WORLD_SURFACES) || !image ||
      image->categoryA != 3)
    return image;
  const DebugTextureImages& d = s_debugImages;
  const int32_t mip = Integer(r_texShowMipMode, 0);
  // Modes 1 to 3 blacken textures whose mip field, bits 3 and 4 of the sampler, is 2, 1 or 0 in
  // turn. They return in either case, so the switches for single maps below have no effect
  // meanwhile.
  if (mip >= 1 && mip <= 3) return ((t.sampler >> 3) & 3) == 3 - mip ? d.black : image;
  auto byMode = [&](int32_t mode) { return mode == 0 ? d.black : mode == 2 ? d.white : mode == 3 ? d.grey : image; };
  switch (t.semantic) {
    case TEXTURE_SEMANTIC_COLOR_MAP:
      return s_debugSettings.colorMapMode != 1 ? byMode(s_debugSettings.colorMapMode) : image;
    case TEXTURE_SEMANTIC_DETAIL_MAP:
      // The fallback given for a missing dvar is the value that leaves the image as it is, here
      // and in the cases below.
      return Integer(r_detailMap, 1) == 0 ? d.grey : image;
    case TEXTURE_SEMANTIC_NORMAL_MAP:
      return Integer(r_normalMap, 1) == 0 ? d.flatNormal : image;
    case TEXTURE_SEMANTIC_SPECULAR_MAP: {
      const int32_t mode = Integer(r_specularMap, 1);
      return mode != 1 ? byMode(mode) : image;
    }
    case TEXTURE_SEMANTIC_DISPLACEMENT_MAP: {
      const int32_t mode = Integer(r_displacementMap, 2);
      return mode == 0 ? d.black : mode == 1 ? d.white : image;
    }
    default:
      return image;
  }
}

RenderImage* MaterialImage(DrawContext c, const MaterialTextureDef& t) {
  if (t.semantic != TEXTURE_SEMANTIC_WATER) return DebugReplacement(c.source, t, static_cast<RenderImage*>(t.image));
  // For water the texture entry points to a water record and not to an image, so it must not reach
  // the plain cast above.
  auto* water = static_cast<WaterRecord*>(t.image);
  if (!water) return nullptr;
  const bool live = r_drawWater && r_drawWater->current.enabled;
  const float time = live ? c.source->viewTime : s_debugSettings.fixedWaterTime;
  // The water is updated once for each new time, however many surfaces use it, and stands still
  // while the fixed time is in use. NaN equals nothing, so a NaN time updates on every use.
  if (time != water->lastTime || std::isnan(time) || std::isnan(water->lastTime)) {
    water->lastTime = time;
    R_UpdateWater(water);
  }
  return DebugReplacement(c.source, t, water->image);
}

// Brings one argument group up to date: picks and binds its constant buffer, walks its arguments,
// uploads the staged constants if needed and flushes textures and samplers. The pass must already
// be set in the state.
void SetGroupArgs(DrawContext c, int32_t group) {
  DeviceStateCache* s = c.state;
  const PassArguments p = R_GetPassArguments(s->pass);
  if (p.counts[group] != 0) {
    DeviceObject* buffer = nullptr;
    if (p.sizes[group] != 0) {
      const ZoneDeviceSlot* list = R_GetZoneDeviceSlot(ZONE_LIST_CONSTANT_BUFFER_0 + group, p.zoneSlot);
      // The buffer stays null if the group has no constants, the zone has no list or the index is
      // past its end. Textures and samplers are still set then, but nothing is uploaded.
      if (list->objects && p.bufferIndex[group] < list->count) buffer = list->objects[p.bufferIndex[group]];
    }
    RenderContext* ctx = s->context;
    bool changed = false;
    if (buffer != s->groupBuffersVertexPixel[group]) {
      s->groupBuffersVertexPixel[group] = buffer;
      ctx->functions->setConstantBuffers(ctx, kStageVertex, static_cast<uint32_t>(group), 1, &buffer);
      ctx->functions->setConstantBuffers(ctx, kStagePixel, static_cast<uint32_t>(group), 1, &buffer);
      // A newly bound buffer needs an upload even if no constant changed: the keys describe the
      // staging memory, which all buffers of the group share, and not what this buffer contains.
      changed = buffer != nullptr;
    }
    // The hull and domain bindings have their own cache entry, since passes without tessellation
    // leave those stages untouched.
    if (s->pass->hullShader || s->pass->domainShader) {
      if (buffer != s->groupBuffersHullDomain[group]) {
        s->groupBuffersHullDomain[group] = buffer;
        ctx->functions->setConstantBuffers(ctx, kStageHull, static_cast<uint32_t>(group), 1, &buffer);
        ctx->functions->setConstantBuffers(ctx, kStageDomain, static_cast<uint32_t>(group), 1, &buffer);
      }
      changed = buffer != nullptr;
    }

    int32_t first = 0;
    // The arguments are stored group after group. With counts of 2, 3 and 1, the stable group
    // starts at argument 5.
    for (int32_t g = 0; g < group; ++g) first += p.counts[g];
    const GroupInfo g = Group(s, group);
    bool written = false;
    for (int32_t i = 0; i < p.counts[group]; ++i) {
      const ShaderArgument& arg = p.args[first + i];
      switch (arg.kind) {
        case SHADER_ARG_CODE_CONSTANT:
          written |= SetCodeConstant(c, g, arg);
          break;
        case SHADER_ARG_CODE_TEXTURE:
          SetResourceForStages(s, arg.stageMask, arg.destination,
                               arg.value < R_CODE_TEXTURE_COUNT ? c.source->codeTextures[arg.value] : nullptr);
          break;
        case SHADER_ARG_CODE_SAMPLER: {
          const uint8_t sampler = arg.value < R_CODE_TEXTURE_COUNT ? c.source->codeSamplers[arg.value] : 0;
          SetSamplerForStages(s, arg.stageMask, arg.destination, LimitFilter(sampler, c.source->maxSamplerFilter));
          break;
        }
        case SHADER_ARG_LITERAL:
          // The literal replaces whatever constant was in the register. Without the unknown key,
          // the same constant set again later would be taken as still present.
          s->constantKeys[g.firstKey + arg.destination] = R_UNKNOWN_KEY;
          if (arg.literal) std::memcpy(g.staging[arg.destination], arg.literal, 16);
          written = true;
          break;
        case SHADER_ARG_MATERIAL_TEXTURE:
          if (const MaterialTextureDef* t = FindTexture(s->material, arg.value))
            SetResourceForStages(s, arg.stageMask, arg.destination, MaterialImage(c, *t));
          break;
        case SHADER_ARG_MATERIAL_SAMPLER:
          if (const MaterialTextureDef* t = FindTexture(s->material, arg.value))
            SetSamplerForStages(s, arg.stageMask, arg.destination, LimitFilter(t->sampler, c.source->maxSamplerFilter));
          break;
        default:
          break;
      }
    }
    // Skips the upload when the same buffer is bound and no value was written.
    if ((changed || written) && buffer) {
      if (void* at = ctx->functions->map(ctx, buffer, kMapDiscard)) {
        // Discarding leaves the mapped memory undefined, so the group's full size is copied and
        // not just the changed registers.
        std::memcpy(at, g.staging, p.sizes[group]);
        ctx->functions->unmap(ctx, buffer);
      }
    }
  }
  // Stands outside the count check, so changes set earlier are sent even when this group has no
  // arguments.
  R_FlushSamplersAndResources(s);
}
}  // namespace

// Copies the fields out, since the record is read as raw bytes at fixed offsets. Changes to the
// result reach the pass only through R_SetPassArguments, while the argument array itself is shared
// and not copied.
PassArguments R_GetPassArguments(const MaterialPass* pass) {
  PackedPassFields packed;
  std::memcpy(&packed, reinterpret_cast<const uint8_t*>(pass) + kPassFieldsOffset, sizeof packed);
  PassArguments out{};
  std::memcpy(out.counts, packed.counts, 3);
  out.zoneSlot = packed.zoneSlot;
  std::memcpy(out.bufferIndex, packed.bufferIndex, 3);
  out.flags = packed.flags;
  std::memcpy(out.sizes, packed.sizes, sizeof out.sizes);
  std::memcpy(&out.args, reinterpret_cast<const uint8_t*>(pass) + kPassArgsOffset, sizeof out.args);
  return out;
}

void R_SetPassArguments(MaterialPass* pass, const PassArguments& in) {
  PackedPassFields packed;
  std::memcpy(packed.counts, in.counts, 3);
  packed.zoneSlot = in.zoneSlot;
  std::memcpy(packed.bufferIndex, in.bufferIndex, 3);
  packed.flags = in.flags;
  std::memcpy(packed.sizes, in.sizes, sizeof packed.sizes);
  std::memcpy(reinterpret_cast<uint8_t*>(pass) + kPassFieldsOffset, &packed, sizeof packed);
  std::memcpy(reinterpret_cast<uint8_t*>(pass) + kPassArgsOffset, &in.args, sizeof in.args);
}

// The material must not be null; there is no check before the read.
MaterialPassFields R_GetMaterialPassFields(const Material* material) {
  MaterialPassFields out;
  std::memcpy(&out, reinterpret_cast<const uint8_t*>(material) + kMaterialFieldsOffset, sizeof out);
  return out;
}
void R_SetMaterialPassFields(Material* material, const MaterialPassFields& fields) {
  std::memcpy(reinterpret_cast<uint8_t*>(material) + kMaterialFieldsOffset, &fields, sizeof fields);
}
// R_SetMaterialPassFields writes the whole block, so it must end before techniqueData or it would
// overwrite that member.
static_assert(kMaterialFieldsOffset + sizeof(MaterialPassFields) <= offsetof(Material, techniqueData));

DebugTextureImages* R_GetDebugTextureImages() { return &s_debugImages; }
PassDebugSettings* R_GetPassDebugSettings() { return &s_debugSettings; }

// Returns 0 and leaves the state as it was if there is nothing to draw with, so the caller has to
// test the result: the previous material would still be set.
int32_t R_SetMaterialTechnique(DeviceStateCache* s, const Material* material, int32_t techniqueType) {
  if (!material || !material->techniqueSet || techniqueType < 0 || techniqueType >= TECHNIQUE_SET_SLOT_COUNT) return 0;
  const MaterialTechnique* technique = material->techniqueSet->techniques[techniqueType];
  if (!technique) return 0;
  s->material = material;
  s->techniqueType = techniqueType;
  s->technique = technique;
  return 1;
}

// Needs a technique in the state and an index below its pass count. The vertex shader is left to
// R_SetVertexShaderAndLayout, which also depends on the vertex kind.
void R_SetupPass(DrawContext c, int32_t passIndex) {
  DeviceStateCache* s = c.state;
  const MaterialPass* pass = &s->technique->passes[passIndex];
  s->pass = pass;
  s->passIndex = passIndex;
  R_SetPixelShader(s, pass->pixelShader);
  R_SetTessellationShaders(s, pass->hullShader, pass->domainShader);

  const MaterialPassFields f = R_GetMaterialPassFields(s->material);
  if (f.passStates && f.firstPassState) {
    // A technique's states lie together in the material's list: if they start at 5, pass 1 uses
    // record 6.
    const MaterialPassState& state = f.passStates[f.firstPassState[s->techniqueType] + passIndex];
    uint32_t w1 = state.words[1];
    // Forces bit 0 on in a local copy, so the material's record keeps its own value for other
    // draws.
    if (c.source->depthStencilVariant >= 4 ||
        ((c.source->stateFlags & CODE_SOURCE_EARLY_DEPTH) && (state.words[2] & (1u << 28))))
      w1 |= 1;
    R_ApplyStateBits(c, state.words[0], w1, state.words[2], &state.record);
  }
  // An index of 255 means that the technique has no buffers of its own; what slot 3 held before
  // then stays bound.
  if (f.hasConstantBuffers && f.constantBuffers && f.constantBufferIndex &&
      f.constantBufferIndex[s->techniqueType] != 255) {
    const MaterialConstantBuffers& record = f.constantBuffers[f.constantBufferIndex[s->techniqueType]];
    static const int32_t kStages[4] = {kStageVertex, kStageHull, kStageDomain, kStagePixel};
    for (int32_t i = 0; i < 4; ++i) {
      if (record.buffers[i] == s->slot3Buffers[i]) continue;
      s->slot3Buffers[i] = record.buffers[i];
      // Slot 3 lies just above slots 0 to 2, which the three argument groups use.
      s->context->functions->setConstantBuffers(s->context, kStages[i], 3, 1, &s->slot3Buffers[i]);
    }
  }
}

void R_SetVertexShaderAndLayout(DeviceStateCache* s) {
  const MaterialPass* pass = s->pass;
  const VertexDecl* decl = pass->vertexDecl;
  DeviceObject* layout =
      decl && s->vertexKind >= 0 && s->vertexKind < VERTEX_DECL_LAYOUT_COUNT ? decl->layouts[s->vertexKind] : nullptr;
  // A vertex kind outside the table, a missing declaration and an empty layout entry all end here
  // as a fatal error.
  if (!layout) {
    Com_RaiseError(ERR_FATAL, "Vertex type %i doesn't have the information used by shader %s in material %s\n",
              s->vertexKind, pass->vertexShader && pass->vertexShader->name ? pass->vertexShader->name : "",
              s->material && s->material->name ? s->material->name : "");
  }
  if (layout != s->inputLayout) {
    s->inputLayout = layout;
    s->context->functions->setInputLayout(s->context, layout);
  }
  R_SetVertexShader(s, pass->vertexShader);
}

// Only bit 3 counts: flags of 0x0C give kind 2, flags of 0x04 give kind 1. Kind 0 is what the
// immediate batch uses.
int32_t R_GetSurfaceVertexKind(uint8_t surfaceFlags) { return (surfaceFlags & 8) ? 2 : 1; }

void R_SetPerPrimArgs(DrawContext c) { SetGroupArgs(c, 0); }
void R_SetPerObjectArgs(DrawContext c) { SetGroupArgs(c, 1); }
void R_SetStableArgs(DrawContext c) { SetGroupArgs(c, 2); }

void R_SetReflectionProbe(DrawContext c, RenderImage* probeImage) {
  DeviceStateCache* s = c.state;
  // The pass decides whether it wants a probe, so R_SetupPass must have run before.
  if (!s->pass || !(R_GetPassArguments(s->pass).flags & 1)) return;
  R_SetPixelResource(s, 1, probeImage);
  const bool bilinear = r_texFilterProbeBilinear && r_texFilterProbeBilinear->current.enabled;
  // Both samplers have 2 in the low three filter bits and differ in the mip field, 1 for 106 and 2
  // for 114. They do not go through LimitFilter.
  R_SetPixelSampler(s, 1, bilinear ? 106 : 114);
}

void R_SetWorldImagePair(DrawContext c, RenderImage* first, RenderImage* second) {
  DeviceStateCache* s = c.state;
  // Without a pass the flags are 0 and neither image is set. The two bits are independent, so a
  // pass may take one image, both or none.
  const uint8_t flags = s->pass ? R_GetPassArguments(s->pass).flags : 0;
  if (flags & 4) {
    R_SetPixelResource(s, 3, second);
    R_SetPixelSampler(s, 3, 98);
  }
  if (flags & 2) {
    R_SetPixelResource(s, 2, first);
    R_SetPixelSampler(s, 2, 98);
  }
}
