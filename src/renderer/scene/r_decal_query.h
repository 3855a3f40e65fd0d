#pragma once
// The world surfaces and static models a decal's sphere can reach: the cells the sphere touches,
// then each cell's box tree for candidates, then the candidates' own bounds through callbacks.
#include <cstdint>

#include "renderer/scene/r_scene.h"

struct CellWorld;

struct DecalTreeNode {
  float centre[3];
  float halfSize[3];
  uint16_t childCount;
  uint16_t smodelFirst;
  uint16_t smodelCount;
  uint16_t surfaceCount;
  const uint32_t* surfaces;
  const DecalTreeNode* children;
};

struct DecalWorld {
  const CellWorld* cells;  // the cell partition and the cell count
  const DecalTreeNode* const* cellTrees;  // a root per cell
  uint32_t smodelCount;
  const StaticModelBounds* smodelBounds;
  uint32_t surfaceCount;
  const SurfaceBounds* surfaceBounds;
};

// Bit k is bit 31 - k % 32 of word k / 32; each array has room for its count.
struct DecalQuery {
  uint32_t* modelBits;
  uint32_t* surfaceBits;
  float centre[3];
  float radius;
  float radiusSq;
  uint32_t* cellBits;
};

void R_DecalQueryCells(const DecalWorld* world, DecalQuery* query);
void R_DecalMarkCells(const CellWorld* cells, uint32_t node, DecalQuery* query);
void R_DecalWalkCellTree(const DecalWorld* world, const DecalTreeNode* node, DecalQuery* query);

using DecalAccept = bool (*)(uint32_t index, void* user);
uint32_t R_DecalCollectSurfaces(const DecalWorld* world, const DecalQuery* query, DecalAccept accept, void* user,
                                uint32_t* out, uint32_t capacity);
// Mode 1: accept[0] fills out[0]; otherwise accept[0] and accept[1] fill out[0] and out[1].
void R_DecalCollectModels(const DecalWorld* world, const DecalQuery* query, const DecalAccept accept[2], void* user,
                          uint32_t* const out[2], uint32_t capacity, uint32_t counts[2], int32_t mode);
