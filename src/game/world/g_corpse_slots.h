#pragma once
// The two corpse rings: 8 player corpse slots (entities 42..49) and 8 agent corpse slots
// (entities 50..57). Each slot names the entity it holds (-1 none) and keeps the animation
// tree or data of the body it shows, its animation state, and whether it falls or has settled.
#include <cstdint>

#include "game/shared/anim/bg_anim_script.h"

struct XAnimTree;

constexpr int32_t CORPSE_SLOT_COUNT = 8;

struct PlayerCorpseSlot {
  int32_t entityNumber;  // -1 none
  XAnimTree* animTree;
  ClientAnimInfo anim;
  int32_t entityWords[2];  // entity-state words 23 and 24 of the corpse, copied every frame
  uint8_t falling;
  uint8_t settled;
  uint8_t scriptState;  // the state byte scripts switch on the corpse
};

struct AgentCorpseSlot {
  int32_t entityNumber;  // -1 none
  XAnimTree* animTree;   // the slot's own tree, kept while later bodies use the same set
  ClientAnimInfo anim;
  int32_t tailWords[2];  // the two words after the animation state, zeroed every frame
  uint8_t falling;
  uint8_t settled;
  uint8_t fourLegged;  // the body was a four-legged agent of an animation class
  int32_t time;        // level time the body was left
};

extern PlayerCorpseSlot g_playerCorpseSlots[CORPSE_SLOT_COUNT];
extern AgentCorpseSlot g_agentCorpseSlots[CORPSE_SLOT_COUNT];

struct Trajectory;
// A body left by a player or an agent falls from where it was left, keeping at most the clone
// speed sideways (both ways) and all of its fall.
void G_StartBodyFall(Trajectory* t, const float* base, const float* velocity);
