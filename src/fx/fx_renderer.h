/*
 * Gives the drawing code a constant table of function pointers, fetched through one accessor. Code
 * meshes, flares, marks and glass each have a begin and an end entry, with reserve and add entries
 * for the work between them. Code mesh calls carry a region record and flare calls mostly a build
 * state, while the mark and glass entries take no such object.
 */
#pragma once
// What the effects drawing asks of the renderer, as one table: the real renderer's functions by
// default; tests put a recording renderer in its place.
#include <cstdint>

#include "renderer/scene/r_code_mesh.h"
#include "renderer/scene/r_flares.h"
#include "renderer/scene/r_fx_services.h"

// The real table is filled by position, so a new or moved member needs the same change there; a
// member added at the end without an entry would be null.
struct FxRendererServices {
  // The caller owns the region record and passes the same one to every code mesh entry up to
  // endCodeMesh.
  bool (*beginCodeMesh)(uint32_t owner, int32_t region, CodeMeshRegion* rec);
  bool (*reserveCodeMesh)(CodeMeshPlacement* out, CodeMeshRegion* rec, uint32_t verts, uint32_t indices,
                          uint32_t args);
  bool (*reserveCodeMeshIndices)(CodeMeshRegion* rec, uint32_t count, uint16_t** out);
  bool (*reserveCodeMeshVerts)(CodeMeshRegion* rec, uint32_t count, uint32_t* outBase, uint16_t* outOffset);
  void (*releaseCodeMeshVerts)(CodeMeshRegion* rec, uint32_t count);
  uint8_t* (*codeMeshVerts)(CodeMeshRegion* rec, uint32_t vertex);
  uint8_t* (*codeMeshArgs)(CodeMeshRegion* rec, uint32_t arg);
  void (*addCodeMeshDrawSurf)(CodeMeshRegion* rec, const CodeMeshRequest& req);
  void (*endCodeMesh)(CodeMeshRegion* rec);
  // The returned state goes to the reserve, vertex and end entries; pushFlare works without it.
  FlareBuildState* (*beginFlares)();
  bool (*reserveFlare)(FlarePlacement* out, FlareBuildState* state, uint32_t verts, uint32_t indices);
  uint8_t* (*flareVertex)(FlareBuildState* state, uint32_t vertex);
  void (*pushFlare)(const Material* material, uint32_t firstIndex, uint32_t indexCount, uint32_t vertBase);
  void (*endFlares)(FlareBuildState* state);
  // The number returned here names the source in addReactiveSource.
  int32_t (*allocReactiveSource)();
  void (*addReactiveSource)(int32_t source, const float* centre, float radius, const float* velocity);
  // The lighting probe moved to the point; its visibility 0..1.
  float (*probeVisibility)(int32_t probe, const float* origin);
  uint8_t* (*reserveDynamicVerts)(uint32_t count, uint32_t stride, uint32_t* base);
  void (*addSparkSurf)(const Material* material, uint32_t firstVertex, uint32_t sparkCount);
  GfxParticleCloud* (*reserveClouds)(int32_t count, const Material* material, int32_t kind);
  void (*addModel)(const XModel* model, const float* quat, const float* position, float scale, uint32_t flags,
                   uint16_t* instanceSlot);
  void (*addLight)(const float* position, float radius, float red, float green, float blue);
  void (*setSpotLight)(const float* position, const float (*axis)[3], const float* up, float radius, float red,
                       float green, float blue, const void* lightDef, const void* extension);
  void (*prepareLights)();
  void (*clipMarks)(const FxMarkQuery* query, int32_t pass, const Material* material);
  bool (*beginMarkSurfs)();
  bool (*reserveMarks)(uint32_t verts, uint32_t stride, uint32_t indexSlots, uint32_t* firstVertex,
                       uint8_t** vertexData, uint16_t** indices);
  void (*addMarkSurf)(const Material* material, const FxMarkKey* key, const uint16_t* indices, uint32_t count,
                      const float* origin, float radius);
  void (*endMarkSurfs)();
  bool (*beginGlassMesh)();
  uint8_t* (*reserveGlassVerts)(uint32_t count, uint32_t* firstVertex);
  uint16_t* (*reserveGlassIndices)(uint32_t count);
  void (*releaseGlass)(uint32_t verts, uint32_t indices);
  void (*addGlassSurf)(const Material* material, uint8_t lightingHandle, uint32_t lightingRecord,
                       const uint16_t* indices, uint32_t indexCount, uint32_t piece, bool isStatic, bool opaque);
  void (*endGlassMesh)();
  void (*lightingAtPoint)(const float* origin, uint8_t* handle, uint32_t* record);
  bool (*glassPieceState)(uint32_t piece, uint8_t* keyByte, uint16_t* keyValue);
  // The probe number returned is what probeVisibility and closeProbe take.
  int32_t (*openProbe)(int32_t localClient, float parameter);
  void (*closeProbe)(int32_t probe);
};

// Fetch the table again after a replacement, since a pointer kept from before still leads to the
// earlier one.
const FxRendererServices* FX_Renderer();
// Null puts the real renderer back.
void FX_SetRendererForTest(const FxRendererServices* services);
