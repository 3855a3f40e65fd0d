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

constexpr int32_t VEH_MAX_NODES = 4000;
constexpr uint16_t VEH_NODE_ROTATE = 2;
constexpr uint16_t VEH_NODE_NOTIFY = 4;

// The level's node table (rebuilt from the map's entities at every level load).
extern VehicleNode g_vehicleNodes[VEH_MAX_NODES];
extern int16_t g_vehicleNodeCount;
VehicleNode* VEH_GetNode(int32_t index);  // null outside the table
// Node records in the state "reset" means: no strings, no links, nothing given.
void VEH_ResetNodeRecord(VehicleNode* node);
bool VEH_NodeAnglesGiven(const VehicleNode* node);
// Spawn key and field rows of the node class: name, type (a script field type) and offset.
struct VehicleNodeField {
  const char* name;
  uint32_t type;
  uint32_t offset;
};
constexpr int32_t VEH_NODE_FIELD_COUNT = 8;
extern const VehicleNodeField g_vehicleNodeFields[VEH_NODE_FIELD_COUNT];
void VEH_RegisterVehicleNodeFields();
void VEH_LinkVehicleNodes();
// Frees the script objects of all nodes (before a saved game state's script state is rebuilt).
void VEH_ReleaseVehicleNodeObjects();
// The node index of a script argument that must be a vehicle node; a script error otherwise.
int32_t VEH_ScriptArgVehicleNode(int32_t arg);

// The cursor operations. The advance, look-ahead, set-position and notify steps see the
// cursor's private first link (see VEH_PathAttach) while they run.
void VEH_PathCursorInit(VehiclePathCursor* cursor);
bool VEH_PathStartAt(VehiclePathCursor* cursor, int32_t node);  // false for a notify node
void VEH_PathAttach(VehiclePathCursor* cursor, int32_t a, int32_t b);
bool VEH_PathAtEnd(const VehiclePathCursor* cursor);
void VEH_PathClearEnd(VehiclePathCursor* cursor);
void VEH_PathAdvance(VehiclePathCursor* cursor, bool reverse);
void VEH_PathLookahead(VehiclePathCursor* cursor, float extra, bool reverse);
void VEH_PathSetPosition(VehiclePathCursor* cursor, const float* position, const float* angles, bool reverse);
// Sends "trigger" to the nodes passed between the two cursor states; true when the walk met
// the wait node.
bool VEH_PathNotifyPassed(const VehiclePathCursor* from, const VehiclePathCursor* to, int32_t vehicleEnt,
                          int32_t waitNode, bool silent, bool reverse);

// Cursor operations as the vehicle frame calls them.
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
