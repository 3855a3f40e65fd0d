#pragma once
// Argument decoders and small checks shared by the builtin families. Each reports misuse with a
// script error, which abandons the running builtin.
#include <cstdint>

#include "script/scr_value.h"

struct gentity;
struct GameClient;

// The entity of a method's calling object; any object class but game entities is an error.
gentity* G_EntityByNumberChecked(uint32_t entityRef);
// Argument i as an array object.
ScrVariableId GScr_ArgArray(int32_t i);
// Team bits (1 << team) of the team names from argument `first` on; "all" ends the scan.
int32_t GScr_ArgTeamMask(int32_t first);
// Bit n for each player entity n in the array of argument i; agents are accepted, set nothing.
uint32_t GScr_ArgClientMask(int32_t i);

struct ScrVectorSum {
  float sum[3];
  int32_t count;
};
// The sum and count of the vectors in the array of argument 0.
void GScr_ArgVectorArraySum(ScrVectorSum* out);
// Texts of two or more characters may hold only letters, digits and '_'.
void GScr_CheckIdentifierText(const char* text, int32_t length);
// The name must be the weapon's full name ("none" for weapon 0, any case).
void GScr_CheckWeaponName(uint32_t weapon, bool alternate, const char* name);
// Only connected clients.
void G_CheckClientConnected(const GameClient* client);

// Sorting points by distance from a reference point: true when b is farther than a.
void GScr_SetDistanceReferencePoint(const float* point);
bool GScr_CompareDistanceToPoint(const float* a, const float* b);

// Effect orientation: no forward (270, 0, 0); forward only its angles; forward and up the
// angles of the frame with forward made perpendicular to up.
void G_AnglesFromForwardUp(const float* forward, const float* up, float* angles);

// An EV_PLAY_FX event entity at the origin carrying the effect id (1..255). Its angles: no
// forward (270, 0, 0); forward only those of the forward; forward and up those of the frame
// that keeps forward and makes up perpendicular to it. A bad id, a zero forward or an up along
// the forward is a script error before anything is spawned (nullptr).
gentity* G_SpawnEffectEventEntity(int32_t id, const float* origin, const float* forward, const float* up);

// Makes a vehicle solid for the radius; when the entity it names stands horizontally closer
// than the radius and 15.125, the vehicle moves forward by the shortfall.
void G_SetVehicleCollisionRadius(gentity* ent, float radius);
