#pragma once
// The agent records: one per agent slot, entity number 18 + slot. Each begins with the
// agent's player state; the rest is what the server reads as the agent's session.
#include <cstddef>
#include <cstdint>

#include "ai/nav/ai_ent_handle.h"
#include "game/players/p_game_client.h"
#include "game/shared/player_state.h"
#include "game/shared/user_cmd.h"
#include "script/scr_string.h"

constexpr int32_t AGENT_COUNT = 24;

// Bits of Agent::controlFlags.
constexpr uint32_t AGENT_ACTIVE = 0x1;
constexpr uint32_t AGENT_DEAD = 0x2;
constexpr uint32_t AGENT_SCRIPTED = 0x4;
constexpr uint32_t AGENT_USE_ENABLED = 0x8;

// The part of an agent that snapshots send to clients.
struct AgentNetState {
  int32_t entityNumber;  // 2047 while the slot is free
  int32_t team;
  int32_t modelIndex;
  int32_t weaponModeFlag;
  int32_t attachModels[6];
  int32_t attachTags[6];
  int32_t scriptWords[2];
  uint32_t perks[2];
  int32_t mantle[12];
  int32_t endFrameWord;
  int32_t name;
};
static_assert(sizeof(AgentNetState) == 136);

struct Agent {
  PlayerState ps;
  AgentNetState state;
  UserCmd cmd;
  UserCmd prevCmd;
  float aimTargetOffset[3];
  float weaponView[21];
  float damageFlash;
  float aimAngles[2];  // the view angles the weapon aims along: the view with the weapon view offset
  float rollKick;
  float pitchKick;
  int32_t lastFeedbackTime;
  int32_t healthDamage;
  int32_t absorbedDamage;
  float damageDir[3];
  int32_t damageNoDir;
  int32_t maxHealth;
  int32_t deathTime;
  int32_t lastCmdTime;
  uint32_t controlFlags;
  char displayName[8];
  ScrStringId riotShieldTag;  // where the attached riot shield sits
  uint32_t heldButtons;
  uint32_t previousButtons;
  uint32_t newButtons;
  EntHandle useEntity;
  int32_t useFlag;
  uint16_t rememberedEntities[2];
  uint32_t exchangedWeapon;
  uint32_t exchangedWeaponFlags;
  float weaponScales[2];
  // What the per-frame action notifies last reported, and the position history.
  uint32_t lastReportedWeapon;
  uint32_t actionState;
  PositionHistory positionHistory;
  int32_t useHoldStartTime;  // level time the held use began
  float aimSpreadScale;      // the aim spread scale / 255 that weapon fire mixes, copied at end of frame
};
static_assert(offsetof(Agent, state) == 13056);
static_assert(sizeof(Agent) == 13672);

extern Agent g_agents[AGENT_COUNT];
