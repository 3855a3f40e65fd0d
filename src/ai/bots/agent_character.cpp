// The agent's character record: the names its animated model is built from.
#include <cstdint>

#include "ai/bots/agent_services.h"
#include "game/players/p_client_life.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/world/g_entity.h"
#include "script/scr_string.h"

namespace {
// The character record keeps names for the first six attachments only.
constexpr int32_t kRecordParts = 6;
}  // namespace

bool Agent_StoreCharacterNames(const gentity* ent, ClientAnimInfo* ci) {
  const char* body = G_ModelNameOrEmpty(ent->model);
  const bool changed = G_StoreAnimName(ci->modelName, sizeof(ci->modelName), body);
  ci->modelValid = body[0] ? 1 : 0;
  // A rebuild right after an attach or detach must show it, not wait for the end of the frame.
  for (int32_t i = 0; i < kRecordParts; ++i) {
    ClientPartModel& part = ci->partModels[i];
    const char* model = ent->attachModels[i] ? G_ModelNameOrEmpty(ent->attachModels[i]) : "";
    const char* tag = ent->attachModels[i] && ent->attachTags[i] ? ScrStr_ToText(ent->attachTags[i]) : nullptr;
    G_StoreAnimName(part.modelName, sizeof(part.modelName), model);
    G_StoreAnimName(part.tagName, sizeof(part.tagName), tag ? tag : "");
    part.present = model[0] ? 1 : 0;
  }
  return changed;
}

void Agent_UpdateCharacter(gentity* ent) {
  if (!ent || !ent->agentRec) return;
  if (ClientAnimInfo* ci = BG_GetClientAnimInfo(G_EntityNumber(ent))) Agent_StoreCharacterNames(ent, ci);
}
