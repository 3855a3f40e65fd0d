#pragma once
// What bullets and blasts need of the kinds that keep their own rules: riot shields, the
// anti-lag rewind, damage triggers, scriptables, vehicles and the AI's hearing.
#include <cstdint>

struct gentity;

// The share of a blast at origin that the entity's riot shield keeps off (0 none).
float G_RiotShieldBlastProtection(gentity* ent, const float* origin);
// The shield's own share of a blast it stopped.
void G_RiotShieldTakeBlast(gentity* ent, float damage, float visibility, float protection);
// The shield holder's shield tag axes (forward, right, up); false when it has none.
bool G_RiotShieldAxes(gentity* holder, float axes[3][3]);
// Direction byte of a hit relative to the holder's shield tag.
int32_t G_RiotShieldHitDirection(gentity* holder, const float* dir);

// Damage triggers the segment crosses, notified with the attacker (the world entity for none);
// the grenade form reaches only the triggers that take blasts along a flight.
void G_DamageTriggersAlongSegment(gentity* attacker, const float* start, const float* end, int32_t damage,
                                  int32_t meansOfDeath);
void G_GrenadeDamageTriggersAlongSegment(gentity* attacker, const float* start, const float* end, int32_t damage,
                                         int32_t meansOfDeath);

// The vehicle pushed by a blast or a bullet.
void G_VehiclePushFromDamage(gentity* vehicle, const float* dir, int32_t meansOfDeath, float scale,
                             const float* point);

// AI hearing: a point event and a line event for sentients of the team mask.
void G_AIPointEvent(gentity* source, int32_t eventKind, int32_t teamMask, const float* origin, const char* name);
void G_AILineEvent(gentity* source, int32_t teamMask, const float* start, const float* end, const char* name);
// The remote-control word of the client behind a remote-controlled missile (0 none).
uint32_t G_RemoteMissileControlWord(gentity* controller);
// The AI's notice of a projectile's impact (kind 16 bullets, 18 others) along the shot.
void G_AIMissileImpactEvent(gentity* owner, int32_t kind, const float* start, const float* end);
