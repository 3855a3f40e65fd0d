// The vehicle records in the game-state archive of host migration, and the placement test of
// a deployed vehicle.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "collision/cm_world_sectors.h"
#include "core/error.h"
#include "core/math.h"
#include "core/memfile.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_rules.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_save.h"
#include "game/world/g_trace.h"
#include "physics/phys_object.h"
#include "vehicles/veh_defs.h"
#include "vehicles/veh_drone.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_services.h"

namespace {

// Writes the used vehicle records to the migration archive, reads them back, and tests whether a
// vehicle can be set down ahead of a player. Saving and loading walk g_vehicleInstances in the
// same order and must agree on the stream: an in-use flag, the record, the definition's name, a
// physics flag and the physics state. This table lists the byte offsets of the record's strings,
// entity and entity handles. Writing, reading and releasing all use it, so it must follow each
// change to the layout of VehicleInstance.
const SaveField kVehicleSaveFields[] = {
    {0, SF_ENTITY},
    {68, SF_STRING},
    {72, SF_STRING},
    {76, SF_STRING},
    {80, SF_STRING},
    {144, SF_STRING},
    {148, SF_STRING},
    {152, SF_STRING},
    {156, SF_STRING},
    {1440, SF_STRING},
    {1444, SF_STRING},
    {1488, SF_ENTHANDLE},
    {1660, SF_ENTHANDLE},
    {0, SF_END},
};

// -1 passes as the value for no node; with 10 nodes, 0 to 9 pass as well.
bool NodeIndexValid(int32_t index) { return index == -1 || (index >= 0 && index < VEH_GetNodeCount()); }

bool NodeLinksValid(const VehicleNode& n) {
  return NodeIndexValid(n.next) && NodeIndexValid(n.prev) && NodeIndexValid(n.notifyNode);
}

// A record read from another server is used only when the values the frame indexes with lie in
// their ranges.
const char* CheckRecord(const VehicleInstance& veh) {
  if (veh.moveMode < 0 || veh.moveMode >= VEH_MOVE_MODE_COUNT) return "move mode";
  if (veh.speedMode < 0 || veh.speedMode > 2) return "speed mode";
  if (!NodeIndexValid(veh.waitNode)) return "wait node";
  // NoEntityNumber itself is accepted, so a vehicle without a target passes.
  if (veh.targetEnt < 0 || veh.targetEnt > NoEntityNumber) return "target entity";
  if (!VEH_DroneRouteInRange(&veh)) return "drone route";
  if (!veh.entity) return "entity";
  return nullptr;
}

}  // namespace

int32_t VEH_GetVehicleIndex(const VehicleInstance* vehicle) {
  if (vehicle < g_vehicleInstances || vehicle >= g_vehicleInstances + VEH_INSTANCE_COUNT) return -1;
  return static_cast<int32_t>(vehicle - g_vehicleInstances);
}

VehicleInstance* VEH_GetVehicleByIndex(int32_t index) {
  // An index of -1 from VEH_GetVehicleIndex comes back as null.
  return index >= 0 && index < VEH_INSTANCE_COUNT ? &g_vehicleInstances[index] : nullptr;
}

void VEH_SaveInstances(MemFile* file) {
  for (VehicleInstance& veh : g_vehicleInstances) {
    const int32_t inUse = veh.entity ? 1 : 0;
    // The flag is written for empty slots too, because the stream holds no slot numbers and the
    // loader matches records by position.
    MemFile_WriteData(file, sizeof(inUse), &inUse);
    if (!inUse) continue;
    // No heap address leaves the process: the physics vehicle and the helicopter's entity.
    static VehicleInstance copy;
    std::memcpy(static_cast<void*>(&copy), &veh, sizeof(copy));
    copy.physVehicle = nullptr;
    copy.heli.entity = nullptr;
    WriteField1(kVehicleSaveFields, &veh, &copy, sizeof(VehicleInstance), file);
    const VehicleDef* def = VEH_DefOf(&veh);
    // The definition travels by name, since its slot number on the receiving server may differ.
    const char* name = def && def->name ? def->name : "";
    size_t length = std::strlen(name);
    // The cut keeps the length within its single byte and lets the name and its zero fit the
    // loader's 256 bytes.
    if (length > 255) length = 255;
    const uint8_t lengthByte = static_cast<uint8_t>(length);
    MemFile_WriteData(file, 1, &lengthByte);
    MemFile_WriteData(file, static_cast<int32_t>(length), name);
    // Asked of the live record, as the pointer in the copy has been cleared.
    const uint8_t hasPhys = veh.physVehicle ? 1 : 0;
    MemFile_WriteData(file, 1, &hasPhys);
    if (hasPhys) PhysVeh_Save(file, veh.physVehicle);
  }
}

void VEH_LoadInstances(MemFile* file) {
  // The slots follow this server's vehicle config strings before any record names its definition.
  VEH_RebuildDefTable();
  for (VehicleInstance& veh : g_vehicleInstances) {
    int32_t inUse = 0;
    G_SaveReadBytes(&inUse, sizeof(inUse), file);
    if (!inUse) continue;
    // Read into a scratch record first: a refused record leaves the live one as it was.
    static VehicleInstance incoming;
    // The scratch record is wiped without a release: the references of the record before it moved
    // to their live slot with the memcpy below.
    std::memset(static_cast<void*>(&incoming), 0, sizeof(incoming));
    ReadField(kVehicleSaveFields, &incoming, sizeof(VehicleInstance), file);
    // The node table is rebuilt from the map: a cursor that names a node it lacks starts over.
    VehiclePathCursor& cursor = incoming.pathCursor;
    // The cursor holds whole copies of nodes, so their links need the same check as its own index.
    if (!NodeIndexValid(cursor.node) || !NodeLinksValid(cursor.startNode) || !NodeLinksValid(cursor.startNodeBackup)) {
      VEH_PathCursorReleaseStrings(&cursor);
      VEH_PathCursorInit(&cursor);
    }
    if (const char* bad = CheckRecord(incoming)) {
      // The references are given back before the error is raised, since no later step would
      // release them.
      G_ReleaseSaveFields(kVehicleSaveFields, &incoming);
      Com_RaiseError(ERR_DROP, "GAME_ERR_SAVEGAME_BAD (vehicle %s)", bad);
    }
    uint8_t length = 0;
    G_SaveReadBytes(&length, 1, file);
    char name[256];
    G_SaveReadBytes(name, length, file);
    name[length] = 0;
    const int32_t slot = G_VehicleDefIndex(name);
    // Slot 0 means the name is not among this server's vehicles.
    if (!slot) {
      G_ReleaseSaveFields(kVehicleSaveFields, &incoming);
      Com_RaiseError(ERR_DROP, "\x1fNon-precached vehicle '%s' (net const strings are enforced)", name);
    }
    if (!g_vehicleDefs[slot]) g_vehicleDefs[slot] = const_cast<VehicleDef*>(VEH_RegisterDef(name, slot));
    // The live record's own references are released just before it is overwritten, after the
    // record's checks have passed.
    G_ReleaseSaveFields(kVehicleSaveFields, &veh);
    // Handles are registered by their address: move their targets, not their bytes.
    gentity* target = EntHandle_Get(&incoming.targetHandle);
    gentity* drone = EntHandle_Get(&incoming.droneTarget);
    // The scratch handles are cleared at their own addresses, so none stays registered inside a
    // record that the next round wipes.
    EntHandle_Set(&incoming.targetHandle, nullptr);
    EntHandle_Set(&incoming.droneTarget, nullptr);
    std::memcpy(static_cast<void*>(&veh), &incoming, sizeof(veh));
    veh.targetHandle = {};
    veh.droneTarget = {};
    EntHandle_Set(&veh.targetHandle, target);
    EntHandle_Set(&veh.droneTarget, drone);
    // The archived number counted the other server's slots, so the one found by name replaces it.
    veh.defIndex = slot;
    veh.heli.entity = nullptr;
    veh.physVehicle = nullptr;
    // Bone indexes follow the model this server loaded, not the archive.
    VEH_CacheTagIndices(&veh);
    uint8_t hasPhys = 0;
    G_SaveReadBytes(&hasPhys, 1, file);
    // The physics vehicle is built anew from the stream with this server's definition and torque
    // curves, both picked by the same slot.
    if (hasPhys) veh.physVehicle = PhysVeh_Load(file, &g_vehicleDefs[slot]->phys, &g_vehicleTorqueCurves[slot]);
    Phys_GetWorldState(PHYSICS_WORLD_VEHICLES)->impactHook = VEH_PhysImpactHook;
  }
}

// Checks the view down to the ground, then other players' places, then the way to the far edge,
// and last drops a box and probes its corners. The origin is written as soon as the box has been
// swept, so it may be changed even when the result is false; the angles are written only at the
// end.
bool VEH_CheckDeployPlacement(gentity* player, float r, float h, float f, float u, float dn, float nz, float* origin,
                              float* angles) {
  const PlayerState* ps = G_EntityClientOrAgent(player);
  if (!ps) return false;
  const int32_t pass = player->entityState.entityNum;
  const float standing = static_cast<float>(BG_GetStandingViewHeight());
  float eye[3];
  Math_Vec3Copy(player->world.origin, eye);
  eye[2] += ps->eyeHeight;
  float forward[3] = {0.0f, 0.0f, 0.0f};
  // Only the yaw counts, so looking up or down does not change the distance: with f = 64 and yaw 0
  // the spot is 64 units along x.
  const float yawAngles[3] = {0.0f, ps->viewAngles[1], 0.0f};
  Math_AnglesToVectors(yawAngles, forward, nullptr, nullptr);
  float ahead[3];
  Math_Vec3MA(player->world.origin, f, forward, ahead);
  ahead[2] += u;
  const float below[3] = {ahead[0], ahead[1], ahead[2] - dn};
  const float low[3] = {player->world.origin[0], player->world.origin[1], player->world.origin[2] - 2.0f * standing};
  TraceResult tr;
  G_TraceWorldPoint(&tr, eye, low, pass, 0x2814011, nullptr);
  if (tr.hitType == TRACE_HITTYPE_GLASS) return false;

  Bounds around{};
  Math_Vec3Copy(player->world.origin, around.midPoint);
  around.halfSize[0] = around.halfSize[1] = around.halfSize[2] = 128.0f;
  static uint16_t list[ENTITY_COUNT];
  const int32_t count = CM_FindEntitiesInBox(&around, list, ENTITY_COUNT, 0x2000000);
  for (int32_t i = 0; i < count; ++i) {
    const gentity* other = &g_entities[list[i]];
    // The player's own body and entities without a game client do not block the spot.
    if (other == player || !other->gameClient) continue;
    float otherForward[3];
    const float otherYaw[3] = {0.0f, other->gameClient->playerState.viewAngles[1], 0.0f};
    Math_AnglesToVectors(otherYaw, otherForward, nullptr, nullptr);
    float otherAhead[3];
    Math_Vec3MA(other->world.origin, f, otherForward, otherAhead);
    // The other player is treated as if placing a vehicle of the same size ahead of himself. Two
    // circles of radius r overlap when their centres are closer than 2r: with r = 20, 39 units
    // fail and 40 pass.
    if (Math_Vec3Distance(otherAhead, ahead) < 2.0f * r) return false;
  }

  float reach[3];
  Math_Vec3MA(ahead, r, forward, reach);
  G_TraceWorldPoint(&tr, eye, reach, pass, 0x2814011, nullptr);
  // A hit on the world itself does not refuse the spot here; only an entity or a start inside
  // something solid does.
  if (tr.startSolid || tr.allSolid || (tr.fraction < 1.0f && tr.hitType == TRACE_HITTYPE_ENTITY &&
                                        CM_TraceHitEntityNum(&tr) < WorldEntityNumber))
    return false;

  Bounds box{};
  box.halfSize[0] = box.halfSize[1] = r;
  box.halfSize[2] = h;
  G_TraceWorld(&tr, ahead, below, &box, pass, 0x2814211);
  // The box centre comes to rest where the sweep stopped: from height 100 with a drop of 40 and
  // fraction 0.5 it ends at 80.
  for (int32_t i = 0; i < 3; ++i) origin[i] = ahead[i] + (below[i] - ahead[i]) * tr.fraction;
  if (tr.startSolid) return false;
  // The ground must be the world, not another entity. A drop of 0 skips this and the corner
  // probes, leaving the normal straight up.
  if (dn != 0.0f && tr.fraction < 1.0f && CM_TraceHitEntityNum(&tr) != WorldEntityNumber) return false;

  float normal[3] = {0.0f, 0.0f, 1.0f};
  float spread = 0.0f;
  if (dn != 0.0f) {
    float right[3];
    // Forward turned a quarter to the right: (1, 0) gives (0, -1).
    Math_Vec3Set(right, forward[1], -forward[0], 0.0f);
    float corners[4][3];
    // The signs go round the square, so corners 0 and 2, and 1 and 3, are opposite; the diagonals
    // below rely on this order.
    const float signs[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    float highest = -1e30f;
    for (int32_t c = 0; c < 4; ++c) {
      float start[3];
      for (int32_t i = 0; i < 3; ++i) start[i] = origin[i] + forward[i] * signs[c][0] * r + right[i] * signs[c][1] * r;
      start[2] = origin[2] + h;
      const float end[3] = {start[0], start[1], start[2] - dn};
      TraceResult corner;
      G_TraceWorldPoint(&corner, start, end, pass, 0x2814211, nullptr);
      // Each corner must find ground within the drop, so a box hanging over a ledge is refused.
      // Written this way, a fraction that is not a number fails too.
      if (!(corner.fraction < 1.0f)) return false;
      for (int32_t i = 0; i < 3; ++i) corners[c][i] = start[i] + (end[i] - start[i]) * corner.fraction;
      highest = std::fmax(highest, corners[c][2]);
      // The spread is measured from the box centre before it is moved, so flat ground already
      // gives about h.
      spread = std::fmax(spread, std::fabs(corners[c][2] - origin[2]));
    }
    origin[2] = highest;
    float d1[3], d2[3];
    Math_Vec3Sub(corners[0], corners[2], d1);
    Math_Vec3Sub(corners[1], corners[3], d2);
    // The cross product of the two diagonals gives one normal for four corners that need not lie
    // in a plane. It is turned upward, and corners that coincide, as with r = 0, fall back to
    // straight up.
    Math_Vec3Cross(d2, d1, normal);
    if (normal[2] < 0.0f) Math_Vec3Scale(normal, -1.0f, normal);
    if (Math_Vec3Normalize(normal) == 0.0f) Math_Vec3Set(normal, 0.0f, 0.0f, 1.0f);
  }
  Axis3 axis;
  // Taking out the part of forward along the normal tilts the heading onto the slope while keeping
  // its direction.
  Math_Vec3MA(forward, -Math_Vec3Dot(forward, normal), normal, axis[0]);
  Math_Vec3Normalize(axis[0]);
  Math_Vec3Cross(normal, axis[0], axis[1]);
  Math_Vec3Copy(normal, axis[2]);
  Math_AxisToAngles(axis, angles);
  // Flat ground has a normal z of 1 and a 45 degree slope about 0.707, so a limit of 0.7 still
  // admits that slope.
  return normal[2] >= nz && (dn == 0.0f || spread <= 20.0f);
}

// The player method's six values are the deploy test's radius, box height, distance ahead,
// raise, drop and least ground normal z, in that order.
int32_t G_PlayerGroundPlacementTest(gentity* player, const float* values, float* origin, float* angles) {
  // The array must hold at least six floats.
  return VEH_CheckDeployPlacement(player, values[0], values[1], values[2], values[3], values[4], values[5], origin, angles)
             ? 1
             : 0;
}
