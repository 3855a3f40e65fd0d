#pragma once
// Header records of models, animations and physics presets. Only the size and the name's place are
// fixed so far; the remaining bytes are filled in with the record layouts.
#include <cstddef>
#include <cstdint>

// physpreset header.
struct PhysPreset {
  const char* name;
  uint8_t layoutPending[80];
};
static_assert(sizeof(PhysPreset) == 88, "physpreset header size");
static_assert(offsetof(PhysPreset, name) == 0, "physpreset name place");

// phys_collmap header.
struct PhysCollmap {
  const char* name;
  uint8_t layoutPending[80];
};
static_assert(sizeof(PhysCollmap) == 88, "phys_collmap header size");
static_assert(offsetof(PhysCollmap, name) == 0, "phys_collmap name place");

// xanim header.
struct XAnim {
  const char* name;
  uint8_t layoutPending[128];
};
static_assert(sizeof(XAnim) == 136, "xanim header size");
static_assert(offsetof(XAnim, name) == 0, "xanim name place");

// xmodelsurfs header.
struct XModelSurfs {
  const char* name;
  void* surfs;               // the surface array
  uint16_t numsurfs;
  uint8_t layoutPending[38];
};
static_assert(offsetof(XModelSurfs, surfs) == 8 && offsetof(XModelSurfs, numsurfs) == 16, "xmodelsurfs surfaces");
static_assert(sizeof(XModelSurfs) == 56, "xmodelsurfs header size");
static_assert(offsetof(XModelSurfs, name) == 0, "xmodelsurfs name place");

// xmodel header.
struct XModel {
  const char* name;
  uint8_t layoutPending0[451];
  uint8_t flags;  // XMODEL_FLAG_DEFAULT_SURFACES and others
  uint8_t layoutPending1[92];
};
constexpr uint8_t XMODEL_FLAG_DEFAULT_SURFACES = 2;
static_assert(offsetof(XModel, flags) == 459, "xmodel flags place");
static_assert(sizeof(XModel) == 552, "xmodel header size");
static_assert(offsetof(XModel, name) == 0, "xmodel name place");

// animclass header.
struct AnimClass {
  const char* name;
  uint8_t layoutPending[80];
};
static_assert(sizeof(AnimClass) == 88, "animclass header size");
static_assert(offsetof(AnimClass, name) == 0, "animclass name place");
