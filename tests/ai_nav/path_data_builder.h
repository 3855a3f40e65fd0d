#pragma once
// Test support: lays out a loaded path data asset in memory from a short text description, one
// item per line ('#' starts a comment):
//   node TYPE X Y Z [yaw=D] [angles=P,Y,R] [flags=N] [target=S] [targetname=S] [parent=S]
//        [group=A,B] [minuse=F] [animscript=S]        TYPE is a type number
//   link A B [DIST]     one-way link (DIST defaults to the distance between the nodes)
//   link2 A B [DIST]    links both ways
//   zones N             the last N nodes are zone nodes; zone A Z sets node A's zone byte
//   expo A LAYER V0..V7 | traffic A V | sky A      exposure, traffic and sky bits
//   pair A B            visibility pair; row A B C ...: node A's visibility row sees B, C ...
//   version N           data version (default 20)
// Nodes without a parent go into the static k-d tree, parented ones into one tree per parent.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ai/nav/path_node.h"
#include "script/scr_string.h"

class PathDataBuilder {
 public:
  explicit PathDataBuilder(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
      std::istringstream words(line);
      std::string kind;
      if (!(words >> kind)) continue;
      if (kind == "node") ParseNode(words);
      else if (kind == "link" || kind == "link2") ParseLink(words, kind == "link2");
      else if (kind == "zones") words >> zoneCount_;
      else if (kind == "zone") { int a, z; words >> a >> z; zoneOf_[a] = static_cast<uint8_t>(z); }
      else if (kind == "expo") { int a, layer; words >> a >> layer; for (int s = 0; s < 8; ++s) { int v; words >> v; Expo(a)[layer * 8 + s] = static_cast<uint8_t>(v); } }
      else if (kind == "traffic") { int a, v; words >> a >> v; Expo(a)[32] = static_cast<uint8_t>(v); }
      else if (kind == "sky") { int a; words >> a; sky_.push_back(a); }
      else if (kind == "pair") { int a, b; words >> a >> b; pairs_.push_back({a, b}); }
      else if (kind == "row") { int a, b; words >> a; while (words >> b) rows_[a].push_back(b); }
      else if (kind == "version") words >> version_;
    }
    Layout();
  }
  PathDataBuilder(const PathDataBuilder&) = delete;
  PathDataBuilder& operator=(const PathDataBuilder&) = delete;

  PathData* Data() { return &data_; }
  pathnode* Node(int32_t i) { return &nodes_[static_cast<size_t>(i)]; }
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
    const int32_t ordinary = static_cast<int32_t>(nodes_.size()) - zoneCount_;
    for (int32_t i = 0; i < ordinary; ++i) PathNode_SpawnNode();
    PathNode_AddZoneNodes();
    PathNode_ResolveParents();
  }

 private:
  struct Spec {
    std::string parent;
  };

  static uint32_t Str(const std::string& s) { return s.empty() ? 0 : ScrStr_FromText(s.c_str(), 1); }

  uint8_t* Expo(int a) {
    exposureNodes_[a].resize(33);
    return exposureNodes_[a].data();
  }

  void ParseNode(std::istringstream& words) {
    pathnode n{};
    int type;
    words >> type >> n.origin[0] >> n.origin[1] >> n.origin[2];
    n.type = static_cast<uint16_t>(type);
    n.claimGroup[0] = n.claimGroup[1] = -1;
    Spec spec;
    std::string opt;
    while (words >> opt) {
      auto eq = opt.find('=');
      std::string key = opt.substr(0, eq), value = opt.substr(eq + 1);
      if (key == "yaw") n.angles[0] = std::stof(value);
      else if (key == "angles") std::sscanf(value.c_str(), "%f,%f,%f", &n.angles[0], &n.angles[1], &n.angles[2]);
      else if (key == "flags") n.spawnflags = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 0));
      else if (key == "target") n.target = Str(value);
      else if (key == "targetname") n.targetname = Str(value);
      else if (key == "animscript") n.animscript = Str(value);
      else if (key == "minuse") n.minusedistsq = std::stof(value);
      else if (key == "parent") { n.parent = Str(value); spec.parent = value; }
      else if (key == "group") {
        int a = -1, b = -1;
        std::sscanf(value.c_str(), "%d,%d", &a, &b);
        n.claimGroup[0] = static_cast<int16_t>(a);
        n.claimGroup[1] = static_cast<int16_t>(b);
      }
    }
    nodes_.push_back(n);
    specs_.push_back(spec);
    links_.emplace_back();
  }

  void ParseLink(std::istringstream& words, bool both) {
    int a, b;
    float dist = 0.0f;
    words >> a >> b;
    const bool given = static_cast<bool>(words >> dist);
    auto add = [&](int from, int to) {
      pathlink l{};
      const float* p = nodes_[static_cast<size_t>(from)].origin;
      const float* q = nodes_[static_cast<size_t>(to)].origin;
      l.dist = given ? dist : std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
      l.nodeNum = static_cast<uint16_t>(to);
      links_[static_cast<size_t>(from)].push_back(l);
    };
    add(a, b);
    if (both) add(b, a);
  }

  // A k-d tree over the listed nodes, splitting on the widest axis until two nodes a leaf.
  PathNodeTree* BuildTree(std::vector<uint16_t> list) {
    trees_.emplace_back();
    PathNodeTree* t = &trees_.back();
    if (list.size() <= 2) {
      leaves_.push_back(list);
      t->axis = -1;
      t->count = static_cast<int32_t>(list.size());
      t->nodeIndices = leaves_.back().data();
      return t;
    }
    int axis = 0;
    float best = -1.0f;
    for (int k = 0; k < 2; ++k) {
      float lo = 1e30f, hi = -1e30f;
      for (uint16_t i : list) { lo = std::fmin(lo, nodes_[i].origin[k]); hi = std::fmax(hi, nodes_[i].origin[k]); }
      if (hi - lo > best) { best = hi - lo; axis = k; }
    }
    std::sort(list.begin(), list.end(), [&](uint16_t a, uint16_t b) { return nodes_[a].origin[axis] < nodes_[b].origin[axis]; });
    const size_t mid = list.size() / 2;
    t->axis = axis;
    t->split = nodes_[list[mid]].origin[axis];
    std::vector<uint16_t> low(list.begin(), list.begin() + static_cast<long>(mid));
    std::vector<uint16_t> high(list.begin() + static_cast<long>(mid), list.end());
    // Nodes on the split value stay reachable from both sides of a radius test.
    t->low = BuildTree(low);
    t->high = BuildTree(high);
    return t;
  }

  void Layout() {
    const size_t n = nodes_.size();
    for (size_t i = 0; i < n; ++i) {
      nodes_[i].totalLinkCount = static_cast<uint16_t>(links_[i].size());
      nodes_[i].links = links_[i].empty() ? nullptr : links_[i].data();
    }
    std::vector<uint16_t> statics;
    std::map<std::string, std::vector<uint16_t>> parented;
    for (size_t i = 0; i < n; ++i) {
      if (specs_[i].parent.empty()) statics.push_back(static_cast<uint16_t>(i));
      else parented[specs_[i].parent].push_back(static_cast<uint16_t>(i));
    }
    data_ = {};
    data_.name = "test_paths";
    data_.nodeCount = static_cast<uint32_t>(n);
    data_.nodes = nodes_.data();
    data_.version = static_cast<uint16_t>(version_);
    data_.tree = BuildTree(statics);
    data_.treeRecordCount = static_cast<uint32_t>(trees_.size());
    for (auto& [name, list] : parented) {
      const size_t before = trees_.size();
      PathNodeParentTree pt{};
      pt.root = BuildTree(list);
      pt.recordCount = static_cast<uint32_t>(trees_.size() - before);
      parentTrees_.push_back(pt);
    }
    data_.parentTreeCount = static_cast<uint32_t>(parentTrees_.size());
    data_.parentTrees = parentTrees_.empty() ? nullptr : parentTrees_.data();
    data_.zoneCount = static_cast<uint32_t>(zoneCount_);
    if (!exposureNodes_.empty() || !sky_.empty()) {
      exposure_.assign(n * 33 + (n + 7) / 8, 0);
      static_assert(33 >= 4);
      for (auto& [a, bytes] : exposureNodes_) std::memcpy(&exposure_[static_cast<size_t>(a) * 33], bytes.data(), 33);
      for (int a : sky_) exposure_[n * 33 + static_cast<size_t>(a) / 8] |= static_cast<uint8_t>(1u << (a % 8));
      data_.exposure = exposure_.data();
      data_.exposureBytes = static_cast<uint32_t>(exposure_.size());
    }
    if (!zoneOf_.empty()) {
      zones_.assign(std::max<size_t>(n, 4), 255);
      for (auto& [a, z] : zoneOf_) zones_[static_cast<size_t>(a)] = z;
      data_.zones = zones_.data();
      data_.zoneBytes = static_cast<uint32_t>(zones_.size());
    }
    if (!pairs_.empty()) {
      visPairs_.assign(std::max<size_t>((n * (n - 1) / 2 + 7) / 8, 4), 0);  // below 4 bytes counts as absent
      for (auto [a, b] : pairs_) {
        const size_t lo = static_cast<size_t>(std::min(a, b)), hi = static_cast<size_t>(std::max(a, b));
        const size_t bit = lo + hi * (hi - 1) / 2;
        visPairs_[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
      }
      data_.visPairs = visPairs_.data();
      data_.visPairBytes = static_cast<uint32_t>(visPairs_.size());
    }
    if (!rows_.empty()) {
      const size_t rowBytes = n / 8 + 1;
      visRows_.assign(n * 2 + rows_.size() * rowBytes, 0);
      for (size_t i = 0; i < n; ++i) {
        const int16_t none = -1;
        std::memcpy(&visRows_[i * 2], &none, 2);
      }
      int16_t r = 0;
      for (auto& [a, seen] : rows_) {
        std::memcpy(&visRows_[static_cast<size_t>(a) * 2], &r, 2);
        for (int b : seen) visRows_[n * 2 + static_cast<size_t>(r) * rowBytes + static_cast<size_t>(b) / 8] |= static_cast<uint8_t>(1u << (b % 8));
        ++r;
      }
      data_.visRows = visRows_.data();
      data_.visRowBytes = static_cast<uint32_t>(visRows_.size());
    }
  }

  std::vector<pathnode> nodes_;
  std::vector<Spec> specs_;
  std::deque<std::vector<pathlink>> links_;
  std::deque<PathNodeTree> trees_;
  std::deque<std::vector<uint16_t>> leaves_;
  std::vector<PathNodeParentTree> parentTrees_;
  std::map<int, std::vector<uint8_t>> exposureNodes_;
  std::vector<int> sky_;
  std::map<int, uint8_t> zoneOf_;
  std::vector<std::pair<int, int>> pairs_;
  std::map<int, std::vector<int>> rows_;
  std::vector<uint8_t> exposure_, zones_, visPairs_, visRows_;
  int zoneCount_ = 0;
  int version_ = 20;
  PathData data_{};
};
