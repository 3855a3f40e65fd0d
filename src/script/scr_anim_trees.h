#pragma once
// What game code asks of the loaded anim tree files.
#include <cstdint>

struct XAnimSet;

// The loaded anim set of a tree, null when the tree is not loaded.
XAnimSet* Scr_FindAnimTreeAnims(const char* treeName);
// A reference from game code to an animation of a tree: the slot's first 16 bits receive the
// animation's index in the tree's set when the tree loads.
void Scr_AddAnimReference(const char* treeName, const char* animName, uint64_t* slot, int32_t user);
