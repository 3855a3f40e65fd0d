#pragma once
// The values of a physics preset that object creation and pushes read.
struct PhysPreset;

struct PhysPresetValues {
  float mass;
  float bounce;
  float friction;
  float bulletForceScale;
  float explosiveForceScale;
  bool roundShape;  // a cylinder instead of a box when built from bounds
};

void Phys_GetPresetValues(const PhysPreset* preset, PhysPresetValues* out);
