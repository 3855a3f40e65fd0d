// The remaining player methods of the 229-row table: command notifications, an effect only one
// player sees, nameplate sets, the second model, placement tests, an AI notice, two path-node
// methods that share the table and constant answers.
#include <cstring>

#include "ai/bots/agent.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/path_node.h"
#include "ai/nav/sentient.h"
#include "core/cmd_notify.h"
#include "core/math.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_player_resolve.h"
#include "game/builtins/gscr_handlers.h"
#include "game/players/p_game_client.h"
#include "game/players/p_player_words.h"
#include "game/shared/bg_events.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_sentry_placement.h"
#include "script/scr_builtin.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "server/sv_world.h"
#include "vehicles/veh_services.h"

namespace {

// An object reference holds its class in the upper 16 bits and its index in the lower 16, so
// 0x0002000A is path node 10.
constexpr uint32_t kPathNodeClass = 2;
// The perception event of a scripted notice.
constexpr int32_t kNoticeScripted = 19;

// Nameplate-set value of an argument: 0 for undefined or "", else the set's index + 1.
int32_t NameplateSetArg(int32_t i) {
  if (Scr_ArgType(i) == SCR_UNDEFINED) return 0;
  const char* name = Scr_ArgText(i);
  // The index is moved up by one so that 0 stays free to mean no set; the set at index 0 is stored
  // as 1.
  return name[0] ? G_NameplateSetIndex(name) + 1 : 0;
}

// Pushes the vector and then moves it into the array below it under the given key, so an array
// must already have been returned.
void SetVectorField(const float* v, const char* key) {
  Scr_ReturnVector(v);
  Scr_SetReturnedArrayField(ScrStr_FindText(key));
}

// The placement result as an array with "result", "origin", "angles" and, when there is one,
// "entity".
void ReturnPlacement(int32_t result, const float* origin, const float* angles, int32_t groundEntity) {
  // The array comes first because each value after it is pushed and then stored into it as a
  // field.
  Scr_ReturnNewArray();
  Scr_ReturnInt(result);
  Scr_SetReturnedArrayField(ScrStr_FindText("result"));
  SetVectorField(origin, "origin");
  SetVectorField(angles, "angles");
  if (groundEntity != NoEntityNumber) {
    Scr_ReturnEntityRef(groundEntity, 0);
    Scr_SetReturnedArrayField(ScrStr_FindText("entity"));
  }
}

// A path node's record from a method's reference; another class is a script error.
pathnode* PathNodeOf(uint32_t objectRef) {
  pathnode* node = (objectRef >> 16) == kPathNodeClass ? PathNode_FromIndex(static_cast<int32_t>(objectRef & 0xFFFF)) : nullptr;
  if (!node) Scr_RaiseError();
  return node;
}

}  // namespace

void GScr_PlayerNotifyOnPlayerCommand(uint32_t entityRef) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (!ent) return;
  if (Scr_ArgCount() != 2) {
    Scr_RaiseError();
    return;
  }
  const char* notify = Scr_ArgText(0);
  // The script passes the notify name first and the command second; the registration takes them
  // the other way round.
  Cmd_RegisterNotification(G_EntityNumber(ent), Scr_ArgText(1), notify);
}

void GScr_PlayerPlayFxForPlayer(uint32_t entityRef) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (!ent) return;
  const int32_t argc = Scr_ArgCount();
  if (argc < 2 || argc > 4) {
    Scr_RaiseError();
    return;
  }
  // Forward and up stay unset unless the script gives them, which is why null is passed below for
  // a missing one and not the array.
  float origin[3], forward[3], up[3];
  const int32_t id = Scr_ArgInt(0);
  Scr_ArgVector(1, origin);
  if (argc > 2) Scr_ArgVector(2, forward);
  if (argc > 3) Scr_ArgVector(3, up);
  // The event entity is hidden from every client whose bit is set in its mask word. For player 3
  // the word becomes 0xFFFFFFF7, which leaves only that player's bit clear. If no event could be
  // spawned, nothing is returned.
  gentity* event = G_SpawnEffectEventEntity(id, origin, argc > 2 ? forward : nullptr, argc > 3 ? up : nullptr);
  if (!event) return;
  // Every client but this player skips the entity.
  event->hiddenFromClients[0] = ~(1u << G_EntityNumber(ent));
  G_ScriptPushEntity(event);
}

void GScr_PlayerSetNameplateSets(uint32_t entityRef) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  if (!ent) return;
  if (Scr_ArgCount() != 2) {
    Scr_RaiseError();
    return;
  }
  // Both arguments are converted before either is stored, so the pair is replaced together.
  const int32_t a = NameplateSetArg(0);
  const int32_t b = NameplateSetArg(1);
  // Agents keep the two values in their script words and players in the session's net info; the
  // writes below work on whichever was picked.
  int32_t* sets = ent->agentRec ? ent->agentRec->state.scriptWords : ent->gameClient->session.netInfo.nameplateSets;
  sets[0] = a;
  sets[1] = b;
}

void GScr_PlayerSetSecondModel(uint32_t entityRef) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  if (!ent) return;
  const char* name = Scr_ArgText(0);
  if (!name[0]) {
    Scr_RaiseError();
    return;
  }
  const int32_t index = G_ModelIndex(name);
  // An agent has no session, so its model index goes into a word of its player state.
  if (ent->agentRec)
    PS_SetWord(&ent->agentRec->ps, PS_SECOND_MODEL_OFFSET, index);
  else
    ent->gameClient->session.secondModelIndex = index;
}

void GScr_PlayerGetSecondModel(uint32_t entityRef) {
  // Only clients are accepted, and the index is read from the session, so an agent's second model
  // cannot be asked for here.
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (ent) Scr_ReturnStringId(G_ModelNameForIndex(ent->gameClient->session.secondModelIndex));
}

void GScr_PlayerCanPlaceSentry(uint32_t entityRef) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (!ent) return;
  const int32_t argc = Scr_ArgCount();
  if (argc > 2) {
    Scr_RaiseError();
    return;
  }
  // The first argument asks for the ground entity; when it is absent or 0, a null pointer goes to
  // the test. A missing radius is passed as -1.
  const bool wantEntity = argc > 0 && Scr_ArgInt(0) != 0;
  const float radius = argc > 1 ? Scr_ArgFloat(1) : -1.0f;
  float origin[3] = {}, angles[3] = {};
  int32_t ground = NoEntityNumber;
  const bool result = G_PlayerCanPlaceSentry(ent->gameClient, origin, angles, wantEntity ? &ground : nullptr, radius);
  // A failed test still returns the whole array, with "result" 0 and the origin and angles as the
  // test left them. They start as zeros. "entity" appears only if it was asked for and found.
  ReturnPlacement(result ? 1 : 0, origin, angles, wantEntity ? ground : NoEntityNumber);
}

void GScr_PlayerPlacementTest6(uint32_t entityRef) {
  gentity* ent = GScr_ClientEntityOf(entityRef);
  if (!ent) return;
  if (Scr_ArgCount() != 6) {
    Scr_RaiseError();
    return;
  }
  float values[6];
  for (int32_t i = 0; i < 6; ++i) values[i] = Scr_ArgFloat(i);
  float origin[3] = {}, angles[3] = {};
  const int32_t result = G_PlayerGroundPlacementTest(ent, values, origin, angles);
  // The test's number is returned unchanged, not reduced to 0 or 1 as in
  // GScr_PlayerCanPlaceSentry, and no ground entity is reported.
  ReturnPlacement(result, origin, angles, NoEntityNumber);
}

void GScr_PlayerAINoticeEntity(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  // The entity itself must have an AI, or the script gets an error. The noticed entity is treated
  // more loosely: one that does not resolve or is not a sentient is ignored.
  if (!ent || !ent->sentientRec || !ent->sentientRec->ai) {
    Scr_RaiseError();
    return;
  }
  gentity* other = G_EntityByNumberChecked(Scr_ArgEntityRef(0));
  if (!other) return;
  if (other->sentientRec) AI_NoticeSentient(ent->sentientRec->ai, other->sentientRec, kNoticeScripted);
}

void GScr_NodeGetNumber(uint32_t objectRef) {
  if ((objectRef >> 16) != kPathNodeClass) {
    Scr_RaiseError();
    return;
  }
  // The number is the lower half of the reference itself, so no node record is fetched: 0x00020015
  // gives 21.
  Scr_ReturnInt(static_cast<int32_t>(objectRef & 0xFFFF));
}

void GScr_NodeTestLinkedFlag2(uint32_t objectRef) {
  pathnode* node = PathNodeOf(objectRef);
  if (node) Scr_ReturnInt(PathNode_TestLinkedFlag2(node) ? 1 : 0);
}

void GScr_PlayerReturnTrueForClient(uint32_t entityRef) {
  // For an entity that does not resolve to a client, this method pushes no result.
  if (GScr_ClientEntityOf(entityRef)) Scr_ReturnInt(1);
}

void GScr_PlayerReturnEmptyText(uint32_t) { Scr_ReturnText(""); }
