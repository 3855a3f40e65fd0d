// The vehicle settings, defined in one pass in table order.
#include "vehicles/veh_dvars.h"

#include <cfloat>

#include "core/dvar.h"

// Holds the tunable settings for vehicle cameras, helicopters, drones, submarines and UGVs as
// global pointers, and registers them with the dvar system. The pointers start out null because
// they have static storage, and VEH_DefineDvars fills them with the handles that the Dvar_Define
// calls return. Code that wants a number can pass a pointer to VEH_DvarFloat or VEH_DvarInt, which
// read the current value and fall back to the caller's own default while the pointer is still
// null. Code that dereferences a pointer directly has to run after VEH_DefineDvars. The pointees
// are const, so a value can't be changed through these handles.
const Dvar* vehCam_mode;
const Dvar* veh_aiOverSteerScale;
// The helicopter handles start here. Limits on speed, acceleration and attitude come first, then
// stick handling, then deceleration and tilt. Each handle stays null until its assignment in
// VEH_DefineDvars, so a new setting needs both a pointer here and a define call there.
const Dvar* vehHelicopterMaxSpeed;
const Dvar* vehHelicopterMaxSpeedVertical;
const Dvar* vehHelicopterMaxAccel;
const Dvar* vehHelicopterMaxAccelVertical;
const Dvar* vehHelicopterMaxYawRate;
const Dvar* vehHelicopterMaxYawAccel;
const Dvar* vehHelicopterMaxPitch;
const Dvar* vehHelicopterMaxRoll;
const Dvar* vehHelicopterLookaheadTime;
const Dvar* vehHelicopterHoverSpeedThreshold;
const Dvar* vehHelicopterRightStickDeadzone;
const Dvar* vehHelicopterStrafeDeadzone;
const Dvar* vehHelicopterScaleMovement;
const Dvar* vehHelicopterPitchOffset;
const Dvar* vehHelicopterSoftCollisions;
const Dvar* vehHelicopterDecelerationFwd;
const Dvar* vehHelicopterDecelerationSide;
const Dvar* vehHelicopterDecelerationUp;
const Dvar* vehHelicopterInvertUpDown;
const Dvar* vehHelicopterYawOnLeftStick;
// The tilt handles are separate contributions (acceleration, deceleration, velocity, stick axes,
// yaw in forward flight) plus the rate and momentum of the response, so one source can be tuned
// without touching the others.
const Dvar* vehHelicopterTiltSpeed;
const Dvar* vehHelicopterTiltFromAcceleration;
const Dvar* vehHelicopterTiltFromDeceleration;
const Dvar* vehHelicopterTiltFromVelocity;
const Dvar* vehHelicopterTiltFromControllerAxes;
const Dvar* vehHelicopterTiltFromFwdAndYaw;
const Dvar* vehHelicopterTiltFromFwdAndYaw_VelAtMaxTilt;
const Dvar* vehHelicopterJitterJerkyness;
const Dvar* vehHelicopterHeadSwayDontSwayTheTurret;
const Dvar* vehHelicopterTiltMomentum;
const Dvar* vehHelicopterBoundsRadius;
const Dvar* vehDroneDebugDrawPath;
// The submarine handles start here. They are independent of the helicopter ones: changing a
// helicopter limit has no effect on a submarine value, even where the names look alike.
const Dvar* vehSubmarineYawDampening;
const Dvar* vehSubmarinePitchDampening;
const Dvar* vehSubmarineRollDampening;
const Dvar* vehSubmarinePitchRestore;
const Dvar* vehSubmarineRollRestore;
const Dvar* vehSubmarineMinVelNoRestore;
const Dvar* vehSubmarineForwardDampening;
const Dvar* vehSubmarineLateralDampening;
const Dvar* vehSubmarineMaxUpPitch;
const Dvar* vehSubmarineMaxDownPitch;
const Dvar* vehSubmarineMaxRoll;
const Dvar* vehSubmarineMaxForwardAccel;
const Dvar* vehSubmarineMaxReverseAccel;
const Dvar* vehSubmarineMinForwardVel;
const Dvar* vehSubmarineMaxForwardVel;
const Dvar* vehSubmarineMaxReverseVel;
const Dvar* vehSubmarineMaxLateralVel;
const Dvar* vehSubmarineMaxPositiveBuoyancy;
const Dvar* vehSubmarineMaxNegativeBuoyancy;
const Dvar* vehSubmarineStoppedVel;
const Dvar* vehSubmarineMaxForwardPitchAccel;
const Dvar* vehSubmarineMaxForwardYawAccel;
const Dvar* vehSubmarineMaxReversePitchAccel;
const Dvar* vehSubmarineMaxReverseYawAccel;
const Dvar* vehSubmarineMaxStoppedPitchAccel;
const Dvar* vehSubmarineMaxStoppedYawAccel;
const Dvar* vehSubmarineMaxRollAccel;
const Dvar* vehSubmarineControls;
const Dvar* vehSubmarineInvertUpDown;
const Dvar* vehSubmarineAllowInSolid;
// The probe and collision handles work as two sets, side and forward, each with its own angular
// and linear acceleration limit.
const Dvar* vehSubmarineSideProbeMinDist;
const Dvar* vehSubmarineSideProbeMaxDist;
const Dvar* vehSubmarineFwdProbeTime;
const Dvar* vehSubmarineSideCollMaxAngAccel;
const Dvar* vehSubmarineSideCollMaxAccel;
const Dvar* vehSubmarineFwdCollMaxAngAccel;
const Dvar* vehSubmarineFwdCollMaxAccel;
const Dvar* vehSubmarineMaxFwdVelRef;
const Dvar* vehSubmarineHorizControlGamma;
const Dvar* vehSubmarineVertControlGamma;
const Dvar* vehSubmarineBodyRelRotation;
const Dvar* vehSubmarineRollDrivenYaw;
const Dvar* vehUGVWheelInfluence;
const Dvar* vehUGVPitchTrack;
const Dvar* vehUGVRollTrack;

namespace {

// The largest finite float, used as the upper bound where a setting has no practical ceiling. It
// is still a real number, so a range check against it works like any other, and an infinite value
// would compare as greater than it.
constexpr float kNoLimit = FLT_MAX;
// The null entry ends the list, since the define call gets no count; without it a walk over the
// names would run past the array. A mode is chosen by position (0 first_person, 1 third_person, 2
// both), so reordering the names changes what a stored index and the default mean. The array has
// static storage, so the names stay valid after VEH_DefineDvars returns.
const char* const kCamModes[] = {"first_person", "third_person", "both", nullptr};

}  // namespace

// Registers the settings and stores the returned handles. A float or int call passes the name,
// default, lowest value, highest value, flags and help text; a bool call has no range, and the
// enum call passes its name list in place of one. When editing a default, keep it inside the range
// on the same line. The name string is separate from the pointer's name, so renaming one doesn't
// rename the other.
void VEH_DefineDvars() {
  // The default is an index into kCamModes, not a count or a flag: 1 selects "third_person".
  vehCam_mode = Dvar_DefineEnum("vehCam_mode", kCamModes, 1, 0x4, "Camera modes: 1st person, 3rd person, or both");
  veh_aiOverSteerScale = Dvar_DefineFloat("veh_aiOverSteerScale", 1.0f, 0.0f, kNoLimit, 0x84, "Scaler used to cause ai vehicles to over steer");
  // The floor of 0.01 keeps this limit above zero, so code that divides a speed by it doesn't meet
  // a zero divisor. The same floor is used for the other helicopter limits below. The value is in
  // miles per hour, so it has to be converted before it is compared with a velocity in world
  // units.
  vehHelicopterMaxSpeed = Dvar_DefineFloat("vehHelicopterMaxSpeed", 150.0f, 0.01f, kNoLimit, 0xC4, "Maximum horizontal speed of the player helicopter (in MPH)");
  vehHelicopterMaxSpeedVertical = Dvar_DefineFloat("vehHelicopterMaxSpeedVertical", 65.0f, 0.01f, kNoLimit, 0xC4, "Maximum vertical speed of the player helicopter (in MPH)");
  // This is a rate in MPH per second. With the defaults, going from rest to the 150 MPH limit at
  // the full 45 MPH per second takes about 3.3 seconds.
  vehHelicopterMaxAccel = Dvar_DefineFloat("vehHelicopterMaxAccel", 45.0f, 0.01f, kNoLimit, 0xC4, "Maximum horizontal acceleration of the player helicopter (in MPH per second)");
  vehHelicopterMaxAccelVertical = Dvar_DefineFloat("vehHelicopterMaxAccelVertical", 30.0f, 0.01f, kNoLimit, 0xC4, "Maximum vertical acceleration of the player helicopter (in MPH per second)");
  vehHelicopterMaxYawRate = Dvar_DefineFloat("vehHelicopterMaxYawRate", 120.0f, 0.01f, kNoLimit, 0xC4, "Maximum yaw speed of the player helicopter");
  vehHelicopterMaxYawAccel = Dvar_DefineFloat("vehHelicopterMaxYawAccel", 90.0f, 0.01f, kNoLimit, 0xC4, "Maximum yaw acceleration of the player helicopter");
  vehHelicopterMaxPitch = Dvar_DefineFloat("vehHelicopterMaxPitch", 35.0f, 0.01f, kNoLimit, 0xC4, "Maximum pitch of the player helicopter");
  vehHelicopterMaxRoll = Dvar_DefineFloat("vehHelicopterMaxRoll", 35.0f, 0.01f, kNoLimit, 0xC4, "Maximum roll of the player helicopter");
  vehHelicopterLookaheadTime = Dvar_DefineFloat("vehHelicopterLookaheadTime", 1.0f, 0.01f, kNoLimit, 0xC4, "How far ahead (in seconds) the player helicopter looks ahead, to avoid hard collisions.  (Like driving down the highway, you should keep 2 seconds distance between you and the vehicle in front of you)");
  // The help text gives no unit here, while the speed limit above is stated in MPH. Don't compare
  // this 400 directly with that 150.
  vehHelicopterHoverSpeedThreshold = Dvar_DefineFloat("vehHelicopterHoverSpeedThreshold", 400.0f, 0.01f, kNoLimit, 0x84, "The speed below which the player helicopter begins to jitter the tilt, for hovering");
  // The ceiling is 1.0 because a dead-zone is a share of the stick's travel: at 0.3 the first 30
  // percent of the deflection is inside it.
  vehHelicopterRightStickDeadzone = Dvar_DefineFloat("vehHelicopterRightStickDeadzone", 0.3f, 0.01f, 1.0f, 0xC4, "Dead-zone for the axes of the right thumbstick.  This helps to better control the two axes separately.");
  vehHelicopterStrafeDeadzone = Dvar_DefineFloat("vehHelicopterStrafeDeadzone", 0.3f, 0.01f, 1.0f, 0x84, "Dead-zone so that you can fly straight forward easily without accidentally strafing (and thus rolling).");
  vehHelicopterScaleMovement = Dvar_DefineBool("vehHelicopterScaleMovement", true, 0x84, "Scales down the smaller of the left stick axes.");
  // The range is signed, unlike the pitch and roll limits, because a resting pitch can lean either
  // way. Zero adds no offset.
  vehHelicopterPitchOffset = Dvar_DefineFloat("vehHelicopterPitchOffset", 0.0f, -180.0f, 180.0f, 0xC4, "The resting pitch of the helicopter");
  vehHelicopterSoftCollisions = Dvar_DefineBool("vehHelicopterSoftCollisions", false, 0xC4, "Player helicopters have soft collisions (slow down before they collide).");
  // A fraction of the acceleration, not a rate of its own. With the defaults, 0.5 of the
  // horizontal 45 gives 22.5 MPH per second, so raising vehHelicopterMaxAccel also strengthens the
  // braking. A value of 0 is allowed and gives no deceleration along this axis.
  vehHelicopterDecelerationFwd = Dvar_DefineFloat("vehHelicopterDecelerationFwd", 0.5f, 0.0f, kNoLimit, 0xC4, "Set the deceleration of the player helicopter (as a fraction of acceleration) in the direction the chopper is facing.  So 1.0 makes it equal to the acceleration.");
  vehHelicopterDecelerationSide = Dvar_DefineFloat("vehHelicopterDecelerationSide", 1.0f, 0.0f, kNoLimit, 0xC4, "Set the side-to-side deceleration of the player helicopter (as a fraction of acceleration).  So 1.0 makes it equal to the acceleration.");
  // Scales the vertical acceleration, so the default gives 1.5 times 30, or 45 MPH per second. The
  // range is open above 1.0, which lets braking be stronger than acceleration.
  vehHelicopterDecelerationUp = Dvar_DefineFloat("vehHelicopterDecelerationUp", 1.5f, 0.0f, kNoLimit, 0xC4, "Set the vertical deceleration of the player helicopter (as a fraction of acceleration).  So 1.0 makes it equal to the acceleration.");
  vehHelicopterInvertUpDown = Dvar_DefineBool("vehHelicopterInvertUpDown", false, 0xC4, "Invert the altitude control on the player helicopter.");
  vehHelicopterYawOnLeftStick = Dvar_DefineFloat("vehHelicopterYawOnLeftStick", 5.0f, 0.0f, kNoLimit, 0xC4, "The yaw speed created by the left stick when pushing the stick diagonally (e.g., moving forward and strafing slightly).");
  vehHelicopterTiltSpeed = Dvar_DefineFloat("vehHelicopterTiltSpeed", 1.2f, 0.01f, kNoLimit, 0xC4, "The rate at which the player helicopter's tilt responds");
  // The floor is 0.01, so this contribution can be made tiny but not switched off. The other tilt
  // sources below accept 0 and can be.
  vehHelicopterTiltFromAcceleration = Dvar_DefineFloat("vehHelicopterTiltFromAcceleration", 2.0f, 0.01f, kNoLimit, 0xC4, "The amount of tilt caused by acceleration");
  vehHelicopterTiltFromDeceleration = Dvar_DefineFloat("vehHelicopterTiltFromDeceleration", 2.0f, 0.0f, kNoLimit, 0xC4, "The amount of tilt caused by deceleration");
  vehHelicopterTiltFromVelocity = Dvar_DefineFloat("vehHelicopterTiltFromVelocity", 1.0f, 0.0f, kNoLimit, 0xC4, "The amount of tilt caused by the current velocity");
  vehHelicopterTiltFromControllerAxes = Dvar_DefineFloat("vehHelicopterTiltFromControllerAxes", 0.0f, 0.0f, kNoLimit, 0xC4, "The amount of tilt caused by the desired velocity (i.e., the amount of controller stick deflection)");
  // The default of 0 turns this source of roll off, so the speed setting that follows has nothing
  // to shape until this one is raised.
  vehHelicopterTiltFromFwdAndYaw = Dvar_DefineFloat("vehHelicopterTiltFromFwdAndYaw", 0.0f, 0.0f, kNoLimit, 0xC4, "The amount of roll caused by yawing while moving forward.");
  // A fraction of top speed, not a speed. At 1.0 the full tilt is reached at 150 MPH with the
  // default limit; at 0.5 it would be reached at 75 MPH.
  vehHelicopterTiltFromFwdAndYaw_VelAtMaxTilt = Dvar_DefineFloat("vehHelicopterTiltFromFwdAndYaw_VelAtMaxTilt", 1.0f, 0.0f, kNoLimit, 0xC4, "The forward speed (as a fraction of top speed) at which the tilt due to yaw reaches is maximum value.");
  vehHelicopterJitterJerkyness = Dvar_DefineFloat("vehHelicopterJitterJerkyness", 0.3f, 0.0001f, kNoLimit, 0xC4, "Specifies how jerky the tilt jitter should be");
  vehHelicopterHeadSwayDontSwayTheTurret = Dvar_DefineBool("vehHelicopterHeadSwayDontSwayTheTurret", true, 0xC4, "If set, the turret will not fire through the crosshairs, but straight ahead of the vehicle, when the player is not freelooking.");
  vehHelicopterTiltMomentum = Dvar_DefineFloat("vehHelicopterTiltMomentum", 0.4f, 0.0001f, kNoLimit, 0xC4, "The amount of rotational momentum the helicopter has with regards to tilting.");
  vehHelicopterBoundsRadius = Dvar_DefineFloat("vehHelicopterBoundsRadius", 50.0f, 0.0001f, kNoLimit, 0xC4, "The radius of the collision volume to be used when colliding with world geometry.");
  vehDroneDebugDrawPath = Dvar_DefineBool("vehDroneDebugDrawPath", false, 0xC4, "Debug render the drone draw paths.");
  vehHelicopterMaxYawRate = Dvar_DefineFloat("vehHelicopterMaxYawRate", 120.0f, 0.01f, kNoLimit, 0x84, "Yaw rate of the player helicopter when using remote control");
  // The dampening and restore settings are fractions, held between 0.0001 and 1.0. Zero is
  // excluded, so code can't be handed a factor that wipes out the value in one multiplication.
  vehSubmarineYawDampening = Dvar_DefineFloat("vehSubmarineYawDampening", 0.95f, 0.0001f, 1.0f, 0xC4, "The submarine yaw dampening fraction");
  vehSubmarinePitchDampening = Dvar_DefineFloat("vehSubmarinePitchDampening", 0.9f, 0.0001f, 1.0f, 0xC4, "The submarine pitch dampening fraction");
  vehSubmarineRollDampening = Dvar_DefineFloat("vehSubmarineRollDampening", 0.9f, 0.0001f, 1.0f, 0xC4, "The submarine roll dampening fraction");
  vehSubmarinePitchRestore = Dvar_DefineFloat("vehSubmarinePitchRestore", 0.99f, 0.0001f, 1.0f, 0xC4, "The submarine pitch restore fraction when not moving");
  vehSubmarineRollRestore = Dvar_DefineFloat("vehSubmarineRollRestore", 0.95f, 0.0001f, 1.0f, 0xC4, "The submarine roll restore fraction when not moving");
  // A velocity rather than a fraction, which is why its range runs to 1000 while the restore
  // fractions above stop at 1.0.
  vehSubmarineMinVelNoRestore = Dvar_DefineFloat("vehSubmarineMinVelNoRestore", 5.0f, 0.0f, 1000.0f, 0xC4, "The minimum velocity the submarine has when restore is enabled");
  vehSubmarineForwardDampening = Dvar_DefineFloat("vehSubmarineForwardDampening", 0.95f, 0.0001f, 1.0f, 0xC4, "The submarine forward dampening fraction");
  vehSubmarineLateralDampening = Dvar_DefineFloat("vehSubmarineLateralDampening", 0.95f, 0.0001f, 1.0f, 0xC4, "The submarine lateral dampening fraction");
  vehSubmarineMaxUpPitch = Dvar_DefineFloat("vehSubmarineMaxUpPitch", 30.0f, 0.0f, 90.0f, 0xC4, "The max pitch up allowed for the submarine");
  // A positive magnitude, like the upward limit: 30 means 30 degrees down. The range starts at 0,
  // so a negative number isn't a valid way to express the downward direction.
  vehSubmarineMaxDownPitch = Dvar_DefineFloat("vehSubmarineMaxDownPitch", 30.0f, 0.0f, 90.0f, 0xC4, "The max pitch down allowed for the submarine");
  vehSubmarineMaxRoll = Dvar_DefineFloat("vehSubmarineMaxRoll", 10.0f, 0.0f, 90.0f, 0xC4, "The max roll allowed for the submarine");
  vehSubmarineMaxForwardAccel = Dvar_DefineFloat("vehSubmarineMaxForwardAccel", 200.0f, 0.0f, kNoLimit, 0xC4, "The max forward acceleration allowed for the submarine");
  // Reverse has its own limit, a tenth of the forward one by default (20 against 200). The reverse
  // velocity below follows the same ratio.
  vehSubmarineMaxReverseAccel = Dvar_DefineFloat("vehSubmarineMaxReverseAccel", 20.0f, 0.0f, kNoLimit, 0xC4, "The max reverse acceleration allowed for the submarine");
  // Zero has a special meaning here: it disables the minimum rather than setting a minimum of
  // zero. That is the default, so no forward speed is enforced until the setting is raised.
  vehSubmarineMinForwardVel = Dvar_DefineFloat("vehSubmarineMinForwardVel", 0.0f, 0.0f, kNoLimit, 0xC4, "The min forward velocity allowed for the submarine (only active when non-zero)");
  vehSubmarineMaxForwardVel = Dvar_DefineFloat("vehSubmarineMaxForwardVel", 200.0f, 0.0f, kNoLimit, 0xC4, "The max forward velocity allowed for the submarine");
  // Given as a positive magnitude although it limits backward motion, so code working with a
  // signed forward velocity has to negate it for the lower bound.
  vehSubmarineMaxReverseVel = Dvar_DefineFloat("vehSubmarineMaxReverseVel", 20.0f, 0.0f, kNoLimit, 0xC4, "The max reverse velocity allowed for the submarine");
  vehSubmarineMaxLateralVel = Dvar_DefineFloat("vehSubmarineMaxLateralVel", 20.0f, 0.0f, kNoLimit, 0xC4, "The max lateral velocity allowed for the submarine");
  vehSubmarineMaxPositiveBuoyancy = Dvar_DefineFloat("vehSubmarineMaxPositiveBuoyancy", 40.0f, 0.0f, kNoLimit, 0xC4, "The max positive buoyancy allowed for the submarine");
  // Also a positive magnitude: the default allows 40 downward, matching the 40 upward. The two can
  // be tuned apart.
  vehSubmarineMaxNegativeBuoyancy = Dvar_DefineFloat("vehSubmarineMaxNegativeBuoyancy", 40.0f, 0.0f, kNoLimit, 0xC4, "The max negative buoyancy allowed for the submarine");
  // The boundary for the stopped case, which has its own turning limits below. Raising it widens
  // the range of slow speeds that count as stopped.
  vehSubmarineStoppedVel = Dvar_DefineFloat("vehSubmarineStoppedVel", 0.4f, 0.0f, kNoLimit, 0xC4, "The threshold velocity to determine the submarine is stopped");
  // Pitch and yaw each have three limits, picked by motion: 10 going forward, 5 in reverse and 3
  // when stopped. Roll has a single limit of 3 for all of them.
  vehSubmarineMaxForwardPitchAccel = Dvar_DefineFloat("vehSubmarineMaxForwardPitchAccel", 10.0f, 0.0f, kNoLimit, 0xC4, "The max pitch acceleration when moving forward for the submarine");
  vehSubmarineMaxForwardYawAccel = Dvar_DefineFloat("vehSubmarineMaxForwardYawAccel", 10.0f, 0.0f, kNoLimit, 0xC4, "The max yaw acceleration when moving forward for the submarine");
  vehSubmarineMaxReversePitchAccel = Dvar_DefineFloat("vehSubmarineMaxReversePitchAccel", 5.0f, 0.0f, kNoLimit, 0xC4, "The max pitch acceleration when moving backwards for the submarine");
  vehSubmarineMaxReverseYawAccel = Dvar_DefineFloat("vehSubmarineMaxReverseYawAccel", 5.0f, 0.0f, kNoLimit, 0xC4, "The max yaw acceleration when moving backwards for the submarine");
  vehSubmarineMaxStoppedPitchAccel = Dvar_DefineFloat("vehSubmarineMaxStoppedPitchAccel", 3.0f, 0.0f, kNoLimit, 0xC4, "The max pitch acceleration when stopped for the submarine");
  vehSubmarineMaxStoppedYawAccel = Dvar_DefineFloat("vehSubmarineMaxStoppedYawAccel", 3.0f, 0.0f, kNoLimit, 0xC4, "The max yaw acceleration when stopped for the submarine");
  vehSubmarineMaxRollAccel = Dvar_DefineFloat("vehSubmarineMaxRollAccel", 3.0f, 0.0f, kNoLimit, 0xC4, "The max roll acceleration for the submarine");
  // The range of 0 to 2 matches the three schemes named in the help text. A new scheme needs the
  // upper bound raised too, or its number can't be selected.
  vehSubmarineControls = Dvar_DefineInt("vehSubmarineControls", 0, 0, 2, 0xC4, "Submarine controls (0==org, 1=trigger accel, 2=right stick pitch/yaw)");
  vehSubmarineInvertUpDown = Dvar_DefineBool("vehSubmarineInvertUpDown", false, 0xC4, "Invert the attitude control on the player submarine.");
  vehSubmarineAllowInSolid = Dvar_DefineBool("vehSubmarineAllowInSolid", false, 0xC4, "Allow in solid.  Dangerous! Used to push the submarine with a collision brushmodel.");
  // The minimum and maximum probe distances are separate settings, and neither range refers to the
  // other. Keep the minimum below the maximum (24 and 90 by default) when tuning them.
  vehSubmarineSideProbeMinDist = Dvar_DefineFloat("vehSubmarineSideProbeMinDist", 24.0f, 0.0f, kNoLimit, 0x84, "Min distance for the submarine side probe");
  vehSubmarineSideProbeMaxDist = Dvar_DefineFloat("vehSubmarineSideProbeMaxDist", 90.0f, 0.0f, kNoLimit, 0x84, "Max distance for the submarine side probe");
  // A time, not a distance, unlike the side probe settings, so the reach it stands for depends on
  // speed.
  vehSubmarineFwdProbeTime = Dvar_DefineFloat("vehSubmarineFwdProbeTime", 1.25f, 0.0f, kNoLimit, 0x84, "The time for the submarine forward probe");
  vehSubmarineSideCollMaxAngAccel = Dvar_DefineFloat("vehSubmarineSideCollMaxAngAccel", 500.0f, 0.0f, kNoLimit, 0x84, "Submarine side probe max angular accel");
  vehSubmarineSideCollMaxAccel = Dvar_DefineFloat("vehSubmarineSideCollMaxAccel", 1000.0f, 0.0f, kNoLimit, 0x84, "Submarine side probe max accel");
  vehSubmarineFwdCollMaxAngAccel = Dvar_DefineFloat("vehSubmarineFwdCollMaxAngAccel", 200.0f, 0.0f, kNoLimit, 0x84, "Submarine forward probe max angular accel");
  vehSubmarineFwdCollMaxAccel = Dvar_DefineFloat("vehSubmarineFwdCollMaxAccel", 100.0f, 0.0f, kNoLimit, 0x84, "Submarine forward probe max accel");
  vehSubmarineMaxFwdVelRef = Dvar_DefineFloat("vehSubmarineMaxFwdVelRef", 500.0f, 0.0f, kNoLimit, 0x84, "Submarine max forward velocity reference for coll adjust");
  // As an exponent in the usual gamma curve, 1.0 leaves input linear: 0.5 stays 0.5. At 2.0 it
  // would become 0.25, giving finer control near the center while full input stays 1.
  vehSubmarineHorizControlGamma = Dvar_DefineFloat("vehSubmarineHorizControlGamma", 1.0f, 0.0f, 4.0f, 0x84, "Submarine gamma for input on horizontal input");
  vehSubmarineVertControlGamma = Dvar_DefineFloat("vehSubmarineVertControlGamma", 1.0f, 0.0f, 4.0f, 0x84, "Submarine gamma for input on vertical input");
  // The value packs two choices: a mode from 0 to 3, plus 4 for camera relative. For example, 5 is
  // body coupled (1) and camera relative (4), and the upper bound of 7 is mode 3 plus 4. Test the
  // camera part separately from the mode instead of comparing the whole number.
  vehSubmarineBodyRelRotation = Dvar_DefineInt("vehSubmarineBodyRelRotation", 1, 0, 7, 0xC4, "Submarine Body Relative Rotation (0 == world, 1 == body coupled, 2 == horz is roll only, 3 == horz is world yaw, add 4 for camera relative)");
  // Zero means yaw is not scaled by roll, rather than yaw scaled down to nothing.
  vehSubmarineRollDrivenYaw = Dvar_DefineFloat("vehSubmarineRollDrivenYaw", 0.0f, 0.0f, kNoLimit, 0xC4, "Submarine roll drives applied yaw (0 mean don't scale yaw)");
  // A share from 0 to 1, so 0.3 gives the wheels a 30 percent influence. The two tracking values
  // below are speeds and may go up to 100.
  vehUGVWheelInfluence = Dvar_DefineFloat("vehUGVWheelInfluence", 0.3f, 0.0f, 1.0f, 0xC4, "UGV wheel influence on the orientation of the body");
  vehUGVPitchTrack = Dvar_DefineFloat("vehUGVPitchTrack", 6.0f, 0.0f, 100.0f, 0xC4, "UGV body pitch orientation speed");
  vehUGVRollTrack = Dvar_DefineFloat("vehUGVRollTrack", 6.0f, 0.0f, 100.0f, 0xC4, "UGV body roll orientation speed");
}

// A null handle yields the fallback, so a call made before VEH_DefineDvars still returns a usable
// number. That fallback belongs to the call site and isn't taken from the table: if a default
// changes above, callers passing the old number keep using it until the handle is set. The float
// member is read without checking the setting's type, so pass only handles defined as floats.
float VEH_DvarFloat(const Dvar* dvar, float fallback) { return dvar ? dvar->current.value : fallback; }
// The integer counterpart, with the same null rule. It suits handles such as vehSubmarineControls;
// passing a float setting would read the wrong member, with no conversion or rounding.
int32_t VEH_DvarInt(const Dvar* dvar, int32_t fallback) { return dvar ? dvar->current.integer : fallback; }
