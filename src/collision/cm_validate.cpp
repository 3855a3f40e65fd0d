// The load's check of a collision map: every count, index and internal pointer against the
// array it names, and every tree link pointing forward (so that no walk can loop).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "collision/cm_map.h"

namespace {

// Deeper trees than this are refused: the walks recurse once per level.
constexpr int32_t kMaxDepth = 1024;

// The longest chain of forward links from any record: depth[i] = 1 + the deepest child.
template <class Children>
bool DepthWithin(uint32_t count, Children children) {
  // The vector is filled from the last record to the first. Since the range checks run before this
  // and let links point forward only, a child's depth is final when its parent reads it. For a
  // chain 0 to 1 to 2 the depths come out as 3, 2, 1. The child index is not checked here, so
  // calling this before those checks would read outside the vector.
  std::vector<int32_t> depth(count, 1);
  for (uint32_t n = count; n-- > 0;) {
    int32_t deepest = 0;
    children(n, [&](uint32_t child) { deepest = std::max(deepest, depth[child]); });
    depth[n] = deepest + 1;
    // The limit is inclusive: a chain of 1024 records passes and one of 1025 is refused.
    if (depth[n] > kMaxDepth) return false;
  }
  return true;
}

// Keeps the first failure's text only; later ones are dropped. Fail returns false so that a check
// can report and leave in one return statement.
struct Check {
  const char* why = nullptr;
  bool Fail(const char* text) {
    if (!why) why = text;
    return false;
  }
};

// p designates element i of base[0..count).
template <class T>
bool Element(const T* p, const T* base, uint64_t count, uint64_t* index = nullptr) {
  if (!p || !base) return false;
  // Compared as integers, because ordering pointers that may belong to different arrays has no
  // defined result in C++.
  const auto pv = reinterpret_cast<uintptr_t>(p), bv = reinterpret_cast<uintptr_t>(base);
  // The order test comes first, since the unsigned difference would wrap for a pointer below the
  // base. The remainder test refuses a pointer into the middle of an element.
  if (pv < bv || (pv - bv) % sizeof(T) != 0) return false;
  const uint64_t i = (pv - bv) / sizeof(T);
  if (i >= count) return false;
  // Written on success only, so callers may read the index only after a true result.
  if (index) *index = i;
  return true;
}

// An empty array may have a null pointer; one with a count may not.
bool ArrayPresent(const void* p, uint64_t count) { return count == 0 || p != nullptr; }

bool ValidBrushSet(Check* c, const ClipBrushSet& set) {
  if (!ArrayPresent(set.planes, set.planeCount) || !ArrayPresent(set.materials, set.materialCount) ||
      !ArrayPresent(set.brushSides, set.brushSideCount) || !ArrayPresent(set.leafBrushNodes, set.leafBrushNodeCount) ||
      !ArrayPresent(set.leafBrushes, set.leafBrushCount) || !ArrayPresent(set.brushes, set.brushCount) ||
      !ArrayPresent(set.brushBounds, set.brushCount) || !ArrayPresent(set.brushContents, set.brushCount)) {
    return c->Fail("a brush array is missing");
  }
  for (uint32_t s = 0; s < set.brushSideCount; ++s) {
    const ClipBrushSide& side = set.brushSides[s];
    // The sides hold pointers, not indices, so each one must land exactly on an element of this
    // set's own plane array.
    if (!Element(side.plane, set.planes, set.planeCount)) return c->Fail("a brush side's plane is outside the planes");
    if (side.materialNum >= set.materialCount) return c->Fail("a brush side's material is outside the materials");
  }
  for (uint32_t b = 0; b < set.brushCount; ++b) {
    const ClipBrush& brush = set.brushes[b];
    uint64_t first = 0;
    // A brush without sides may hold any pointer, as it is not looked at. Otherwise Element fills
    // first before the sum is taken, and the sum is 64 bits wide, so it cannot wrap. With 10 sides
    // in the set, a brush starting at 7 may have 3 sides but not 4.
    if (brush.numSides && (!Element(brush.sides, set.brushSides, set.brushSideCount, &first) ||
                           first + brush.numSides > set.brushSideCount)) {
      return c->Fail("a brush's sides are outside the brush sides");
    }
    // The face materials are checked even for a brush with no sides of its own.
    for (const auto& row : brush.axialMaterialNum) {
      for (uint16_t m : row) {
        if (m >= set.materialCount) return c->Fail("a brush's face material is outside the materials");
      }
    }
  }
  for (uint32_t n = 0; n < set.leafBrushNodeCount; ++n) {
    const LeafBrushNode& node = set.leafBrushNodes[n];
    // The sign of leafBrushCount decides how the node is read: above zero it is a leaf with a
    // brush list, zero means two children, and below zero means two children plus the record right
    // after it.
    if (node.leafBrushCount > 0) {
      if (!node.data.leaf.brushes) return c->Fail("a leaf brush list is missing");
      for (int32_t i = 0; i < node.leafBrushCount; ++i) {
        if (node.data.leaf.brushes[i] >= set.brushCount) return c->Fail("a leaf brush is outside the brushes");
      }
      continue;
    }
    if (node.axis > 2) return c->Fail("a leaf brush node splits on no axis");
    if (node.leafBrushCount < 0 && n + 1 >= set.leafBrushNodeCount) return c->Fail("a leaf brush node's straddlers are missing");
    for (uint16_t offset : node.data.children.childOffset) {
      // Child offsets are relative to the node and unsigned, so refusing zero is enough to make
      // every link point forward. In a tree of 8 nodes, node 5 may use offset 2 (node 7), but
      // offset 3 would name node 8.
      if (offset == 0 || n + offset >= set.leafBrushNodeCount) return c->Fail("a leaf brush node's child is outside the nodes");
    }
  }
  // Visits the same links that the loop above has checked, including the n + 1 link of a negative
  // count. A new kind of link has to be added in both places.
  const bool shallow = DepthWithin(set.leafBrushNodeCount, [&](uint32_t n, auto visit) {
    const LeafBrushNode& node = set.leafBrushNodes[n];
    if (node.leafBrushCount > 0) return;
    if (node.leafBrushCount < 0) visit(n + 1);
    for (uint16_t offset : node.data.children.childOffset) visit(n + offset);
  });
  if (!shallow) return c->Fail("a leaf brush tree is too deep");
  return true;
}

// Serves both the leaves of the plane tree and the leaf inside each inline model. The brush node
// is checked against the set passed in, the triangle trees against the map.
bool ValidLeaf(Check* c, const ClipMap& map, const ClipBrushSet& set, const ClipLeaf& leaf) {
  // With no brush nodes no index can be in range, so zero is accepted, and only together with zero
  // contents.
  if (set.leafBrushNodeCount == 0) {
    if (leaf.brushContents != 0 || leaf.leafBrushNode != 0) return c->Fail("a leaf names brushes of an empty brush tree");
  } else if (leaf.leafBrushNode < 0 || static_cast<uint32_t>(leaf.leafBrushNode) >= set.leafBrushNodeCount) {
    return c->Fail("a leaf's brush node is outside the nodes");
  }
  // The range may end exactly at the tree count. A leaf with no trees still needs a first index
  // that is not past the end.
  if (static_cast<uint32_t>(leaf.firstCollAabbIndex) + leaf.collAabbCount > map.aabbTreeCount) {
    return c->Fail("a leaf's triangle trees are outside the trees");
  }
  return true;
}

bool ValidTriangles(Check* c, const ClipMap& map) {
  if (!ArrayPresent(map.verts, map.vertCount) || !ArrayPresent(map.triIndices, map.triCount) ||
      !ArrayPresent(map.triEdgeIsWalkable, map.triCount) || !ArrayPresent(map.borders, map.borderCount) ||
      !ArrayPresent(map.partitions, map.partitionCount) || !ArrayPresent(map.aabbTrees, map.aabbTreeCount)) {
    return c->Fail("a triangle array is missing");
  }
  for (uint32_t p = 0; p < map.partitionCount; ++p) {
    const CollisionPartition& part = map.partitions[p];
    // The sign is tested before the cast, as a negative first triangle would turn into a huge
    // unsigned number.
    if (part.firstTri < 0 || static_cast<uint64_t>(part.firstTri) + part.triCount > map.triCount) {
      return c->Fail("a partition's triangles are outside the triangles");
    }
    uint64_t first = 0;
    if (part.borderCount && (!Element(part.borders, map.borders, map.borderCount, &first) ||
                             first + part.borderCount > map.borderCount)) {
      return c->Fail("a partition's borders are outside the borders");
    }
    // Vertex indices are relative to a segment of 1024 vertices: with firstVertSegment 2, index 5
    // means vertex 2053.
    const uint64_t base = 1024ull * part.firstVertSegment;
    for (int32_t t = 0; t < part.triCount; ++t) {
      for (int k = 0; k < 3; ++k) {
        // Reads triIndices through the partition's range, so it has to follow the range check
        // above. Triangles that no partition names are not looked at.
        if (base + map.triIndices[3 * (part.firstTri + t) + k] >= map.vertCount) {
          return c->Fail("a triangle's vertex is outside the vertices");
        }
      }
    }
  }
  for (uint32_t n = 0; n < map.aabbTreeCount; ++n) {
    const CollisionAabbNode& node = map.aabbTrees[n];
    if (node.materialIndex >= map.brushSetData.materialCount) return c->Fail("a triangle tree's material is outside the materials");
    // The field u has two meanings: the first child's index when there are children, otherwise a
    // partition index.
    if (node.childCount) {
      // Children are consecutive and must lie after their parent. For node 4 of 8 with two
      // children, u may be 5 or 6; 4 would be the node itself and 7 would run past the end.
      if (node.u <= static_cast<int32_t>(n) || static_cast<uint64_t>(node.u) + node.childCount > map.aabbTreeCount) {
        return c->Fail("a triangle tree's children are outside the trees");
      }
    } else if (node.u < 0 || static_cast<uint32_t>(node.u) >= map.partitionCount) {
      return c->Fail("a triangle tree's partition is outside the partitions");
    }
  }
  const bool shallow = DepthWithin(map.aabbTreeCount, [&](uint32_t n, auto visit) {
    const CollisionAabbNode& node = map.aabbTrees[n];
    // A node without children visits nothing, since its u is then a partition and not a tree
    // index.
    for (uint32_t k = 0; k < node.childCount; ++k) visit(static_cast<uint32_t>(node.u) + k);
  });
  if (!shallow) return c->Fail("a triangle tree is too deep");
  return true;
}

bool ValidTree(Check* c, const ClipMap& map) {
  if (!ArrayPresent(map.nodes, map.numNodes) || !ArrayPresent(map.leafs, map.numLeafs)) return c->Fail("the plane tree is missing");
  // A node chain can only end in leaves, as links go forward, so nodes without any leaf cannot
  // form a tree.
  if (map.numNodes && !map.numLeafs) return c->Fail("the plane tree has no leaves");
  for (uint32_t n = 0; n < map.numNodes; ++n) {
    const ClipNode& node = map.nodes[n];
    if (!Element(static_cast<const ClipPlane*>(node.plane), map.brushSetData.planes, map.brushSetData.planeCount)) {
      return c->Fail("a plane tree node's plane is outside the planes");
    }
    for (int16_t child : node.children) {
      // A child of zero or more is a node, a negative one is leaf -1 - child: -1 is leaf 0 and -3
      // is leaf 2. Child 0 is refused everywhere, because the root can follow no node.
      if (child >= 0 ? (child <= static_cast<int32_t>(n) || static_cast<uint32_t>(child) >= map.numNodes)
                     : static_cast<uint32_t>(-1 - child) >= map.numLeafs) {
        return c->Fail("a plane tree node's child is outside the tree");
      }
    }
  }
  for (uint32_t l = 0; l < map.numLeafs; ++l) {
    if (!ValidLeaf(c, map, map.brushSetData, map.leafs[l])) return false;
  }
  const bool shallow = DepthWithin(map.numNodes, [&](uint32_t n, auto visit) {
    for (int16_t child : map.nodes[n].children) {
      // Leaves end the walk and add nothing to the depth.
      if (child >= 0) visit(static_cast<uint32_t>(child));
    }
  });
  if (!shallow) return c->Fail("the plane tree is too deep");
  return true;
}

bool ValidModels(Check* c, const ClipMap& map, const ClipBrushSet* ownPlace) {
  if (!ArrayPresent(map.cmodels, map.numSubModels)) return c->Fail("the inline models are missing");
  for (uint32_t m = 0; m < map.numSubModels; ++m) {
    const ClipModel& model = map.cmodels[m];
    const ClipBrushSet* set = model.brushSet;
    // A null pointer, or one to the brush set inside cm(), stands for the brush set of the map
    // being checked, which need not be cm() itself. Such a set has already passed in
    // CM_ValidateClipMap. Any other set gets the full check here.
    if (!set || set == ownPlace) {
      set = &map.brushSetData;
    } else if (!ValidBrushSet(c, *set)) {
      return false;
    }
    if (!ValidLeaf(c, map, *set, model.leaf)) return false;
  }
  if (!ArrayPresent(map.staticModelList, map.numStaticModels) || !ArrayPresent(map.smodelNodes, map.smodelNodeCount)) {
    return c->Fail("the static models are missing");
  }
  for (uint32_t n = 0; n < map.smodelNodeCount; ++n) {
    const StaticModelTreeNode& node = map.smodelNodes[n];
    // One number encodes two cases, split at numStaticModels. With 10 static models, first 7 and
    // count 3 lists models 7 to 9, while first 12 means that the children start at tree node 2.
    if (node.first < map.numStaticModels) {
      if (static_cast<uint32_t>(node.first) + node.count > map.numStaticModels) {
        return c->Fail("a static model tree node lists models outside the static models");
      }
    } else {
      const uint32_t child = node.first - map.numStaticModels;
      // A node with no children passes whatever child index it holds, because no walk over count
      // children would use it.
      if (node.count && (child <= n || child + node.count > map.smodelNodeCount)) {
        return c->Fail("a static model tree node's children are outside the tree");
      }
    }
  }
  const bool shallow = DepthWithin(map.smodelNodeCount, [&](uint32_t n, auto visit) {
    const StaticModelTreeNode& node = map.smodelNodes[n];
    if (node.first < map.numStaticModels) return;
    for (uint32_t k = 0; k < node.count; ++k) visit(node.first - map.numStaticModels + k);
  });
  if (!shallow) return c->Fail("the static model tree is too deep");
  if (!ArrayPresent(map.reservedNames, map.reservedNameCount)) return c->Fail("the reserved entity names are missing");
  return true;
}

}  // namespace

bool CM_ValidateTriggerSet(const TriggerSet* set, const char** why) {
  Check c;
  if (!ArrayPresent(set->models, set->count) || !ArrayPresent(set->hulls, set->hullCount) ||
      !ArrayPresent(set->slabs, set->slabCount)) {
    c.Fail("a trigger array is missing");
  }
  // The loop condition stops at the first failure. It also keeps both loops from touching a null
  // array after the check above has failed.
  for (uint32_t m = 0; m < set->count && !c.why; ++m) {
    const TriggerModel& model = set->models[m];
    // A model without hulls still names the hull whose bounds it reports.
    if (model.firstHull + std::max<uint32_t>(model.hullCount, 1) > set->hullCount) c.Fail("a trigger model's hulls are outside the hulls");
  }
  for (uint32_t h = 0; h < set->hullCount && !c.why; ++h) {
    const TriggerHull& hull = set->hulls[h];
    if (static_cast<uint32_t>(hull.firstSlab) + hull.slabCount > set->slabCount) c.Fail("a trigger hull's slabs are outside the slabs");
  }
  // The caller gets null here on success, so the text needs no clearing beforehand.
  if (why) *why = c.why;
  return !c.why;
}

bool CM_ValidateClipMap(const ClipMap* map, const char** why) {
  Check c;
  // Only the address is used, to recognise models that point at the global map's own brush set.
  const ClipBrushSet* ownPlace = &cm().brushSetData;
  // The brush set goes first, because the later checks measure planes, materials and brush nodes
  // against its arrays. The chain stops at the first failure.
  const bool ok = ValidBrushSet(&c, map->brushSetData) && ValidTree(&c, *map) && ValidTriangles(&c, *map) &&
                  ValidModels(&c, *map, ownPlace);
  if (why) *why = c.why;
  return ok;
}
