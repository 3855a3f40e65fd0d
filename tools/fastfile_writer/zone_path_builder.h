#pragma once
// The "aipaths" asset of a map from the text form of its graph (path_description.h): what the
// game reads as precomputed (walking links with their lengths, visibility between node eyes,
// exposure per direction and height, sky bits, traffic, zone nodes and the k-d tree) is
// computed here by traces through the map's collision.
#include <string>
#include <vector>

#include "fastfile_writer/path_description.h"
#include "fastfile_writer/zone_layouts_common.h"

// The map as the computation sees it.
struct FFWPathWorld {
  void* context;
  // True when a box (mins, maxs about the moving point) is stopped between start and end, or
  // starts in solid: the player's movement mask.
  bool (*boxBlocked)(void* context, const float* start, const float* end, const float* mins, const float* maxs);
  // Share of the ray from start to end that is clear, 0..1: the sight mask (glass does not stop it).
  float (*rayClear)(void* context, const float* start, const float* end);
  float mins[3], maxs[3];  // the map's extent
};

// Eye heights of the four exposure layers over a node's origin: prone, crouch, stand and a look
// over standing cover.
constexpr float FFW_PATH_LAYER_HEIGHTS[4] = {11.0f, 40.0f, 60.0f, 80.0f};
constexpr float FFW_PATH_EYE_HEIGHT = 60.0f;
constexpr float FFW_PATH_DEFAULT_LINK_RADIUS = 512.0f;

// Adds the computed data to a description of ordinary nodes (links the text lists are kept;
// zone nodes are made from the nodes' zone= keys). False with a message naming the node for a
// description that the level-start checks would refuse or that cannot be walked.
bool FFW_ComputePathData(PathDescription* d, const FFWPathWorld& world, std::string* error);

// The header of the asset named `name`, laid out as the database reads it.
bool FFW_BuildPathAsset(FFWZone* zone, const PathDescription& d, const char* name, FFWNode* header, std::string* error);

// A map's node entity: its classname and origin.
struct FFWNodeEntity {
  std::string classname;
  float origin[3];
};
// Entities whose classname starts with "node_", in text order, from the lines of a collision
// map description ("entity <key> <value>..."; 97 is the classname, 430 the origin).
std::vector<FFWNodeEntity> FFW_MapNodeEntities(const std::string& mapText);
// The map must carry one node entity per ordinary node record, in record order, at its origin.
bool FFW_CheckNodeEntities(const PathDescription& d, const std::vector<FFWNodeEntity>& entities, std::string* error);
