/*
 * Turns a compiled CmsMap into the record the collision code reads and puts it in the global slot
 * returned by cm(). CMS_InstallImage first fills the vectors of a heap-allocated CmsImage, then
 * points the slot at their storage, so the vectors must not grow once their addresses are taken.
 * The returned handle owns that storage, and destroying it clears the slot and gives back the
 * script string references taken on install. The deleter clears the slot whatever it holds, so an
 * earlier handle has to be released before another map is installed.
 */
#include "collision_map_writer/cm_map_image.h"

#include <cstring>
#include <vector>

#include "database/assets/models.h"
#include "script/scr_string.h"

// Owns the arrays behind the slot's raw pointers. It lives on the heap and is never moved itself,
// so passing the handle around leaves those pointers valid.
struct CmsImage {
  std::vector<ClipPlane> planes;
  std::vector<ClipMaterial> materials;
  std::vector<ClipBrushSide> sides;
  std::vector<LeafBrushNode> leafBrushNodes;
  // One list per leaf brush node, which points into its own list; leafBrushes holds the same
  // numbers again in one flat array for the brush set.
  std::vector<std::vector<uint16_t>> leafBrushLists;
  std::vector<uint16_t> leafBrushes;
  std::vector<ClipBrush> brushes;
  std::vector<uint8_t> brushEdges;
  std::vector<Bounds> brushBounds;
  std::vector<int32_t> brushContents;
  std::vector<ClipNode> nodes;
  std::vector<ClipLeaf> leaves;
  std::vector<std::array<float, 3>> verts;
  std::vector<uint16_t> tris;
  std::vector<uint8_t> walkable;
  std::vector<CollisionBorder> borders;
  std::vector<CollisionPartition> partitions;
  std::vector<CollisionAabbNode> aabb;
  std::vector<ClipModel> models;
  // Blank models, one per static model, that only give each record an address to point at; the
  // names in the description are not carried over.
  std::vector<XModel> xmodels;
  std::vector<StaticModelRecord> staticModels;
  std::vector<StaticModelTreeNode> staticNodes;
  std::vector<TriggerModel> triggerModels;
  std::vector<TriggerHull> triggerHulls;
  std::vector<TriggerSlab> triggerSlabs;
  std::vector<uint32_t> reservedNames;
  std::vector<MapSpawnPoint> spawnPoints;
  std::string name;
  std::string entityText;
  // Raw storage for a MapEntities, zeroed and filled at the end of the install.
  alignas(8) uint8_t mapEnts[256];
};

// The slot is zeroed before the storage goes, so it never points at freed arrays.
void CmsImageDeleter::operator()(CmsImage* image) const {
  std::memset(&cm(), 0, sizeof(ClipMap));
  CM_BumpMapGeneration();
  for (uint32_t id : image->reservedNames) ScrStr_ReleaseReference(id);
  // Target and noteworthy are 0 when the spawn point has none, and 0 is no reference to release.
  for (const MapSpawnPoint& point : image->spawnPoints)
    for (uint32_t id : {point.classname, point.target, point.noteworthy})
      if (id) ScrStr_ReleaseReference(id);
  delete image;
}

CmsImageHandle CMS_InstallImage(const CmsMap& map) {
  CmsImageHandle image(new CmsImage());
  CmsImage& im = *image;
  ClipMap& out = cm();
  // Fields that are not set below stay zero or null.
  std::memset(&out, 0, sizeof(out));
  im.name = map.name;
  for (const CmsPlane& p : map.planes) im.planes.push_back(ClipPlane{{p.normal[0], p.normal[1], p.normal[2]}, p.dist, p.type, {}});
  for (const CmsMaterial& m : map.materials) im.materials.push_back(ClipMaterial{m.name.c_str(), m.surfaceFlags, m.contents});
  for (const CmsSide& s : map.sides) {
    // Takes an address inside im.planes, which is why the planes are all added in an earlier loop:
    // a later push_back could move them. Brushes rely on the sides, nodes on the planes and
    // partitions on the borders in the same way.
    im.sides.push_back(ClipBrushSide{&im.planes[s.plane], s.material, s.firstAdjacent, s.edgeCount, {}});
  }
  im.brushEdges = map.brushEdges;
  // A single placeholder byte lets brushes take the address of element 0 even when the map has no
  // edges. The count published below comes from the source map, so it stays 0.
  if (im.brushEdges.empty()) im.brushEdges.push_back(0);
  for (const CmsLeafBrushList& list : map.leafBrushLists) im.leafBrushLists.push_back(list.brushes);
  // Runs after the lists are all stored, so each data() pointer is taken from a list in its final
  // place.
  for (size_t i = 0; i < map.leafBrushLists.size(); ++i) {
    LeafBrushNode node{};
    node.leafBrushCount = static_cast<int16_t>(map.leafBrushLists[i].brushes.size());
    node.contents = map.leafBrushLists[i].contents;
    node.data.leaf.brushes = im.leafBrushLists[i].data();
    im.leafBrushNodes.push_back(node);
    im.leafBrushes.insert(im.leafBrushes.end(), map.leafBrushLists[i].brushes.begin(), map.leafBrushLists[i].brushes.end());
  }
  for (const CmsBrush& b : map.brushes) {
    ClipBrush brush{};
    brush.numSides = b.numSides;
    brush.glassPieceIndex = b.glass;
    brush.sides = b.numSides ? &im.sides[b.firstSide] : nullptr;
    // A brush that got no edges may have firstEdge equal to the size of the array, for instance
    // when it is the last one; it then points at element 0, with edge counts of zero.
    brush.baseAdjacentSide = &im.brushEdges[b.firstEdge < im.brushEdges.size() ? b.firstEdge : 0];
    std::memcpy(brush.firstAdjacentSideOffsets, b.axialFirstAdjacent, sizeof(brush.firstAdjacentSideOffsets));
    std::memcpy(brush.edgeCount, b.axialEdgeCount, sizeof(brush.edgeCount));
    // The six axial faces share the brush's one material.
    for (auto& row : brush.axialMaterialNum) {
      for (uint16_t& m : row) m = b.material;
    }
    im.brushes.push_back(brush);
    im.brushBounds.push_back(b.bounds);
    im.brushContents.push_back(b.contents);
  }
  for (const CmsNode& n : map.nodes) im.nodes.push_back(ClipNode{&im.planes[n.plane], {n.children[0], n.children[1]}, {}});
  im.leaves = map.leaves;
  im.verts = map.verts;
  im.tris = map.triIndices;
  im.walkable = map.edgeWalkable;
  im.borders = map.borders;
  for (const CmsPartition& p : map.partitions) {
    im.partitions.push_back(CollisionPartition{p.triCount, p.borderCount, 0, 0, p.firstTri,
                                               p.borderCount ? &im.borders[p.firstBorder] : nullptr});
  }
  im.aabb = map.aabbNodes;
  // Sized once up front because each record below keeps the address of its model.
  im.xmodels.resize(map.staticModels.size());
  for (size_t i = 0; i < map.staticModels.size(); ++i) {
    const CmsStaticModel& s = map.staticModels[i];
    StaticModelRecord r{};
    r.xmodel = &im.xmodels[i];
    std::memcpy(r.origin, s.origin, sizeof(r.origin));
    std::memcpy(r.invScaledAxis, s.invScaledAxis, sizeof(r.invScaledAxis));
    r.absBounds = s.absBounds;
    im.staticModels.push_back(r);
  }
  im.staticNodes = map.staticNodes;
  im.triggerModels = map.triggerModels;
  im.triggerHulls = map.triggerHulls;
  im.triggerSlabs = map.triggerSlabs;
  // One reference is taken per listed name, and the deleter releases one per stored id, so a
  // repeated name stays balanced.
  for (const std::string& name : map.reservedNames) im.reservedNames.push_back(ScrStr_FromText(name.c_str(), 1));
  for (const CmsSpawnPoint& s : map.spawnPoints) {
    MapSpawnPoint point{};
    point.index = s.index;
    // Counted references: the same names may be held by loaded scripts, whose hold this must not take.
    point.classname = ScrStr_FromText(s.classname.c_str(), 0);
    // An absent name is stored as 0 rather than as the id of an empty string, which the deleter
    // relies on when it skips zeros.
    point.target = s.target.empty() ? 0 : ScrStr_FromText(s.target.c_str(), 0);
    point.noteworthy = s.noteworthy.empty() ? 0 : ScrStr_FromText(s.noteworthy.c_str(), 0);
    std::memcpy(point.origin, s.origin, sizeof(point.origin));
    std::memcpy(point.angles, s.angles, sizeof(point.angles));
    im.spawnPoints.push_back(point);
  }
  im.entityText = map.entityText;

  // From here on the slot is pointed at the finished vectors. Code that adds elements to any of
  // them belongs above this line, except for im.models, which is filled next and published after
  // its loop.
  ClipBrushSet& set = out.brushSetData;
  set.planeCount = static_cast<uint32_t>(im.planes.size());
  set.planes = im.planes.data();
  set.materialCount = static_cast<uint32_t>(im.materials.size());
  set.materials = im.materials.data();
  set.brushSideCount = static_cast<uint32_t>(im.sides.size());
  set.brushSides = im.sides.data();
  set.brushEdgeCount = static_cast<uint32_t>(map.brushEdges.size());
  set.brushEdges = im.brushEdges.data();
  set.leafBrushNodeCount = static_cast<uint32_t>(im.leafBrushNodes.size());
  set.leafBrushNodes = im.leafBrushNodes.data();
  set.leafBrushCount = static_cast<uint32_t>(im.leafBrushes.size());
  set.leafBrushes = im.leafBrushes.data();
  set.brushCount = static_cast<uint16_t>(im.brushes.size());
  set.brushes = im.brushes.data();
  set.brushBounds = im.brushBounds.data();
  set.brushContents = im.brushContents.data();
  for (const CmsModel& m : map.models) {
    ClipModel model{};
    model.bounds = m.bounds;
    model.radius = m.radius;
    // The inline models and the world share one brush set, the one inside the slot itself; a model
    // differs by its bounds, radius and leaf.
    model.brushSet = &out.brushSetData;
    model.leaf = m.leaf;
    im.models.push_back(model);
  }
  out.name = im.name.c_str();
  out.brushSet = &out.brushSetData;
  out.numStaticModels = static_cast<uint32_t>(im.staticModels.size());
  out.staticModelList = im.staticModels.data();
  out.numNodes = static_cast<uint32_t>(im.nodes.size());
  out.nodes = im.nodes.data();
  out.numLeafs = static_cast<uint32_t>(im.leaves.size());
  out.leafs = im.leaves.data();
  out.vertCount = static_cast<uint32_t>(im.verts.size());
  // An array of std::array<float, 3> is laid out as consecutive float triples, so it can be viewed
  // as float[3] rows without a copy.
  out.verts = reinterpret_cast<float(*)[3]>(im.verts.data());
  // Three indices make a triangle, so 6 indices count as 2.
  out.triCount = static_cast<uint32_t>(im.tris.size() / 3);
  out.triIndices = im.tris.data();
  out.triEdgeIsWalkable = im.walkable.data();
  out.borderCount = static_cast<uint32_t>(im.borders.size());
  out.borders = im.borders.data();
  out.partitionCount = static_cast<uint32_t>(im.partitions.size());
  out.partitions = im.partitions.data();
  out.aabbTreeCount = static_cast<uint32_t>(im.aabb.size());
  out.aabbTrees = im.aabb.data();
  out.numSubModels = static_cast<uint32_t>(im.models.size());
  out.cmodels = im.models.data();
  out.smodelNodeCount = static_cast<uint16_t>(im.staticNodes.size());
  out.smodelNodes = im.staticNodes.data();
  out.reservedNameCount = static_cast<uint32_t>(im.reservedNames.size());
  out.reservedNames = im.reservedNames.data();
  out.checksum = map.checksum;

  std::memset(im.mapEnts, 0, sizeof(im.mapEnts));
  auto* ents = reinterpret_cast<MapEntities*>(im.mapEnts);
  ents->name = im.name.c_str();
  ents->entityString = im.entityText.data();
  // The count includes the terminating zero that std::string keeps after its text.
  ents->numEntityChars = static_cast<int32_t>(im.entityText.size() + 1);
  ents->trigger.count = static_cast<uint32_t>(im.triggerModels.size());
  ents->trigger.models = im.triggerModels.data();
  ents->trigger.hullCount = static_cast<uint32_t>(im.triggerHulls.size());
  ents->trigger.hulls = im.triggerHulls.data();
  ents->trigger.slabCount = static_cast<uint32_t>(im.triggerSlabs.size());
  ents->trigger.slabs = im.triggerSlabs.data();
  ents->spawnPointCount = static_cast<uint16_t>(im.spawnPoints.size());
  ents->spawnPoints = im.spawnPoints.empty() ? nullptr : im.spawnPoints.data();
  out.mapEnts = ents;
  // Comes after the slot is filled, and the generation is bumped last, once the new map is
  // complete. The deleter bumps it again when the map goes.
  CM_AllocTraceThreadRecords();
  CM_BumpMapGeneration();
  return image;
}
