#pragma once
// The navigation graph of a map as a short text, and the byte layout of the "aipaths" arrays
// built from it. The path-data writer and the tests' in-memory builder both read this form, so
// a graph means the same in a zone and in a test.
//
// One item per line ('#' starts a comment):
//   node TYPE X Y Z [yaw=D] [angles=P,Y,R] [flags=N] [target=S] [targetname=S] [parent=S]
//        [group=A,B] [minuse=F] [animscript=S] [linkname=S] [noteworthy=S] [zone=Z]
//                       TYPE is a type number; nodes are numbered from 0 in text order
//   link A B [DIST]     one-way link (DIST defaults to the distance between the nodes)
//   link2 A B [DIST]    links both ways
//   zones N             the last N nodes are zone nodes; zone A Z sets node A's zone byte
//   expo A LAYER V0..V7 | traffic A V | sky A      exposure, traffic and sky bits
//   pair A B            visibility pair; row A B C ...: node A's visibility row sees B, C ...
//   version N           data version (default 20)
//   linkradius R        writer only: nodes further apart than R are not linked by walking
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

constexpr size_t PATH_HEADER_SIZE = 136;
constexpr size_t PATH_NODE_RECORD_SIZE = 176;
constexpr size_t PATH_LINK_RECORD_SIZE = 12;
constexpr size_t PATH_TREE_RECORD_SIZE = 24;
constexpr size_t PATH_PARENT_TREE_SIZE = 16;
constexpr size_t PATH_EXPOSURE_PER_NODE = 33;
constexpr uint8_t PATH_NO_ZONE = 255;

// Offsets of the node record's script-string fields.
constexpr uint32_t PATH_NODE_TARGETNAME = 8, PATH_NODE_LINKNAME = 12, PATH_NODE_NOTEWORTHY = 16,
                   PATH_NODE_TARGET = 20, PATH_NODE_ANIMSCRIPT = 24, PATH_NODE_PARENT = 56;
constexpr uint32_t PATH_NODE_LINK_COUNT = 68, PATH_NODE_LINKS = 72;

struct PathDescNode {
  uint16_t type = 0;
  float origin[3] = {0, 0, 0};
  float angles[3] = {0, 0, 0};
  uint32_t spawnflags = 0;
  std::string targetname, target, animscript, parent, linkname, noteworthy;
  float minusedistsq = 0;
  int16_t group[2] = {-1, -1};
  int32_t line = 0;  // where the node was described, for messages
};

struct PathDescLink {
  int32_t from;
  int32_t to;
  float dist;
};

struct PathDescription {
  std::vector<PathDescNode> nodes;
  std::vector<PathDescLink> links;  // in text order
  int32_t zoneCount = 0;
  std::map<int32_t, uint8_t> zoneOf;
  std::map<int32_t, std::array<uint8_t, PATH_EXPOSURE_PER_NODE>> exposure;
  std::vector<int32_t> sky;
  std::vector<std::pair<int32_t, int32_t>> pairs;
  std::map<int32_t, std::vector<int32_t>> rows;
  int32_t version = 20;
  float linkRadius = 0;  // 0: not given
};

// False with "line N: reason" for a text that names unknown nodes or has malformed items.
bool PathDesc_Parse(const std::string& text, PathDescription* out, std::string* error);

float PathDesc_Distance(const float* a, const float* b);

// The plain fields of a node record (type, flags, origin, angles, parent-free fields, claim
// group, link count); script strings and the link pointer are the caller's.
void PathDesc_NodeBytes(const PathDescNode& node, uint16_t linkCount, uint8_t* record);
void PathDesc_LinkBytes(const PathDescLink& link, uint8_t* record);

// The links of each node, sorted by target as the level start keeps them.
std::vector<std::vector<PathDescLink>> PathDesc_NodeLinks(const PathDescription& d);

// A k-d tree over the listed nodes, splitting on the widest horizontal axis until a leaf holds
// at most two nodes; records in creation order (the root first), children by index.
struct PathDescTree {
  int32_t axis;  // -1 leaf
  float split;
  int32_t low, high;
  std::vector<uint16_t> leaf;
};
void PathDesc_BuildTree(const PathDescription& d, std::vector<uint16_t> list, std::vector<PathDescTree>* out);

// The stored arrays; each is empty when the description gives none of it.
std::vector<uint8_t> PathDesc_ExposureBytes(const PathDescription& d);
std::vector<uint8_t> PathDesc_ZoneBytes(const PathDescription& d);
std::vector<uint8_t> PathDesc_VisPairBytes(const PathDescription& d);
std::vector<uint8_t> PathDesc_VisRowBytes(const PathDescription& d);
