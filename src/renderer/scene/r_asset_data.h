#pragma once
// The renderer's side of asset records: release of their device objects when zones unload or
// the device resets, material lookups by name and the materials-changed mark.
#include <cstdint>

struct Material;
struct MaterialTechnique;
struct XSurface;
struct VertexDecl;
struct XModel;
struct DeviceObject;

// Release handlers of the database's release table.
void R_ReleaseXModelSurfsSurface(XSurface* surface);
void R_ReleaseMaterialAsset(Material* material);
// Any of the five shader kinds: the object at offset 8.
void R_ReleaseShaderObject(void* shader);
void R_ReleaseVertexDeclAsset(VertexDecl* decl);

// Passes over every loaded shader and vertex declaration around a device reset.
void R_ReleaseShaderAndDeclObjects();
void R_RecreateShaderAndDeclObjects();

void R_ReleaseStaticModelBuffers();
void R_ForgetLightingCacheObjects();

// The material of that name, or the default asset when it is missing (may wait for loads).
Material* R_FindMaterial(const char* name);
// As R_FindMaterial; an empty name gives the renderer's default material without a lookup.
Material* R_FindMaterialOrDefault(const char* name);
bool R_IsDefaultMaterial(const Material* material);
// The renderer's default material (null until the device set-up sets one).
Material* R_GetDefaultMaterial();
void R_SetDefaultMaterial(Material* material);
// The model of that name, or null while it is listed in a transient zone that is not loaded.
XModel* R_RegisterModelIfPresent(const char* name);
bool R_MaterialIsEmpty(const Material* material);
bool R_TechniqueHasTessellationPass(const MaterialTechnique* technique);

// A material record was taken or given back; the check after a batch of zone changes.
void R_MarkMaterialsChanged();
int32_t R_CheckMaterialsChanged();
// Tests: the materials-valid word and changed flag back to their start.
void R_ResetMaterialsChangedForTest();
