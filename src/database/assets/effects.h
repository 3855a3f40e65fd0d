#pragma once
// Header records of effects, impact tables, tracers and vector fields. Only the size and the name's place are
// fixed so far; the remaining bytes are filled in with the record layouts.
#include <cstddef>
#include <cstdint>

// fx header.
struct FxEffectDef {
  const char* name;
  uint8_t layoutPending[56];
};
static_assert(sizeof(FxEffectDef) == 64, "fx header size");
static_assert(offsetof(FxEffectDef, name) == 0, "fx name place");

// impactfx header.
struct FxImpactTable {
  const char* name;
  uint8_t layoutPending[8];
};
static_assert(sizeof(FxImpactTable) == 16, "impactfx header size");
static_assert(offsetof(FxImpactTable, name) == 0, "impactfx name place");

// surfacefx header.
struct SurfaceFxTable {
  const char* name;
  uint8_t layoutPending[8];
};
static_assert(sizeof(SurfaceFxTable) == 16, "surfacefx header size");
static_assert(offsetof(SurfaceFxTable, name) == 0, "surfacefx name place");

// tracer header.
struct TracerDef {
  const char* name;
  uint8_t layoutPending[112];
};
static_assert(sizeof(TracerDef) == 120, "tracer header size");
static_assert(offsetof(TracerDef, name) == 0, "tracer name place");

// vectorfield header.
struct alignas(16) VectorField {
  const char* name;
  uint8_t layoutPending[72];
};
static_assert(sizeof(VectorField) == 80, "vectorfield header size");
static_assert(offsetof(VectorField, name) == 0, "vectorfield name place");

// particlesimanimation header.
struct ParticleSimAnimation {
  const char* name;
  uint8_t layoutPending[88];
};
static_assert(sizeof(ParticleSimAnimation) == 96, "particlesimanimation header size");
static_assert(offsetof(ParticleSimAnimation, name) == 0, "particlesimanimation name place");
