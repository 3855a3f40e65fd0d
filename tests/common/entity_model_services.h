#pragma once
// The model services the game gives the entity model build, as the game's own: models are found
// in the fixture's zone, and an instance starts on the tree of the record its client number names
// (none for -1). Also a readable list of an instance's models.
#include <cstdint>
#include <string>
#include <vector>

#include "anim/dobj.h"
#include "game/players/p_client_life.h"
#include "game/shared/anim/bg_anim_script.h"

namespace modeltest {

inline void FreeModel(int32_t entityNumber, int32_t) { DObj_FreeForEntityNum(entityNumber); }

inline DObj* CreateModel(int32_t entityNumber, int32_t clientNumber, const DObjModelEntry* list, int32_t count) {
  const ClientAnimInfo* record = clientNumber >= 0 ? BG_GetClientAnimInfo(clientNumber) : nullptr;
  DObj_FreeForEntityNum(entityNumber);
  return DObj_CreateForEntity(list, static_cast<uint16_t>(count), record ? record->animTree : nullptr, entityNumber);
}

// Gives a game context these services, the player body builder and the fixture's model lookup.
inline void InstallModelServices(BgContext* context, XModel* (*findModel)(const char*)) {
  context->models.bodyModels = G_PlayerBodyModels;
  context->models.findModel = findModel;
  context->models.freeModel = FreeModel;
  context->models.createModel = CreateModel;
}

// Each model of the instance as "name" or "name@parent tag".
inline std::vector<std::string> ModelsOf(const DObj* obj) {
  std::vector<std::string> out;
  if (!obj) return out;
  for (int32_t i = 0; i < DObj_GetModelCount(obj); ++i) {
    std::string entry = DObj_GetModel(obj, i)->name;
    if (const char* tag = DObj_GetModelParentBoneName(obj, i)) entry += std::string("@") + tag;
    out.push_back(entry);
  }
  return out;
}

}  // namespace modeltest
