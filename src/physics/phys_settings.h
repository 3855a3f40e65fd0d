/*
 * Declares the pointers through which physics code reads its console variables, plus the call that
 * resets physics storage. A value is read through its pointer at the moment of use, as in
 * physVeh_pathConstraintCfm->current.value, so a change takes effect the next time the reading
 * code runs. The pointers must be set by registration before any physics code follows them.
 */
#pragma once
// The physics console variables; registered once at start-up, read where they are used.
#include "core/dvar.h"

extern const Dvar* phys_cfm;
extern const Dvar* phys_erp;
extern const Dvar* phys_mcv;
extern const Dvar* phys_mcv_ragdoll;
extern const Dvar* phys_mcv_vehicle;
extern const Dvar* phys_csl;
extern const Dvar* phys_gravity;
extern const Dvar* phys_gravity_ragdoll;
extern const Dvar* phys_autoDisableLinear;
extern const Dvar* phys_bulletUpBias;
extern const Dvar* phys_bulletSpinScale;
extern const Dvar* phys_qsi;
extern const Dvar* phys_reorderConst;
extern const Dvar* phys_noIslands;
extern const Dvar* phys_collUseEntities;
extern const Dvar* phys_autoDisableAngular;
extern const Dvar* phys_autoDisableTime;
extern const Dvar* phys_autoDisableFastLinear;
extern const Dvar* phys_autoDisableFastAngular;
extern const Dvar* phys_autoDisableFastTime;
extern const Dvar* phys_contact_cfm;
extern const Dvar* phys_contact_erp;
extern const Dvar* phys_contact_cfm_ragdoll;
extern const Dvar* phys_contact_erp_ragdoll;
extern const Dvar* phys_contact_cfm_vehicle;
extern const Dvar* phys_contact_erp_vehicle;
extern const Dvar* phys_contact_cfm_vehicleSoft;
extern const Dvar* phys_contact_erp_vehicleSoft;
extern const Dvar* phys_joint_cfm;
extern const Dvar* phys_joint_stop_cfm;
extern const Dvar* phys_joint_stop_erp;
extern const Dvar* phys_frictionScale;
extern const Dvar* phys_dragLinear;
extern const Dvar* phys_dragAngular;
extern const Dvar* phys_jitterMaxMass;
extern const Dvar* phys_gravityChangeWakeupRadius;
extern const Dvar* phys_jointPullThreshold;
// PhysVeh_SetPathTarget divides by this integer, so it must stay above zero.
extern const Dvar* physVeh_StepsPerFrame;
extern const Dvar* physVeh_minImpactMomentum;
extern const Dvar* physVeh_slideReductionForHighSpeed;
extern const Dvar* physVeh_explodeForce;
extern const Dvar* physVeh_explodeSpinScale;
extern const Dvar* physVeh_pathConstraintCfm;
extern const Dvar* physVeh_pathConstraintErp;
extern const Dvar* physVeh_collideWithClipOnly;
// Works as a one-shot: PhysVeh_StepWheels lifts the first vehicle it steps while this is set, then
// switches it back to false.
extern const Dvar* physVeh_jump;

// Clears all physics storage, builds the collision spaces and the pools; Phys_RegisterDvars
// runs it before registering.
void Phys_ResetStorage();
