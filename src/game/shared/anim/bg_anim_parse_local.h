#pragma once
// What the animation script's block parser and its command reader share.
#include <cstdint>

#include "game/shared/anim/bg_anim_script.h"

struct AnimParseState {
  AnimScriptData* data;
  AnimNameListEntry* nameList;  // pass 1 only
  uint32_t* nameCount;
  uint8_t* markers;  // pass 2 only
  bool pass2;
  int32_t moveType;  // 0 outside a move-type block
  int32_t event;     // -1 outside an event
  int32_t syncGroup;  // index + 1, 0 none
  bool noPitchAiming;
  AnimStringItem aimSetNames[MAX_AIM_SETS + 1];
  int32_t numAimSets;
  AnimStringItem leanSetNames[MAX_LEAN_SETS + 1];
  int32_t numLeanSets;
  AnimStringItem syncGroupNames[MAX_SYNC_GROUPS + 1];
  int32_t numSyncGroups;
};
extern AnimParseState g_animParse;

// Gives a token back by moving the cursor back over it.
void BG_AnimGiveBack(const char** cursor, const char* token);
// The token without its trailing comma (copied into buffer).
const char* BG_AnimStripComma(const char* token, char* buffer, int32_t size);

void BG_ParseCommands(const char** cursor, AnimScriptItem* item, AnimScriptData* data, uint8_t* markers);
