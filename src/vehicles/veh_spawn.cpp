// Vehicle records: the spawn functions of the vehicle classnames, the common set-up of every
// vehicle, its model and tag checks, the physics vehicle, the collision-map swap and release.
#include <cstring>
#include <strings.h>

#include "anim/dobj.h"
#include "anim/skeleton.h"
#include "anim/xmodel.h"
#include "core/error.h"
#include "core/math.h"
#include "database/assets/models.h"
#include "database/assets/weapons.h"
#include "game/shared/bg_events.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_phys_hooks.h"
#include "game/world/g_spawn_vars.h"
#include "game/world/g_weapon_names.h"
#include "physics/phys_object.h"
#include "server/sv_game_services.h"
#include "vehicles/veh_defs.h"
#include "vehicles/veh_script.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_services.h"

// Turns map or script entities into vehicles and back by pairing them with a record from a fixed
// pool. VEH_InitVehicle finds the definition, settles the model, claims a record, caches the tag
// bones and then builds the physics vehicle from them; that order matters because later steps read
// what earlier ones stored. A record is free exactly when its entity pointer is null, and
// VEH_FreeInstance clears that pointer after releasing what the record holds. Vehicles spawned
// with the map take their collision model later, in VEH_InitCollmaps, while others can take it at
// once.
VehicleInstance g_vehicleInstances[VEH_INSTANCE_COUNT];

// The order must match the VEH_SLOT values, because a slot indexes both this table and tagBones.
// The wheels are looked up as VEH_SLOT_WHEEL0 plus a wheel number, so their names must stay
// together in this order.
const char* const g_vehTagNames[VEH_SLOT_COUNT] = {
    "tag_player",           "tag_detach",           "tag_popout",          "tag_body",
    "tag_turret",           "tag_turret_base",      "tag_barrel",          "tag_flash",
    "tag_flash_11",         "tag_flash_2",          "tag_flash_22",        "tag_flash_3",
    "tag_wheel_front_left", "tag_wheel_front_right", "tag_wheel_back_left", "tag_wheel_back_right",
    "tag_wheel_middle_left", "tag_wheel_middle_right",
};

namespace {

constexpr uint32_t kKeyVehicleType = 765;
constexpr int32_t kSpawnUsable = 0x1;
constexpr int32_t kSpawnSpawner = 0x2;
constexpr int32_t kClipMask = 0x810211;
constexpr int32_t kContents = 0x2080;
constexpr int32_t kUsableContents = 0x200000;
constexpr int32_t kCollmapContents = 0x800000;

void RaiseNonPrecached(const char* name) {
  Com_RaiseError(ERR_DROP, "\x1fNon-precached vehicle '%s' (net const strings are enforced)", name ? name : "");
}

// Callers treat a negative result as a missing tag. Text that is not a known script string gives
// -1 without asking the model.
int32_t BoneOf(const gentity* ent, const char* tag) {
  const ScrStringId id = ScrStr_FindText(tag);
  if (!id) return -1;
  return SV_DObjGetBoneIndex(&ent->world, id);
}

// Gives an empty string instead of null, so the result can go straight into messages and
// comparisons.
const char* ModelName(const gentity* ent) {
  const XModel* model = G_GetModelForIndex(ent->model);
  return model && model->name ? model->name : "";
}

// Gives the entity a model its type can work with. The default vehicle steps in when the
// definition is the default one, when the model asset is itself a default, or when a wheeled type
// lacks a full set of wheel tags.
void SetupModel(gentity* ent, int32_t slot) {
  const int32_t defaultSlot = G_VehicleDefIndex(VEH_DEFAULT_NAME);
  if (!defaultSlot) RaiseNonPrecached(VEH_DEFAULT_NAME);
  // The default definition is loaded up front because its type is needed below if the model has to
  // be replaced.
  if (!g_vehicleDefs[defaultSlot]) VEH_RegisterDefByName(VEH_DEFAULT_NAME);
  bool defaultModel = false;
  if (slot == defaultSlot) {
    G_SetEntityModelName(ent, VEH_DEFAULT_NAME);
    defaultModel = true;
  } else if (ent->model && G_IsModelDefault(ent->model)) {
    G_ReplaceModelAsset(ent->model, VEH_DEFAULT_NAME);
    defaultModel = true;
  }
  G_InitEntityModel(ent, true);
  int32_t type = g_vehicleDefs[slot] ? g_vehicleDefs[slot]->type : VEH_STATIC;
  // Runs at most twice. A wheeled model with, say, 3 wheel tags is swapped for the default model,
  // and the second pass checks that one by the default definition's type. If it fails too,
  // defaultModel is set and the error ends the loop.
  for (;;) {
    if (type != VEH_WHEELED && type != VEH_TURN_IN_PLACE) return;
    const int32_t wheels = VEH_CountWheelTags(ent);
    if (wheels == 4 || wheels == 6) return;
    if (defaultModel) Com_RaiseError(ERR_DROP, "\x1f" "ERROR: default vehicle is missing a required tag!");
    G_SetEntityModelName(ent, VEH_DEFAULT_NAME);
    G_InitEntityModel(ent, true);
    defaultModel = true;
    type = g_vehicleDefs[defaultSlot] ? g_vehicleDefs[defaultSlot]->type : VEH_STATIC;
  }
}

// Builds the physics side from the definition, the model's collision and the wheel positions. It
// needs the entity's model and placement and the cached tagBones, so VEH_InitVehicle calls it
// after those are set. A missing requirement raises an error naming the vehicle or the model.
void CreatePhysVehicle(VehicleInstance* veh) {
  gentity* ent = veh->entity;
  const VehicleDef* def = VEH_DefOf(veh);
  if (!def->phys.physPreset)
    Com_RaiseError(ERR_DROP, "Cannot create a physics vehicle for a vehicle without a physPreset (vehicle: %s)",
                   def->name);
  if (!G_ModelPhysCollmap(ent->model))
    Com_RaiseError(ERR_DROP, "Cannot create a physics vehicle using a model without a phys collmap (model: %s)",
                   ModelName(ent));
  veh->physVehicle = PhysVeh_Create(ent->world.origin, ent->world.angles, ent->model, ent->entityState.entityNum,
                                    &def->phys, &g_vehicleTorqueCurves[veh->defIndex]);
  if (!veh->physVehicle) Com_RaiseError(ERR_DROP, "Unable to create physics vehicle");
  const DObj* model = DObj_GetForEntity(ent);
  for (int32_t w = 0; w < PHYSVEH_WHEEL_COUNT; ++w) {
    const int32_t cached = veh->tagBones[VEH_SLOT_WHEEL0 + w];
    // A wheel the model does not have is skipped, which lets four-wheeled models pass through the
    // same loop as six-wheeled ones.
    if (cached < 0) continue;
    const int32_t bone = BoneOf(ent, g_vehTagNames[VEH_SLOT_WHEEL0 + w]);
    if (bone < 0 || !model)
      Com_RaiseError(ERR_DROP, "\x1fScript vehicle [%s] needs [%s]\n", ScrStr_ToTextOrNull(ent->targetname),
                     g_vehTagNames[VEH_SLOT_WHEEL0 + w]);
    DObjBoneMatrix pose;
    // Wheel positions come from the base pose, so an animation or turned wheel at spawn time does
    // not shift them.
    DObj_GetBoneBasePose(model, static_cast<uint8_t>(bone), &pose);
    PhysVeh_SetWheel(veh->physVehicle, w, pose.trans);
  }
  if (def->type == VEH_TURN_IN_PLACE) PhysVeh_SetTurnRates(veh->physVehicle, def->maxYawRate, def->maxYawAccel);
  // Comes after all wheels are placed, since it compares the front ones with the back ones and
  // fails when they are too close together lengthwise.
  if (!PhysVeh_FinishWheels(veh->physVehicle))
    Com_RaiseError(ERR_DROP, "vehicle (entnum %i) (of type %s) has front wheels not sufficiently in front of back wheels",
                   ent->entityState.entityNum, def->name);
  // The hook belongs to the whole vehicle physics world; setting it again for another vehicle
  // writes the same value.
  Phys_GetWorldState(PHYSICS_WORLD_VEHICLES)->impactHook = VEH_PhysImpactHook;
}

// The link between a vehicle and its collision entity is by name: the collmap's targetname must
// equal the vehicle's model name, ignoring case. The first live match wins, and a vehicle without
// a model name has none.
gentity* FindCollmapEntity(const gentity* vehicle) {
  const char* model = ModelName(vehicle);
  const ScrStringId classname = ScrStr_FindText("script_vehicle_collmap");
  if (!classname || !model[0]) return nullptr;
  for (int32_t n = 0; n < level.numEntities; ++n) {
    gentity* ent = &g_entities[n];
    if (!ent->isLive || ent->classname != classname) continue;
    const char* name = ScrStr_ToText(ent->targetname);
    if (name && strcasecmp(name, model) == 0) return ent;
  }
  return nullptr;
}

}  // namespace

// The state words are integers, so the float's bits are copied, not its value converted: 1.0 is
// stored as 0x3f800000. A word written by VEH_SetStateFloat has to be read back through this
// function.
float VEH_GetStateFloat(const gentity* ent, int32_t word) {
  float v;
  std::memcpy(&v, &ent->entityState.typeWords[word], sizeof(v));
  return v;
}

void VEH_SetStateFloat(gentity* ent, int32_t word, float value) {
  std::memcpy(&ent->entityState.typeWords[word], &value, sizeof(value));
}

const VehicleDef* VEH_DefOf(const VehicleInstance* veh) { return VEH_GetDefByIndex(veh->defIndex); }

const VehicleDef* VEH_EntityDef(const gentity* ent) {
  return ent && ent->vehicleInstance ? VEH_DefOf(ent->vehicleInstance) : nullptr;
}

// Counts from the first wheel and stops at the first missing tag, so a gap hides the wheels after
// it. With the table's order, a model with front and middle pairs but no back pair counts 2, which
// SetupModel rejects.
int32_t VEH_CountWheelTags(const gentity* ent) {
  int32_t count = 0;
  while (count < PHYSVEH_WHEEL_COUNT && BoneOf(ent, g_vehTagNames[VEH_SLOT_WHEEL0 + count]) >= 0) ++count;
  return count;
}

// Stores bone numbers of the present model, -1 or another negative for tags it lacks. They go
// stale if the model changes, so this has to run again after such a change.
void VEH_CacheTagIndices(VehicleInstance* veh) {
  for (int32_t s = 0; s < VEH_SLOT_COUNT; ++s) veh->tagBones[s] = BoneOf(veh->entity, g_vehTagNames[s]);
}

// Clears the motion block, then starts from the entity's present placement. Previous and current
// pose are made equal, so the first frame sees no movement. The clear must stay ahead of the
// assignments, or it could wipe them.
void VEH_ResetMotion(VehicleInstance* veh) {
  std::memset(reinterpret_cast<uint8_t*>(veh) + VEH_MOTION_BEGIN, 0, VEH_MOTION_SIZE);
  Math_Vec3Copy(veh->entity->world.origin, veh->origin);
  Math_Vec3Copy(veh->entity->world.origin, veh->prevOrigin);
  Math_Vec3Copy(veh->entity->world.angles, veh->angles);
  Math_Vec3Copy(veh->entity->world.angles, veh->prevAngles);
  Math_Vec3Set(veh->heli.maxAngleRate, 45.0f, 90.0f, 45.0f);
  veh->heli.yawAccel = 25.0f;
  veh->heli.yawDecel = 15.0f;
  veh->heli.maxPitch = 25.0f;
  veh->heli.maxRoll = 25.0f;
}

// Makes an entity a working vehicle. The definition must have a slot, otherwise an error is
// raised. With deferCollmap set the caller leaves the collision model to a later VEH_InitCollmaps.
void VEH_InitVehicle(gentity* ent, const char* defName, const gentity* creator, bool deferCollmap) {
  const int32_t slot = G_VehicleDefIndex(defName);
  if (!slot) RaiseNonPrecached(defName);
  // The first vehicle of a type loads its definition; later ones find it in the table.
  if (!g_vehicleDefs[slot]) g_vehicleDefs[slot] = const_cast<VehicleDef*>(VEH_RegisterDef(defName, slot));
  const VehicleDef* def = g_vehicleDefs[slot];
  if (!def) RaiseNonPrecached(defName);
  ent->entityState.kind = def->type == VEH_HELICOPTER ? ET_HELICOPTER : ET_VEHICLE;
  ent->world.type = ent->entityState.kind;
  // The model is settled before the bounds, the tags and the physics vehicle are taken from it
  // below.
  SetupModel(ent, slot);

  // A full pool raises an error here; VEH_HasFreeSlot lets a caller ask beforehand.
  int32_t index = 0;
  while (index < VEH_INSTANCE_COUNT && g_vehicleInstances[index].entity) ++index;
  if (index == VEH_INSTANCE_COUNT) Com_RaiseError(ERR_DROP, "\x1fHit max vehicle count [%d]\n", VEH_INSTANCE_COUNT);
  VehicleInstance* veh = &g_vehicleInstances[index];
  // Nothing of the record's last user survives, including strings and handles, which is why
  // VEH_FreeInstance has to release those first.
  std::memset(static_cast<void*>(veh), 0, sizeof(*veh));

  ent->vehicleInstance = veh;
  ent->health = def->maxHealth;
  ent->maxHealth = def->maxHealth;
  ent->damageable = 1;
  ent->useState = 1;
  ent->moveClipMask = kClipMask;
  ent->handlerRow = ENT_HANDLER_VEHICLE;
  ent->entityState.stateFlags = 0;
  ent->entityState.positionTrajectory.type = 1;
  ent->entityState.angleTrajectory.type = 1;
  ent->nextThinkTime = level.time + 50;
  ent->entityState.typeWords[VEH_ES_SUSPENSION_TRAVEL] = 0;
  ent->entityState.weapon =
      def->turretWeapon && def->turretWeapon->name ? G_WeaponIndexFromName(def->turretWeapon->name) : 0;
  ent->world.serverFlags = 4;
  // A usable vehicle gets 0x2080 | 0x200000 = 0x202080. The added bit is the one the seat code
  // tests before it lets a player use the vehicle.
  ent->world.contents = (ent->spawnflags & kSpawnUsable) ? kContents | kUsableContents : kContents;
  // Bounds and contents are set before linking, because the world files the entity by them.
  SV_GetEntityModelBounds(&ent->world, &ent->world.box);
  SV_LinkWorldEntity(&ent->world);

  veh->entity = ent;
  // Zero could be a real node or speed, so -1 marks that there is none; the memset alone would not
  // do.
  veh->waitNode = -1;
  veh->defIndex = slot;
  veh->moveMode = VEH_MOVE_IDLE;
  veh->waitSpeed = -1.0f;
  veh->targetEnt = NoEntityNumber;
  veh->heli.state = 0;
  veh->heli.hoverRadius = 30.0f;
  veh->heli.hoverSpeed = 14.08f;
  veh->heli.hoverAccel = 8.8f;
  veh->heli.lastDesiredYaw = -1.0f;
  veh->heli.fullTiltSpeed = 1056.0f;
  veh->heli.turnBrake = 0.5f;
  veh->heli.yawOvershoot = 0.1f;

  for (int32_t w : {VEH_ES_FLAGS, VEH_ES_BODY_PITCH, VEH_ES_BODY_ROLL, VEH_ES_STEER_YAW, VEH_ES_GUN_PITCH,
                    VEH_ES_GUN_YAW})
    ent->entityState.typeWords[w] = 0;
  // Two numbers share the word: the record index in the low three bits and the definition slot
  // above them. Index 5 with slot 2 gives 5 | 16 = 21, and 21 >> 3 gives the slot back.
  ent->entityState.typeWords[VEH_ES_SLOT_AND_DEF] = index | (slot << 3);
  ent->entityState.typeWords[VEH_ES_CREATOR] = creator && creator->gameClient ? creator->entityState.entityNum : 0;

  veh->useHintIndex = def->useHintString && def->useHintString[0] ? G_HintStringIndex(def->useHintString) : 0;
  veh->interceptsLeft = def->interceptCount;
  veh->nextInterceptTime = level.time;

  // Needs veh->entity, set above, and must run before CreatePhysVehicle and the dual fire checks,
  // which read the cached bones.
  VEH_CacheTagIndices(veh);
  VEH_ResetMotion(veh);
  VEH_PathCursorReset(&veh->pathCursor);
  VEH_SetEntityPlacement(ent, ent->world.origin, ent->world.angles);
  if (def->phys.physicsEnabled) CreatePhysVehicle(veh);

  // Both dual fire modes use two muzzles, so a model lacking either flash tag is stopped at spawn
  // and not at the first shot.
  if (def->dualFireMode == 1 || def->dualFireMode == 2) {
    if (veh->tagBones[VEH_SLOT_FLASH] < 0)
      Com_RaiseError(ERR_DROP, "Could not find %s on vehicle %s but is needed for dual fire\n",
                     g_vehTagNames[VEH_SLOT_FLASH], def->name);
    if (veh->tagBones[VEH_SLOT_FLASH_2] < 0)
      Com_RaiseError(ERR_DROP, "Could not find %s on vehicle %s but is needed for dual fire\n",
                     g_vehTagNames[VEH_SLOT_FLASH_2], def->name);
  }
  if (!deferCollmap) VEH_ApplyCollmap(ent);
  veh->pushEntities = 1;
}

// A spawner entity only has its vehicle type noted for later and takes no record now. Other
// entities become vehicles at once, but their collision model waits, because the matching collmap
// entity may come later in the map's entity list.
void VEH_SpawnVehicle(gentity* ent) {
  const char* name = nullptr;
  if (!G_SpawnVarLookup(&g_spawnVars, kKeyVehicleType, nullptr, &name)) name = nullptr;
  if (ent->spawnflags & kSpawnSpawner) {
    VEH_SetupSpawner(ent, name);
    return;
  }
  VEH_InitVehicle(ent, name, nullptr, true);
}

// With no contents the entity blocks nothing itself. It stays in the world to hold the brush model
// that VEH_ApplyCollmap copies to vehicles.
void VEH_SpawnCollmap(gentity* ent) {
  ent->world.contents = 0;
  ent->entityState.kind = ET_VEHICLE_COLLMAP;
  ent->world.type = ET_VEHICLE_COLLMAP;
}

// Replaces the vehicle's box by the brush model of its collmap entity. A vehicle with no match, or
// whose match has no inline model, keeps the box and contents from VEH_InitVehicle.
void VEH_ApplyCollmap(gentity* ent) {
  const gentity* collmap = FindCollmapEntity(ent);
  if (!collmap || collmap->world.shape != WORLD_SHAPE_INLINE) return;
  // The entity is taken out of the world while its shape and bounds change and put back
  // afterwards, so it is never filed under old bounds.
  SV_UnlinkWorldEntity(&ent->world);
  ent->world.modelIndex = collmap->world.modelIndex;
  ent->world.shape = WORLD_SHAPE_INLINE;
  SV_ApplyBrushModelBounds(&ent->world);
  // Replaces the earlier contents entirely, so the usable bit has to be added again from the spawn
  // flags: 0x800000 | 0x200000 = 0xa00000.
  ent->world.contents = (ent->spawnflags & kSpawnUsable) ? kCollmapContents | kUsableContents : kCollmapContents;
  SV_LinkWorldEntity(&ent->world);
}

bool VEH_HasFreeSlot() {
  for (const VehicleInstance& veh : g_vehicleInstances)
    if (!veh.entity) return true;
  return false;
}

// Returns the address of the record's own entity field, so writing through it changes whether the
// slot counts as free. The slot is not range-checked.
gentity** VEH_GetInstanceEntityRef(int32_t slot) { return &g_vehicleInstances[slot].entity; }

// Undoes VEH_InitVehicle. An entity without a record returns at once, so a second call changes
// nothing.
void VEH_FreeInstance(gentity* ent) {
  VehicleInstance* veh = ent->vehicleInstance;
  if (!veh) return;
  ent->health = 0;
  // Sent while the entity still has its record, which the lines below take apart.
  VEH_SendWheelEvents(ent);
  // Strings, handles and the path cursor are released through their own functions, because the
  // next user of the slot clears the record with a plain memset.
  ScrStr_SetField(&veh->scriptLabel, 0);
  ScrStr_SetField(&veh->scriptLabelLocalized, 0);
  EntHandle_Set(&veh->targetHandle, nullptr);
  EntHandle_Set(&veh->droneTarget, nullptr);
  ent->nextThinkTime = 0;
  ent->damageable = 0;
  ent->useState = 0;
  ent->entityState.stateFlags = 0;
  ent->entityState.positionTrajectory.type = 0;
  ent->entityState.angleTrajectory.type = 0;
  VEH_PathCursorReleaseStrings(&veh->pathCursor);
  if (veh->physVehicle) PhysVeh_Destroy(veh->physVehicle);
  veh->physVehicle = nullptr;
  // From here the slot can be claimed again, so this follows the release of everything the record
  // owns.
  veh->entity = nullptr;
  ent->vehicleInstance = nullptr;
}

void VEH_ClearTargetOnFree(const gentity* ent) {
  // The flag spares the walk through all records when an entity was never marked as a vehicle
  // target.
  if (!(ent->gameFlags & GFL_VEHICLE_TARGET)) return;
  const int32_t number = ent->entityState.entityNum;
  for (VehicleInstance& veh : g_vehicleInstances) {
    // Several vehicles may aim at the same entity, so the loop goes on after a match.
    if (veh.targetEnt != number) continue;
    veh.targetEnt = NoEntityNumber;
    veh.targetActive = 0;
  }
}

// The physics vehicles' notifies, on the entity they belong to.
static void VEH_PhysNotify(int32_t entityNum, const char* name, const float* first, const float* second) {
  if (entityNum < 0 || entityNum >= ENTITY_COUNT) return;
  gentity* ent = &g_entities[entityNum];
  // The number of vectors is told by which pointers are null, and second is tested first: a caller
  // that passes it must pass first as well.
  if (second)
    VEH_NotifyVectorVector(ent, name, first, second);
  else if (first)
    VEH_NotifyVector(ent, name, first);
  else
    VEH_Notify(ent, name);
}

// Prepares the pool for a new level: the path cursors are reset and all slots become free. The
// physics pool is set up before its notify hook is installed.
void VEH_InitLevelInstances() {
  for (VehicleInstance& veh : g_vehicleInstances) {
    VEH_PathCursorReset(&veh.pathCursor);
    veh.entity = nullptr;
  }
  PhysVeh_InitPool();
  PhysVeh_SetNotifyHook(VEH_PhysNotify);
  VEH_InitNodes();
}

// Gives vehicles spawned with the map the collision models they deferred. It has to run after the
// map's entities exist, since VEH_ApplyCollmap searches them by name.
void VEH_InitCollmaps() {
  VEH_StartNodes();
  for (VehicleInstance& veh : g_vehicleInstances)
    if (veh.entity) VEH_ApplyCollmap(veh.entity);
}

// Releases the path strings of all records, used or not, so cursors have to be valid even in free
// slots; VEH_InitLevelInstances sees to that by resetting them all.
void VEH_ShutdownLevel() {
  for (VehicleInstance& veh : g_vehicleInstances) VEH_PathCursorReleaseStrings(&veh.pathCursor);
  VEH_ShutdownNodes();
}

// The game world's names for these steps.
void VEH_FreeVehicle(gentity* ent) { VEH_FreeInstance(ent); }
void VEH_ClearEntityTargets(const gentity* ent) { VEH_ClearTargetOnFree(ent); }
