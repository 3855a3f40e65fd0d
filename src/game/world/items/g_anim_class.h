#pragma once
// Anim-class mode of players and agents: the per-entity record of the script-owned anim tree
// and the mode flag, the class choice and the per-frame update.
#include <cstdint>

#include "anim/anim_class.h"

struct gentity;
struct XAnimTree;
struct XAnimSet;

constexpr int32_t ANIMCLASS_RECORD_COUNT = 42;  // 18 clients, then 24 agents

struct AnimClassRecord {
  XAnimTree* tree;  // script-owned
  const XAnimSet* treeSet;
  int32_t mode;  // 1 while in anim-class mode
  // What the class last started on the tree, so that a state plays from its start only once.
  AnimClassInstance instance;
};

AnimClassRecord* G_AnimClassRecord(const gentity* ent);
uint32_t G_EntityAnimWord(gentity* ent);
// False when the name is no anim class.
bool G_SetEntityAnimClass(gentity* ent, const char* name);
void G_CheckAnimWillFinish(gentity* ent);
void G_UpdateAnimClassEntities();
// One frame of a body's anim class on the given tree, from the state its entity carries; the
// instance remembers what was started there.
void G_UpdateEntityAnimClass(gentity* ent, XAnimTree* tree, AnimClassInstance* instance);
// The records' trees freed and the records cleared, with the game's other anim trees: nothing
// of a map's anim class mode outlives it.
void G_FreeAnimClassRecords();
