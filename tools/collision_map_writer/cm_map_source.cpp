// Parsing and compiling a collision-map description.
#include "collision_map_writer/cm_map_source.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "core/math.h"

namespace {

// Together these three end the splitting of the tree: a cell becomes a leaf at depth 12, with two
// shapes or fewer, or when its longest side is under 64 units.
constexpr int32_t kMaxTreeDepth = 12;
constexpr size_t kLeafItems = 2;
constexpr float kMinCell = 64.0f;

struct Box {
  float mins[3];
  float maxs[3];
};

// Centre and half extent: mins 0 and maxs 64 give 32 and 32. ToBox is the inverse.
Bounds ToBounds(const Box& b) {
  Bounds out;
  for (int i = 0; i < 3; ++i) {
    out.midPoint[i] = (b.mins[i] + b.maxs[i]) * 0.5f;
    out.halfSize[i] = (b.maxs[i] - b.mins[i]) * 0.5f;
  }
  return out;
}
Box ToBox(const Bounds& b) {
  Box out;
  for (int i = 0; i < 3; ++i) {
    out.mins[i] = b.midPoint[i] - b.halfSize[i];
    out.maxs[i] = b.midPoint[i] + b.halfSize[i];
  }
  return out;
}
void Grow(Box* b, const Box& other) {
  for (int i = 0; i < 3; ++i) {
    b->mins[i] = std::min(b->mins[i], other.mins[i]);
    b->maxs[i] = std::max(b->maxs[i], other.maxs[i]);
  }
}
// Boxes that only share a face count as touching, so a brush ending exactly on a split plane goes
// to both halves and is not lost to a trace along that plane.
bool Touch(const Box& a, const Box& b) {
  for (int i = 0; i < 3; ++i) {
    if (a.maxs[i] < b.mins[i] || b.maxs[i] < a.mins[i]) return false;
  }
  return true;
}

// Corners go round the outline in order; the quad is later split along the diagonal from corner 0
// to corner 2.
struct Quad {
  float corners[4][3];
  uint16_t material;
  bool walkable;
  Box box;
};

// A cursor over the tokens of one line. The readers return false on failure, so they can be
// chained with &&, and the cursor stays on a token that is not a valid number.
struct Parser {
  std::vector<std::string> tokens;
  size_t at = 0;
  std::string error;

  bool More() const { return at < tokens.size(); }
  // The whole token has to be used up: "12x" fails because the parse stops at x, and an empty
  // quoted token fails because nothing was read.
  bool Number(float* out) {
    if (!More()) return Fail("a number is missing");
    char* end = nullptr;
    const std::string& t = tokens[at];
    *out = std::strtof(t.c_str(), &end);
    if (end == t.c_str() || *end) return Fail("\"" + t + "\" is not a number");
    ++at;
    return true;
  }
  // Base 0 lets the prefix choose the base: 0x10 is 16, and a leading zero means octal, so 010 is
  // 8.
  bool Integer(int64_t* out) {
    if (!More()) return Fail("a number is missing");
    char* end = nullptr;
    const std::string& t = tokens[at];
    *out = std::strtoll(t.c_str(), &end, 0);
    if (end == t.c_str() || *end) return Fail("\"" + t + "\" is not a whole number");
    ++at;
    return true;
  }
  bool Vec(float* v) { return Number(&v[0]) && Number(&v[1]) && Number(&v[2]); }
  bool Text(std::string* out) {
    if (!More()) return Fail("a name is missing");
    *out = tokens[at++];
    return true;
  }
  // Keeps the first message only, so the most specific cause survives when callers up the chain
  // fail too. The false result lets a caller write "return p.Fail(...)".
  bool Fail(const std::string& text) {
    if (error.empty()) error = text;
    return false;
  }
};

// Splits a line at blanks. Quotes keep blanks and # inside one token and "" gives an empty token;
// there is no escape for a quote. Outside quotes a # ends the line even in the middle of a word.
bool Tokenize(const std::string& line, std::vector<std::string>* out, std::string* error) {
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '#') break;
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    std::string token;
    if (c == '"') {
      const size_t close = line.find('"', i + 1);
      if (close == std::string::npos) return *error = "a quoted text is not closed", false;
      token = line.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#') token += line[i++];
    }
    out->push_back(token);
  }
  return true;
}

// Line is called for each line that has tokens and gathers shapes; Finish is called once after the
// last line and builds what depends on all of them: models, the tree with its leaves, and the
// triangles.
class Builder {
 public:
  explicit Builder(CmsMap* map) : map_(map) {}

  // Dispatches on the first word. The caller skips lines without tokens, so that word is there to
  // read. Lines take effect in order, which matters for materials: one must be defined above the
  // shape that uses it.
  bool Line(Parser& p) {
    std::string word;
    p.Text(&word);
    if (word == "name") return p.Text(&map_->name) && Done(p);
    // The assignment comes last in the chain, so the world counts as given only when the whole
    // line was valid.
    if (word == "world") return p.Vec(world_.mins) && p.Vec(world_.maxs) && Done(p) && (hasWorld_ = true);
    if (word == "checksum") {
      int64_t v;
      if (!p.Integer(&v)) return false;
      map_->checksum = static_cast<uint32_t>(v);
      return Done(p);
    }
    if (word == "material") {
      std::string name;
      int64_t flags, contents;
      if (!p.Text(&name) || !p.Integer(&flags) || !p.Integer(&contents) || !Done(p)) return false;
      // A shape without "mat" may already have created "default", and a later line defining that
      // name then fails here.
      if (materialIndex_.count(name)) return p.Fail("material \"" + name + "\" is given twice");
      AddMaterial(name, static_cast<int32_t>(flags), static_cast<int32_t>(contents));
      return true;
    }
    if (word == "box") return ParseBox(p, false);
    if (word == "model") return ParseBox(p, true);
    if (word == "rbox") return ParseRotatedBox(p);
    if (word == "brush") return ParseCutBrush(p);
    if (word == "floor") return ParseFloor(p);
    if (word == "static") return ParseStatic(p);
    if (word == "dynent") {
      std::string kind;
      CmsDynEnt prop;
      if (!p.Text(&kind)) return false;
      if (kind == "model") {
        if (!p.Text(&prop.xmodel) || !p.Vec(prop.origin) || !Done(p)) return false;
        map_->dynEnts[0].push_back(prop);
        return true;
      }
      if (kind != "brush") return p.Fail("a dynent is a model or a brush");
      int64_t model;
      if (!p.Integer(&model) || !p.Vec(prop.origin) || !Done(p)) return false;
      // Number 0 is the world itself. Whether the model exists cannot be told yet, as "model"
      // lines may follow; CMS_AddDynEnts checks it on the finished map.
      if (model <= 0 || model > 65535) return p.Fail("a brush dynent names an inline model from 1");
      prop.brushModel = static_cast<uint16_t>(model);
      map_->dynEnts[1].push_back(prop);
      return true;
    }
    if (word == "trigger") return ParseTrigger(p);
    if (word == "reserved") {
      std::string name;
      if (!p.Text(&name) || !Done(p)) return false;
      // Kept lower-case: the game looks names up through their lower-case script strings.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      map_->reservedNames.push_back(name);
      return true;
    }
    if (word == "spawn") return ParseSpawn(p);
    if (word == "scriptable") return ParseScriptable(p);
    if (word == "glassgroup") {
      CmsGlassGroup group;
      if (!p.Text(&group.name)) return false;
      if (!p.More()) return p.Fail("a glass group names at least one glass word");
      while (p.More()) {
        int64_t v;
        if (!p.Integer(&v)) return false;
        if (v <= 0 || v > 2047) return p.Fail("a glass word is 1 to 2047");
        // Stored from 0, so glass word 5 becomes piece 4; Finish compares these with the highest
        // word used by a brush.
        group.pieces.push_back(static_cast<uint16_t>(v - 1));
      }
      map_->glassGroups.push_back(group);
      return true;
    }
    if (word == "light") {
      CmsLight light{};
      int64_t kind;
      if (!p.Integer(&kind) || !p.Vec(light.origin) || !p.Vec(light.dir) || !p.Vec(light.color) ||
          !p.Number(&light.radius) || !p.Number(&light.cosOuter) || !p.Number(&light.cosInner) || !Done(p))
        return false;
      if (kind < 1 || kind > 3) return p.Fail("a light's kind is 1 (directional), 2 (spot) or 3 (omni)");
      light.kind = static_cast<uint8_t>(kind);
      map_->lights.push_back(light);
      return true;
    }
    if (word == "entity") {
      if (!p.More() || (p.tokens.size() - p.at) % 2) return p.Fail("an entity needs key and value pairs");
      map_->entityText += "{\n";
      // A key is its canonical id in decimal, or goes by name: 0, then the name.
      while (p.More()) {
        const std::string& key = p.tokens[p.at];
        // Key 17 is written as 17 "value" and key origin as 0 "origin" "value". A key of plain 0
        // goes by name, since a leading 0 is what marks a named key.
        const bool byId = !key.empty() && key.find_first_not_of("0123456789") == std::string::npos && key != "0";
        map_->entityText += (byId ? key + " " : "0 \"" + key + "\" ") + "\"" + p.tokens[p.at + 1] + "\"\n";
        p.at += 2;
      }
      map_->entityText += "}\n";
      return true;
    }
    return p.Fail("unknown shape \"" + word + "\"");
  }

  // The order matters: the default material has to exist before leaves read materials, and the
  // tree has to be built before the walkable bits are packed, because BuildTriangles sets them.
  // Errors found here concern the whole map and carry no line number.
  bool Finish(std::string* error) {
    if (map_->name.empty()) return *error = "the map has no name", false;
    if (!hasWorld_) return *error = "the map has no world extent", false;
    if (map_->materials.empty()) DefaultMaterial();
    // The count is the highest glass word on any brush, so valid piece numbers run from 0 to one
    // below it, gaps included.
    for (const CmsBrush& b : map_->brushes)
      if (b.glass > map_->glassPieceCount) map_->glassPieceCount = b.glass;
    for (const CmsGlassGroup& g : map_->glassGroups)
      for (uint16_t piece : g.pieces)
        if (piece >= map_->glassPieceCount) return *error = "glass group \"" + g.name + "\" names a piece no brush has", false;
    BuildModels();
    BuildTree();
    BuildStaticTree();
    const size_t tris = map_->triIndices.size() / 3;
    // Three bits per triangle, rounded up to whole 4-byte words: 2 triangles need 6 bits and get 4
    // bytes, 11 need 33 bits and get 8.
    map_->edgeWalkable.resize(((3 * tris + 31) >> 3) & ~size_t{3}, 0);
    for (size_t i = 0; i < walkableBits_.size(); ++i) {
      // Lowest bit first: bit 10 is mask 4 in byte 1.
      if (walkableBits_[i]) map_->edgeWalkable[i >> 3] |= static_cast<uint8_t>(1u << (i & 7));
    }
    return true;
  }

 private:
  bool Done(Parser& p) { return p.More() ? p.Fail("\"" + p.tokens[p.at] + "\" is not expected here") : true; }

  uint16_t AddMaterial(const std::string& name, int32_t flags, int32_t contents) {
    materialIndex_[name] = static_cast<uint16_t>(map_->materials.size());
    map_->materials.push_back(CmsMaterial{name, flags, contents});
    return materialIndex_[name];
  }
  // Created on first need, solid and without surface flags, unless the description has already
  // defined a material of that name.
  uint16_t DefaultMaterial() {
    auto it = materialIndex_.find("default");
    if (it != materialIndex_.end()) return it->second;
    return AddMaterial("default", 0, CONTENTS_SOLID);
  }

  // Options after a shape's numbers.
  struct Options {
    uint16_t material;
    int32_t contents;
    bool hasContents = false;
    uint16_t glass = 0;
    bool walkable = false;
  };
  bool ParseOptions(Parser& p, Options* o) {
    // 0xFFFF marks "no material given" until the options are all read.
    o->material = 0xFFFF;
    while (p.More()) {
      std::string key;
      p.Text(&key);
      if (key == "mat") {
        std::string name;
        if (!p.Text(&name)) return false;
        auto it = materialIndex_.find(name);
        if (it == materialIndex_.end()) return p.Fail("material \"" + name + "\" is not defined");
        o->material = it->second;
      } else if (key == "contents" || key == "glass" || key == "walkable") {
        int64_t v;
        if (!p.Integer(&v)) return false;
        if (key == "contents") {
          o->contents = static_cast<int32_t>(v);
          o->hasContents = true;
        } else if (key == "glass") {
          if (v <= 0 || v > 0xFFFF) return p.Fail("a glass word is 1 to 65535");
          o->glass = static_cast<uint16_t>(v);
        } else {
          o->walkable = v != 0;
        }
      } else {
        return p.Fail("unknown option \"" + key + "\"");
      }
    }
    if (o->material == 0xFFFF) o->material = DefaultMaterial();
    // Settled after the loop, so "contents" wins over the material's own contents whichever of the
    // two options comes first.
    if (!o->hasContents) o->contents = map_->materials[o->material].contents;
    return true;
  }

  // Adds a new plane on each call, without looking for an equal one. Types 0 to 2 mean a normal
  // along the positive x, y or z axis; anything else is 3, including a negative axis such as (-1,
  // 0, 0).
  uint32_t AddPlane(const float* n, float dist) {
    CmsPlane plane{{n[0], n[1], n[2]}, dist, 3};
    for (uint8_t axis = 0; axis < 3; ++axis) {
      if (n[axis] == 1.0f && n[(axis + 1) % 3] == 0.0f && n[(axis + 2) % 3] == 0.0f) plane.type = axis;
    }
    map_->planes.push_back(plane);
    return static_cast<uint32_t>(map_->planes.size() - 1);
  }

  using SideList = std::vector<std::pair<std::array<float, 3>, float>>;

  // The box is the brush's bounds. Its six faces are not listed as sides; axialFaces tells whether
  // they also bound the solid. The sides are appended before BuildAdjacency runs because that
  // writes edge data into them.
  uint16_t AddBrush(const Box& box, const Options& o, const SideList& sides, bool axialFaces) {
    CmsBrush brush{};
    brush.firstSide = static_cast<uint32_t>(map_->sides.size());
    brush.numSides = static_cast<uint16_t>(sides.size());
    brush.glass = o.glass;
    brush.material = o.material;
    brush.bounds = ToBounds(box);
    brush.contents = o.contents;
    for (const auto& [n, dist] : sides) map_->sides.push_back(CmsSide{AddPlane(n.data(), dist), o.material, 0, 0});
    BuildAdjacency(box, sides, axialFaces, &brush);
    map_->brushes.push_back(brush);
    return static_cast<uint16_t>(map_->brushes.size() - 1);
  }

  // The polygon of one face plane clipped by the other faces, clockwise about its outward
  // normal, with the face each edge lies on (edge i runs from point i to point i + 1).
  struct FacePoly {
    std::vector<std::array<double, 3>> points;
    // Runs parallel to points. -1 marks an edge of the huge starting square, one that no face has
    // cut yet.
    std::vector<int> edgeFaces;
  };
  // Starts from a huge square in the face's plane and cuts it by the other planes marked in `use`,
  // keeping the part where n·p <= dist. The result is empty when fewer than three points remain.
  static FacePoly ClipFace(const std::vector<std::array<double, 4>>& planes, size_t face, const std::vector<bool>& use) {
    const auto& pl = planes[face];
    const double n[3] = {pl[0], pl[1], pl[2]};
    double u[3] = {0, 0, 0};
    // Starts from a world axis that is not close to parallel to the normal, so the projected
    // vector keeps a usable length: for normal (1, 0, 0) it takes y, for (0, 0, 1) it takes x.
    u[std::fabs(n[0]) < 0.6 ? 0 : 1] = 1.0;
    const double un = u[0] * n[0] + u[1] * n[1] + u[2] * n[2];
    for (int i = 0; i < 3; ++i) u[i] -= un * n[i];
    const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double& x : u) x /= ul;
    const double v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
    // u x v = n; (1,1) (1,-1) (-1,-1) (-1,1) in (u, v) turns clockwise about n.
    const double big = 1.0e5;
    const double corners[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    FacePoly poly;
    for (const auto& c : corners) {
      std::array<double, 3> p;
      for (int i = 0; i < 3; ++i) p[i] = n[i] * pl[3] + big * (c[0] * u[i] + c[1] * v[i]);
      poly.points.push_back(p);
      poly.edgeFaces.push_back(-1);
    }
    for (size_t g = 0; g < planes.size() && !poly.points.empty(); ++g) {
      if (g == face || !use[g]) continue;
      const auto& q = planes[g];
      auto dist = [&](const std::array<double, 3>& p) { return q[0] * p[0] + q[1] * p[1] + q[2] * p[2] - q[3]; };
      FacePoly out;
      const size_t k = poly.points.size();
      for (size_t i = 0; i < k; ++i) {
        const auto& a = poly.points[i];
        const auto& b = poly.points[(i + 1) % k];
        const double da = dist(a), db = dist(b);
        // The small tolerance counts a point lying on the plane as inside, so planes that meet in
        // a vertex do not cut it off through rounding.
        const bool ina = da <= 1e-6, inb = db <= 1e-6;
        if (ina) {
          out.points.push_back(a);
          out.edgeFaces.push_back(poly.edgeFaces[i]);
        }
        if (ina != inb) {
          // The distances differ here, since just one of the points is inside. With da = -3 and db
          // = 1, t is 0.75, three quarters of the way from a to b.
          const double t = da / (da - db);
          std::array<double, 3> x;
          for (int j = 0; j < 3; ++j) x[j] = a[j] + (b[j] - a[j]) * t;
          out.points.push_back(x);
          // Leaving the inside, the new point begins an edge along the cutting plane g. Coming
          // back in, it begins the rest of the old edge, which keeps its face.
          out.edgeFaces.push_back(ina ? static_cast<int>(g) : poly.edgeFaces[i]);
        }
      }
      // A point the clip made twice (a plane through a vertex) leaves a zero-length edge.
      FacePoly merged;
      for (size_t i = 0; i < out.points.size(); ++i) {
        const auto& a = out.points[i];
        const auto& b = out.points[(i + 1) % out.points.size()];
        const double d = std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
        // Drops the first of two coinciding points together with its zero-length edge. The next
        // point keeps its own edge, so points and faces stay in step.
        if (d < 1e-4 && out.points.size() > 1) continue;
        merged.points.push_back(a);
        merged.edgeFaces.push_back(out.edgeFaces[i]);
      }
      poly = merged;
    }
    if (poly.points.size() < 3) poly = FacePoly{};
    return poly;
  }

  // Edge counts and the faces around each face, from the brush's planes: faces 0..5 the box's
  // own (only when they bound the brush), 6 + i the sides. A side lying on an axial face is a
  // bounding plane only.
  void BuildAdjacency(const Box& box, const SideList& sides, bool axialFaces, CmsBrush* brush) {
    // The box planes come in the order -x, +x, -y, +y, -z, +z, so an index splits into axis (f >>
    // 1) and direction (f & 1). A lower bound is written as -x <= -min to keep the normal outward.
    std::vector<std::array<double, 4>> planes;
    for (int a = 0; a < 3; ++a) {
      std::array<double, 4> lo{0, 0, 0, -static_cast<double>(box.mins[a])}, hi{0, 0, 0, static_cast<double>(box.maxs[a])};
      lo[a] = -1.0;
      hi[a] = 1.0;
      planes.push_back(lo);
      planes.push_back(hi);
    }
    for (const auto& [n, d] : sides) planes.push_back({n[0], n[1], n[2], d});
    std::vector<bool> use(planes.size(), true);
    for (size_t f = 0; f < 6; ++f) use[f] = axialFaces;
    for (size_t f = 6; f < planes.size(); ++f) {
      // A side equal to a box plane would describe the same face twice. The box face is kept, and
      // the side's edge count stays 0.
      for (size_t a = 0; a < 6 && axialFaces; ++a) {
        if (std::fabs(planes[f][0] - planes[a][0]) + std::fabs(planes[f][1] - planes[a][1]) +
                std::fabs(planes[f][2] - planes[a][2]) + std::fabs(planes[f][3] - planes[a][3]) < 1e-4) {
          use[f] = false;
        }
      }
    }
    // Faces that keep no area are bounding planes only; the others are clipped by each other.
    std::vector<bool> real(planes.size(), false);
    for (size_t f = 0; f < planes.size(); ++f) {
      if (!use[f]) continue;
      const FacePoly p = ClipFace(planes, f, use);
      double area = 0.0;
      // Sums the triangles that fan out from point 0; a convex polygon's area is the total.
      for (size_t i = 2; i < p.points.size(); ++i) {
        double e1[3], e2[3];
        for (int j = 0; j < 3; ++j) {
          e1[j] = p.points[i - 1][j] - p.points[0][j];
          e2[j] = p.points[i][j] - p.points[0][j];
        }
        const double c[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        area += std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) * 0.5;
      }
      // Slivers and planes that only touch an edge or corner are left out, or they could turn up
      // as neighbours in the second pass.
      real[f] = area > 0.01;
    }
    brush->firstEdge = static_cast<uint32_t>(map_->brushEdges.size());
    size_t offset = 0;
    for (size_t f = 0; f < planes.size(); ++f) {
      if (!real[f]) continue;
      const FacePoly p = ClipFace(planes, f, real);
      // The start offset is stored in one byte, so a face that would start beyond 255 gets no
      // adjacency.
      if (p.points.size() < 3 || offset > 255) continue;
      // An edge still marked -1 means that the face runs out to the starting square: the planes do
      // not close it, so it has no complete ring of neighbours to store.
      bool closed = true;
      for (int e : p.edgeFaces) closed = closed && e >= 0;
      if (!closed) continue;
      const uint8_t count = static_cast<uint8_t>(p.edgeFaces.size());
      for (int e : p.edgeFaces) map_->brushEdges.push_back(static_cast<uint8_t>(e));
      if (f < 6) {
        // Offsets count from the brush's firstEdge. Face 3, for example, is +y and goes to [1][1].
        brush->axialFirstAdjacent[f & 1][f >> 1] = static_cast<uint8_t>(offset);
        brush->axialEdgeCount[f & 1][f >> 1] = count;
      } else {
        CmsSide& side = map_->sides[brush->firstSide + f - 6];
        side.firstAdjacent = static_cast<uint8_t>(offset);
        side.edgeCount = count;
      }
      offset += count;
    }
  }

  bool ParseBox(Parser& p, bool model) {
    Box box;
    Options o;
    if (!p.Vec(box.mins) || !p.Vec(box.maxs) || !ParseOptions(p, &o)) return false;
    for (int i = 0; i < 3; ++i) {
      // Written as a negated "less than" so that a NaN, which strtof accepts, is refused as well.
      if (!(box.mins[i] < box.maxs[i])) return p.Fail("a box needs its minimum below its maximum");
    }
    // A "model" box stays out of the world's tree. Each one becomes an inline model of its own,
    // numbered from 1 in the order of the lines.
    const uint16_t b = AddBrush(box, o, {}, true);
    if (model) {
      modelBrushes_.push_back(b);
    } else {
      worldBrushes_.push_back(b);
    }
    return true;
  }

  // The box turned by the angles about its centre. Its six faces become sides, while the
  // axis-aligned box around its corners serves as bounds only.
  bool ParseRotatedBox(Parser& p) {
    float centre[3], half[3], angles[3];
    Options o;
    if (!p.Vec(centre) || !p.Vec(half) || !p.Vec(angles) || !ParseOptions(p, &o)) return false;
    Axis3 axis;
    Math_AnglesToAxis(angles, axis);
    Box box{{centre[0], centre[1], centre[2]}, {centre[0], centre[1], centre[2]}};
    for (int corner = 0; corner < 8; ++corner) {
      float c[3];
      for (int j = 0; j < 3; ++j) {
        c[j] = centre[j];
        // Bit i of the corner number picks the sign along the box's axis i, so 0 to 7 covers the
        // eight corners.
        for (int i = 0; i < 3; ++i) c[j] += ((corner >> i) & 1 ? half[i] : -half[i]) * axis[i][j];
      }
      for (int j = 0; j < 3; ++j) {
        box.mins[j] = std::min(box.mins[j], c[j]);
        box.maxs[j] = std::max(box.maxs[j], c[j]);
      }
    }
    std::vector<std::pair<std::array<float, 3>, float>> sides;
    for (int i = 0; i < 3; ++i) {
      for (float sign : {1.0f, -1.0f}) {
        std::array<float, 3> n{sign * axis[i][0], sign * axis[i][1], sign * axis[i][2]};
        // For an unturned box at x 100 with half size 16, the +x side gets 100 + 16 = 116 and the
        // -x side -100 + 16 = -84, which is x >= 84.
        const float dist = n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2] + half[i];
        sides.push_back({n, dist});
      }
    }
    worldBrushes_.push_back(AddBrush(box, o, sides, false));
    return true;
  }

  bool ParseCutBrush(Parser& p) {
    Box box;
    if (!p.Vec(box.mins) || !p.Vec(box.maxs)) return false;
    for (int i = 0; i < 3; ++i) {
      if (!(box.mins[i] < box.maxs[i])) return p.Fail("a brush needs its minimum below its maximum");
    }
    SideList sides;
    // Cuts have to come before the options: the loop stops at the first other word, and
    // ParseOptions does not know "cut".
    while (p.More() && p.tokens[p.at] == "cut") {
      ++p.at;
      std::array<float, 3> n;
      float dist;
      if (!p.Vec(n.data()) || !p.Number(&dist)) return false;
      const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      if (!(len > 0.0f)) return p.Fail("a cut needs a normal");
      for (float& x : n) x /= len;
      // The distance is scaled with the normal, so the plane stays where it was: "cut 0 0 2 64"
      // becomes normal (0, 0, 1) at distance 32.
      sides.push_back({n, dist / len});
    }
    Options o;
    if (!ParseOptions(p, &o)) return false;
    worldBrushes_.push_back(AddBrush(box, o, sides, true));
    return true;
  }

  bool ParseFloor(Parser& p) {
    Quad q{};
    Options o;
    for (auto& corner : q.corners) {
      if (!p.Vec(corner)) return false;
    }
    if (!ParseOptions(p, &o)) return false;
    q.material = o.material;
    q.walkable = o.walkable;
    q.box = Box{{q.corners[0][0], q.corners[0][1], q.corners[0][2]}, {q.corners[0][0], q.corners[0][1], q.corners[0][2]}};
    // Starts from a box holding only corner 0 and grows it over the corners. A level floor ends up
    // with no height.
    for (const auto& c : q.corners) Grow(&q.box, Box{{c[0], c[1], c[2]}, {c[0], c[1], c[2]}});
    if (quads_.size() >= 256) return p.Fail("a map holds at most 256 floors");
    quads_.push_back(q);
    return true;
  }

  bool ParseStatic(Parser& p) {
    CmsStaticModel m{};
    float scale, half[3];
    if (!p.Text(&m.xmodel) || !p.Vec(m.origin) || !p.Number(&scale) || !p.Vec(half) || !Done(p)) return false;
    if (!(scale > 0.0f)) return p.Fail("a static model's scale must be above 0");
    for (int i = 0; i < 3; ++i) {
      // The inverse of a uniform scale without rotation: scale 2 gives 0.5 on the diagonal. The
      // half sizes are given unscaled, which is why they are multiplied by the scale below; the
      // box is centred on the origin point.
      for (int j = 0; j < 3; ++j) m.invScaledAxis[i][j] = i == j ? 1.0f / scale : 0.0f;
      m.absBounds.midPoint[i] = m.origin[i];
      m.absBounds.halfSize[i] = half[i] * scale;
    }
    map_->staticModels.push_back(m);
    return true;
  }

  bool ParseTrigger(Parser& p) {
    int64_t contents;
    Box box;
    if (!p.Integer(&contents) || !p.Vec(box.mins) || !p.Vec(box.maxs)) return false;
    TriggerHull hull{};
    hull.bounds = ToBounds(box);
    hull.contents = static_cast<int32_t>(contents);
    // The slabs of a hull are one consecutive run in the shared array. That holds because a
    // trigger's line is read to its end before another can add slabs.
    hull.firstSlab = static_cast<uint16_t>(map_->triggerSlabs.size());
    while (p.More()) {
      std::string key;
      p.Text(&key);
      if (key != "slab") return p.Fail("unknown option \"" + key + "\"");
      TriggerSlab slab{};
      if (!p.Vec(slab.dir) || !p.Number(&slab.midPoint) || !p.Number(&slab.halfSize)) return false;
      map_->triggerSlabs.push_back(slab);
      ++hull.slabCount;
    }
    // Each trigger is one model with a single hull, and the hull's index is read before the hull
    // is appended.
    map_->triggerModels.push_back(
        TriggerModel{static_cast<int32_t>(contents), 1, static_cast<uint16_t>(map_->triggerHulls.size())});
    map_->triggerHulls.push_back(hull);
    return true;
  }

  bool ParseScriptable(Parser& p) {
    CmsScriptable s{};
    if (!p.Text(&s.definition) || !p.Vec(s.origin) || !p.Vec(s.angles)) return false;
    if (s.definition.empty()) return p.Fail("a scriptable needs its definition's name");
    while (p.More()) {
      std::string key;
      p.Text(&key);
      if (key != "targetname") return p.Fail("unknown option \"" + key + "\"");
      if (!p.Text(&s.targetname)) return false;
    }
    map_->scriptables.push_back(s);
    return true;
  }

  bool ParseSpawn(Parser& p) {
    int64_t index;
    CmsSpawnPoint point{};
    if (!p.Integer(&index) || !p.Text(&point.classname) || !p.Vec(point.origin) || !p.Vec(point.angles)) return false;
    if (index < 0 || index > 0xFFFF) return p.Fail("a spawn index is 0..65535");
    if (point.classname.empty()) return p.Fail("a spawn point needs a classname");
    point.index = static_cast<uint16_t>(index);
    while (p.More()) {
      std::string key;
      p.Text(&key);
      if (key == "target") {
        if (!p.Text(&point.target)) return false;
      } else if (key == "noteworthy") {
        if (!p.Text(&point.noteworthy)) return false;
      } else {
        return p.Fail("unknown option \"" + key + "\"");
      }
    }
    // The list's count is 16-bit.
    if (map_->spawnPoints.size() == 0xFFFF) return p.Fail("too many spawn points");
    map_->spawnPoints.push_back(point);
    return true;
  }

  uint16_t AddLeafBrushList(const std::vector<uint16_t>& brushes) {
    if (map_->leafBrushLists.empty()) map_->leafBrushLists.push_back(CmsLeafBrushList{0, {0}});
    CmsLeafBrushList list{0, brushes};
    // The list carries the union of its brushes' contents.
    for (uint16_t b : brushes) list.contents |= map_->brushes[b].contents;
    map_->leafBrushLists.push_back(list);
    return static_cast<uint16_t>(map_->leafBrushLists.size() - 1);
  }

  // The world has to go in first, as model 0, so that the "model" brushes get the numbers from 1
  // that brush dynents use.
  void BuildModels() {
    CmsModel world{};
    world.bounds = ToBounds(world_);
    world.radius = std::sqrt(world.bounds.halfSize[0] * world.bounds.halfSize[0] +
                             world.bounds.halfSize[1] * world.bounds.halfSize[1] +
                             world.bounds.halfSize[2] * world.bounds.halfSize[2]);
    map_->models.push_back(world);
    for (uint16_t b : modelBrushes_) {
      CmsModel m{};
      const CmsBrush& brush = map_->brushes[b];
      m.bounds = brush.bounds;
      float r = 0.0f;
      for (int i = 0; i < 3; ++i) {
        // An inline model's radius is measured from its own origin, not from the middle of its
        // box: midpoint 10 and half size 4 reach out to 14. The world's radius above uses only the
        // half sizes.
        const float extent = std::fabs(brush.bounds.midPoint[i]) + brush.bounds.halfSize[i];
        r += extent * extent;
      }
      m.radius = std::sqrt(r);
      m.leaf.brushContents = brush.contents;
      m.leaf.bounds = brush.bounds;
      for (float& h : m.leaf.bounds.halfSize) h += 1.0f;
      m.leaf.leafBrushNode = AddLeafBrushList({b});
      map_->models.push_back(m);
    }
  }

  // What overlaps a cell: brushes are indices into map_->brushes, quads are indices into quads_.
  struct Items {
    std::vector<uint16_t> brushes;
    std::vector<uint32_t> quads;
  };

  // Halves the cell across its longest axis and recurses. The result is a child reference: zero or
  // more is a node index, a negative value is -1 minus the leaf index, so leaf 0 is -1 and leaf 4
  // is -5.
  int16_t BuildNode(const Box& cell, const Items& items, int32_t depth) {
    int axis = 0;
    for (int i = 1; i < 3; ++i) {
      if (cell.maxs[i] - cell.mins[i] > cell.maxs[axis] - cell.mins[axis]) axis = i;
    }
    const bool leaf = depth >= kMaxTreeDepth || items.brushes.size() + items.quads.size() <= kLeafItems ||
                      cell.maxs[axis] - cell.mins[axis] < kMinCell;
    // The root is never a leaf, so even an empty map has node 0 with two leaves below it.
    if (leaf && depth > 0) return static_cast<int16_t>(-1 - AddLeaf(cell, items));
    const float dist = (cell.mins[axis] + cell.maxs[axis]) * 0.5f;
    float n[3] = {0.0f, 0.0f, 0.0f};
    n[axis] = 1.0f;
    // The node is added before its children, which puts the root at index 0. It is later reached
    // by index, not by reference, because the recursion adds nodes and may move the array.
    const size_t index = map_->nodes.size();
    map_->nodes.push_back(CmsNode{AddPlane(n, dist), {0, 0}});
    Box front = cell, back = cell;
    // Child 0 is the half above the plane, child 1 the half below.
    front.mins[axis] = dist;
    back.maxs[axis] = dist;
    const Box* halves[2] = {&front, &back};
    for (int side = 0; side < 2; ++side) {
      Items part;
      for (uint16_t b : items.brushes) {
        // Tested by bounds only, and a shape that spans the plane goes into both halves.
        if (Touch(ToBox(map_->brushes[b].bounds), *halves[side])) part.brushes.push_back(b);
      }
      for (uint32_t q : items.quads) {
        if (Touch(quads_[q].box, *halves[side])) part.quads.push_back(q);
      }
      const int16_t child = BuildNode(*halves[side], part, depth + 1);
      map_->nodes[index].children[side] = child;
    }
    return static_cast<int16_t>(index);
  }

  uint32_t AddLeaf(const Box& cell, const Items& items) {
    ClipLeaf leaf{};
    // The leaf's bounds cover the whole of its shapes, even where they reach beyond the cell, plus
    // a margin of one unit on each side.
    Box extent = cell;
    for (uint16_t b : items.brushes) {
      leaf.brushContents |= map_->brushes[b].contents;
      Grow(&extent, ToBox(map_->brushes[b].bounds));
    }
    for (uint32_t q : items.quads) {
      leaf.terrainContents |= map_->materials[quads_[q].material].contents;
      Grow(&extent, quads_[q].box);
    }
    for (int i = 0; i < 3; ++i) {
      extent.mins[i] -= 1.0f;
      extent.maxs[i] += 1.0f;
    }
    leaf.bounds = ToBounds(extent);
    if (!items.brushes.empty()) leaf.leafBrushNode = AddLeafBrushList(items.brushes);
    // Added once per leaf, even when empty, so the entry at index l belongs to leaf l.
    // BuildTriangles relies on that.
    leafQuads_.push_back(items.quads);
    map_->leaves.push_back(leaf);
    return static_cast<uint32_t>(map_->leaves.size() - 1);
  }

  // Each floor is one partition of two triangles with its four outline borders; each leaf
  // gets its own top-level tree nodes, all pointing at the floor's shared node.
  void BuildTriangles() {
    for (size_t qi = 0; qi < quads_.size(); ++qi) {
      const Quad& q = quads_[qi];
      const uint16_t base = static_cast<uint16_t>(map_->verts.size());
      for (const auto& c : q.corners) map_->verts.push_back({c[0], c[1], c[2]});
      CmsPartition part{2, 0, static_cast<int32_t>(map_->triIndices.size() / 3), static_cast<uint32_t>(map_->borders.size())};
      const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
      for (const auto& t : tris) {
        int v[3] = {t[0], t[1], t[2]};
        const float* p0 = q.corners[v[0]];
        const float* p1 = q.corners[v[1]];
        const float* p2 = q.corners[v[2]];
        const float a[2] = {p0[0] - p2[0], p0[1] - p2[1]};
        const float b[2] = {p0[0] - p1[0], p0[1] - p1[1]};
        // The cross product is negative when the corners run counterclockwise seen from above;
        // swapping two makes the triangle clockwise. Corners (0,0), (1,0), (1,1) give -1 and are
        // swapped.
        if (a[0] * b[1] - a[1] * b[0] < 0.0f) std::swap(v[1], v[2]);  // the face looks up
        const uint32_t tri = static_cast<uint32_t>(map_->triIndices.size() / 3);
        for (int k = 0; k < 3; ++k) map_->triIndices.push_back(static_cast<uint16_t>(base + v[k]));
        // Edge V1V2 is bit 3t, V0V2 bit 3t + 1, V0V1 bit 3t + 2; the diagonal 0-2 is walkable.
        const int edges[3][2] = {{v[1], v[2]}, {v[0], v[2]}, {v[0], v[1]}};
        for (int e = 0; e < 3; ++e) {
          // Compared by corner number in both directions, because the swap above decides whether
          // the diagonal is edge 1 or edge 2 of the triangle.
          const bool diagonal = (edges[e][0] == 0 && edges[e][1] == 2) || (edges[e][0] == 2 && edges[e][1] == 0);
          SetWalkable(3 * tri + e, diagonal || q.walkable);
        }
      }
      float centre[2] = {0.0f, 0.0f};
      for (const auto& c : q.corners) {
        centre[0] += c[0] * 0.25f;
        centre[1] += c[1] * 0.25f;
      }
      for (int e = 0; e < 4; ++e) {
        const float* c0 = q.corners[e];
        const float* c1 = q.corners[(e + 1) % 4];
        float dx = c1[0] - c0[0], dy = c1[1] - c0[1];
        const float len = std::sqrt(dx * dx + dy * dy);
        // An edge without length in plan, from repeated corners or a vertical edge, gets no
        // border. This avoids the division by zero, and borderCount counts only the borders made.
        if (len == 0.0f) continue;
        float n[2] = {dy / len, -dx / len};
        // Turns the normal away from the floor's centre, so it points outward whichever way the
        // corners run.
        if (n[0] * (centre[0] - c0[0]) + n[1] * (centre[1] - c0[1]) > 0.0f) n[0] = -n[0], n[1] = -n[1];
        // Position along the edge, measured in the direction (n[1], -n[0]). From (0,0) to (64,0)
        // with the floor on the +y side, the normal is (0,-1), s0 is 0 and s1 is -64.
        const float s0 = n[1] * c0[0] - n[0] * c0[1];
        const float s1 = n[1] * c1[0] - n[0] * c1[1];
        CollisionBorder border{};
        border.distEq[0] = n[0];
        border.distEq[1] = n[1];
        border.distEq[2] = n[0] * c0[0] + n[1] * c0[1];
        // The border starts at the smaller position, so its length is positive. In that example it
        // starts at -64 with the height of the second corner, and the slope runs back to the
        // first.
        const bool forward = s0 <= s1;
        border.start = forward ? s0 : s1;
        border.length = std::fabs(s1 - s0);
        border.zBase = forward ? c0[2] : c1[2];
        border.zSlope = ((forward ? c1[2] : c0[2]) - border.zBase) / border.length;
        map_->borders.push_back(border);
        ++part.borderCount;
      }
      map_->partitions.push_back(part);
    }
    // Counts the nodes the leaves will take, since the floors' shared nodes follow them. With
    // three leaf entries and two floors, floor 1's shared node is at 3 + 1 = 4.
    size_t topLevel = 0;
    for (const auto& quads : leafQuads_) topLevel += quads.size();
    for (size_t l = 0; l < map_->leaves.size(); ++l) {
      // The leaf's nodes are one consecutive run that starts here; the index is taken before they
      // are added.
      map_->leaves[l].firstCollAabbIndex = static_cast<uint16_t>(map_->aabbNodes.size());
      map_->leaves[l].collAabbCount = static_cast<uint16_t>(leafQuads_[l].size());
      for (uint32_t q : leafQuads_[l]) {
        CollisionAabbNode node = QuadNode(q);
        node.childCount = 1;
        node.u = static_cast<int32_t>(topLevel + q);
        map_->aabbNodes.push_back(node);
      }
    }
    for (uint32_t q = 0; q < quads_.size(); ++q) {
      CollisionAabbNode node = QuadNode(q);
      node.childCount = 0;
      // With childCount 0, u is a partition number, which equals the floor's number because one
      // partition was added per floor, in order. With childCount 1 it is the index of the child
      // node.
      node.u = static_cast<int32_t>(q);
      map_->aabbNodes.push_back(node);
    }
  }

  CollisionAabbNode QuadNode(uint32_t q) {
    CollisionAabbNode node{};
    const Bounds b = ToBounds(quads_[q].box);
    for (int i = 0; i < 3; ++i) {
      node.midPoint[i] = b.midPoint[i];
      // The extra unit gives a level floor's node some thickness, as its own box has none.
      node.halfSize[i] = b.halfSize[i] + 1.0f;
    }
    node.materialIndex = quads_[q].material;
    return node;
  }

  void SetWalkable(size_t bit, bool on) {
    if (walkableBits_.size() <= bit) walkableBits_.resize(bit + 1, false);
    walkableBits_[bit] = on;
  }

  void BuildTree() {
    Items all;
    all.brushes = worldBrushes_;
    for (uint32_t q = 0; q < quads_.size(); ++q) all.quads.push_back(q);
    BuildNode(world_, all, 0);
    // Runs after BuildNode because it goes through the finished leaves and the leafQuads_ recorded
    // with them.
    BuildTriangles();
  }

  // Not a real hierarchy: a single node covers the static models as one run from 0. Without static
  // models there is no node.
  void BuildStaticTree() {
    if (map_->staticModels.empty()) return;
    Box all = ToBox(map_->staticModels[0].absBounds);
    for (const auto& m : map_->staticModels) Grow(&all, ToBox(m.absBounds));
    StaticModelTreeNode node{};
    node.bounds = ToBounds(all);
    node.first = 0;
    node.count = static_cast<uint16_t>(map_->staticModels.size());
    map_->staticNodes.push_back(node);
  }

  CmsMap* map_;
  Box world_{};
  bool hasWorld_ = false;
  std::map<std::string, uint16_t> materialIndex_;
  std::vector<uint16_t> worldBrushes_;
  std::vector<uint16_t> modelBrushes_;
  std::vector<Quad> quads_;
  // The floors in each leaf, by leaf index.
  std::vector<std::vector<uint32_t>> leafQuads_;
  std::vector<bool> walkableBits_;
};

}  // namespace

// Starts from an empty map, so what it held before is dropped. On failure it returns false with
// the message in error and leaves the map partly filled. Messages about a line begin with its
// number, counted from 1.
bool CMS_BuildFromText(const std::string& text, CmsMap* map, std::string* error) {
  *map = CmsMap{};
  Builder builder(map);
  size_t lineNumber = 0;
  size_t start = 0;
  // The <= lets the last line end without a newline; a text that does end in one gives a final
  // empty line, which has no tokens and is skipped.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++lineNumber;
    // A fresh parser per line keeps the cursor and the first-error rule from carrying over.
    Parser p;
    std::string tokenError;
    if (!Tokenize(text.substr(start, end - start), &p.tokens, &tokenError)) {
      *error = "line " + std::to_string(lineNumber) + ": " + tokenError;
      return false;
    }
    if (!p.tokens.empty() && !builder.Line(p)) {
      *error = "line " + std::to_string(lineNumber) + ": " + p.error;
      return false;
    }
    start = end + 1;
  }
  return builder.Finish(error);
}
