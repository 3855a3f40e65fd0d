// Bad-place builtins: the scripts mark timed areas that the AI of given teams avoid, through
// the navigation's bad places.
#include <cmath>
#include <cstring>

#include "ai/nav/bad_place.h"
#include "core/math.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_handlers.h"
#include "game/world/g_entity.h"
#include "script/scr_builtin.h"
#include "script/scr_string.h"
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
