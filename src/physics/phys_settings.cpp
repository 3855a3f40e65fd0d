// The physics settings and the start-up of all physics storage.
#include "physics/phys_settings.h"

#include "core/cmd.h"
#include "physics/collide/phys_space.h"
#include "physics/phys_object.h"

// Holds the pointers to the physics settings and brings physics storage to its starting state.
// Each pointer is null until Phys_RegisterDvars has run, and other physics code reads values
// straight through them, so that call must come before any such use. It resets storage, defines
// the settings, and then builds what collision and joints need: the geom classes, the joint pools
// and the colliders between user shapes.
const Dvar* phys_cfm;
// The share of a constraint's position error that one step corrects. At 0.8, an error of 1 unit
// leaves 0.2 after one step and 0.04 after two.
const Dvar* phys_erp;
const Dvar* phys_mcv;
const Dvar* phys_mcv_ragdoll;
const Dvar* phys_mcv_vehicle;
const Dvar* phys_csl;
// A signed value: the default is negative, and the range allows either sign.
const Dvar* phys_gravity;
const Dvar* phys_gravity_ragdoll;
// This, the angular limit and the time work together: a body has to stay under both speeds for the
// whole time before it goes to sleep.
const Dvar* phys_autoDisableLinear;
const Dvar* phys_bulletUpBias;
const Dvar* phys_bulletSpinScale;
const Dvar* phys_qsi;
const Dvar* phys_reorderConst;
const Dvar* phys_noIslands;
const Dvar* phys_collUseEntities;
const Dvar* phys_autoDisableAngular;
const Dvar* phys_autoDisableTime;
// The fast set has higher speed limits and a shorter wait than the normal one: 40 against 20, 270
// against 57 and 0.5 against 0.9. Phys_SetObjectFastSleep reads the three when it is called, so it
// applies to single bodies.
const Dvar* phys_autoDisableFastLinear;
const Dvar* phys_autoDisableFastAngular;
const Dvar* phys_autoDisableFastTime;
// Contacts have four cfm and erp pairs: general, ragdoll, vehicle and soft vehicle. A higher cfm
// lets a contact give more, and a lower erp corrects overlap more slowly, so the two together set
// how hard a contact feels.
const Dvar* phys_contact_cfm;
const Dvar* phys_contact_erp;
const Dvar* phys_contact_cfm_ragdoll;
const Dvar* phys_contact_erp_ragdoll;
const Dvar* phys_contact_cfm_vehicle;
const Dvar* phys_contact_erp_vehicle;
const Dvar* phys_contact_cfm_vehicleSoft;
const Dvar* phys_contact_erp_vehicleSoft;
const Dvar* phys_joint_cfm;
// Joints have separate values for the moment they reach a limit, so a stop can be made harder or
// softer than the joint itself.
const Dvar* phys_joint_stop_cfm;
const Dvar* phys_joint_stop_erp;
const Dvar* phys_frictionScale;
const Dvar* phys_dragLinear;
const Dvar* phys_dragAngular;
const Dvar* phys_jitterMaxMass;
const Dvar* phys_gravityChangeWakeupRadius;
const Dvar* phys_jointPullThreshold;
const Dvar* physVeh_StepsPerFrame;
const Dvar* physVeh_minImpactMomentum;
const Dvar* physVeh_slideReductionForHighSpeed;
const Dvar* physVeh_explodeForce;
const Dvar* physVeh_explodeSpinScale;
const Dvar* physVeh_pathConstraintCfm;
const Dvar* physVeh_pathConstraintErp;
const Dvar* physVeh_collideWithClipOnly;
const Dvar* physVeh_jump;

namespace {

// Serves as a bound for settings that have no real limit on that side.
constexpr float kMax = PHYS_FLOAT_MAX;
// Shared by the four contact settings of each kind, which differ in name and default but not in
// description.
constexpr const char* kContactCfm = "Physics constraint force mixing magic parameter for contacts.";
constexpr const char* kContactErp = "Physics error reduction magic parameter for contacts.";

// The world class: its collider runs one shape against the map; transforms reach it through
// their child, spaces through their members, and the world never meets itself.
PhysColliderFn WorldGetCollider(int32_t other) {
  // The box is tested by itself, and the other shapes as a range, so this depends on the order of
  // the geom type values: a new shape that should meet the map has to lie between the brush model
  // and glass. Other types get null.
  const bool shape = other == PHYS_GEOM_BOX || (other >= PHYS_GEOM_BRUSHMODEL && other <= PHYS_GEOM_GLASS);
  return shape ? Phys_CollideGeomWithWorld : nullptr;
}

// Answers only for a pair of capsules; for any other partner it offers no collider.
PhysColliderFn CapsuleGetCollider(int32_t other) { return other == PHYS_GEOM_CAPSULE ? Phys_CollideCapsules : nullptr; }

// Fills the class table from scratch. Each row gives a class its size, its collider lookup and its
// bounds function, and the world's row comes last.
void CreateGeomClasses() {
  Phys_ResetGeomClasses();
  // Colliders of the user classes against the map come from the world class.
  const PhysGeomClass rows[6] = {
      {24, nullptr, Phys_BrushModelGeomBounds, nullptr, 1}, {24, nullptr, Phys_CollmapGeomBounds, nullptr, 1},
      {12, nullptr, Phys_CylinderGeomBounds, nullptr, 1},   {12, CapsuleGetCollider, Phys_CapsuleGeomBounds, nullptr, 1},
      {24, nullptr, Phys_GlassGeomBounds, nullptr, 1},      {0, WorldGetCollider, Phys_WorldGeomBounds, nullptr, 0},
  };
  // No type number is passed along, so the order of the rows is what ties them to the geom types;
  // a new row has to keep that order in step.
  for (const PhysGeomClass& row : rows) Phys_RegisterGeomClass(&row);
  // The world geom belongs to the last class of the table, so that class has to be registered
  // first.
  Phys_InitWorldGeom();
}

}  // namespace

// The start-up of physics, in an order that matters: storage is reset first, settings come next,
// and the tables that collision and joints rely on are built at the end.
void Phys_RegisterDvars() {
  // Has to precede everything below, since the classes and joint pools are set up in the storage
  // it resets.
  Phys_ResetStorage();

  // After the name come the default, the lowest and highest value, the flags and the description:
  // here 0.0001, kept between 0 and 1, with no flags.
  phys_cfm = Dvar_DefineFloat("phys_cfm", 0.0001f, 0.0f, 1.0f, 0, "Physics constraint force mixing magic parameter.");
  phys_erp = Dvar_DefineFloat("phys_erp", 0.8f, 0.0f, 1.0f, 0, "Physics error reduction magic parameter.");
  // Both ends are open, so even a negative value is accepted.
  phys_mcv = Dvar_DefineFloat("phys_mcv", 20.0f, -kMax, kMax, 0, "Physics maximum correcting velocity magic parameter.");
  phys_mcv_ragdoll = Dvar_DefineFloat("phys_mcv_ragdoll", 1000.0f, -kMax, kMax, 0,
                                      "Physics maximum correcting velocity magic parameter (for ragdoll).");
  phys_mcv_vehicle = Dvar_DefineFloat("phys_mcv_vehicle", 300.0f, -kMax, kMax, DVAR_CHEAT,
                                      "Physics maximum correcting velocity magic parameter (for vehicles).");
  phys_csl = Dvar_DefineFloat("phys_csl", 0.3f, -kMax, kMax, DVAR_CHEAT, "Physics contact surface level magic parameter.");
  phys_gravity = Dvar_DefineFloat("phys_gravity", -800.0f, -kMax, kMax, DVAR_CHEAT, "Physics gravity in units/sec^2.");
  phys_gravity_ragdoll = Dvar_DefineFloat("phys_gravity_ragdoll", -800.0f, -kMax, kMax, DVAR_CHEAT,
                                          "Physics gravity used by ragdolls in units/sec^2.");
  phys_autoDisableLinear = Dvar_DefineFloat("phys_autoDisableLinear", 20.0f, 0.0f, kMax, DVAR_CHEAT,
                                            "A body must have linear velocity less than this to be considered idle.");
  // Added to the height of the bullet's direction before that is normalized. At the top value of
  // 2, a level shot pushes more up than forward.
  phys_bulletUpBias = Dvar_DefineFloat("phys_bulletUpBias", 0.5f, 0.0f, 2.0f, DVAR_CHEAT,
                                       "Up Bias for the direction of the bullet impact.");
  // The arm from the centre of mass is multiplied by 1 plus this value. At the lowest setting, -1,
  // the arm is zero and a hit causes no spin; at the default of 3 it is four times as long.
  phys_bulletSpinScale =
      Dvar_DefineFloat("phys_bulletSpinScale", 3.0f, -1.0f, 100.0f, DVAR_CHEAT | DVAR_FLAG_40,
                       "Scale of the effective offset from the center of mass for the bullet impacts.");
  // At least one pass is required. More passes bring the solver closer to an exact answer, and the
  // cost of a step grows with them.
  phys_qsi = Dvar_DefineInt("phys_qsi", 15, 1, 2147483647, DVAR_CHEAT,
                            "Number of iterations that QuickStep performs per step.");
  phys_reorderConst = Dvar_DefineBool("phys_reorderConst", true, DVAR_CHEAT, "Solver reorder constraints");
  phys_noIslands = Dvar_DefineBool("phys_noIslands", false, DVAR_CHEAT,
                                   "Make all contacts joints between an object and the world: no object-object contacts");
  phys_collUseEntities = Dvar_DefineBool("phys_collUseEntities", false, DVAR_CHEAT,
                                         "Disable to turn off testing for collision against entities");
  // Given in degrees per second, so it needs converting before it is compared with a body's
  // angular velocity; 57 is just under 1 radian per second.
  phys_autoDisableAngular =
      Dvar_DefineFloat("phys_autoDisableAngular", 57.0f, 0.0f, kMax, DVAR_CHEAT,
                       "A body must have angular velocity less than this to be considered idle. (deg/sec)");
  phys_autoDisableTime = Dvar_DefineFloat("phys_autoDisableTime", 0.9f, 0.0f, kMax, DVAR_CHEAT,
                                          "The amount of time a body must be idle for it to go to sleep.");
  phys_autoDisableFastLinear = Dvar_DefineFloat(
      "phys_autoDisableFastLinear", 40.0f, 0.0f, kMax, DVAR_CHEAT,
      "Auto disable settings that make bodies go to sleep faster (i.e., they don't have to slow down as much first).");
  phys_autoDisableFastAngular =
      Dvar_DefineFloat("phys_autoDisableFastAngular", 270.0f, 0.0f, kMax, DVAR_CHEAT,
                       "Auto disable settings that make bodies go to sleep faster (i.e., they don't have to slow down "
                       "as much first).  (deg/sec)");
  phys_autoDisableFastTime = Dvar_DefineFloat(
      "phys_autoDisableFastTime", 0.5f, 0.0f, kMax, DVAR_CHEAT,
      "Auto disable settings that make bodies go to sleep faster (i.e., they don't have to slow down as much first).");
  phys_contact_cfm = Dvar_DefineFloat("phys_contact_cfm", 0.00001f, 0.0f, 1.0f, 0, kContactCfm);
  phys_contact_erp = Dvar_DefineFloat("phys_contact_erp", 0.8f, 0.0f, 1.0f, 0, kContactErp);
  phys_contact_cfm_ragdoll = Dvar_DefineFloat("phys_contact_cfm_ragdoll", 0.001f, 0.0f, 1.0f, 0, kContactCfm);
  phys_contact_erp_ragdoll = Dvar_DefineFloat("phys_contact_erp_ragdoll", 0.3f, 0.0f, 1.0f, 0, kContactErp);
  phys_contact_cfm_vehicle = Dvar_DefineFloat("phys_contact_cfm_vehicle", 0.001f, 0.0f, 1.0f, DVAR_CHEAT, kContactCfm);
  phys_contact_erp_vehicle = Dvar_DefineFloat("phys_contact_erp_vehicle", 0.5f, 0.0f, 1.0f, DVAR_CHEAT, kContactErp);
  // The softest contact pair: its cfm is 50 times that of the normal vehicle contact, and its erp
  // a tenth, so only 5 percent of an overlap is corrected in a step.
  phys_contact_cfm_vehicleSoft =
      Dvar_DefineFloat("phys_contact_cfm_vehicleSoft", 0.05f, 0.0f, 1.0f, DVAR_CHEAT, kContactCfm);
  phys_contact_erp_vehicleSoft =
      Dvar_DefineFloat("phys_contact_erp_vehicleSoft", 0.05f, 0.0f, 1.0f, DVAR_CHEAT, kContactErp);
  phys_joint_cfm = Dvar_DefineFloat("phys_joint_cfm", 0.0001f, 0.0f, 1.0f, 0,
                                    "Physics constraint force mixing magic parameter for joints.");
  phys_joint_stop_cfm = Dvar_DefineFloat("phys_joint_stop_cfm", 0.0001f, 0.0f, 1.0f, 0,
                                         "Physics constraint force mixing magic parameter for joints at their limits.");
  // At 0.8, most of the distance a joint has gone past its limit is taken back in one step.
  phys_joint_stop_erp = Dvar_DefineFloat("phys_joint_stop_erp", 0.8f, 0.0f, 1.0f, 0,
                                         "Physics error reduction magic parameter for joints at their limits.");
  phys_frictionScale = Dvar_DefineFloat("phys_frictionScale", 1.0f, 0.0f, kMax, DVAR_CHEAT,
                                        "Scales the amount of physics friction globally.");
  phys_dragLinear = Dvar_DefineFloat("phys_dragLinear", 0.03f, 0.0f, kMax, DVAR_CHEAT,
                                     "The amount of linear drag, applied globally");
  phys_dragAngular = Dvar_DefineFloat("phys_dragAngular", 0.5f, 0.0f, kMax, DVAR_CHEAT,
                                      "The amount of angular drag, applied globally");
  // The lowest value is 0.1 and not 0, so the mass at which the fall-off ends is always above
  // zero.
  phys_jitterMaxMass = Dvar_DefineFloat("phys_jitterMaxMass", 200.0f, 0.1f, kMax, 0,
                                        "Maximum mass to jitter - jitter will fall off up to this mass");
  phys_gravityChangeWakeupRadius =
      Dvar_DefineFloat("phys_gravityChangeWakeupRadius", 120.0f, 0.0f, kMax, DVAR_FLAG_40,
                       "The radius around the player within which objects get awakened when gravity changes");
  // Compared with a squared distance, so the default of 4 means joints more than 2 units apart.
  phys_jointPullThreshold =
      Dvar_DefineFloat("phys_jointPullThreshold", 4.0f, 0.0f, kMax, DVAR_CHEAT,
                       "If joints are farther apart than sqrt(this distance), they will be pulled together.");
  // The minimum of 1 keeps a division of the frame by this number valid. With 3, a frame of 50 ms
  // would be split into steps of about 16.7 ms.
  physVeh_StepsPerFrame = Dvar_DefineInt("physVeh_StepsPerFrame", 3, 1, 50, DVAR_CHEAT | DVAR_FLAG_40,
                                         "The number of physics timesteps that the server frame will be divided into.");
  physVeh_minImpactMomentum = Dvar_DefineFloat("physVeh_minImpactMomentum", 17.6f, 0.0f, kMax, DVAR_CHEAT,
                                               "The minimum collision momentum needed to register an impact");
  physVeh_slideReductionForHighSpeed =
      Dvar_DefineFloat("physVeh_slideReductionForHighSpeed", 0.0f, 0.0f, kMax, DVAR_CHEAT,
                       "A larger value makes it harder to slip when moving faster than the max speed");
  physVeh_explodeForce = Dvar_DefineFloat("physVeh_explodeForce", 800.0f, 0.0f, kMax, DVAR_CHEAT | DVAR_FLAG_40,
                                          "The force applied to physics vehicles due to explosions");
  physVeh_explodeSpinScale =
      Dvar_DefineFloat("physVeh_explodeSpinScale", 3.0f, 0.0f, kMax, DVAR_CHEAT,
                       "The max (random) offset from the center of mass at which splash damage applies its force");
  // A hundredth of the default phys_joint_cfm, so a vehicle on a path is held much more stiffly
  // than an ordinary joint.
  physVeh_pathConstraintCfm = Dvar_DefineFloat("physVeh_pathConstraintCfm", 0.000001f, 0.0f, kMax, DVAR_CHEAT,
                                               "The constraint cfm for path-constrained vehicles");
  physVeh_pathConstraintErp = Dvar_DefineFloat("physVeh_pathConstraintErp", 0.8f, 0.0f, kMax, DVAR_CHEAT,
                                               "The constraint cfm for path-constrained vehicles");
  physVeh_collideWithClipOnly = Dvar_DefineBool("physVeh_collideWithClipOnly", false, DVAR_CHEAT | DVAR_FLAG_40,
                                                "Physics vehicles will only collide with vehicle clip when true");
  physVeh_jump = Dvar_DefineBool("physVeh_jump", false, DVAR_CHEAT, "Set to 1 to make a vehicle jump.");

  // Comes before the colliders are resolved, as the lookup functions that name them are in the
  // class rows registered here.
  CreateGeomClasses();
  Phys_InitJointPools();
  // Runs last, once every class is known, since a collider belongs to a pair of classes.
  Phys_ResolveUserColliders();
}

// Removes the two console commands by name; the settings and the physics storage stay as they are.
void Phys_UnregisterCommands() {
  Cmd_UnlinkCommand("phys_stop");
  Cmd_UnlinkCommand("phys_go");
}
