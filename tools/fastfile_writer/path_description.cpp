// Reading the text form of a navigation graph and laying out its stored arrays.
#include "fastfile_writer/path_description.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// Copies the value byte for byte in the host's byte order, so the offset needs no alignment. T
// fixes the width written, which is why callers name it; the caller guarantees that at + sizeof(T)
// lies inside the buffer.
template <class T>
void Put(uint8_t* bytes, size_t at, T value) {
  std::memcpy(bytes + at, &value, sizeof(T));
}

// Accepts the text only when strtof consumes all of it, so "1.5x" fails, and so do infinities and
// NaN. The empty check is needed because strtof stops at the terminator of an empty text and would
// report 0. The output is untouched on failure.
bool Number(const std::string& text, float* out) {
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Base 0 lets the prefix choose the base: "0x10" is 16, "010" is 8 and "10" is 10. Range checks
// are left to the callers.
bool Integer(const std::string& text, long* out) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0') return false;
  *out = v;
  return true;
}

// Turns the text into a PathDescription one line at a time. Most items go straight into the
// description; links wait in pending_ until Finish fills in their distances. Both pointers are
// borrowed and must outlive the parser.
class Parser {
 public:
  Parser(PathDescription* out, std::string* error) : d_(out), error_(error) {}

  // Handles one line: its first word picks the item and the remaining words are its values. A line
  // that is blank or holds only a comment succeeds without effect.
  bool Line(int32_t number, const std::string& raw) {
    line_ = number;
    std::string text = raw;
    // The cut happens before the words are split, so a '#' inside a value also ends the line:
    // "target=a#b" gives the target "a".
    if (auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
    std::istringstream in(text);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    if (w.empty()) return true;
    const std::string& kind = w[0];
    if (kind == "node") return NodeLine(w);
    if (kind == "link" || kind == "link2") return LinkLine(w, kind == "link2");
    // Only the range is checked here; nodes may still follow, so the comparison with the node
    // count waits for Finish.
    if (kind == "zones") return Count(w, 2) && Int(w[1], 0, 255, &d_->zoneCount);
    if (kind == "zone") {
      int32_t a, z;
      if (!Count(w, 3) || !NodeRef(w[1], &a) || !Int(w[2], 0, 255, &z)) return false;
      // A later zone line for the same node replaces the earlier value, including one from the
      // node's own zone= key. The value 255 equals PATH_NO_ZONE, so it puts the node back to
      // having no zone.
      d_->zoneOf[a] = static_cast<uint8_t>(z);
      return true;
    }
    if (kind == "expo") {
      int32_t a, layer;
      // Eleven words are the keyword, the node, the layer and eight values.
      if (!Count(w, 11) || !NodeRef(w[1], &a) || !Int(w[2], 0, 3, &layer)) return false;
      auto& e = Expo(a);
      for (int32_t s = 0; s < 8; ++s) {
        int32_t v;
        if (!Int(w[3 + static_cast<size_t>(s)], 0, 255, &v)) return false;
        // Layers lie one after another, eight bytes each: layer 2, value 3 goes to byte 19. The
        // four layers fill bytes 0 to 31.
        e[static_cast<size_t>(layer * 8 + s)] = static_cast<uint8_t>(v);
      }
      return true;
    }
    if (kind == "traffic") {
      int32_t a, v;
      if (!Count(w, 3) || !NodeRef(w[1], &a) || !Int(w[2], 0, 255, &v)) return false;
      // Byte 32 is the last of the 33 bytes per node, just behind the four exposure layers.
      Expo(a)[32] = static_cast<uint8_t>(v);
      return true;
    }
    if (kind == "sky") {
      int32_t a;
      if (!Count(w, 2) || !NodeRef(w[1], &a)) return false;
      d_->sky.push_back(a);
      return true;
    }
    if (kind == "pair") {
      int32_t a, b;
      if (!Count(w, 3) || !NodeRef(w[1], &a) || !NodeRef(w[2], &b)) return false;
      d_->pairs.push_back({a, b});
      return true;
    }
    if (kind == "row") {
      int32_t a;
      if (w.size() < 2 || !NodeRef(w[1], &a)) return Fail("a row names its node");
      // Indexing creates the entry even if no seen node follows, so "row 4" gives node 4 an
      // all-zero row rather than none. Further row lines for the same node add to its list.
      auto& seen = d_->rows[a];
      for (size_t i = 2; i < w.size(); ++i) {
        int32_t b;
        if (!NodeRef(w[i], &b)) return false;
        seen.push_back(b);
      }
      return true;
    }
    if (kind == "version") return Count(w, 2) && Int(w[1], 0, 65535, &d_->version);
    if (kind == "linkradius") return Count(w, 2) && Float(w[1], &d_->linkRadius) && d_->linkRadius > 0;
    return Fail("unknown item '" + kind + "'");
  }

  // Runs once after the last line, for the work that needs the whole text: the zone count check,
  // the link distances and the claim groups.
  bool Finish() {
    const int32_t n = static_cast<int32_t>(d_->nodes.size());
    if (d_->zoneCount > n) return Fail("more zone nodes than nodes");
    for (Pending& p : pending_) {
      PathDescLink& l = p.link;
      // An omitted distance is computed from the two origins. The flag decides, not the value, so
      // a written distance of 0 is kept.
      if (!p.given) l.dist = PathDesc_Distance(d_->nodes[static_cast<size_t>(l.from)].origin,
                                               d_->nodes[static_cast<size_t>(l.to)].origin);
      d_->links.push_back(l);
    }
    for (int32_t i = 0; i < n; ++i)
      for (int16_t g : d_->nodes[static_cast<size_t>(i)].group)
        if (g != -1 && (g < 0 || g >= n)) {
          // Points the message at the line that described the node; line_ still holds the last
          // line of the text at this stage. Groups are checked this late because they may name
          // nodes described further down.
          line_ = d_->nodes[static_cast<size_t>(i)].line;
          return Fail("claim group names node " + std::to_string(g) + ", which is not described");
        }
    return true;
  }

 private:
  // Returns false so that callers can return it directly or chain it behind a test with ||.
  bool Fail(const std::string& why) {
    *error_ = "line " + std::to_string(line_) + ": " + why;
    return false;
  }
  // n counts the keyword too, hence n - 1 in the message.
  bool Count(const std::vector<std::string>& w, size_t n) {
    return w.size() == n || Fail("'" + w[0] + "' takes " + std::to_string(n - 1) + " values");
  }
  bool Int(const std::string& text, long lo, long hi, int32_t* out) {
    long v;
    if (!Integer(text, &v) || v < lo || v > hi)
      return Fail("'" + text + "' is not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    *out = static_cast<int32_t>(v);
    return true;
  }
  bool Float(const std::string& text, float* out) { return Number(text, out) || Fail("'" + text + "' is not a number"); }
  // Nodes are numbered in text order; a reference to one described later is an error in the
  // items that use it at once, so every reference must name an existing node.
  bool NodeRef(const std::string& text, int32_t* out) {
    long v;
    if (!Integer(text, &v)) return Fail("'" + text + "' is not a node number");
    // The bound is the number of nodes described up to this line, so callers can index nodes with
    // the result without another check.
    if (v < 0 || v >= static_cast<long>(d_->nodes.size()))
      return Fail("node " + text + " is not described (" + std::to_string(d_->nodes.size()) + " nodes so far)");
    *out = static_cast<int32_t>(v);
    return true;
  }
  // Finds or creates the node's 33 bytes. A new entry starts at zero, so layers and traffic that
  // the text leaves out are stored as 0, and expo and traffic lines can come in either order.
  std::array<uint8_t, PATH_EXPOSURE_PER_NODE>& Expo(int32_t a) {
    auto [it, added] = d_->exposure.try_emplace(a);
    if (added) it->second.fill(0);
    return it->second;
  }

  bool NodeLine(const std::vector<std::string>& w) {
    if (w.size() < 5) return Fail("a node takes a type and an origin");
    // Keeps node numbers within 0 to 8191, which fits the int16_t claim groups and the uint16_t
    // link targets and tree lists.
    if (d_->nodes.size() >= 8192) return Fail("more than 8192 nodes");
    PathDescNode n;
    n.line = line_;
    int32_t type;
    if (!Int(w[1], 0, 30, &type)) return false;
    n.type = static_cast<uint16_t>(type);
    for (int k = 0; k < 3; ++k)
      if (!Float(w[2 + static_cast<size_t>(k)], &n.origin[k])) return false;
    // Stays -1 when no zone key is given; the value is stored only once the whole line has parsed.
    int32_t zone = -1;
    for (size_t i = 5; i < w.size(); ++i) {
      // The first '=' separates key and value, so "target=a=b" has the value "a=b".
      const auto eq = w[i].find('=');
      if (eq == std::string::npos) return Fail("'" + w[i] + "' is not key=value");
      const std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
      if (key == "yaw") {
        if (!Float(value, &n.angles[0])) return false;
      } else if (key == "angles") {
        if (std::sscanf(value.c_str(), "%f,%f,%f", &n.angles[0], &n.angles[1], &n.angles[2]) != 3)
          return Fail("angles are P,Y,R");
      } else if (key == "flags") {
        // Goes through Integer instead of Int because a full 32-bit flag word does not fit Int's
        // int32_t result.
        long v;
        if (!Integer(value, &v) || v < 0 || v > 0xffffffffL) return Fail("'" + value + "' is not a flag word");
        n.spawnflags = static_cast<uint32_t>(v);
      } else if (key == "target") {
        n.target = value;
      } else if (key == "targetname") {
        n.targetname = value;
      } else if (key == "animscript") {
        n.animscript = value;
      } else if (key == "parent") {
        n.parent = value;
      } else if (key == "linkname") {
        n.linkname = value;
      } else if (key == "noteworthy") {
        n.noteworthy = value;
      } else if (key == "minuse") {
        if (!Float(value, &n.minusedistsq)) return false;
      } else if (key == "group") {
        int a = -1, b = -1;
        // One number is enough: "group=5" leaves b at -1 and stores {5, -1}. The upper limit makes
        // the int16_t casts lossless; whether the nodes exist is checked in Finish.
        if (std::sscanf(value.c_str(), "%d,%d", &a, &b) < 1 || a < -1 || b < -1 || a > 8191 || b > 8191)
          return Fail("group is A[,B] node numbers");
        n.group[0] = static_cast<int16_t>(a);
        n.group[1] = static_cast<int16_t>(b);
      } else if (key == "zone") {
        // Stops at 254 because 255 is PATH_NO_ZONE.
        if (!Int(value, 0, 254, &zone)) return false;
      } else {
        return Fail("unknown node key '" + key + "'");
      }
    }
    // Must come before push_back: the current size is the number this node is about to get.
    if (zone >= 0) d_->zoneOf[static_cast<int32_t>(d_->nodes.size())] = static_cast<uint8_t>(zone);
    d_->nodes.push_back(n);
    return true;
  }

  bool LinkLine(const std::vector<std::string>& w, bool both) {
    if (w.size() != 3 && w.size() != 4) return Fail("a link takes two nodes and an optional distance");
    int32_t a, b;
    if (!NodeRef(w[1], &a) || !NodeRef(w[2], &b)) return false;
    if (a == b) return Fail("node " + w[1] + " links to itself");
    // A given distance is kept as written (tests give corrupt ones on purpose).
    float dist = 0.0f;
    const bool given = w.size() == 4;
    if (given && !Float(w[3], &dist)) return false;
    pending_.push_back({{a, b, dist}, given});
    // The way back shares the written distance; without one, Finish computes the same length for
    // both directions.
    if (both) pending_.push_back({{b, a, dist}, given});
    return true;
  }

  PathDescription* d_;
  std::string* error_;
  int32_t line_ = 0;
  struct Pending {
    PathDescLink link;
    // Tells a written distance of 0 from an omitted one, since both leave dist at 0.
    bool given;
  };
  std::vector<Pending> pending_;
};

}  // namespace

float PathDesc_Distance(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Clears the output, then stops at the first line that fails, so after a false result the
// description may be partly filled and should not be used. Line numbers start at 1.
bool PathDesc_Parse(const std::string& text, PathDescription* out, std::string* error) {
  *out = {};
  Parser parser(out, error);
  std::istringstream in(text);
  std::string line;
  int32_t number = 0;
  while (std::getline(in, line))
    if (!parser.Line(++number, line)) return false;
  return parser.Finish();
}

// Clears the whole record first, so the caller must add the script strings and the link pointer
// afterwards or they are wiped. The record needs room for PATH_NODE_RECORD_SIZE bytes.
void PathDesc_NodeBytes(const PathDescNode& node, uint16_t linkCount, uint8_t* record) {
  std::memset(record, 0, PATH_NODE_RECORD_SIZE);
  Put<uint16_t>(record, 0, node.type);
  Put<uint32_t>(record, 4, node.spawnflags);
  for (int k = 0; k < 3; ++k) Put<float>(record, 32 + 4 * static_cast<size_t>(k), node.origin[k]);
  for (int k = 0; k < 3; ++k) Put<float>(record, 44 + 4 * static_cast<size_t>(k), node.angles[k]);
  Put<float>(record, 60, node.minusedistsq);
  Put<int16_t>(record, 64, node.group[0]);
  Put<int16_t>(record, 66, node.group[1]);
  Put<uint16_t>(record, PATH_NODE_LINK_COUNT, linkCount);
}

// The source node is not stored, so a record has meaning only within its node's own list. Bytes 6
// to 11 stay zero.
void PathDesc_LinkBytes(const PathDescLink& link, uint8_t* record) {
  std::memset(record, 0, PATH_LINK_RECORD_SIZE);
  Put<float>(record, 0, link.dist);
  Put<uint16_t>(record, 4, static_cast<uint16_t>(link.to));
}

// Gives one list per node, empty for a node without links. The stable sort keeps several links to
// the same target in text order.
std::vector<std::vector<PathDescLink>> PathDesc_NodeLinks(const PathDescription& d) {
  std::vector<std::vector<PathDescLink>> out(d.nodes.size());
  for (const PathDescLink& l : d.links) out[static_cast<size_t>(l.from)].push_back(l);
  for (auto& list : out)
    std::stable_sort(list.begin(), list.end(), [](const PathDescLink& a, const PathDescLink& b) { return a.to < b.to; });
  return out;
}

namespace {

// Adds the record for this list, then those of its two halves, and returns its index. The list is
// taken by value because it gets sorted here. With three or more nodes both halves are non-empty
// and smaller, so the recursion ends.
int32_t Tree(const PathDescription& d, std::vector<uint16_t> list, std::vector<PathDescTree>* out) {
  const int32_t index = static_cast<int32_t>(out->size());
  out->push_back({-1, 0.0f, -1, -1, {}});
  // An empty list also ends here, as a leaf without nodes.
  if (list.size() <= 2) {
    (*out)[static_cast<size_t>(index)].leaf = list;
    return index;
  }
  auto origin = [&](uint16_t i) { return d.nodes[i].origin; };
  int axis = 0;
  // Starts below any real spread, so nodes that all share one position still pick axis 0. The
  // strict comparison further down gives axis 0 a tie as well.
  float best = -1.0f;
  for (int k = 0; k < 2; ++k) {
    float lo = 1e30f, hi = -1e30f;
    for (uint16_t i : list) {
      lo = std::fmin(lo, origin(i)[k]);
      hi = std::fmax(hi, origin(i)[k]);
    }
    if (hi - lo > best) {
      best = hi - lo;
      axis = k;
    }
  }
  std::sort(list.begin(), list.end(), [&](uint16_t a, uint16_t b) { return origin(a)[axis] < origin(b)[axis]; });
  const size_t mid = list.size() / 2;
  // The split is the first value of the upper half. For positions 0, 10, 20, 30, 40 mid is 2 and
  // the split 20: the low side gets 0 and 10, the high side 20, 30 and 40. Equal values can end up
  // on both sides.
  const float split = origin(list[mid])[axis];
  // Nodes on the split value stay reachable from both sides of a radius test.
  const int32_t low = Tree(d, std::vector<uint16_t>(list.begin(), list.begin() + static_cast<long>(mid)), out);
  const int32_t high = Tree(d, std::vector<uint16_t>(list.begin() + static_cast<long>(mid), list.end()), out);
  // The reference may be taken only now: the recursive calls append to the vector and can move its
  // elements.
  PathDescTree& t = (*out)[static_cast<size_t>(index)];
  t.axis = axis;
  t.split = split;
  t.low = low;
  t.high = high;
  return index;
}

}  // namespace

// Appends to the vector, and child indexes count from its start, so the root is at index 0 only if
// it was empty.
void PathDesc_BuildTree(const PathDescription& d, std::vector<uint16_t> list, std::vector<PathDescTree>* out) {
  Tree(d, std::move(list), out);
}

std::vector<uint8_t> PathDesc_ExposureBytes(const PathDescription& d) {
  if (d.exposure.empty() && d.sky.empty()) return {};
  const size_t n = d.nodes.size();
  // All node records come first, then one sky bit per node rounded up to whole bytes: 10 nodes
  // take 330 + 2 = 332 bytes. Expo, traffic or sky for a single node is enough to produce the full
  // array.
  std::vector<uint8_t> bytes(n * PATH_EXPOSURE_PER_NODE + (n + 7) / 8, 0);
  for (const auto& [a, e] : d.exposure)
    std::memcpy(&bytes[static_cast<size_t>(a) * PATH_EXPOSURE_PER_NODE], e.data(), PATH_EXPOSURE_PER_NODE);
  // With 10 nodes, node 9 sets bit 1 of byte 331.
  for (int32_t a : d.sky)
    bytes[n * PATH_EXPOSURE_PER_NODE + static_cast<size_t>(a) / 8] |= static_cast<uint8_t>(1u << (a % 8));
  return bytes;
}

std::vector<uint8_t> PathDesc_ZoneBytes(const PathDescription& d) {
  if (d.zoneOf.empty()) return {};
  // Nodes without a zone keep PATH_NO_ZONE. The size has the same four-byte minimum as the pair
  // bits below.
  std::vector<uint8_t> bytes(std::max<size_t>(d.nodes.size(), 4), PATH_NO_ZONE);
  for (const auto& [a, z] : d.zoneOf) bytes[static_cast<size_t>(a)] = z;
  return bytes;
}

// Stores one bit per unordered pair of different nodes, so "pair A B" and "pair B A" set the same
// bit.
std::vector<uint8_t> PathDesc_VisPairBytes(const PathDescription& d) {
  if (d.pairs.empty()) return {};
  const size_t n = d.nodes.size();
  // Below 4 bytes an array counts as absent.
  std::vector<uint8_t> bytes(std::max<size_t>((n * (n - 1) / 2 + 7) / 8, 4), 0);
  for (auto [a, b] : d.pairs) {
    // A node has no bit with itself; the formula would hit another pair's: 2 with 2 gives bit 3,
    // which belongs to 0 and 3.
    if (a == b) continue;
    const size_t lo = static_cast<size_t>(std::min(a, b)), hi = static_cast<size_t>(std::max(a, b));
    // Pairs are grouped by their higher node, and hi * (hi - 1) / 2 bits precede its group. Nodes
    // 2 and 4 give 2 + 6 = bit 8, which is bit 0 of byte 1.
    const size_t bit = lo + hi * (hi - 1) / 2;
    bytes[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
  }
  return bytes;
}

// Starts with one int16_t row index per node, followed by the rows themselves, so only nodes with
// a row line take up row space.
std::vector<uint8_t> PathDesc_VisRowBytes(const PathDescription& d) {
  if (d.rows.empty()) return {};
  const size_t n = d.nodes.size();
  // Always one byte beyond n / 8, so 8 nodes take 2 bytes per row.
  const size_t rowBytes = n / 8 + 1;
  std::vector<uint8_t> bytes(n * 2 + d.rows.size() * rowBytes, 0);
  // An index of -1 marks a node without a row.
  for (size_t i = 0; i < n; ++i) Put<int16_t>(bytes.data(), i * 2, -1);
  int16_t r = 0;
  // The map runs in node order, so rows are numbered by ascending node and not by their place in
  // the text.
  for (const auto& [a, seen] : d.rows) {
    Put<int16_t>(bytes.data(), static_cast<size_t>(a) * 2, r);
    for (int32_t b : seen)
      bytes[n * 2 + static_cast<size_t>(r) * rowBytes + static_cast<size_t>(b) / 8] |= static_cast<uint8_t>(1u << (b % 8));
    ++r;
  }
  return bytes;
}
