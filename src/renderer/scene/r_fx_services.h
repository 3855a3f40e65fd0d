#pragma once
// What the effects ask of the scene side: light at a point, scene entities, and the cell links
// of dynamic props and moving glass pieces.
#include <cstdint>

struct Material;

// Light-grid colour at the point, 0..255 per channel.
void R_LightGridSampleColor(const float* position, float* out);
// The summed colour of every active dynamic light at the point.
void R_SumDynamicLights(const float* position, float* out);
// Whether the client entity has a scene entity in the current frame.
bool R_EntityHasSceneEntity(int32_t localClient, int32_t entity);
// box: centre, then half-size.
void R_LinkDynEnt(uint32_t dynEntIndex, int32_t list, const float* box);
void R_UnlinkDynEnt(uint32_t dynEntIndex, int32_t list);
void R_LinkGlassPiece(uint32_t pieceIndex, const float* box);
void R_UnlinkGlassPiece(uint32_t pieceIndex);
// The effects' lighting probes: one of 32 slots for the local client (-1 when none is free),
// given back by its close; moved to a point, how visible it is there, 0..1.
int32_t R_OpenLightingProbe(int32_t localClient, float parameter);
void R_CloseLightingProbe(int32_t probe);
float R_LightingProbeVisibility(int32_t probe, const float* origin);
// The frame's dynamic vertex buffer: count vertices of stride bytes, their first vertex in base;
// null when full.
uint8_t* R_ReserveDynamicVerts(uint32_t count, uint32_t stride, uint32_t* base);
// A surface of spark streaks from that buffer: eight vertices and 18 indices per spark.
void R_AddSparkSurf(const Material* material, uint32_t firstVertex, uint32_t sparkCount);

// One particle-cloud record of the frame, filled by the effects.
struct GfxParticleCloud {
  float quat[4];
  float position[3];
  float scale;
  float start[3];
  float color[4];
  uint32_t rendererWord;
  float width;
  float size2;
  int32_t flags;
  float age;  // milliseconds
};
static_assert(sizeof(GfxParticleCloud) == 80, "particle cloud record");
struct XModel;
// count (1 or 3) consecutive cloud records of at most 32 per frame; null (and the warning) when
// the frame has no room.
GfxParticleCloud* R_ReserveParticleClouds(int32_t count, const Material* material, int32_t kind);
// placement: quaternion, position, scale.
void R_AddEffectSceneModel(const XModel* model, const float* quat, const float* position, float scale, uint32_t flags,
                           uint16_t* instanceSlot);
// At most 32 per frame; a radius <= 0 adds nothing.
void R_AddEffectDynamicLight(const float* position, float radius, float red, float green, float blue);
void R_SetEffectSpotLight(const float* position, const float (*axis)[3], const float* up, float radius, float red,
                          float green, float blue, const void* lightDef, const void* extension);
// The frame's list of added lights and spot light starts over.
void R_PrepareEffectLights();
struct FxMarkQuery;
// Clips a mark's square against the surfaces of the pass (0 world, 1 models) under the
// caller's critical section, handing each owner's triangles to FX_AddMark.
void R_ClipMarkFragments(const FxMarkQuery* query, int32_t pass, const Material* material);
struct FxMarkKey;
// The frame's mark buffers: begin (false when unavailable) and end per job; a reservation of
// vertices of stride bytes (32, 44 or 56) and index slots gives the first vertex, its memory and
// the slots. The vertices are taken into the mark vertex space when the job ends.
bool R_BeginMarkSurfs();
bool R_ReserveMarkGeometry(uint32_t verts, uint32_t stride, uint32_t indexSlots, uint32_t* firstVertex,
                           uint8_t** vertexData, uint16_t** indices);
// A run of a mark's indices (inside its reservations) drawn with the material and draw key.
void R_AddMarkMeshDrawSurf(const Material* material, const FxMarkKey* key, const uint16_t* indices, uint32_t count,
                           const float* origin, float radius);
void R_EndMarkSurfs();
// The glass mesh frame: at most 176 vertices and 384 indices per frame (warnings 48 and 47) and
// 16 glass surfaces (warning 25).
bool R_BeginGlassMesh();
uint8_t* R_ReserveGlassVerts(uint32_t count, uint32_t* firstVertex);
uint16_t* R_ReserveGlassIndices(uint32_t count);
void R_ReleaseGlassGeometry(uint32_t verts, uint32_t indices);
void R_AddGlassSurf(const Material* material, uint8_t lightingHandle, uint32_t lightingRecord, const uint16_t* indices,
                    uint32_t indexCount, uint32_t piece, bool isStatic, bool opaque);
void R_EndGlassMesh();
// The lighting at a point: a handle (0: none; the lighting slot a glass surface is drawn with)
// and its record (the light-set id in bits 0-15, the reflection probe in bits 16-23).
void R_LightingAtPoint(const float* origin, uint8_t* handle, uint32_t* record);
// A glass piece's renderer state: whether it is drawn, and the byte and 16-bit value its marks
// take as draw-key overrides (its reflection probe and lighting slot).
bool R_GlassPieceState(uint32_t piece, uint8_t* keyByte, uint16_t* keyValue);

// While effect drawing is suspended the effects' verts job and their worker drawing draw nothing.
void R_SetEffectDrawingSuspended(bool suspended);
bool R_EffectDrawingSuspended();
// The workers inside an effects drawing pass, counted under the renderer's critical section 20.
void R_BeginEffectsPass();
void R_EndEffectsPass();
int32_t R_EffectsPassCount();
