// The global table of vector-field instances, their trilinear sampling and the sums that move
// elements.
#include "fx/fx_vector_field.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/strings.h"
#include "database/assets/effects.h"

namespace {

// Keeps a fixed table of fields placed in the world and answers what vector they give at a point.
// An owner claims a slot, later moves or releases its slots by owner handle, and a cleared in-use
// flag is what makes a slot free. Readers first gather the slots near a point, then sum the fields
// of one kind, and each field is either one uniform vector or a grid blended from eight corners.
// Slots travel as plain indices, so the summing checks them again before use.
FxVectorFieldInstance s_instances[FX_VECTOR_FIELD_INSTANCE_LIMIT];

constexpr const char* kFieldFolder = "vectorfields";

// Cells are 16 bytes apart and the callers read the first three floats, so index 5 starts at byte
// 80.
const float* GridVector(const VectorField* field, uint32_t index) {
  return reinterpret_cast<const float*>(field->cells + 16u * index);
}

// The box is tested along the world axes, faces included; the instance's axis plays no part.
bool InsideBox(const FxVectorFieldInstance& instance, const float* point) {
  const VectorField* field = instance.asset;
  for (int32_t a = 0; a < 3; ++a) {
    if (point[a] < instance.origin[a] + field->boxMin[a] || point[a] > instance.origin[a] + field->boxMax[a])
      return false;
  }
  return true;
}

// Splits a distance into the box into a cell and the fraction across it, clamped to the grid.
void CellAndFraction(float p, float cell, uint32_t count, uint32_t* index, float* fraction) {
  *index = 0;
  *fraction = 0.0f;
  // A zero cell size or an empty axis would divide by zero or wrap count - 1, so both stay at cell
  // 0, fraction 0.
  if (!(cell > 0.0f) || count == 0) return;
  // With p 25 and cell 10, the whole part is 2 and the fraction 0.5.
  float whole = std::floor(p / cell);
  float f = std::fmod(p, cell) / cell;
  // Written as a negated test so that NaN also becomes 0 before the cast to unsigned.
  if (!(whole >= 0.0f)) whole = 0.0f;
  if (whole > static_cast<float>(count - 1)) whole = static_cast<float>(count - 1);
  *index = static_cast<uint32_t>(whole);
  *fraction = f;
}

bool HasGrid(const VectorField* field) { return field->cells && field->sizeX && field->sizeY && field->sizeZ; }

}  // namespace

// Checks the range only; a free slot is returned too, so callers test inUse themselves.
const FxVectorFieldInstance* FX_GetVectorFieldInstance(int32_t slot) {
  return slot >= 0 && slot < FX_VECTOR_FIELD_INSTANCE_LIMIT ? &s_instances[slot] : nullptr;
}

// Zero bytes mean inUse is 0, so this frees the slots of all owners at once.
void FX_ClearVectorFieldInstances() { std::memset(static_cast<void*>(s_instances), 0, sizeof(s_instances)); }

// The asset must not be null: the search and the sampling read it without a test.
int32_t FX_AddVectorFieldInstance(const VectorField* asset, const float* originAndAxis, int32_t owner) {
  for (int32_t slot = 0; slot < FX_VECTOR_FIELD_INSTANCE_LIMIT; ++slot) {
    FxVectorFieldInstance& instance = s_instances[slot];
    if (instance.inUse) continue;
    instance.inUse = 1;
    instance.asset = asset;
    instance.owner = owner;
    std::memcpy(instance.origin, originAndAxis, sizeof(instance.origin));
    std::memcpy(instance.axis, originAndAxis + 3, sizeof(instance.axis));
    return slot;
  }
  return -1;
}

// One owner may hold several slots, so the loop does not stop at the first match.
void FX_RemoveVectorFieldInstances(int32_t owner) {
  for (FxVectorFieldInstance& instance : s_instances)
    if (instance.inUse && instance.owner == owner) instance.inUse = 0;
}

void FX_MoveVectorFieldInstances(int32_t owner, const float* originAndAxis, float strength) {
  for (FxVectorFieldInstance& instance : s_instances) {
    if (!instance.inUse || instance.owner != owner) continue;
    std::memcpy(instance.origin, originAndAxis, sizeof(instance.origin));
    std::memcpy(instance.axis, originAndAxis + 3, sizeof(instance.axis));
    instance.strength = strength;
  }
}

// Slots come out in ascending order, and the search ends once capacity is reached, leaving out
// later fields.
int32_t FX_FindVectorFieldsNear(const float* point, float radius, uint32_t* slots, int32_t capacity) {
  int32_t count = 0;
  for (int32_t slot = 0; slot < FX_VECTOR_FIELD_INSTANCE_LIMIT && count < capacity; ++slot) {
    const FxVectorFieldInstance& instance = s_instances[slot];
    if (!instance.inUse) continue;
    const float* max = instance.asset->boxMax;
    float reach = std::fmax(max[0], std::fmax(max[1], max[2]));
    float d[3] = {point[0] - instance.origin[0], point[1] - instance.origin[1], point[2] - instance.origin[2]};
    if (reach * reach + radius * radius > d[0] * d[0] + d[1] * d[1] + d[2] * d[2])
      slots[count++] = static_cast<uint32_t>(slot);
  }
  return count;
}

bool FX_SampleVectorField(int32_t slot, const float* point, float* out) {
  out[0] = out[1] = out[2] = 0.0f;
  const FxVectorFieldInstance* instance = FX_GetVectorFieldInstance(slot);
  if (!instance || !instance->inUse || !InsideBox(*instance, point)) return false;
  const VectorField* field = instance->asset;
  // A field without a grid still contains the point; it reports true with a zero vector.
  if (!HasGrid(field)) return true;
  const uint32_t counts[3] = {field->sizeX, field->sizeY, field->sizeZ};
  uint32_t cell[3];
  float f[3];
  for (int32_t a = 0; a < 3; ++a)
    CellAndFraction(point[a] - (instance->origin[a] + field->boxMin[a]), field->cellSize[a], counts[a], &cell[a], &f[a]);
  // Each bit of corner picks the upper or lower neighbour on one axis: corner 5 is upper x, lower
  // y, upper z. Fractions 0.5, 0.25, 0 give corner 0 the weight 0.5 * 0.75 * 1 = 0.375.
  for (int32_t corner = 0; corner < 8; ++corner) {
    uint32_t at[3];
    float weight = 1.0f;
    for (int32_t a = 0; a < 3; ++a) {
      bool upper = (corner >> a) & 1;
      at[a] = cell[a] + (upper ? 1u : 0u);
      // In the last cell the upper neighbour is the cell itself, which keeps the read inside the
      // grid.
      if (at[a] >= counts[a]) at[a] = counts[a] - 1;
      weight *= upper ? f[a] : 1.0f - f[a];
    }
    // x runs fastest, then y, then z: in a 4 by 3 layer, cell (1, 2, 1) is 1 + 4 * (2 + 3 * 1) =
    // 21.
    const float* v = GridVector(field, at[0] + field->sizeX * (at[1] + field->sizeY * at[2]));
    for (int32_t a = 0; a < 3; ++a) out[a] += weight * v[a];
  }
  return true;
}

// Adds to sum without clearing it, so the caller sets the starting value.
bool FX_SumVectorFields(const float* point, float* sum, int32_t count, const uint32_t* slots, uint32_t fieldKind) {
  bool inside = false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t slot = static_cast<int32_t>(slots[i]);
    const FxVectorFieldInstance* instance = FX_GetVectorFieldInstance(slot);
    if (!instance || !instance->inUse || instance->asset->fieldKind != fieldKind) continue;
    float v[3] = {0, 0, 0};
    bool in;
    // With this flag, cell 0 holds for the whole box and nothing is interpolated.
    if (instance->asset->flags & 1) {
      in = InsideBox(*instance, point);
      if (in && HasGrid(instance->asset)) std::memcpy(v, GridVector(instance->asset, 0), sizeof(v));
    } else {
      in = FX_SampleVectorField(slot, point, v);
    }
    inside = inside || in;
    for (int32_t a = 0; a < 3; ++a) sum[a] += v[a] * instance->strength;
  }
  return inside;
}

void FX_VectorFieldAssetName(const char* visual, char* out, int32_t size) {
  // 12 is the length of the folder name, and case is ignored; a plain "wind" becomes
  // "vectorfields/wind".
  if (I_CompareNoCaseN(visual, kFieldFolder, 12) == 0)
    I_CopyTerminated(out, visual, static_cast<size_t>(size));
  else
    std::snprintf(out, static_cast<size_t>(size), "%s/%s", kFieldFolder, visual);
}
