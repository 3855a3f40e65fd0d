#pragma once
// Renderer services the scene-entity passes call that are not built yet.
#include <cstdint>

struct SceneEntity;
struct EntityPose;

// Builds the entity's skeleton once per frame; null when there is none.
void* R_EntityPrepareSkeleton(SceneEntity* ent, EntityPose** pose, bool wait);
// Prepares the entity's surfaces into the frame's pools; the number of surfaces.
int32_t R_PrepareEntitySurfaces(SceneEntity* ent, void* skeleton);
