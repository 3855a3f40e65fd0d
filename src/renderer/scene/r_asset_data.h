#pragma once
// The renderer's side of asset records: notes on the material pool and the release of the
// render data that the renderer builds outside asset records.
#include <cstdint>

struct Material;
struct XModelSurfs;
struct ComputeShader;
struct VertexShader;
struct HullShader;
struct DomainShader;
struct PixelShader;
struct VertexDecl;

// The set of material records changed (a record was taken or given back).
void R_NoteMaterialPoolChanged();
int32_t R_CheckMaterialPoolChanged();

void R_ReleaseMaterial(Material* material);
// The material of that name, or the default material; an empty name gives the default.
Material* R_FindMaterialOrDefault(const char* name);
bool R_IsDefaultMaterial(const Material* material);
void R_ReleaseModelSurfaces(XModelSurfs* surfaces);
void R_ReleaseComputeShader(ComputeShader* shader);
void R_ReleaseVertexShader(VertexShader* shader);
void R_ReleaseHullShader(HullShader* shader);
void R_ReleaseDomainShader(DomainShader* shader);
void R_ReleasePixelShader(PixelShader* shader);
void R_ReleaseVertexDecl(VertexDecl* decl);
