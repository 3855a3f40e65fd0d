#pragma once
// The vehicle settings.
#include <cstdint>

struct Dvar;

void VEH_DefineDvars();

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

// The current value of a float setting, or the fallback before the settings are registered.
float VEH_DvarFloat(const Dvar* dvar, float fallback);
int32_t VEH_DvarInt(const Dvar* dvar, int32_t fallback);
