#pragma once
// Renderer steps that the built parts call and that are not built yet.
#include <cstdint>

struct VertexShader;
struct HullShader;
struct DomainShader;
struct PixelShader;

// The shader setters of the immediate context's device state cache.
void R_SetImmediateVertexShader(const VertexShader* shader);
void R_SetImmediateTessellationShaders(const HullShader* hull, const DomainShader* domain);
void R_SetImmediatePixelShader(const PixelShader* shader);
// The vertex-stream step of unbinding the draw state on the immediate context.
void R_UnbindVertexStreams();

// Device set-up and release steps of the render targets, meshes, images and queries.
void R_InitOcclusionQueries();
void R_ReleaseOcclusionQueries();
// The immediate context's code constants, state cache, viewport and frame-buffer target.
void R_SetUpImmediateDrawContext();

// Scene-side steps of the device set-up, release and reset.
void R_ResetLightCache();
void R_ReleaseWorldDeviceObjects(bool resetForm);
void R_RecreateWorldDeviceObjects();
void R_InitSceneDynamicBuffers();
void R_InitDaltonizeImage();
void R_ForgetDaltonizeImage();
void R_InitParticleIndexData();
void R_ReleaseSceneStaticObjects();
void R_ClearSceneBufferRefs();
void R_CreateSubdomainMappingBuffer();
void R_ReleaseSubdomainMappingBuffer();

struct DeviceObject;

// Binds a constant buffer to a slot of the hull-shader stage.
void R_SetHullConstantBuffer(uint32_t slot, DeviceObject* buffer);
