#pragma once
// Hinge records of the dynamic props that swing about a fixed axis instead of moving freely.
#include <cstdint>

struct PhysPreset;

// What the hinge records read of a hinge definition; limits and parameters follow.
struct DynEntHingeDef {
  float pivot[3];
  float axis[3];
};

struct DynEntHinge {
  float angle;  // degrees
  float quat[4];  // the orientation about the hinge axis
  float spare;
  float angularVel;  // pushes add to it
  uint8_t inUse;
  float lastUpdateTime;  // client time in seconds
  const DynEntHingeDef* def;
  const PhysPreset* preset;
  float massPoint[3];  // relative to the pivot
};

constexpr int32_t DYNENT_HINGE_COUNT = 64;

// Null when every record is in use.
DynEntHinge* DynEnt_AllocHinge(const DynEntHingeDef* def, const PhysPreset* preset, const float* massPoint,
                               float angleDegrees);
void DynEnt_FreeHinge(DynEntHinge* hinge);
float DynEnt_AddHingeImpulse(DynEntHinge* hinge, const float* point, const float* impulse);
void DynEnt_GetHingeMassPoint(const DynEntHinge* hinge, float* out);
DynEntHinge* DynEnt_GetHinge(int32_t index);
