#pragma once
// Entity models: the level's model table, an entity's animated model built from its main model
// and up to 19 attachments, and bone and tag queries in world space.
#include <cstdint>

#include "script/scr_string.h"

struct gentity;
struct DObjBoneMatrix;

// Every model index's model from its config string (null for an empty name).
void G_LoadLevelModels();
bool G_IsModelLoaded(int32_t index);
// The model of the index is missing from every zone, or only the default stands in for it.
bool G_IsModelDefault(int32_t index);
// Copies the other model asset's contents over the model of the index (its name stays).
void G_ReplaceModelAsset(int32_t index, const char* otherName);
// model = the name's model index (0 for an empty or unknown name).
void G_SetEntityModelName(gentity* ent, const char* name);

void G_CreateEntityModel(gentity* ent);
void G_RebuildEntityModel(gentity* ent);
void G_InitEntityModel(gentity* ent, bool relink);
void G_FreeEntityModel(gentity* ent);
// Advances the model's animations by the level frame time; whether anything was updated.
bool G_UpdateEntityAnimation(gentity* ent, bool notify);

// 1 on success, 0 otherwise.
int32_t G_EntityAttachModel(gentity* ent, const char* modelName, ScrStringId tag, bool ignoreCollision);
int32_t G_EntityRetagModel(gentity* ent, const char* modelName, ScrStringId oldTag, ScrStringId newTag);
int32_t G_EntityDetachModel(gentity* ent, const char* modelName, ScrStringId tag);
int32_t G_EntityDetachAll(gentity* ent);
void G_SetEntityPartMask(gentity* ent, const uint32_t* mask);

void G_CalcEntityBone(gentity* ent, int32_t bone);
void G_CalcEntityPose(gentity* ent, const uint32_t* mask);
DObjBoneMatrix* G_EntityBoneMatrix(gentity* ent, int32_t bone);
// Null when the entity has no model or no such tag.
DObjBoneMatrix* G_EntityTagMatrix(gentity* ent, ScrStringId tag);
void G_EntityBoneTransform(gentity* ent, int32_t bone, float axis[3][3], float* origin);
void G_EntityBoneOrigin(gentity* ent, int32_t bone, float* origin);
int32_t G_EntityTagTransform(gentity* ent, ScrStringId tag, float axis[3][3], float* origin);
// A missing tag is a drop error.
void G_EntityTagOriginOrError(gentity* ent, ScrStringId tag, float* origin);
