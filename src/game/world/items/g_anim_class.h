#pragma once
// Anim-class mode of players and agents: the class choice, the per-frame update and the state
// the class keeps beside the entity's animation record. The mode flag lives in the record
// (`useAnimClass`), and so does an agent's script-owned tree; a client's record holds the
// player tree of the level, so a client's class tree is kept here.
#include <cstdint>

#include "anim/anim_class.h"

struct gentity;
struct XAnimTree;
struct XAnimSet;

constexpr int32_t ANIMCLASS_RECORD_COUNT = 42;  // 18 clients, then 24 agents

struct AnimClassRecord {
  XAnimTree* tree;  // a client's class tree, script-owned; agents use their record's
  const XAnimSet* treeSet;
  // What the class last started on the tree, so that a state plays from its start only once.
  AnimClassInstance instance;
};

AnimClassRecord* G_AnimClassRecord(const gentity* ent);
// The anim-class mode flag of the entity's animation record (false without a record).
bool G_AnimClassMode(const gentity* ent);
// The entity's class tree: an agent's record tree, a client's kept one.
XAnimTree* G_AnimClassTree(const gentity* ent);
// After the record was read back from a history state: the flag again from bit 0 of the
// anim word, an agent's tree rebuilt for its anim set unless it already uses it, and a
// client's class tree let go.
void G_RestoreAnimClassRecord(gentity* ent);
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
