/*
 * Turns graph text into a PathData block whose pointers lead into containers owned by the builder,
 * so a test can start a level on it as on loaded data. Construction parses the text and lays out
 * nodes, links, trees and the optional byte arrays; StartLevel then runs the start sequence on the
 * result. Between the two a test may damage or adjust records, since the accessors hand out the
 * live storage and not copies. All pointers are valid only while the builder lives.
 */
#pragma once
// Test support: lays out a loaded path data asset in memory from the text form of a graph that
// the path-data writer also reads (fastfile_writer/path_description.h). Nodes without a parent
// go into the static k-d tree, parented ones into one tree per parent.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "ai/nav/path_node.h"
#include "fastfile_writer/path_description.h"
#include "script/scr_string.h"

class PathDataBuilder {
 public:
  // A parse error is recorded with ADD_FAILURE because the fatal gtest assertions return from the
  // function and cannot be used in a constructor. Layout still runs afterwards on whatever was
  // parsed.
  explicit PathDataBuilder(const std::string& text) {
    std::string error;
    if (!PathDesc_Parse(text, &desc_, &error)) ADD_FAILURE() << "graph text: " << error;
    Layout();
  }
  // A copy's data_ would still point into the containers of the builder it came from.
  PathDataBuilder(const PathDataBuilder&) = delete;
  PathDataBuilder& operator=(const PathDataBuilder&) = delete;

  PathData* Data() { return &data_; }
  pathnode* Node(int32_t i) { return &nodes_[static_cast<size_t>(i)]; }
  // Change these bytes in place: growing a vector may move its storage and leave the pointer in
  // data_ behind. To test a wrong size, set the size in Data() instead.
  std::vector<uint8_t>& ExposureBytes() { return exposure_; }
  std::vector<uint8_t>& VisRowBytes() { return visRows_; }
  std::vector<uint8_t>& VisPairBytes() { return visPairs_; }
  std::vector<uint8_t>& ZoneBytes() { return zones_; }
  std::deque<PathNodeTree>& TreeRecords() { return trees_; }
  std::vector<PathNodeParentTree>& ParentTrees() { return parentTrees_; }

  // The level start the game module runs: check, reset, spawn, zone nodes and parents.
  void StartLevel() {
    PathNode_Init(&data_);
    PathNode_ResetAll();
    // Zone nodes are the last records, so they are left out of the spawn loop: 4 nodes with 1 zone
    // give 3 calls. The count comes from the builder's own containers, so a count altered in
    // Data() does not change the loop.
    const int32_t ordinary = static_cast<int32_t>(nodes_.size()) - desc_.zoneCount;
    for (int32_t i = 0; i < ordinary; ++i) PathNode_SpawnNode();
    PathNode_AddZoneNodes();
    // Parents are looked up here, so a test must spawn the parent entities and set their
    // targetname before StartLevel.
    PathNode_ResolveParents();
  }

 private:
  static uint32_t Str(const std::string& s) { return s.empty() ? 0 : ScrStr_FromText(s.c_str(), 1); }

  // The shared tree records become linked records; returns the root.
  PathNodeTree* Tree(std::vector<uint16_t> list) {
    std::vector<PathDescTree> records;
    PathDesc_BuildTree(desc_, std::move(list), &records);
    // Child numbers in the records count from the start of their own tree, while trees_ holds the
    // records of all trees. With first at 3, a low of 1 means trees_[4].
    const size_t first = trees_.size();
    for (const PathDescTree& r : records) {
      trees_.emplace_back();
      PathNodeTree* t = &trees_.back();
      t->axis = r.axis;
      t->split = r.split;
      if (r.axis < 0) {
        leaves_.push_back(r.leaf);
        t->count = static_cast<int32_t>(r.leaf.size());
        t->nodeIndices = leaves_.back().data();
      }
    }
    // Children are linked in a second pass, once every record of the tree has its place in trees_.
    for (size_t i = 0; i < records.size(); ++i) {
      if (records[i].axis < 0) continue;
      trees_[first + i].low = &trees_[first + static_cast<size_t>(records[i].low)];
      trees_[first + i].high = &trees_[first + static_cast<size_t>(records[i].high)];
    }
    // The root is the tree's first record, so there must be at least one, even for an empty list,
    // as when every node has a parent.
    return &trees_[first];
  }

  void Layout() {
    const size_t n = desc_.nodes.size();
    nodes_.assign(n, pathnode{});
    links_ = PathDesc_NodeLinks(desc_);
    for (size_t i = 0; i < n; ++i) {
      const PathDescNode& d = desc_.nodes[i];
      PathDesc_NodeBytes(d, static_cast<uint16_t>(links_[i].size()), reinterpret_cast<uint8_t*>(&nodes_[i]));
      // The string fields and the link pointer are set after the raw node bytes, which would
      // otherwise overwrite them.
      nodes_[i].targetname = Str(d.targetname);
      nodes_[i].target = Str(d.target);
      nodes_[i].animscript = Str(d.animscript);
      nodes_[i].script_linkname = Str(d.linkname);
      nodes_[i].script_noteworthy = Str(d.noteworthy);
      nodes_[i].parent = Str(d.parent);
      linkRecords_.emplace_back(links_[i].size());
      for (size_t k = 0; k < links_[i].size(); ++k)
        PathDesc_LinkBytes(links_[i][k], reinterpret_cast<uint8_t*>(&linkRecords_.back()[k]));
      nodes_[i].links = links_[i].empty() ? nullptr : linkRecords_.back().data();
    }
    std::vector<uint16_t> statics;
    // The map orders parent trees by parent name, not by their place in the text, so
    // ParentTrees()[0] belongs to the name that sorts first.
    std::map<std::string, std::vector<uint16_t>> parented;
    for (size_t i = 0; i < n; ++i) {
      if (desc_.nodes[i].parent.empty()) statics.push_back(static_cast<uint16_t>(i));
      else parented[desc_.nodes[i].parent].push_back(static_cast<uint16_t>(i));
    }
    data_ = {};
    data_.name = "test_paths";
    data_.nodeCount = static_cast<uint32_t>(n);
    data_.nodes = nodes_.data();
    data_.version = static_cast<uint16_t>(desc_.version);
    data_.tree = Tree(statics);
    // Counted before the parent trees are appended to the same container, so it covers the static
    // tree alone.
    data_.treeRecordCount = static_cast<uint32_t>(trees_.size());
    for (auto& [name, list] : parented) {
      const size_t before = trees_.size();
      PathNodeParentTree pt{};
      pt.root = Tree(list);
      pt.recordCount = static_cast<uint32_t>(trees_.size() - before);
      parentTrees_.push_back(pt);
    }
    data_.parentTreeCount = static_cast<uint32_t>(parentTrees_.size());
    // Taken after the loop, because push_back may move the vector's elements.
    data_.parentTrees = parentTrees_.empty() ? nullptr : parentTrees_.data();
    data_.zoneCount = static_cast<uint32_t>(desc_.zoneCount);
    // Empty arrays leave the null pointer and zero size from the reset above, which is how absent
    // optional data looks.
    auto attach = [](std::vector<uint8_t>& bytes, uint8_t** at, uint32_t* size) {
      if (bytes.empty()) return;
      *at = bytes.data();
      *size = static_cast<uint32_t>(bytes.size());
    };
    exposure_ = PathDesc_ExposureBytes(desc_);
    attach(exposure_, &data_.exposure, &data_.exposureBytes);
    zones_ = PathDesc_ZoneBytes(desc_);
    attach(zones_, &data_.zones, &data_.zoneBytes);
    visPairs_ = PathDesc_VisPairBytes(desc_);
    attach(visPairs_, &data_.visPairs, &data_.visPairBytes);
    visRows_ = PathDesc_VisRowBytes(desc_);
    attach(visRows_, &data_.visRows, &data_.visRowBytes);
  }

  PathDescription desc_;
  std::vector<pathnode> nodes_;
  std::vector<std::vector<PathDescLink>> links_;
  std::deque<std::vector<pathlink>> linkRecords_;
  // A deque, since appending at its end does not move existing elements: tree roots and child
  // pointers taken earlier stay good while later trees are added.
  std::deque<PathNodeTree> trees_;
  std::deque<std::vector<uint16_t>> leaves_;
  std::vector<PathNodeParentTree> parentTrees_;
  std::vector<uint8_t> exposure_, zones_, visPairs_, visRows_;
  PathData data_{};
};
