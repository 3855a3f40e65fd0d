// Level functions about weapons (flash tag, explosion radius), sounds placed in the world and
// obituaries, and announcer dialog for a team.
#include <cstring>

#include "ai/bots/agent.h"
#include "ai/bots/agent_services.h"
#include "ai/bots/bot_awareness.h"
#include "ai/bots/bot_clients.h"
#include "ai/bots/bot_hooks.h"
#include "core/strings.h"
#include "database/asset_hash.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_effects.h"
#include "game/builtins/gscr_handlers.h"
#include "game/builtins/gscr_script_numbers.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_projectile.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_hit_locations.h"
#include "game/world/g_player_dialog.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_weapon_names.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_string.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "server/sv_client.h"
#include "server/sv_stream_sync.h"

namespace {

// Type words of the obituary event entity.
constexpr int32_t kObituaryWordVictim = 0;
// Indices into entityState.typeWords. GScr_Obituary does not write word 1, so the numbering skips
// it on purpose of layout, not by count.
constexpr int32_t kObituaryWordAttacker = 2;
constexpr int32_t kObituaryWordIcon = 3;
// Obituary icons past the weapons: this base plus the means of death.
constexpr int32_t kObituaryMeansIconBase = 160;

// The prefix test is case-sensitive and wants at least one character after the prefix: "alt_x" is
// alternate, but "alt_" alone has a length of 4 and is not.
bool IsAlternateName(const char* name) {
  return std::strncmp(name, "none", 4) != 0 && std::strlen(name) > 4 && std::strncmp(name, "alt_", 4) == 0;
}

// The weapon of a name argument; a name that is no weapon is a script error (false).
bool ArgWeapon(int32_t i, uint32_t* weapon, bool* alternate) {
  const char* name = Scr_ArgText(i);
  *alternate = IsAlternateName(name);
  *weapon = G_WeaponIndexFromName(name);
  // Only the low byte of the index is tested, the same part that GScr_Obituary uses as an icon. A
  // low byte of 0 is accepted only when the script asked for "none", in upper or lower case.
  if ((*weapon & 0xFF) == 0 && I_CompareNoCase(name, "none") != 0) {
    Scr_RaiseError();
    return false;
  }
  return true;
}

// Chooses between the icon of the means of death (true) and that of the weapon (false). Melee with
// a riot shield, an impact by a throwing knife and each means not listed here keep the weapon's
// icon.
bool MeansShowsItsOwnIcon(int32_t meansOfDeath, uint32_t weapon, bool alternate) {
  switch (meansOfDeath) {
    case MOD_MELEE: return !BG_IsWeaponRiotShield(weapon, alternate);
    case MOD_HEAD_SHOT:
    case MOD_CRUSH:
    case MOD_FALLING:
    case MOD_SUICIDE: return true;
    case MOD_IMPACT: return BG_GetWeaponClass(weapon, alternate) != WEAPCLASS_THROWINGKNIFE;
    default: return false;
  }
}

// The sound of a dialog alias: an alias naming "null" plays nothing; any other must be known.
bool DialogAliasIndex(const char* alias, int32_t* index) {
  *index = 0;
  // The match is on any part of the alias, so "null_line" counts too. Index 0 with a true result
  // lets one team's line stay silent without a script error.
  if (std::strstr(alias, "null")) return true;
  *index = G_SoundAliasIndex(alias);
  return *index != 0;
}

// The players and agents that a team dialog leaves out.
constexpr int32_t kDialogActorCount = ENTITY_FIRST_AGENT + ENTITY_AGENT_COUNT;
// The caller passes kDialogActorCount cleared flags, indexed by entity number, since flags are
// only set here. On false some may already be set, so the caller has to give up the call, as
// GScr_PlayTeamDialog does.
bool ExcludedActors(int32_t arg, bool* excluded) {
  const ScrVariableId array = GScr_ArgArray(arg);
  const uint32_t pool = Scr_PoolOf(array);
  int32_t count = 0;
  for (uint32_t c = Scr_FirstChild(array); c; c = Scr_NextSibling(pool, c)) {
    // Counts entries, not distinct entities: one listed twice counts twice and sets the same flag
    // again.
    if (++count > kDialogActorCount) return false;
    const ScrValue v = Scr_GetChildScrValue(pool, c);
    if (v.type != SCR_OBJECT || Scr_GetObjectKind(v.u.objectValue) != SCR_KIND_ENTITY) return false;
    const uint32_t ref = Scr_ObjectToEntityRef(v.u.objectValue);
    const uint32_t number = ref & 0xFFFF;
    // The upper half of the reference must be 0 and the lower half is the entity number. The bound
    // also keeps the write below inside the flags array.
    if ((ref >> 16) != 0 || number >= static_cast<uint32_t>(kDialogActorCount)) return false;
    excluded[number] = true;
  }
  return true;
}

}  // namespace

void GScr_GetWeaponFlashTag() {
  uint32_t weapon;
  bool alternate;
  if (!ArgWeapon(0, &weapon, &alternate)) return;
  Scr_ReturnStringId(BG_GetWeaponFlashTag(weapon, alternate));
}

// Takes the name apart itself instead of using ArgWeapon, because GScr_CheckWeaponName needs the
// text as well as the index. That check comes before the radius is read.
void GScr_GetWeaponExplosionRadius() {
  const char* name = Scr_ArgText(0);
  const bool alternate = IsAlternateName(name);
  const uint32_t weapon = G_WeaponIndexFromName(name);
  GScr_CheckWeaponName(weapon, alternate, name);
  Scr_ReturnInt(BG_GetWeaponExplosionRadius(weapon, alternate));
}

void GScr_PlaySoundAtPosition() {
  if (Scr_ArgCount() != 2) return Scr_RaiseError();
  float position[3] = {};
  Scr_ArgVector(0, position);
  G_PlaySoundAtPosition(position, Scr_ArgText(1));
}

// A bot notices the enemies within 700 units of the ping as revealed targets (notice kind 25);
// a human player gets an event only it receives.
void GScr_PortableRadarPing() {
  float position[3] = {};
  Scr_ArgVector(0, position);
  gentity* ent = G_EntityByNumberChecked(Scr_ArgEntityRef(1));
  if (!ent) return;
  // The bot test comes first and returns, so no event entity is spawned for a bot. What is left
  // must have a client record, or the script gets an error.
  if (SV_IsBotEntity(ent)) return Bot_NoticeSentientsNearPoint(ent, position, 700.0f, 25);
  if (!ent->gameClient) return Scr_RaiseError();
  gentity* ev = G_SpawnEventEntity(position, EV_PORTABLE_RADAR_PING);
  // A set bit hides the event from that client, so every bit but the receiver's is set: entity
  // number 3 gives ~0x8, or 0xFFFFFFF7. This relies on a player's entity number being its client
  // number.
  ev->hiddenFromClients[0] = ~(1u << G_EntityNumber(ent));
}

void GScr_PlayTeamDialog() {
  const char* alias = Scr_ArgText(0);
  const char* axisAlias = Scr_ArgText(1);
  const ScrStringId notify = Scr_ArgStringId(2);
  const char* notifyText = ScrStr_ToText(notify);
  // A notify named "null" cancels the dialog before the aliases are looked at, so even unknown
  // aliases raise no error here.
  if (notifyText && std::strcmp(notifyText, "null") == 0) return;
  int32_t sound = 0, axisSound = 0;
  if (!DialogAliasIndex(alias, &sound) || !DialogAliasIndex(axisAlias, &axisSound)) return Scr_RaiseError();
  const int32_t delay = GScr_SecondsToMs(Scr_ArgFloat(3));
  const int32_t argc = Scr_ArgCount();
  // -1 stands for no team filter; it stays when argument 4 is absent or undefined.
  int32_t team = -1;
  if (argc > 4 && Scr_ArgType(4) != SCR_UNDEFINED) {
    const char* name = Scr_ArgText(4);
    if (std::strcmp(name, "allies") == 0) {
      team = TEAM_ALLIES;
    } else if (std::strcmp(name, "axis") == 0) {
      team = TEAM_AXIS;
    } else {
      return Scr_RaiseError();
    }
  }
  const ScrStringId group = argc > 5 && Scr_ArgType(5) != SCR_UNDEFINED ? Scr_ArgStringId(5) : 0;
  bool excluded[kDialogActorCount] = {};
  // Runs before anything is queued, so a bad list raises the error without part of the team having
  // heard the dialog.
  if (argc > 6 && Scr_ArgType(6) != SCR_UNDEFINED && !ExcludedActors(6, excluded)) return Scr_RaiseError();
  float origin[3] = {};
  if (argc > 7) Scr_ArgVector(7, origin);
  // Shared by the player and agent loops. Actors on the axis team get the second alias and all
  // others the first, while both get the same notify, origin, delay and group.
  auto queue = [&](gentity* ent, int32_t actorTeam) {
    if (team >= 0 && actorTeam != team) return;
    G_QueuePlayerDialog(ent, notify, actorTeam == TEAM_AXIS ? axisSound : sound, origin, delay, group, false);
  };
  for (int32_t n = 0; n < GAME_CLIENT_COUNT; ++n) {
    gentity* ent = &g_entities[n];
    const GameClient* client = ent->gameClient;
    // The live and client tests come before the session is read, since a slot without a client
    // record has no session.
    if (!ent->isLive || !client || excluded[n] || client->session.connectState != CON_CONNECTED) continue;
    const int32_t actorTeam = client->session.netInfo.team;
    if (actorTeam == TEAM_SPECTATOR) continue;
    // Until its streamed assets are in, a client cannot play what the others hear.
    const ServerClient* slot = SV_GetClient(n);
    if (slot && SV_StreamSync_WaitBits(slot) != 0) continue;
    queue(ent, actorTeam);
  }
  // Agents have no client session or asset streaming to wait for, so their team comes from the
  // agent record, and only those with a bot brain are addressed.
  for (int32_t n = ENTITY_FIRST_AGENT; n < ENTITY_FIRST_AGENT + ENTITY_AGENT_COUNT; ++n) {
    gentity* ent = &g_entities[n];
    if (!ent->isLive || !ent->agentRec || excluded[n] || !Agent_IsBotBrainAgentNum(n)) continue;
    queue(ent, ent->agentRec->state.team);
  }
}

void GScr_Obituary() {
  gentity* victim = G_EntityByNumberChecked(Scr_ArgEntityRef(0));
  if (!victim) return;
  // The world stands in as attacker when argument 1 is not an entity, for example undefined.
  int32_t attacker = WorldEntityNumber;
  if (Scr_ArgType(1) == SCR_OBJECT && Scr_ArgObjectKind(1) == SCR_KIND_ENTITY) {
    const gentity* ent = G_EntityByNumberChecked(Scr_ArgEntityRef(1));
    if (!ent) return;
    attacker = G_EntityNumber(ent);
  }
  uint32_t weapon;
  bool alternate;
  if (!ArgWeapon(2, &weapon, &alternate)) return;
  const int32_t meansOfDeath = G_MeansOfDeathFromScriptArg(3);
  // A fall shows 160 + MOD_FALLING whatever the weapon was; a means without its own icon, with
  // weapon index 37, shows 37.
  const int32_t icon = MeansShowsItsOwnIcon(meansOfDeath, weapon, alternate) ? kObituaryMeansIconBase + meansOfDeath
                                                                           : static_cast<int32_t>(weapon & 0xFF);
  // The event is spawned at the world origin; victim, attacker and icon travel in its type words
  // instead.
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  gentity* ev = G_SpawnEventEntity(origin, EV_OBITUARY);
  ev->entityState.typeWords[kObituaryWordVictim] = G_EntityNumber(victim);
  ev->entityState.typeWords[kObituaryWordAttacker] = attacker;
  ev->entityState.typeWords[kObituaryWordIcon] = icon;
}
