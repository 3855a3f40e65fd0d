// The level's 32 objective slots and the builtins that fill them. Every check runs before the
// slot is written, so a refused call leaves the slot as it was.
#include <cmath>
#include <cstring>

#include "game/builtins/gscr_handlers.h"
#include "game/builtins/gscr_objectives.h"
#include "game/players/p_client_life.h"
#include "game/players/p_game_client.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_script_fields.h"
#include "script/scr_builtin.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"

namespace {

// The slot states in use are 0, 1, 2 and 4. This one has a name because ArgState maps "current" to
// it and GScr_ObjectiveSetCurrent must find slots already holding it, so both have to agree on the
// number.
constexpr int32_t kStateCurrent = 4;

// Returns a pointer into level.objectives, or null after a script error. Callers must test for
// null before they write.
Objective* ArgSlot(int32_t i) {
  const int32_t slot = Scr_ArgInt(i);
  if (slot < 0 || slot >= LEVEL_OBJECTIVE_COUNT) {
    Scr_RaiseError();
    return nullptr;
  }
  return &level.objectives[slot];
}

// 0..18 (18 is the first record past the players'); negatives index before the arrays.
int32_t ArgClient(int32_t i) {
  const int32_t client = Scr_ArgInt(i);
  if (client < 0 || client > GAME_CLIENT_COUNT) {
    Scr_RaiseError();
    return -1;
  }
  return client;
}

// Matches the whole name, case included. On failure *state keeps the caller's value, so callers
// must go by the return value.
bool ArgState(int32_t i, int32_t* state) {
  const char* name = ScrStr_ToText(Scr_ArgStringId(i));
  static const struct {
    const char* name;
    int32_t state;
  } kStates[] = {{"empty", 0}, {"invisible", 2}, {"current", kStateCurrent}, {"active", 1}};
  for (const auto& s : kStates)
    if (name && std::strcmp(name, s.name) == 0) {
      *state = s.state;
      return true;
    }
  Scr_RaiseError();
  return false;
}

// Rounds each component toward zero, not down: 12.9 becomes 12 and -12.9 becomes -12. Callers pass
// a local array and copy it into the slot later.
void ArgOrigin(int32_t i, float out[3]) {
  float v[3];
  Scr_ArgVector(i, v);
  for (int32_t k = 0; k < 3; ++k) out[k] = std::trunc(v[k]);
}

// Clears the flag together with the entity number, so a slot on no entity does not keep the flag
// of an earlier one. The stored origin stays as it was.
void DropEntity(Objective* o) {
  if (o->entityNumber != NoEntityNumber) {
    o->entityNumber = NoEntityNumber;
    o->entityFlag = 0;
  }
}

// Audience kind 1 with audience 0 is the same pair that GScr_ObjectiveSetTeam stores for "none".
// playerInverted can be left alone because SetPlayer writes it whenever the kind goes back to 0.
void ResetSlot(Objective* o) {
  o->state = 0;
  o->origin[0] = o->origin[1] = o->origin[2] = 0;
  o->entityNumber = NoEntityNumber;
  o->entityFlag = 0;
  o->audienceKind = 1;
  o->audience = 0;
  o->icon = 0;
}

// The meaning of audience depends on audienceKind: a client number for kind 0, a team for kind 1,
// a bit mask of clients for kind 2. The two must change together.
void SetPlayer(Objective* o, int32_t client, int32_t inverted) {
  o->audienceKind = 0;
  o->audience = client;
  o->playerInverted = inverted;
}

// Both arguments are read before either is tested, and the slot is written only when both are
// valid. Origin, state and icon are not touched.
void SetEntity(int32_t flag) {
  Objective* o = ArgSlot(0);
  gentity* ent = G_ScriptArgEntity(1);
  if (!o || !ent) return;
  DropEntity(o);
  o->entityNumber = G_EntityNumber(ent);
  o->entityFlag = flag;
}

}  // namespace

// *icon is written only on success. An empty name is valid and gives icon 0 without a material
// lookup; the longest accepted name has 63 characters.
int32_t G_ObjectiveIconFromArg(int32_t i, int32_t* icon) {
  const char* name = Scr_ArgText(i);
  const size_t length = std::strlen(name);
  if (length >= 64) {
    Scr_RaiseError();
    return 0;
  }
  for (size_t k = 0; k < length; ++k) {
    // Compared as unsigned, so a byte such as 0xE9 counts as 233 and fails the upper bound instead
    // of turning negative where char is signed.
    const unsigned char c = static_cast<unsigned char>(name[k]);
    if (c < 32 || c > 126) {
      Scr_RaiseError();
      return 0;
    }
  }
  *icon = length ? G_MaterialIndex(name) : 0;
  return 1;
}

void G_ObjectiveIconIndex(Objective* objective, int32_t i) {
  int32_t icon = 0;
  if (G_ObjectiveIconFromArg(i, &icon)) objective->icon = icon;
}

void G_ResetObjectives() {
  for (Objective& o : level.objectives) ResetSlot(&o);
}

// Slot and state are required, origin and icon optional. An omitted origin or icon keeps the
// slot's old value, but the entity is dropped and the audience goes back to team 0 in either case.
// Arguments are parsed into locals first, so a bad icon name cannot leave a half-filled slot.
void GScr_ObjectiveAdd() {
  const int32_t count = Scr_ArgCount();
  if (count < 2) {
    Scr_RaiseError();
    return;
  }
  Objective* o = ArgSlot(0);
  int32_t state = 0;
  if (!o || !ArgState(1, &state)) return;
  float origin[3] = {};
  if (count > 2) ArgOrigin(2, origin);
  int32_t icon = 0;
  if (count > 3 && !G_ObjectiveIconFromArg(3, &icon)) return;
  DropEntity(o);
  o->state = state;
  if (count > 2) {
    std::memcpy(o->origin, origin, sizeof(origin));
    o->entityNumber = NoEntityNumber;
  }
  if (count > 3) o->icon = icon;
  o->audienceKind = 1;
  o->audience = 0;
}

void GScr_ObjectiveDelete() {
  if (Objective* o = ArgSlot(0)) ResetSlot(o);
}

// States 0 (empty) and 2 (invisible) also detach the entity, while 1 and 4 keep it. Going back to
// "active" later does not restore a dropped entity.
void GScr_ObjectiveSetState() {
  Objective* o = ArgSlot(0);
  int32_t state = 0;
  if (!o || !ArgState(1, &state)) return;
  o->state = state;
  if (state == 0 || state == 2) DropEntity(o);
}

void GScr_ObjectiveSetIcon() {
  if (Objective* o = ArgSlot(0)) G_ObjectiveIconIndex(o, 1);
}

// A fixed position replaces a followed entity, so the entity is dropped before the origin is
// stored.
void GScr_ObjectiveSetPosition() {
  Objective* o = ArgSlot(0);
  if (!o) return;
  float origin[3];
  ArgOrigin(1, origin);
  DropEntity(o);
  std::memcpy(o->origin, origin, sizeof(origin));
}

// Makes the named slots the complete set of current objectives. If slot 3 is current and the
// script passes only 5, slot 5 becomes 4 and slot 3 falls back to 1 (active). With no arguments
// every current slot falls back. Naming a slot twice changes nothing.
void GScr_ObjectiveSetCurrent() {
  // Marks are collected before any state is written, so one bad slot number among the arguments
  // leaves all states unchanged.
  bool marked[LEVEL_OBJECTIVE_COUNT] = {};
  const int32_t count = Scr_ArgCount();
  for (int32_t i = 0; i < count; ++i) {
    Objective* o = ArgSlot(i);
    if (!o) return;
    marked[o - level.objectives] = true;
  }
  for (int32_t s = 0; s < LEVEL_OBJECTIVE_COUNT; ++s) {
    if (marked[s]) {
      level.objectives[s].state = kStateCurrent;
    } else if (level.objectives[s].state == kStateCurrent) {
      level.objectives[s].state = 1;
    }
  }
}

void GScr_ObjectiveSetEntity() { SetEntity(0); }
void GScr_ObjectiveSetEntityWithFlag() { SetEntity(1); }

void GScr_ObjectiveSetTeam() {
  Objective* o = ArgSlot(0);
  if (!o) return;
  const char* name = ScrStr_ToText(Scr_ArgStringId(1));
  // -1 stands for "no name matched", because 0 is a real result here ("none").
  int32_t team = -1;
  if (name && std::strcmp(name, "allies") == 0) team = 2;
  if (name && std::strcmp(name, "axis") == 0) team = 1;
  if (name && std::strcmp(name, "none") == 0) team = 0;
  if (team < 0) {
    Scr_RaiseError();
    return;
  }
  o->audienceKind = 1;
  o->audience = team;
}

void GScr_ObjectiveSetPlayer() {
  Objective* o = ArgSlot(0);
  const int32_t client = ArgClient(1);
  if (o && client >= 0) SetPlayer(o, client, 0);
}

// Stores the team the client has now; a later team change does not alter the slot. A client on
// team 0 gets the objective as a single player instead.
void GScr_ObjectiveSetPlayerTeam() {
  Objective* o = ArgSlot(0);
  const int32_t client = ArgClient(1);
  if (!o || client < 0) return;
  const int32_t team = g_clientAnimInfo[client].team;
  if (team != 0) {
    o->audienceKind = 1;
    o->audience = team;
  } else {
    SetPlayer(o, client, 0);
  }
}

void GScr_ObjectiveSetPlayerEnemyTeam() {
  Objective* o = ArgSlot(0);
  const int32_t client = ArgClient(1);
  if (!o || client < 0) return;
  const int32_t team = g_clientAnimInfo[client].team;
  // Teams 1 and 2 swap. Any other team gives 0, which falls through to a single-player audience
  // with playerInverted set to 1.
  const int32_t enemy = team == 1 ? 2 : team == 2 ? 1 : 0;
  if (enemy != 0) {
    o->audienceKind = 1;
    o->audience = enemy;
  } else {
    SetPlayer(o, client, 1);
  }
}

void GScr_ObjectiveMaskNone() {
  if (Objective* o = ArgSlot(0)) {
    o->audienceKind = 2;
    o->audience = 0;
  }
}

// Valid only when the slot already holds a mask; a team or client number would be damaged by
// clearing a bit in it. Removing client 3 from a full mask leaves 0xFFFFFFF7.
void GScr_ObjectiveMaskRemovePlayer() {
  Objective* o = ArgSlot(0);
  const int32_t client = ArgClient(1);
  if (!o || client < 0) return;
  if (o->audienceKind != 2) {
    Scr_RaiseError();
    return;
  }
  o->audience = static_cast<int32_t>(static_cast<uint32_t>(o->audience) & ~(1u << client));
}

void GScr_ObjectiveMaskAll() {
  if (Objective* o = ArgSlot(0)) {
    o->audienceKind = 2;
    // -1 has all 32 bits set, so every client number ArgClient accepts is included.
    o->audience = -1;
  }
}

void GScr_ObjectiveMaskAddPlayer() {
  Objective* o = ArgSlot(0);
  const int32_t client = ArgClient(1);
  if (!o || client < 0) return;
  // A team or player audience is replaced by an empty mask first. Otherwise team 2 would be read
  // as bit 1, and adding client 3 would give 10 (clients 1 and 3) instead of 8.
  if (o->audienceKind != 2) {
    o->audienceKind = 2;
    o->audience = 0;
  }
  o->audience = static_cast<int32_t>(static_cast<uint32_t>(o->audience) | (1u << client));
}
