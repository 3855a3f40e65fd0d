#pragma once
// Trigger volumes: the spawn functions of their classnames, the handler rows 1 to 4, the queue
// of their "trigger" notifies and the line tests through which shots reach damage triggers.
#include <cstdint>

struct gentity;

// The per-kind words of a trigger.
constexpr int32_t TRIGGER_WORD_THRESHOLD = 0;
constexpr int32_t TRIGGER_WORD_ACCUMULATION = 1;
constexpr int32_t TRIGGER_WORD_NEXT_HURT = 2;
constexpr int32_t TRIGGER_WORD_SINGLE_USER = 3;
constexpr int32_t TRIGGER_WORD_LOOK_AT = 4;  // used only when looked at (set by script)

constexpr int32_t TRIGGER_CONTENTS = 0x405C0008;
constexpr int32_t TRIGGER_USE_CONTENTS = 0x200000;
constexpr int32_t TRIGGER_DAMAGE_HEALTH = 32000;

void G_QueueTriggerNotify(gentity* trigger, gentity* activator);
bool G_TriggerDamageAcceptsMod(const gentity* trigger, int32_t meansOfDeath);
void G_CheckHitTriggerDamage(gentity* attacker, const float* origin, const float* start, const float* end,
                             int32_t damage, int32_t meansOfDeath);
void G_CheckExplosiveTriggerDamage(gentity* attacker, const float* start, const float* end, int32_t damage,
                                   int32_t meansOfDeath);
bool G_ClientsShareTeam(const gentity* a, const gentity* b);

// Handler rows 1 to 4.
void G_TriggerTouch(gentity* self, gentity* other, int32_t touched);
void G_TriggerHurtTouch(gentity* self, gentity* other, int32_t touched);
void G_TriggerHurtToggle(gentity* self, gentity* other, gentity* activator);
void G_TriggerDamageUse(gentity* self, gentity* other, gentity* activator);
void G_TriggerDamagePainHandler(gentity* self, gentity* attacker, int32_t damage, const float* point,
                                int32_t meansOfDeath, const float* direction, int32_t hitLocation, uint32_t weapon,
                                bool alternate);
void G_TriggerDamageDie(gentity* self, gentity* inflictor, gentity* attacker, int32_t damage, int32_t meansOfDeath,
                        uint32_t weapon, bool alternate, const float* direction, int32_t hitLocation,
                        int32_t timeOffset);

// Damage of an entity (the damage rules of the game world).
void G_DamageEntity(gentity* target, gentity* inflictor, gentity* attacker, const float* dir, const float* point,
                    int32_t damage, int32_t damageFlags, int32_t meansOfDeath, uint32_t weapon, bool alternate,
                    int32_t hitLocation, int32_t attachmentSlot, uint32_t partName, int32_t timeOffset);
