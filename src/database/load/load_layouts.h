/*
 * Declares stream readers that share one signature, so that each can sit in a table indexed by
 * asset type and be called without knowing the layout behind it. The same functions are declared
 * in layouts.h, the header load_table.cpp includes. Repeating a declaration is harmless only while
 * both agree: a changed parameter list in one header would declare a separate overload.
 */
#pragma once
// The stream readers of the asset header layouts (models, animations, physics, materials,
// shaders, images, sounds and effects), registered in
// DB_XAssetStreamReaders. Each reads its header record (when atStreamStart) and everything
// nested in it.
#include "database/asset_types.h"

// Models, animations and physics.
void Load_PhysPresetHeader(void* header, bool atStreamStart);
void Load_PhysCollmapHeader(void* header, bool atStreamStart);
void Load_XAnimHeader(void* header, bool atStreamStart);
void Load_XModelSurfsHeader(void* header, bool atStreamStart);
void Load_XModelHeader(void* header, bool atStreamStart);
// DB_LinkLoadedAsset follows for this group: under the write lock it links the header and
// overwrites the field with the entry's own header pointer, so code that runs later must take the
// pointer from the field again.
void Load_AnimClassHeader(void* header, bool atStreamStart);

// Materials, shaders, images and related assets.
void Load_MaterialHeader(void* header, bool atStreamStart);
void Load_ComputeShaderHeader(void* header, bool atStreamStart);
void Load_VertexShaderHeader(void* header, bool atStreamStart);
void Load_HullShaderHeader(void* header, bool atStreamStart);
void Load_DomainShaderHeader(void* header, bool atStreamStart);
void Load_PixelShaderHeader(void* header, bool atStreamStart);
void Load_VertexDeclHeader(void* header, bool atStreamStart);
void Load_TechniqueSetHeader(void* header, bool atStreamStart);
void Load_GfxImageHeader(void* header, bool atStreamStart);
void Load_GfxLightDefHeader(void* header, bool atStreamStart);
void Load_FontHeader(void* header, bool atStreamStart);
// The link step for this type and the two below is DB_LinkNothing, unlike the image, light
// definition and font above.
void Load_ColorizationHeader(void* header, bool atStreamStart);
void Load_ColorizationSetHeader(void* header, bool atStreamStart);
void Load_ToneMappingHeader(void* header, bool atStreamStart);

// Sounds.
void Load_SndAliasListHeader(void* header, bool atStreamStart);
void Load_SndCurveHeader(void* header, bool atStreamStart);
void Load_LpfCurveHeader(void* header, bool atStreamStart);
void Load_ReverbSendCurveHeader(void* header, bool atStreamStart);
void Load_LoadedSoundHeader(void* header, bool atStreamStart);
void Load_SndDriverGlobalsHeader(void* header, bool atStreamStart);
void Load_ReverbPresetHeader(void* header, bool atStreamStart);
void Load_EquipSoundTableHeader(void* header, bool atStreamStart);
void Load_DopplerPresetHeader(void* header, bool atStreamStart);

// Effects.
void Load_FxEffectDefHeader(void* header, bool atStreamStart);
void Load_FxImpactTableHeader(void* header, bool atStreamStart);
void Load_SurfaceFxTableHeader(void* header, bool atStreamStart);
void Load_TracerDefHeader(void* header, bool atStreamStart);
void Load_VectorFieldHeader(void* header, bool atStreamStart);
void Load_ParticleSimAnimationHeader(void* header, bool atStreamStart);
