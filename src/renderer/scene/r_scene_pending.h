#pragma once
// Renderer services the scene-entity passes call that are not built yet.
#include <cstdint>

struct ScenePassServices;
// The scene passes' calls into model lighting and surface emission, not built yet (the entity
// preparation and the sort are the passes' own).
ScenePassServices R_DefaultScenePassServices();
