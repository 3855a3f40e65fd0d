/*
 * Gives the vehicle code its tunable settings as global pointers, plus two readers that turn such
 * a pointer into a plain number. A caller hands a reader one of the pointers together with a
 * fallback, and the fallback stands in until the settings are registered. The camera code in
 * veh_frame.cpp shows the usual path: it reads its mode through the integer reader on each call
 * and keeps no copy, so a changed setting takes effect on the next call.
 */
#pragma once
// The vehicle settings.
#include <cstdint>

// A forward declaration is enough for the pointers here; code that reads a member such as
// current.value must include core/dvar.h.
struct Dvar;

void VEH_DefineDvars();

// VEH_UpdateCameraToggle forces first person on 0 and third person on 1, and any other value
// leaves the choice to the driver's button. As with the pointers below, the setting is const
// through this pointer but the pointer itself can still be assigned.
extern const Dvar* vehCam_mode;
extern const Dvar* veh_aiOverSteerScale;
extern const Dvar* vehHelicopterMaxSpeed;
extern const Dvar* vehHelicopterMaxSpeedVertical;
extern const Dvar* vehHelicopterMaxAccel;
extern const Dvar* vehHelicopterMaxAccelVertical;
extern const Dvar* vehHelicopterMaxYawRate;
extern const Dvar* vehHelicopterMaxYawAccel;
extern const Dvar* vehHelicopterMaxPitch;
extern const Dvar* vehHelicopterMaxRoll;
extern const Dvar* vehHelicopterLookaheadTime;
extern const Dvar* vehHelicopterHoverSpeedThreshold;
extern const Dvar* vehHelicopterRightStickDeadzone;
extern const Dvar* vehHelicopterStrafeDeadzone;
extern const Dvar* vehHelicopterScaleMovement;
extern const Dvar* vehHelicopterPitchOffset;
extern const Dvar* vehHelicopterSoftCollisions;
extern const Dvar* vehHelicopterDecelerationFwd;
extern const Dvar* vehHelicopterDecelerationSide;
extern const Dvar* vehHelicopterDecelerationUp;
extern const Dvar* vehHelicopterTiltSpeed;
extern const Dvar* vehHelicopterTiltFromAcceleration;
extern const Dvar* vehHelicopterTiltFromDeceleration;
extern const Dvar* vehHelicopterTiltFromVelocity;
extern const Dvar* vehHelicopterTiltFromControllerAxes;
extern const Dvar* vehHelicopterTiltFromFwdAndYaw;
extern const Dvar* vehHelicopterTiltFromFwdAndYaw_VelAtMaxTilt;
extern const Dvar* vehHelicopterJitterJerkyness;
extern const Dvar* vehHelicopterTiltMomentum;
extern const Dvar* vehHelicopterBoundsRadius;
extern const Dvar* vehSubmarineYawDampening;
extern const Dvar* vehSubmarinePitchDampening;
extern const Dvar* vehSubmarineRollDampening;
extern const Dvar* vehSubmarinePitchRestore;
extern const Dvar* vehSubmarineRollRestore;
extern const Dvar* vehSubmarineMinVelNoRestore;
extern const Dvar* vehSubmarineForwardDampening;
extern const Dvar* vehSubmarineLateralDampening;
extern const Dvar* vehSubmarineMaxUpPitch;
extern const Dvar* vehSubmarineMaxDownPitch;
extern const Dvar* vehSubmarineMaxRoll;
extern const Dvar* vehSubmarineMaxForwardAccel;
extern const Dvar* vehSubmarineMaxReverseAccel;
extern const Dvar* vehSubmarineMinForwardVel;
extern const Dvar* vehSubmarineMaxForwardVel;
extern const Dvar* vehSubmarineMaxReverseVel;
extern const Dvar* vehSubmarineMaxLateralVel;
extern const Dvar* vehSubmarineMaxPositiveBuoyancy;
extern const Dvar* vehSubmarineMaxNegativeBuoyancy;
extern const Dvar* vehSubmarineStoppedVel;
extern const Dvar* vehSubmarineMaxForwardPitchAccel;
extern const Dvar* vehSubmarineMaxForwardYawAccel;
extern const Dvar* vehSubmarineMaxReversePitchAccel;
extern const Dvar* vehSubmarineMaxReverseYawAccel;
extern const Dvar* vehSubmarineMaxStoppedPitchAccel;
extern const Dvar* vehSubmarineMaxStoppedYawAccel;
extern const Dvar* vehSubmarineMaxRollAccel;
extern const Dvar* vehSubmarineControls;
extern const Dvar* vehSubmarineInvertUpDown;
extern const Dvar* vehSubmarineAllowInSolid;
extern const Dvar* vehSubmarineSideProbeMinDist;
extern const Dvar* vehSubmarineSideProbeMaxDist;
extern const Dvar* vehSubmarineFwdProbeTime;
extern const Dvar* vehSubmarineSideCollMaxAngAccel;
extern const Dvar* vehSubmarineSideCollMaxAccel;
extern const Dvar* vehSubmarineFwdCollMaxAngAccel;
extern const Dvar* vehSubmarineFwdCollMaxAccel;
extern const Dvar* vehSubmarineMaxFwdVelRef;
extern const Dvar* vehSubmarineHorizControlGamma;
extern const Dvar* vehSubmarineVertControlGamma;
extern const Dvar* vehSubmarineBodyRelRotation;
extern const Dvar* vehSubmarineRollDrivenYaw;

// The current value of a float setting, or the fallback before the settings are registered.
float VEH_DvarFloat(const Dvar* dvar, float fallback);
// Choose the fallback as a real mode of the caller: VEH_UpdateCameraToggle passes 1, which is its
// forced third person value.
int32_t VEH_DvarInt(const Dvar* dvar, int32_t fallback);
