/*
 * Backs the collision map's two dynent lists with vectors owned by one object, and builds a tree
 * over each list that has entries. Construction saves the map's fields before replacing them, and
 * destruction drops the trees and puts the fields back. In between, tests edit the records
 * directly and call Place to give a dynent its position and link it into its list's tree.
 */
#pragma once
// Test loader of dynamic props: record arrays placed into the collision map and the trees built
// over them, as a level loader would do; the map's own fields come back on destruction.
#include <cstring>
#include <vector>

#include "collision/cm_map.h"
#include "fx/dynent.h"

// The map and the trees hold raw pointers into these vectors, so they must not be resized while
// the loader lives.
class DynEntTestLoader {
 public:
  // The region is a cube around the origin reaching half units each way; nodes is the size of each
  // list's node pool.
  explicit DynEntTestLoader(uint32_t count0, uint32_t count1 = 0, float half = 2048.0f, uint16_t nodes = 64) {
    ClipMap& map = cm();
    saved_.count[0] = map.dynEntCount[0], saved_.count[1] = map.dynEntCount[1];
    for (int l = 0; l < 2; ++l) {
      saved_.defs[l] = map.dynEntDefs[l], saved_.poses[l] = map.dynEntPoses[l];
      saved_.clients[l] = map.dynEntClients[l], saved_.colls[l] = map.dynEntColls[l];
    }
    const uint32_t counts[2] = {count0, count1};
    for (int l = 0; l < 2; ++l) {
      defs_[l].assign(counts[l], DynEntDef{});
      poses_[l].assign(counts[l], DynEntPose{});
      clients_[l].assign(counts[l], DynEntClient{});
      colls_[l].assign(counts[l], DynEntColl{});
      for (uint32_t i = 0; i < counts[l]; ++i) {
        defs_[l][i].type = DYNENT_TYPE_CLUTTER;
        poses_[l][i].quat[3] = 1.0f;
        defs_[l][i].quat[3] = 1.0f;
        // Active but not yet linked: a dynent enters the tree only through a link call such as
        // Place.
        clients_[l][i].flags = DYNENT_ACTIVE;
        clients_[l][i].contents = 1;
        clients_[l][i].health = 100;
      }
      map.dynEntCount[l] = static_cast<uint16_t>(counts[l]);
      // An empty list gets null explicitly, since data() of an empty vector need not be null.
      map.dynEntDefs[l] = counts[l] ? defs_[l].data() : nullptr;
      map.dynEntPoses[l] = counts[l] ? poses_[l].data() : nullptr;
      map.dynEntClients[l] = counts[l] ? clients_[l].data() : nullptr;
      map.dynEntColls[l] = counts[l] ? colls_[l].data() : nullptr;
      nodes_[l].assign(nodes, DynEntTreeNode{});
      const float centre[3] = {0, 0, 0};
      const float halfSize[3] = {half, half, half};
      if (counts[l]) DynEnt_BuildTree(l, centre, halfSize, nodes_[l].data(), nodes);
    }
  }
  ~DynEntTestLoader() {
    // The trees use nodes_, whose storage ends with this object, so they are reset first.
    DynEnt_ResetTrees();
    ClipMap& map = cm();
    map.dynEntCount[0] = saved_.count[0], map.dynEntCount[1] = saved_.count[1];
    for (int l = 0; l < 2; ++l) {
      map.dynEntDefs[l] = saved_.defs[l], map.dynEntPoses[l] = saved_.poses[l];
      map.dynEntClients[l] = saved_.clients[l], map.dynEntColls[l] = saved_.colls[l];
    }
  }
  // Places dynent i of the list at p with a square 2D box of the half-size and links it.
  void Place(int list, uint32_t i, float x, float y, float z = 0.0f, float half = 8.0f) {
    DynEntPose& pose = poses_[list][i];
    pose.origin[0] = x, pose.origin[1] = y, pose.origin[2] = z;
    const float mins[2] = {x - half, y - half}, maxs[2] = {x + half, y + half};
    // Only x and y shape the box: (0, 150) with half 8 spans (-8, 142) to (8, 158), while z goes
    // to the pose alone.
    DynEnt_Link(list, i, mins, maxs);
  }

  std::vector<DynEntDef> defs_[2];
  std::vector<DynEntPose> poses_[2];
  std::vector<DynEntClient> clients_[2];
  std::vector<DynEntColl> colls_[2];
  // Node 1 is the root and index 0 means none; entry links hold the dynent index plus one.
  std::vector<DynEntTreeNode> nodes_[2];

 private:
  struct {
    uint16_t count[2];
    DynEntDef* defs[2];
    DynEntPose* poses[2];
    DynEntClient* clients[2];
    DynEntColl* colls[2];
  } saved_;
};
