#pragma once
// Vector-field instances: fields placed into the world by effect elements, which push or carry
// the elements that follow them. One table for every local client.
#include <cstdint>

struct VectorField;

constexpr int32_t FX_VECTOR_FIELD_INSTANCE_LIMIT = 256;
constexpr uint32_t FX_VECTOR_FIELD_FORCE = 1;
constexpr uint32_t FX_VECTOR_FIELD_VELOCITY = 2;

struct FxVectorFieldInstance {
  const VectorField* asset;
  float origin[3];
  float axis[9];  // kept, not read by the sampling
  float strength;
  uint32_t inUse;
  int32_t owner;  // the owning element's handle
};

// originAndAxis: the origin, then the 3x3 axis. Returns the slot, -1 when every slot is taken.
int32_t FX_AddVectorFieldInstance(const VectorField* asset, const float* originAndAxis, int32_t owner);
void FX_RemoveVectorFieldInstances(int32_t owner);
void FX_MoveVectorFieldInstances(int32_t owner, const float* originAndAxis, float strength);
int32_t FX_FindVectorFieldsNear(const float* point, float radius, uint32_t* slots, int32_t capacity);
// The field's vector at the point; false (and zero) outside its box.
bool FX_SampleVectorField(int32_t slot, const float* point, float* out);
// Adds strength times each listed field's vector of the kind; true when one contained the point.
bool FX_SumVectorFields(const float* point, float* sum, int32_t count, const uint32_t* slots, uint32_t fieldKind);
// The asset name an element's visual names: under "vectorfields/" unless it starts so already.
void FX_VectorFieldAssetName(const char* visual, char* out, int32_t size);
const FxVectorFieldInstance* FX_GetVectorFieldInstance(int32_t slot);
void FX_ClearVectorFieldInstances();
