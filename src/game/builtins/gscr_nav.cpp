// Bad-place and path-link builtins: the scripts mark timed areas that the AI of given teams
// avoid, cut and restore links between path nodes, and make entities block the links they
// cover, through the navigation's services.
#include <cmath>
#include <cstring>

#include "ai/nav/ai_sight_lines.h"
#include "ai/nav/bad_place.h"
#include "ai/nav/path_link_breaks.h"
#include "ai/nav/path_node.h"
#include "core/math.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_handlers.h"
#include "game/shared/bg_events.h"
#include "game/world/g_entity.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_string.h"
#include "script/scr_value.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"

namespace {

constexpr int32_t kDefaultTeams = 6;  // axis and allies
constexpr uint32_t kGameFlagBadPlaceEntity = 0x80000000u;

struct BadPlaceArgs {
  ScrStringId name;
  int32_t durationMs;
  int32_t teams;
  int32_t filter;
};

// Name (empty: none) and duration of arguments 0 and 1.
void ArgNameAndDuration(BadPlaceArgs* out) {
  const ScrStringId name = Scr_ArgStringId(0);
  out->name = name && *ScrStr_ToText(name) ? name : 0;
  out->durationMs = static_cast<int32_t>(std::ceil(Scr_ArgFloat(1) * 1000.0f));
}

// Teams from argument `first` on, with the only-sky option.
void ArgTeams(int32_t first, BadPlaceArgs* out) {
  int32_t teams = GScr_ArgTeamMask(first);
  if (teams == 0) teams = kDefaultTeams;
  out->filter = 0;
  if (teams & 1) {
    for (int32_t i = first; i < Scr_ArgCount(); ++i) {
      const ScrStringId word = Scr_ArgStringId(i);
      if (word && std::strcmp(ScrStr_ToText(word), "only_sky") == 0) {
        teams &= ~1;
        out->filter = BAD_PLACE_FILTER_SKY;
      }
    }
  }
  out->teams = teams;
}

void RequireMoreThan(int32_t n) {
  if (Scr_ArgCount() <= n) Scr_RaiseError();
}

// The spawned path node a class-2 reference names, else a script error.
pathnode* NodeOfRef(uint32_t ref) {
  const int32_t index = static_cast<int32_t>(ref & 0xffffu);
  pathnode* node = (ref >> 16) == SCR_CLASS_PATHNODE && index < PathNode_GetSpawnedCount() ? PathNode_FromIndex(index)
                                                                                            : nullptr;
  if (!node) Scr_RaiseError();
  return node;
}

pathnode* ArgNode(int32_t i) {
  const ScrValue* v = Scr_ArgValue(i);
  if (v->type != SCR_OBJECT || Scr_GetObjectKind(v->u.objectValue) != SCR_KIND_ENTITY) {
    Scr_RaiseError();
    return nullptr;
  }
  return NodeOfRef(Scr_ObjectToEntityRef(v->u.objectValue));
}

// Node a, node b and whether only a's links to b are meant, from 2 or 3 arguments.
bool NodePairArgs(pathnode** a, pathnode** b, bool* oneWay) {
  const int32_t n = Scr_ArgCount();
  if (n < 2 || n > 3) {
    Scr_RaiseError();
    return false;
  }
  *a = ArgNode(0);
  if (!*a) return false;
  *b = ArgNode(1);
  if (!*b) return false;
  *oneWay = n == 3 && Scr_ArgInt(2) != 0;
  return true;
}

constexpr uint32_t kDisconnectsPaths = 0x8000000u;
constexpr int32_t kPathBlockerContents = 0x2834015;

// An entity may be made to block paths unless it is a script brush model or its contents
// would not stop a walker; one that already blocks them passes.
gentity* PathBlockingEntity(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent || PathNode_EntityDisconnectsPaths(ent)) return ent;
  const bool brushModel = ent->classname && std::strcmp(ScrStr_ToText(ent->classname), "script_brushmodel") == 0;
  if (brushModel || (ent->world.contents & kPathBlockerContents) == 0) {
    Scr_RaiseError();
    return nullptr;
  }
  ent->gameFlags |= kDisconnectsPaths;
  return ent;
}

}  // namespace

void GScr_BadPlaceCylinder() {
  RequireMoreThan(4);
  BadPlaceArgs a;
  ArgNameAndDuration(&a);
  BadPlaceArc arc{};
  Scr_ArgVector(2, arc.origin);
  arc.radius = Scr_ArgFloat(3);
  arc.halfHeight = Scr_ArgFloat(4) * 0.5f;
  arc.yawStart = 0.0f;
  arc.yawEnd = 360.0f;
  ArgTeams(5, &a);
  if (!BadPlace_AddArc(a.name, a.durationMs, a.teams, a.filter, &arc)) Scr_RaiseError();
}

void GScr_BadPlaceArc() {
  RequireMoreThan(7);
  BadPlaceArgs a;
  ArgNameAndDuration(&a);
  BadPlaceArc arc{};
  Scr_ArgVector(2, arc.origin);
  arc.radius = Scr_ArgFloat(3);
  arc.halfHeight = Scr_ArgFloat(4) * 0.5f;
  float dir[3] = {};
  Scr_ArgVector(5, dir);
  const float centre = Math_VecToYaw(dir);
  const float left = Scr_ArgFloat(6);
  const float right = Scr_ArgFloat(7);
  if (left < 0.0f || right < 0.0f) return Scr_RaiseError();
  float start = centre - left;
  float end = centre + right;
  if (end - start >= 360.0f) {
    start = 0.0f;
    end = 360.0f;
  } else {
    start = Math_AngleWrap360(start);
    end = Math_AngleWrap360(end);
  }
  arc.yawStart = start;
  arc.yawEnd = end;
  ArgTeams(8, &a);
  if (!BadPlace_AddArc(a.name, a.durationMs, a.teams, a.filter, &arc)) Scr_RaiseError();
}

void GScr_BadPlaceEntity() {
  RequireMoreThan(2);
  BadPlaceArgs a;
  ArgNameAndDuration(&a);
  gentity* ent = G_EntityByNumberChecked(Scr_ArgEntityRef(2));
  if (!ent) return;
  ArgTeams(3, &a);
  if (!BadPlace_AddVolume(a.name, a.durationMs, a.teams, a.filter, ent)) return Scr_RaiseError();
  ent->gameFlags |= kGameFlagBadPlaceEntity;
}

void GScr_BadPlaceGlobal() {
  RequireMoreThan(1);
  BadPlaceArgs a;
  ArgNameAndDuration(&a);
  ArgTeams(2, &a);
  if (!BadPlace_AddGlobal(a.name, a.durationMs, a.teams, a.filter)) Scr_RaiseError();
}

void GScr_BadPlaceDelete() {
  if (Scr_ArgCount() != 1) return Scr_RaiseError();
  const ScrStringId name = Scr_ArgStringId(0);
  if (!name || !*ScrStr_ToText(name)) return Scr_RaiseError();
  BadPlace_DeleteByName(name);
}

// Group (b, a) holds a's links to b; group (a, b) b's links to a.
void GScr_DisconnectNodePair() {
  pathnode *a, *b;
  bool oneWay;
  if (!NodePairArgs(&a, &b, &oneWay)) return;
  PathNode_DisconnectNode(b, a);
  if (!oneWay) PathNode_DisconnectNode(a, b);
}

void GScr_ConnectNodePair() {
  pathnode *a, *b;
  bool oneWay;
  if (!NodePairArgs(&a, &b, &oneWay)) return;
  PathNode_ReconnectNode(b, a);
  if (!oneWay) PathNode_ReconnectNode(a, b);
}

void GScr_NodeDisconnect(uint32_t self) {
  if (pathnode* node = NodeOfRef(self)) PathNode_DisconnectNode(node, nullptr);
}

void GScr_NodeConnect(uint32_t self) {
  if (pathnode* node = NodeOfRef(self)) PathNode_ReconnectNode(node, nullptr);
}

void GScr_EntityDisconnectPaths(uint32_t self) {
  if (gentity* ent = PathBlockingEntity(self)) PathNode_DisconnectEntityLinks(ent);
}

void GScr_EntityConnectPaths(uint32_t self) {
  if (gentity* ent = PathBlockingEntity(self)) PathNode_ReconnectEntityLinks(ent);
}

// Only a brush mover that can be a sight line takes the switch; for any other entity the call
// does nothing and reads no argument.
void GScr_EntitySetPathBlockerActive(uint32_t self) {
  gentity* ent = G_EntityByNumberChecked(self);
  if (!ent || ent->entityState.kind != ET_SCRIPTMOVER || !(ent->spawnflags & 2) || !ent->code_classname ||
      std::strcmp(ScrStr_ToText(ent->code_classname), "script_brushmodel") != 0)
    return;
  if (!AISightLines_SetEntityState(ent, Scr_ArgInt(0) != 0)) Scr_RaiseError();
}
