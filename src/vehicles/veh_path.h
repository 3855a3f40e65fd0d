#pragma once
// Vehicle path nodes and the path cursor a vehicle follows them with. The records are archived
// inside the vehicle record, so their layouts are fixed.
#include <cstddef>
#include <cstdint>

struct VehicleNode {
  uint32_t targetname;  // script strings
  uint32_t target;
  uint32_t script_linkname;
  uint32_t script_noteworthy;
  int16_t index;
  uint16_t flags;  // 2 rotate node, 4 notify node
  float speed;
  float lookahead;
  float origin[3];
  float dir[3];
  float angles[3];
  float length;
  int16_t next;
  int16_t prev;
  int16_t notifyNode;
  uint16_t pad;
};
static_assert(sizeof(VehicleNode) == 76, "vehicle node size");
static_assert(offsetof(VehicleNode, next) == 68 && offsetof(VehicleNode, notifyNode) == 72);

constexpr uint16_t VEH_CURSOR_AT_END = 1;

struct VehiclePathCursor {
  int16_t node;
  uint16_t flags;
  float fraction;
  float speed;
  float lookahead;
  float position[3];
  float angles[3];
  float lookaheadPos[3];
  VehicleNode startNode;
  VehicleNode startNodeBackup;
};
static_assert(sizeof(VehiclePathCursor) == 204, "vehicle path cursor size");
static_assert(offsetof(VehiclePathCursor, startNode) == 52 && offsetof(VehiclePathCursor, startNodeBackup) == 128);

// Cursor operations (the path code's).
void VEH_PathCursorReset(VehiclePathCursor* cursor);
void VEH_PathCursorReleaseStrings(VehiclePathCursor* cursor);
// The number of vehicle nodes of the level: valid node indexes are -1 and 0 .. count - 1.
int32_t VEH_GetNodeCount();
void VEH_InitNodes();
void VEH_StartNodes();
void VEH_ShutdownNodes();

struct VehicleInstance;
void VEH_PathConstrainedStep(VehicleInstance* veh);
// One step of the cursor along the path in the direction (0 forward, 1 reverse).
void VEH_PathCursorAdvance(VehiclePathCursor* cursor, int32_t dir);
// Moves the record's cursor to the target cursor, sending the node notifies passed on the way;
// true when the record's wait node was reached.
bool VEH_PathCursorMoveTo(VehicleInstance* veh, const VehiclePathCursor* target);
// The point the distance further along the path (the cursor's look-ahead point).
void VEH_PathCursorLookahead(VehiclePathCursor* cursor, float distance, int32_t dir, float* out);
// Moves a copy of the cursor to the point and sends the node notifies passed on the way.
void VEH_PathCursorProject(VehicleInstance* veh, const float* point);
