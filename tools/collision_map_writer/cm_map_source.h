#pragma once
// A collision map built from a short text description: the description's shapes compiled into
// the arrays of a col_map_mp (indices in place of pointers), ready to become an in-memory
// record (cm_map_image.h) or an asset in a zone (cm_map_zone.h).
//
// The description, one shape per line ('#' starts a comment, texts may be quoted):
//   name maps/mp/mp_stadium.d3dbsp
//   world <min xyz> <max xyz>                  the map's extent (inline model 0)
//   checksum <n>
//   material <name> <surface flags> <contents>
//   box <min xyz> <max xyz> [mat <name>] [contents <n>] [glass <word>]
//   rbox <centre xyz> <half xyz> <pitch yaw roll> [mat <name>] [contents <n>]
//   brush <min xyz> <max xyz> [cut <normal xyz> <dist>]... [mat <name>] [contents <n>]
//                                              a box cut by further sides (sloped faces)
//   floor <x y z> <x y z> <x y z> <x y z> [mat <name>] [walkable 0|1]   a quad as two triangles
//   model <min xyz> <max xyz> [mat <name>]     an inline model (numbered from 1) of one box
//   static <xmodel> <origin xyz> <scale> <half xyz>
//   dynent model <xmodel> <origin xyz>         a model-shaped dynamic prop (list 0)
//   dynent brush <inline model> <origin xyz>   a brush-shaped dynamic prop (list 1)
//   trigger <contents> <min xyz> <max xyz> [slab <dir xyz> <mid> <half>]...
//   reserved <entity name>
//   spawn <index> <classname> <origin xyz> <angles xyz> [target <name>] [noteworthy <name>]
//                                              one entry of the map's spawn-point list
//   entity <key> <value> [<key> <value>]...    one entity of the map's entity text
//   glassgroup <name> <glass word>...          a named group of the glass pieces of those words
//   scriptable <definition> <origin xyz> <angles xyz> [targetname <name>]
//                                              one instance of the map's scriptable array; its
//                                              definition comes from CmsMap::scriptableDefs
//   light <kind> <origin xyz> <dir xyz> <colour rgb> <radius> <outer cos> <inner cos>
//                                              the next primary light of the map (numbered from 0;
//                                              kind 1 directional, 2 spot, 3 omni)
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "collision/cm_map.h"
#include "fastfile_writer/zone_scriptable_builder.h"

struct CmsPlane {
  float normal[3];
  float dist;
  uint8_t type;
};
struct CmsMaterial {
  std::string name;
  int32_t surfaceFlags;
  int32_t contents;
};
struct CmsSide {
  uint32_t plane;
  uint16_t material;
  uint8_t firstAdjacent;  // into the brush's run of the edge bytes
  uint8_t edgeCount;
};
struct CmsBrush {
  uint32_t firstSide;
  uint16_t numSides;
  uint16_t glass;
  uint16_t material;
  Bounds bounds;
  int32_t contents;
  uint32_t firstEdge;  // the brush's run of face indices in CmsMap::brushEdges
  uint8_t axialFirstAdjacent[2][3];
  uint8_t axialEdgeCount[2][3];
};
// A list node of a leaf's brush tree (the only kind the stream layout carries with data).
struct CmsLeafBrushList {
  int32_t contents;
  std::vector<uint16_t> brushes;
};
struct CmsNode {
  uint32_t plane;
  int16_t children[2];
};
struct CmsPartition {
  uint8_t triCount;
  uint8_t borderCount;
  int32_t firstTri;
  uint32_t firstBorder;
};
struct CmsModel {
  Bounds bounds;
  float radius;
  ClipLeaf leaf;
};
// A dynamic prop: list 0 names a model, list 1 an inline model.
struct CmsDynEnt {
  std::string xmodel;
  uint16_t brushModel = 0;
  float origin[3];
};
struct CmsStaticModel {
  std::string xmodel;
  float origin[3];
  float invScaledAxis[3][3];
  Bounds absBounds;
};

struct CmsScriptable {
  std::string definition;
  std::string targetname;  // empty: none
  float origin[3];
  float angles[3];
};

struct CmsSpawnPoint {
  uint16_t index;
  std::string classname;
  std::string target;  // empty: none
  std::string noteworthy;
  float origin[3];
  float angles[3];
};

// A named group of glass pieces (piece = glass word - 1).
struct CmsGlassGroup {
  std::string name;
  std::vector<uint16_t> pieces;
};

// A primary light of the map's common world.
struct CmsLight {
  uint8_t kind;
  float origin[3];
  float dir[3];
  float color[3];
  float radius;
  float cosOuter;
  float cosInner;
};

struct CmsMap {
  std::string name;
  uint32_t checksum = 0;
  std::vector<CmsPlane> planes;
  std::vector<CmsMaterial> materials;
  std::vector<CmsSide> sides;
  std::vector<CmsBrush> brushes;
  std::vector<uint8_t> brushEdges;  // per face, the faces around it in order
  std::vector<CmsLeafBrushList> leafBrushLists;  // node 0 is a stand-in that no leaf names
  std::vector<CmsNode> nodes;
  std::vector<ClipLeaf> leaves;
  std::vector<std::array<float, 3>> verts;
  std::vector<uint16_t> triIndices;
  std::vector<uint8_t> edgeWalkable;  // whole 32-bit words
  std::vector<CollisionBorder> borders;
  std::vector<CmsPartition> partitions;
  std::vector<CollisionAabbNode> aabbNodes;
  std::vector<CmsModel> models;  // 0 is the world
  std::vector<CmsStaticModel> staticModels;
  std::vector<StaticModelTreeNode> staticNodes;
  std::vector<CmsDynEnt> dynEnts[2];
  std::vector<TriggerModel> triggerModels;
  std::vector<TriggerHull> triggerHulls;
  std::vector<TriggerSlab> triggerSlabs;
  std::vector<std::string> reservedNames;
  std::vector<CmsSpawnPoint> spawnPoints;
  // The scriptable instances in text order; the zone writer embeds each one's definition, found
  // by name among the definitions the caller puts here.
  std::vector<CmsScriptable> scriptables;
  std::vector<FFWScriptableDescription> scriptableDefs;
  std::string entityText;
  // The glass map: one piece per glass word up to the highest a brush carries.
  uint32_t glassPieceCount = 0;
  std::vector<CmsGlassGroup> glassGroups;
  // The common world's primary light list; a map with lights gets a com_map of its name.
  std::vector<CmsLight> lights;
};

// False with "line N: reason" for a description that cannot be built.
bool CMS_BuildFromText(const std::string& text, CmsMap* map, std::string* error);
