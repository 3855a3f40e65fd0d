// Computing a map's path data from its node description and laying it out as an asset.
#include "fastfile_writer/zone_path_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <sstream>

namespace {

// The player's hull, lifted by the step height so that a walk may climb steps and slopes.
constexpr float kStep = 18.0f;
// Together with kHullMaxs this gives a box from 18 to 70 above the origin, 30 wide. Anything lower
// than 18 passes beneath it and is left to the floor test.
constexpr float kHullMins[3] = {-15.0f, -15.0f, kStep};
constexpr float kHullMaxs[3] = {15.0f, 15.0f, 70.0f};
// How far below the straight line between two nodes the floor may fall and still be walked.
constexpr float kDropTolerance = 24.0f;
// Upper limit for the distance between two floor samples in CanWalk; a gap narrower than this can
// fall between them.
constexpr float kGroundSpacing = 16.0f;
// Used as both corners, this shrinks the box to a point, so boxBlocked tests a plain line.
constexpr float kPointMins[3] = {0, 0, 0};

// Types 29 and 30 are in both lists, so such a node can end one traversal and start the next.
bool IsTraversalSource(uint16_t t) { return t == 17 || t == 27 || t == 29 || t == 30; }
bool IsTraversalDestination(uint16_t t) { return t == 18 || t == 28 || t == 29 || t == 30; }

std::string NodeName(const PathDescription& d, size_t i) {
  return "node " + std::to_string(i) + " (line " + std::to_string(d.nodes[i].line) + ")";
}

// Floor within reach below the point (a point on the straight line between two nodes).
bool FloorBelow(const FFWPathWorld& w, const float* p) {
  // The probe runs from 18 above the point to 24 below it, 42 in all, so ground that rises or
  // sinks a little against the straight line still counts.
  const float top[3] = {p[0], p[1], p[2] + kStep};
  const float bottom[3] = {p[0], p[1], p[2] - kDropTolerance};
  return w.boxBlocked(w.context, top, bottom, kPointMins, kPointMins);
}

// Sweeps the hull along the straight line, then samples the floor beneath it, both ends included.
// The hull test alone would accept a line across a pit.
bool CanWalk(const FFWPathWorld& w, const float* a, const float* b) {
  if (w.boxBlocked(w.context, a, b, kHullMins, kHullMaxs)) return false;
  const float dist = std::hypot(b[0] - a[0], b[1] - a[1]);
  // A distance of 100 gives ceil(6.25) = 7 steps and 8 samples about 14.3 apart. The minimum of 1
  // avoids dividing by zero when one node is straight above the other.
  const int32_t steps = std::max(1, static_cast<int32_t>(std::ceil(dist / kGroundSpacing)));
  for (int32_t s = 0; s <= steps; ++s) {
    const float f = static_cast<float>(s) / static_cast<float>(steps);
    const float p[3] = {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f};
    if (!FloorBelow(w, p)) return false;
  }
  return true;
}

// The bounds are inclusive. The comparison is written negated so that a NaN coordinate, for which
// both tests are false, counts as outside.
bool Inside(const FFWPathWorld& w, const float* p) {
  for (int k = 0; k < 3; ++k)
    if (!(p[k] >= w.mins[k] && p[k] <= w.maxs[k])) return false;
  return true;
}

// Stops at the first node that breaks a rule. The bounds come first, so the world callbacks are
// not asked about points outside the map or about NaN.
bool CheckNodes(const PathDescription& d, const FFWPathWorld& w, std::string* error) {
  std::set<std::string> names;
  for (size_t i = 0; i < d.nodes.size(); ++i) {
    const PathDescNode& n = d.nodes[i];
    if (!Inside(w, n.origin)) {
      *error = NodeName(d, i) + " lies outside the map's bounds";
      return false;
    }
    if (!n.parent.empty()) {
      *error = NodeName(d, i) + ": nodes riding an entity are not computed from the map";
      return false;
    }
    if (w.boxBlocked(w.context, n.origin, n.origin, kHullMins, kHullMaxs)) {
      *error = NodeName(d, i) + ": the player does not fit at its origin";
      return false;
    }
    if (!FloorBelow(w, n.origin)) {
      *error = NodeName(d, i) + " has no floor under it";
      return false;
    }
    // ComputeLinks resolves a target to the first node with that name, so a second use would be
    // ambiguous. Empty names are not collected and may repeat.
    if (!n.targetname.empty() && !names.insert(n.targetname).second) {
      *error = NodeName(d, i) + ": targetname '" + n.targetname + "' is taken by an earlier node";
      return false;
    }
  }
  return true;
}

void AddLink(std::vector<std::set<int32_t>>* linked, PathDescription* d, int32_t a, int32_t b) {
  // The set decides whether the link is new; repeated calls for the same direction add nothing.
  if (!(*linked)[static_cast<size_t>(a)].insert(b).second) return;
  d->links.push_back({a, b, PathDesc_Distance(d->nodes[static_cast<size_t>(a)].origin, d->nodes[static_cast<size_t>(b)].origin)});
}

bool ComputeLinks(PathDescription* d, const FFWPathWorld& w, std::string* error) {
  const size_t n = d->nodes.size();
  std::vector<std::set<int32_t>> linked(n);
  // Links already listed are entered first, so they keep their own distance and are not added
  // twice. Their indices must be valid positions in the node list.
  for (const PathDescLink& l : d->links) linked[static_cast<size_t>(l.from)].insert(l.to);
  const float radius = d->linkRadius > 0 ? d->linkRadius : FFW_PATH_DEFAULT_LINK_RADIUS;
  for (size_t a = 0; a < n; ++a) {
    for (size_t b = a + 1; b < n; ++b) {
      const float* p = d->nodes[a].origin;
      const float* q = d->nodes[b].origin;
      // Only the horizontal distance counts; a difference in height is judged by the walk tests.
      if (std::hypot(p[0] - q[0], p[1] - q[1]) > radius) continue;
      // Both directions must be walkable, and then both links are added. A way that works in one
      // direction only needs a traversal or a listed link.
      if (!CanWalk(w, p, q) || !CanWalk(w, q, p)) continue;
      AddLink(&linked, d, static_cast<int32_t>(a), static_cast<int32_t>(b));
      AddLink(&linked, d, static_cast<int32_t>(b), static_cast<int32_t>(a));
    }
  }
  // Traversals go from a source to the destination its target names, one way.
  for (size_t a = 0; a < n; ++a) {
    const PathDescNode& s = d->nodes[a];
    if (!IsTraversalSource(s.type)) continue;
    if (s.target.empty()) {
      *error = NodeName(*d, a) + ": a traversal start names its end with target=";
      return false;
    }
    size_t b = 0;
    while (b < n && d->nodes[b].targetname != s.target) ++b;
    if (b == n) {
      *error = NodeName(*d, a) + ": target '" + s.target + "' names no node";
      return false;
    }
    if (!IsTraversalDestination(d->nodes[b].type)) {
      *error = NodeName(*d, a) + ": target '" + s.target + "' is not a traversal end";
      return false;
    }
    AddLink(&linked, d, static_cast<int32_t>(a), static_cast<int32_t>(b));
  }
  // Looks at outgoing links only. A traversal end that can be reached but not left is refused too.
  for (size_t a = 0; a < n; ++a)
    if (linked[a].empty()) {
      *error = NodeName(*d, a) + " is linked to no other node";
      return false;
    }
  return true;
}

void Eye(const PathDescNode& n, float height, float* out) {
  out[0] = n.origin[0];
  out[1] = n.origin[1];
  out[2] = n.origin[2] + height;
}

// Replaces the pairs with those whose eyes see each other. Each pair is tested with one ray and
// stored once, lower index first. rayClear returns the open share of the ray, so 1 means nothing
// is in the way.
void ComputeVisibility(PathDescription* d, const FFWPathWorld& w, size_t ordinary) {
  d->pairs.clear();
  for (size_t a = 0; a < ordinary; ++a) {
    for (size_t b = a + 1; b < ordinary; ++b) {
      float p[3], q[3];
      Eye(d->nodes[a], FFW_PATH_EYE_HEIGHT, p);
      Eye(d->nodes[b], FFW_PATH_EYE_HEIGHT, q);
      if (w.rayClear(w.context, p, q) >= 1.0f) d->pairs.push_back({static_cast<int32_t>(a), static_cast<int32_t>(b)});
    }
  }
}

// How far a node sees per height and yaw sector (sector s is centred on -157.5 + 45 s degrees),
// whether it is under open sky, and its traffic: the share of shortest routes between other
// nodes that pass through it.
void ComputeExposure(PathDescription* d, const FFWPathWorld& w, size_t ordinary) {
  d->exposure.clear();
  d->sky.clear();
  // The cap of 25500 matches the byte that stores the result: 25500 / 100 = 255. Smaller maps use
  // their horizontal diagonal.
  const float reach = std::min(25500.0f, std::hypot(w.maxs[0] - w.mins[0], w.maxs[1] - w.mins[1]));
  for (size_t i = 0; i < ordinary; ++i) {
    std::array<uint8_t, PATH_EXPOSURE_PER_NODE> e{};
    for (int32_t layer = 0; layer < 4; ++layer) {
      float p[3];
      Eye(d->nodes[i], FFW_PATH_LAYER_HEIGHTS[layer], p);
      for (int32_t s = 0; s < 8; ++s) {
        const double yaw = (-157.5 + 45.0 * s) * 3.14159265358979323846 / 180.0;
        const float q[3] = {p[0] + reach * static_cast<float>(std::cos(yaw)), p[1] + reach * static_cast<float>(std::sin(yaw)), p[2]};
        const float seen = w.rayClear(w.context, p, q) * reach;
        // Bytes 0 to 31 hold four layers of eight sectors, in steps of 100 units rounded down.
        // With a reach of 3000 and half of the ray open, 1500 is stored as 15.
        e[static_cast<size_t>(layer * 8 + s)] = static_cast<uint8_t>(std::min(255.0f, std::floor(seen / 100.0f)));
      }
    }
    d->exposure[static_cast<int32_t>(i)] = e;
    float eye[3];
    Eye(d->nodes[i], FFW_PATH_EYE_HEIGHT, eye);
    const float up[3] = {eye[0], eye[1], w.maxs[2]};
    // An eye at or above the top of the map counts as open sky without a ray, which would have no
    // upward length.
    if (eye[2] >= w.maxs[2] || w.rayClear(w.context, eye, up) >= 1.0f) d->sky.push_back(static_cast<int32_t>(i));
  }
  // Shortest routes over the links (Floyd-Warshall: maps here hold tens of nodes).
  const float inf = std::numeric_limits<float>::infinity();
  const size_t n = ordinary;
  std::vector<float> dist(n * n, inf);
  // next[i * n + j] is the first node to go to on the way from i to j, or -1 when no route is
  // known.
  std::vector<int32_t> next(n * n, -1);
  for (size_t i = 0; i < n; ++i) {
    dist[i * n + i] = 0;
    next[i * n + i] = static_cast<int32_t>(i);
  }
  for (const PathDescLink& l : d->links) {
    if (static_cast<size_t>(l.from) >= n || static_cast<size_t>(l.to) >= n) continue;
    const size_t at = static_cast<size_t>(l.from) * n + static_cast<size_t>(l.to);
    // Of several links between the same two nodes, the shortest is kept.
    if (l.dist < dist[at]) {
      dist[at] = l.dist;
      next[at] = l.to;
    }
  }
  for (size_t k = 0; k < n; ++k)
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j)
        if (dist[i * n + k] + dist[k * n + j] < dist[i * n + j]) {
          dist[i * n + j] = dist[i * n + k] + dist[k * n + j];
          // The route now starts out towards k, so its first hop is that of the route from i to k.
          // With the strict comparison an equally long route does not replace the one found
          // earlier.
          next[i * n + j] = next[i * n + k];
        }
  std::vector<uint32_t> through(n, 0);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      if (i == j || next[i * n + j] < 0) continue;
      // Starts at the first hop and stops on reaching j, so neither end is counted. A direct link
      // adds nothing.
      for (int32_t at = next[i * n + j]; static_cast<size_t>(at) != j; at = next[static_cast<size_t>(at) * n + j])
        ++through[static_cast<size_t>(at)];
    }
  uint32_t most = 0;
  for (size_t i = 0; i < n; ++i) most = std::max(most, through[i]);
  // Scales to the busiest node, which gets 255, rounded to nearest: with a maximum of 4, a node
  // passed once gets (255 + 2) / 4 = 64. When no route has a middle node the byte stays 0 and the
  // division is not reached.
  for (size_t i = 0; i < n && most > 0; ++i)
    d->exposure[static_cast<int32_t>(i)][32] = static_cast<uint8_t>((through[i] * 255u + most / 2) / most);
}

// One zone node per zone, at the middle of its nodes, linked to the zone nodes of the zones its
// nodes walk into.
bool AddZoneNodes(PathDescription* d, size_t ordinary, std::string* error) {
  if (d->zoneOf.empty()) return true;
  int32_t zones = 0;
  // The highest zone number decides how many zones there are; gaps are found further down by their
  // empty sums.
  for (const auto& [node, z] : d->zoneOf) zones = std::max<int32_t>(zones, z + 1);
  std::vector<std::array<double, 4>> sums(static_cast<size_t>(zones), {0, 0, 0, 0});
  for (size_t i = 0; i < ordinary; ++i) {
    const auto it = d->zoneOf.find(static_cast<int32_t>(i));
    // Zones are all or nothing: once one node has a zone, each ordinary node needs one. The
    // lookups by link end below rely on that.
    if (it == d->zoneOf.end()) {
      *error = NodeName(*d, i) + " has no zone= while others have";
      return false;
    }
    auto& s = sums[it->second];
    for (int k = 0; k < 3; ++k) s[static_cast<size_t>(k)] += d->nodes[i].origin[k];
    s[3] += 1;
  }
  for (int32_t z = 0; z < zones; ++z)
    if (sums[static_cast<size_t>(z)][3] == 0) {
      *error = "zone " + std::to_string(z) + " has no nodes (zones are numbered from 0 without gaps)";
      return false;
    }
  // Ordered pairs without repeats. A one-way link between two zones yields a one-way link between
  // their zone nodes.
  std::set<std::pair<int32_t, int32_t>> touching;
  for (const PathDescLink& l : d->links) {
    const int32_t a = d->zoneOf[l.from], b = d->zoneOf[l.to];
    if (a != b) touching.insert({a, b});
  }
  for (int32_t z = 0; z < zones; ++z) {
    PathDescNode zn;
    zn.type = 1;
    const auto& s = sums[static_cast<size_t>(z)];
    for (int k = 0; k < 3; ++k) zn.origin[k] = static_cast<float>(s[static_cast<size_t>(k)] / s[3]);
    // Uses the size before push_back as the index of the new node. Since this loop runs in zone
    // order, the node of zone z stands at ordinary + z, which the links below depend on.
    d->zoneOf[static_cast<int32_t>(d->nodes.size())] = static_cast<uint8_t>(z);
    d->nodes.push_back(zn);
  }
  for (auto [a, b] : touching) {
    const int32_t from = static_cast<int32_t>(ordinary) + a, to = static_cast<int32_t>(ordinary) + b;
    d->links.push_back({from, to, PathDesc_Distance(d->nodes[static_cast<size_t>(from)].origin, d->nodes[static_cast<size_t>(to)].origin)});
  }
  // Set only after success. FFW_ComputePathData refuses a description with a nonzero count, so
  // zone nodes are not made twice.
  d->zoneCount = zones;
  return true;
}

template <class T>
void Put(std::vector<uint8_t>* bytes, size_t at, T value) {
  std::memcpy(bytes->data() + at, &value, sizeof(T));
}

// Tree records as one array; inner records point at later records of the same array.
void TreeField(FFWZone* zone, const PathDescription& d, std::vector<uint16_t> list, FFWField* field) {
  std::vector<PathDescTree> records;
  PathDesc_BuildTree(d, std::move(list), &records);
  // The label must exist before the loop, because inner records refer to the array that is still
  // being filled.
  field->label = FFW_NewLabel(zone);
  for (const PathDescTree& r : records) {
    FFWNode t = FFW_MakeNode(PATH_TREE_RECORD_SIZE);
    Put<int32_t>(&t.bytes, 0, r.axis);
    Put<float>(&t.bytes, 4, r.split);
    // A negative axis marks a leaf, with an index count at 8 and the 16-bit indices at 16.
    // TreeNode in zone_layouts_world.cpp reads the records by the same rule.
    if (r.axis < 0) {
      Put<int32_t>(&t.bytes, 8, static_cast<int32_t>(r.leaf.size()));
      if (!r.leaf.empty()) {
        std::vector<uint8_t> indices(r.leaf.size() * 2);
        std::memcpy(indices.data(), r.leaf.data(), indices.size());
        FFW_NodeBytes(&t, 16, indices);
      }
    } else {
      // A reference is a byte offset from the start of the array: child 3 lies at 3 *
      // PATH_TREE_RECORD_SIZE.
      FFW_NodeRef(&t, 8, field->label, static_cast<uint32_t>(r.low) * PATH_TREE_RECORD_SIZE);
      FFW_NodeRef(&t, 16, field->label, static_cast<uint32_t>(r.high) * PATH_TREE_RECORD_SIZE);
    }
    field->records.push_back(t);
  }
}

// Stores the length in bytes beside the data. Empty data leaves both the size and the data field
// as FFW_MakeNode made them.
void ArrayField(FFWNode* h, uint32_t sizeAt, uint32_t dataAt, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return;
  Put<uint32_t>(&h->bytes, sizeAt, static_cast<uint32_t>(bytes.size()));
  FFW_NodeBytes(h, dataAt, bytes);
}

}  // namespace

// Completes a description in place: checks the nodes, adds links, then visibility, exposure and
// zone nodes. Traffic is counted over the links, so they come before exposure; zone nodes come
// last, so they take no part in any of the earlier steps. On failure d may already hold new links.
bool FFW_ComputePathData(PathDescription* d, const FFWPathWorld& world, std::string* error) {
  if (d->nodes.empty()) {
    *error = "the description has no nodes";
    return false;
  }
  if (d->zoneCount > 0) {
    *error = "zone nodes are made from the nodes' zone= keys, not listed";
    return false;
  }
  if (!CheckNodes(*d, world, error) || !ComputeLinks(d, world, error)) return false;
  const size_t ordinary = d->nodes.size();
  // Listed data wins: either pairs or rows keep visibility from being computed, and either
  // exposure or sky entries do the same for exposure.
  if (d->pairs.empty() && d->rows.empty()) ComputeVisibility(d, world, ordinary);
  if (d->exposure.empty() && d->sky.empty()) ComputeExposure(d, world, ordinary);
  return AddZoneNodes(d, ordinary, error);
}

// Lays the description out as the header that AiPaths in zone_layouts_world.cpp walks. Nothing is
// computed from the map here; trees and byte arrays are derived from d. The header is handed over
// only at the end, so a refused node count leaves the caller's node as it was.
bool FFW_BuildPathAsset(FFWZone* zone, const PathDescription& d, const char* name, FFWNode* header, std::string* error) {
  const size_t n = d.nodes.size();
  if (n == 0 || n > 8192) {
    *error = "path data holds 1 to 8192 nodes";
    return false;
  }
  FFWNode h = FFW_MakeNode(PATH_HEADER_SIZE);
  FFW_NodeString(&h, 0, name);
  Put<uint32_t>(&h.bytes, 8, static_cast<uint32_t>(n));
  Put<uint16_t>(&h.bytes, 26, static_cast<uint16_t>(d.version));
  const auto links = PathDesc_NodeLinks(d);
  FFWField& nodes = FFW_NodeField(&h, 16);
  for (size_t i = 0; i < n; ++i) {
    const PathDescNode& s = d.nodes[i];
    FFWNode r = FFW_MakeNode(PATH_NODE_RECORD_SIZE);
    // The link count in the record and the link bytes below come from the same list, so the
    // reader's count matches the data.
    PathDesc_NodeBytes(s, static_cast<uint16_t>(links[i].size()), r.bytes.data());
    if (!links[i].empty()) {
      std::vector<uint8_t> bytes(links[i].size() * PATH_LINK_RECORD_SIZE);
      for (size_t k = 0; k < links[i].size(); ++k) PathDesc_LinkBytes(links[i][k], &bytes[k * PATH_LINK_RECORD_SIZE]);
      FFW_NodeBytes(&r, PATH_NODE_LINKS, bytes);
    }
    const std::pair<uint32_t, const std::string*> names[] = {
        {PATH_NODE_TARGETNAME, &s.targetname}, {PATH_NODE_LINKNAME, &s.linkname}, {PATH_NODE_NOTEWORTHY, &s.noteworthy},
        {PATH_NODE_TARGET, &s.target},         {PATH_NODE_ANIMSCRIPT, &s.animscript}, {PATH_NODE_PARENT, &s.parent}};
    // Script strings are kept by their offset in the record; empty ones get no entry.
    for (const auto& [at, text] : names)
      if (!text->empty()) r.scriptStrings[at] = *text;
    nodes.records.push_back(r);
  }
  // Zone nodes stand for their zones and are never the nearest node to anything. Nodes riding
  // an entity get a tree per parent, in the parent's frame.
  std::vector<uint16_t> statics;
  // Sorted by name, so the order of the parent trees does not depend on the order of the nodes.
  // CheckNodes refuses nodes with a parent, so this is filled only for descriptions that did not
  // come through FFW_ComputePathData.
  std::map<std::string, std::vector<uint16_t>> parented;
  // Leaves out the zone nodes, which stand at the end of the list: with 10 nodes and 2 zones it
  // visits 0 to 7. Adding on the left avoids an unsigned subtraction. The indices fit 16 bits
  // because n is at most 8192.
  for (size_t i = 0; i + static_cast<size_t>(d.zoneCount) < n; ++i) {
    if (d.nodes[i].parent.empty()) statics.push_back(static_cast<uint16_t>(i));
    else parented[d.nodes[i].parent].push_back(static_cast<uint16_t>(i));
  }
  FFWField& tree = FFW_NodeField(&h, 48);
  TreeField(zone, d, statics, &tree);
  // Taken after TreeField has filled the array, as the number of records is known only then.
  Put<uint32_t>(&h.bytes, 40, static_cast<uint32_t>(tree.records.size()));
  if (!parented.empty()) {
    Put<uint32_t>(&h.bytes, 56, static_cast<uint32_t>(parented.size()));
    FFWField& trees = FFW_NodeField(&h, 64);
    for (const auto& [parent, list] : parented) {
      FFWNode t = FFW_MakeNode(PATH_PARENT_TREE_SIZE);
      FFWField& root = FFW_NodeField(&t, 8);
      TreeField(zone, d, list, &root);
      Put<uint32_t>(&t.bytes, 4, static_cast<uint32_t>(root.records.size()));
      trees.records.push_back(t);
    }
  }
  ArrayField(&h, 28, 32, PathDesc_VisPairBytes(d));
  ArrayField(&h, 72, 80, PathDesc_ExposureBytes(d));
  ArrayField(&h, 88, 96, PathDesc_VisRowBytes(d));
  Put<uint32_t>(&h.bytes, 104, static_cast<uint32_t>(d.zoneCount));
  ArrayField(&h, 108, 112, PathDesc_ZoneBytes(d));
  (void)error;
  *header = std::move(h);
  return true;
}

// Collects the entities whose classname starts with "node_", in file order, one entity per line.
// The order matters because FFW_CheckNodeEntities compares by position.
std::vector<FFWNodeEntity> FFW_MapNodeEntities(const std::string& mapText) {
  std::vector<FFWNodeEntity> out;
  std::istringstream in(mapText);
  std::string line;
  while (std::getline(in, line)) {
    // Cuts the line before quotes are looked at, so a # inside a quoted value also starts a
    // comment.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::vector<std::string> tokens;
    for (size_t i = 0; i < line.size();) {
      if (std::isspace(static_cast<unsigned char>(line[i]))) {
        ++i;
      } else if (line[i] == '"') {
        const size_t end = line.find('"', i + 1);
        // An unclosed quote takes the rest of the line as its value.
        tokens.push_back(line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
        i = end == std::string::npos ? line.size() : end + 1;
      } else {
        size_t end = i;
        while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
        tokens.push_back(line.substr(i, end - i));
        i = end;
      }
    }
    if (tokens.empty() || tokens[0] != "entity") continue;
    FFWNodeEntity e{};
    bool hasOrigin = false;
    // Tokens after the first are pairs of key and value; a last key without a value is ignored. If
    // a key repeats, the later value wins.
    for (size_t k = 1; k + 1 < tokens.size(); k += 2) {
      if (tokens[k] == "97") e.classname = tokens[k + 1];
      if (tokens[k] == "430")
        hasOrigin = std::sscanf(tokens[k + 1].c_str(), "%f %f %f", &e.origin[0], &e.origin[1], &e.origin[2]) == 3;
    }
    if (e.classname.rfind("node_", 0) != 0) continue;
    // A missing or malformed origin becomes NaN, which fails each comparison in
    // FFW_CheckNodeEntities. Left at zero, it could match a node at the map's origin.
    if (!hasOrigin) e.origin[0] = e.origin[1] = e.origin[2] = std::numeric_limits<float>::quiet_NaN();
    out.push_back(e);
  }
  return out;
}

bool FFW_CheckNodeEntities(const PathDescription& d, const std::vector<FFWNodeEntity>& entities, std::string* error) {
  // Zone nodes are made up from the others and have no entity in the map, so they are not counted.
  const size_t ordinary = d.nodes.size() - static_cast<size_t>(d.zoneCount);
  if (entities.size() != ordinary) {
    *error = "the map has " + std::to_string(entities.size()) + " node entities for " + std::to_string(ordinary) +
             " node records";
    return false;
  }
  for (size_t i = 0; i < ordinary; ++i) {
    const float* a = entities[i].origin;
    const float* b = d.nodes[i].origin;
    // Each axis must differ by less than 0.5, so 0.4 passes and 0.5 does not. The negated form
    // also rejects the NaN of an entity without an origin.
    if (!(std::fabs(a[0] - b[0]) < 0.5f && std::fabs(a[1] - b[1]) < 0.5f && std::fabs(a[2] - b[2]) < 0.5f)) {
      *error = "node entity " + std::to_string(i) + " (" + entities[i].classname + ") is not at the origin of " +
               NodeName(d, i);
      return false;
    }
  }
  return true;
}
