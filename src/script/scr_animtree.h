#pragma once
// Anim tree files: references to animations by name, collected from compiled code and game
// code, resolved into (tree number << 16) | anim index once each tree's file is parsed into an
// anim set.
#include <cstdint>

#include "anim/xanim.h"
#include "script/scr_string.h"

constexpr int32_t SCR_ANIMTREE_USERS = 2;  // user 1 is the scripts'
constexpr int32_t SCR_MAX_ANIMTREES = 127;  // per user, numbered 1..127

// The anim tree phase: open from Scr_BeginLoadScripts to Scr_EndAnimTreePhase (or
// Scr_FreeScripts).
void Scr_BeginAnimTreePhase();
void Scr_EndAnimTreePhase();
bool Scr_IsAnimTreePhaseOpen();

// The #using_animtree of the file being compiled (0: none) and its tree number (0: none).
struct ScrUsingAnimTree {
  int32_t tree;
  int32_t number;
};
ScrUsingAnimTree Scr_SaveUsingAnimTree();
void Scr_RestoreUsingAnimTree(ScrUsingAnimTree saved);
int32_t Scr_GetUsingAnimTreeNumber();

// Finds or adds the tree; number = its number in this user's list (0 when this user has not
// used it). The result names the tree's record.
int32_t Scr_UsingAnimTree(const char* treeName, int32_t* number, int32_t user);
void Scr_SetUsingAnimTree(const char* treeName, const void* codePos);
// slot: 8 bytes that receive the animation value when the tree loads.
void Scr_AddUsingAnimReference(void* slot, ScrStringId name, const void* codePos);
void Scr_AddAnimReference(const char* treeName, const char* animName, void* slot, int32_t user);

void Scr_LoadAnimTrees(XAnimAllocFn alloc, int32_t user);
void Scr_LoadAnimTree(int32_t number, XAnimAllocFn alloc, int32_t user);
XAnimSet* Scr_FindAnimTreeAnims(const char* treeName);
XAnimSet* Scr_GetAnimTreeAnims(int32_t number);
int32_t Scr_FindAnimTreeIndex(const XAnimSet* set, int32_t user);
void Scr_SetAnimCheck(bool on);

// Where anim tree texts come from (null: the asset database's raw files). The reader returns
// the text of the path, or null when there is none.
void Scr_SetAnimTreeTextReader(const char* (*read)(const char* path));

[[noreturn]] void Scr_FatalCompileError(const void* codePos, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
