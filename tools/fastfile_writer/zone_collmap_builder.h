#pragma once
// Builder of a model's physics collision map from a list of parts: primitive boxes and
// cylinders, and axis-aligned box brushes with their face adjacency, with the mass data of the
// whole list. The result goes to FFW_AddDescribedAsset like any described asset.
//
// Record places the loader does not treat: the header's centre of mass, inertia diagonal and
// inertia products (3 floats each) at 24, 36 and 48; each part's shape type (i32) at 8, its
// orientation (3 x 3 floats, rows the part's axes) at 12, centre at 48 and sizes at 60; each
// brush geometry's bounds (midpoint, half-size) at 0.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fastfile_writer/zone_layouts_common.h"

struct FFWCollmapPart {
  // A brush part is a box brush of these bounds in the model's frame; its centre and sizes
  // are written as the bounds' midpoint and half-size too.
  bool brush = false;
  std::array<float, 3> boundsMid = {0.0f, 0.0f, 0.0f};
  std::array<float, 3> boundsHalf = {0.0f, 0.0f, 0.0f};
  uint16_t material = 0;
  // A primitive: shape type 1 a box of half-sizes `sizes`; any other a cylinder along the
  // part's x axis (radius, radius, half length).
  int32_t shapeType = 1;
  std::array<std::array<float, 3>, 3> orientation = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
  std::array<float, 3> centre = {0.0f, 0.0f, 0.0f};
  std::array<float, 3> sizes = {0.0f, 0.0f, 0.0f};
};

struct FFWCollmapDescription {
  std::string name;
  std::vector<FFWCollmapPart> parts;
  std::array<float, 3> centreOfMass = {0.0f, 0.0f, 0.0f};
  std::array<float, 3> inertiaDiag = {0.0f, 0.0f, 0.0f};      // per unit mass: xx, yy, zz
  std::array<float, 3> inertiaProducts = {0.0f, 0.0f, 0.0f};  // per unit mass: xy, xz, yz
};

// The phys_collmap header with its parts; false with a reason for a list without parts or a
// part whose sizes are not positive.
bool FFW_BuildPhysCollmap(const FFWCollmapDescription& collmap, FFWNode* header, std::string* error);
