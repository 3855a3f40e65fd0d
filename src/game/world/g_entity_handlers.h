#pragma once
// The per-kind entity callbacks, one row per kind, chosen by an entity's handlerRow. A slot
// may be absent; callers call only the slots that are present.
#include <cstdint>

struct gentity;

enum EntityHandlerRow : uint8_t {
  ENT_HANDLER_PLAIN = 0,
  ENT_HANDLER_TRIGGER_TOUCH = 1,
  ENT_HANDLER_TRIGGER_HURT_OFF = 2,
  ENT_HANDLER_TRIGGER_HURT_ON = 3,
  ENT_HANDLER_TRIGGER_DAMAGE = 4,
  ENT_HANDLER_MOVER = 5,
  ENT_HANDLER_MOVER_2 = 6,
  ENT_HANDLER_GRENADE = 7,
  ENT_HANDLER_FLAG_RESET = 8,
  ENT_HANDLER_ROCKET = 9,
  ENT_HANDLER_PLAYER = 10,
  ENT_HANDLER_PLAYER_NO_CONTROLLER = 11,
  ENT_HANDLER_PLAYER_NO_DIE = 12,
  ENT_HANDLER_BODY_CLONE = 13,
  ENT_HANDLER_TURRET = 14,
  ENT_HANDLER_TURRET_2 = 15,
  ENT_HANDLER_WEAPON_ITEM_TIMED = 16,
  ENT_HANDLER_WEAPON_ITEM_DROP = 17,
  ENT_HANDLER_ITEM = 18,
  ENT_HANDLER_MOVER_3 = 19,
  ENT_HANDLER_FREE_ON_THINK = 20,
  ENT_HANDLER_VEHICLE = 21,
  ENT_HANDLER_AGENT = 22,
  ENT_HANDLER_AGENT_NO_DIE = 23,
  ENT_HANDLER_SCRIPTABLE = 24,
  ENT_HANDLER_COUNT = 25,
};

struct EntityHandler {
  void (*onThink)(gentity* self);
  void (*onReached)(gentity* self);
  void (*onTrigger)(gentity* self);
  void (*onTouch)(gentity* self, gentity* other, int32_t touched);
  void (*onUse)(gentity* self, gentity* other, gentity* activator);
  void (*onPain)(gentity* self, gentity* attacker, int32_t damage, const float* point, int32_t meansOfDeath,
                 const float* direction, int32_t hitLocation, uint32_t weapon, bool alternate);
  void (*onDeath)(gentity* self, gentity* inflictor, gentity* attacker, int32_t damage, int32_t meansOfDeath,
                  uint32_t weapon, bool alternate, const float* direction, int32_t hitLocation, int32_t timeOffset);
  // Called before the bones of the mask of the entity's animated model are calculated.
  void (*onBoneControl)(gentity* self, uint32_t* boneMask);
  int32_t meansOfDeath;
  int32_t splashMeansOfDeath;
};

extern EntityHandler g_entityHandlers[ENT_HANDLER_COUNT];
