#pragma once
// Renderer steps that the built parts call and that are not built yet.
#include <cstdint>


// Scene-side steps of the device set-up, release and reset.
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
