// Player methods of the 57-row table: chat and server commands from script, spawning and
// suicide, constant answers, the spectating and league fields of the session, the client
// masks, the last-stand flags and the character parts.
#include <algorithm>
#include <climits>
#include <cstring>

#include "core/strings.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_handlers.h"
#include "game/players/cust_selection.h"
#include "game/players/p_client_life.h"
#include "game/players/p_game_client.h"
#include "game/players/p_player_words.h"
#include "game/shared/bg_dvars.h"
#include "game/shared/bg_player_queries.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/world/g_weapon_fire.h"
#include "game/world/g_bullet.h"
#include "game/shared/weapons/bg_weapon_damage.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_hit_locations.h"
#include "game/world/g_level_scripts.h"
#include "game/world/g_radius_damage.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_weapon_names.h"
#include "ai/nav/ai_ent_handle.h"
#include "core/math.h"
#include "game/world/g_level.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_script_messages.h"
#include "game/world/g_settings.h"
#include "script/scr_builtin.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "live/live_session.h"
#include "server/sv_client.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"

namespace {

// Resolves a method's entity reference to its client record. For an entity without a client, such
// as an agent, it raises a script error and returns null, so a caller that uses the result must
// test it first.
GameClient* ClientOf(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent || !ent->gameClient) {
    Scr_RaiseError();
    return nullptr;
  }
  return ent->gameClient;
}

void NoArgs() {
  if (Scr_ArgCount() != 0) Scr_RaiseError();
}

// The number is the record's index in g_clients, so the pointer must point into that array. The
// same number picks the player's entity in g_entities, as Say and GScr_PlayerSpawn rely on.
int32_t ClientNumOf(const GameClient* client) { return static_cast<int32_t>(client - g_clients); }

// A client that the server holds in its active state.
bool ServerSlotActive(int32_t clientNum) {
  // A client number without a server record counts as inactive, so the mask methods can ask about
  // any number below GAME_CLIENT_COUNT.
  const ServerClient* c = SV_GetClient(clientNum);
  return c && c->state == 5;
}

void Say(uint32_t entityRef, int32_t mode) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  // The leading separator marks the text as the script's own, not a player's.
  char message[1024];
  message[0] = 0x1E;
  // The text starts one byte in, and the size passed is one less, so the builder cannot write past
  // the array or over the separator.
  G_BuildMessageFromScriptArgs(0, Scr_ArgCount() - 1, message + 1, sizeof(message) - 1);
  G_Say(&g_entities[ClientNumOf(client)], nullptr, mode, message);
}

// Looks up the model name that a part type has under an empty customization. Agents are accepted
// as well as clients, and the entity's own customization plays no part in the result.
void DefaultPartName(uint32_t entityRef, int32_t type) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent || !G_EntityHasClientOrAgent(ent)) {
    Scr_RaiseError();
    return;
  }
  const CustomizationSelection none{};
  char name[64];
  // Terminated first, so the script gets an empty string if the lookup writes nothing.
  name[0] = 0;
  Cust_GetPartModelName(type, &none, 0, name, sizeof(name));
  Scr_ReturnText(name);
}

// The player entity of argument 0 for the stream sync methods.
GameClient* OtherClient() {
  // Returns null without raising an error, which leaves the answer to the caller: the request
  // method only raises one, the query method also returns undefined.
  gentity* other = G_EntityByNumberChecked(Scr_ArgEntityRef(0));
  if (!other || !other->gameClient) return nullptr;
  return other->gameClient;
}

}  // namespace

void GScr_PlayerReturnsZeroA(uint32_t) { Scr_ReturnInt(0); }
void GScr_PlayerReturnsZeroB(uint32_t) { Scr_ReturnInt(0); }
void GScr_PlayerReturnsZeroC(uint32_t entityRef) {
  // The result is dropped because the call is made only for its check: a reference without a
  // client raises a script error.
  ClientOf(entityRef);
  NoArgs();
  Scr_ReturnInt(0);
}
void GScr_PlayerReturnsZeroD(uint32_t entityRef) {
  ClientOf(entityRef);
  Scr_ReturnInt(0);
}
void GScr_PlayerReturnsZeroE(uint32_t entityRef) {
  ClientOf(entityRef);
  NoArgs();
  Scr_ReturnInt(0);
}
void GScr_PlayerNewArray(uint32_t) { Scr_ReturnNewArray(); }

// Takes the player out of last stand. With both fields at 0, GScr_PlayerFinishDamage no longer
// skips hits for the protection time, and a later lethal hit can start last stand again if the
// player still has the perk.
void GScr_PlayerClearLastStand(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  client->frame.lastStand = 0;
  client->frame.lastStandProtectUntil = 0;
}

void GScr_PlayerSetFixedSpectatorSpot(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  float origin[3];
  float angles[3];
  // Both vectors are read into locals before the session is touched, so the stored origin and
  // angles change together.
  Scr_ArgVector(0, origin);
  Scr_ArgVector(1, angles);
  std::memcpy(client->session.fixedSpectatorOrigin, origin, sizeof(origin));
  std::memcpy(client->session.fixedSpectatorAngles, angles, sizeof(angles));
}

void GScr_PlayerAllowSpectateTeam(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  const char* name = Scr_ArgText(0);
  // A set bit in spectateRestrictions forbids that choice, so allowing clears it and disallowing
  // sets it. With axis and allies both forbidden the field holds 6; allowing axis clears bit 2 and
  // leaves 4.
  uint32_t value = 0;
  if (std::strcmp(name, "axis") == 0) {
    value = 2;
  } else if (std::strcmp(name, "allies") == 0) {
    value = 4;
  } else if (std::strcmp(name, "none") == 0) {
    value = 1;
  } else if (std::strcmp(name, "freelook") == 0) {
    value = 16;
  } else {
    // An unknown name leaves before the second argument is read, so the restrictions stay as they
    // were.
    Scr_RaiseError();
    return;
  }
  const int32_t allowed = Scr_ArgInt(1);
  if (allowed) {
    client->session.spectateRestrictions &= ~value;
  } else {
    client->session.spectateRestrictions |= value;
  }
}

void GScr_PlayerIsLeagueSpectator(uint32_t entityRef) {
  if (GameClient* client = ClientOf(entityRef)) Scr_ReturnInt(client->session.netInfo.leagueSpectator);
}

void GScr_PlayerSetLeagueSpectator(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  // The argument is stored as given, not reduced to 0 or 1, and GScr_PlayerIsLeagueSpectator hands
  // back the same number.
  client->session.netInfo.leagueSpectator = Scr_ArgInt(0);
}

void GScr_PlayerGetLeagueViewTeam(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  NoArgs();
  if (!client->session.netInfo.leagueSpectator) Scr_RaiseError();
  static const char* const kTeams[] = {"free", "axis", "allies", "spectator"};
  const int32_t team = client->session.viewTeam;
  // The table is indexed only for teams 0 to 3, so 2 returns "allies". For any other value no text
  // is returned.
  if (team >= 0 && team < 4) Scr_ReturnText(kTeams[team]);
}

void GScr_PlayerSetTimedCompassFlag(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  client->playerState.entityFlags |= 0x200u;
  // The expiry is counted from the current level time, so a repeated call moves it on: set at
  // 12000 it is 15000, and set again at 13000 it becomes 16000.
  client->frame.compassFlagExpiry = level.time + 3000;
}

void GScr_PlayerSayAll(uint32_t entityRef) { Say(entityRef, 0); }
void GScr_PlayerSayTeam(uint32_t entityRef) { Say(entityRef, 1); }

void GScr_PlayerSendCommandF(uint32_t entityRef) {
  if (GameClient* client = ClientOf(entityRef)) SV_SendGameServerCommand(ClientNumOf(client), true, "F");
}
void GScr_PlayerSendMessageF(uint32_t entityRef) {
  if (GameClient* client = ClientOf(entityRef)) G_SendGameMessageToClient(ClientNumOf(client), "f");
}
void GScr_PlayerSendMessageG(uint32_t entityRef) {
  if (GameClient* client = ClientOf(entityRef)) G_SendGameMessageToClient(ClientNumOf(client), "g");
}

void GScr_PlayerSpawn(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  float origin[3];
  float angles[3];
  Scr_ArgVector(0, origin);
  Scr_ArgVector(1, angles);
  G_ClientSpawn(&g_entities[ClientNumOf(client)], origin, angles);
}

void GScr_PlayerSetSessionValue(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  // The value is copied as raw bytes into the start of further200, so the integer's bits arrive
  // unchanged whatever the element type of that block is.
  const int32_t value = Scr_ArgInt(0);
  // The word right after the maximum health.
  std::memcpy(client->session.further200, &value, sizeof(value));
}

void GScr_PlayerIsTalking(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  // The player counts as talking while the last voice time is less than the duration ago. With
  // voice at 1000 and a duration of 500, the answer is 1 up to level time 1499 and 0 from 1500. A
  // voice time ahead of the level time gives a negative difference and also answers 0.
  const int32_t since = level.time - client->frame.voiceTalkTime;
  // 500 stands in while the dvar is not registered.
  const int32_t duration = g_voiceChatTalkingDuration ? g_voiceChatTalkingDuration->current.integer : 500;
  Scr_ReturnInt(since >= 0 && since < duration ? 1 : 0);
}

void GScr_PlayerGetClanIdHigh(uint32_t entityRef) {
  // The clan id is handed out in two halves. Each is cast to a signed script integer with its bits
  // kept, so a half of 0x80000000 or more shows up as a negative number.
  if (GameClient* client = ClientOf(entityRef)) Scr_ReturnInt(static_cast<int32_t>(client->session.netInfo.clanIdHigh));
}
void GScr_PlayerGetClanIdLow(uint32_t entityRef) {
  if (GameClient* client = ClientOf(entityRef)) Scr_ReturnInt(static_cast<int32_t>(client->session.netInfo.clanIdLow));
}

void GScr_PlayerGetFollowedEntity(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  NoArgs();
  // An entity is returned only while the session is spectating and the number is a valid client
  // index. Otherwise nothing is pushed; the range test also keeps a negative value from indexing
  // g_entities.
  const int32_t followed = client->frame.followedClient;
  if (client->session.sessionState == SESS_SPECTATOR && followed >= 0 && followed < GAME_CLIENT_COUNT)
    G_ScriptPushEntity(&g_entities[followed]);
}

void GScr_PlayerSendPointCommand(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  float point[3];
  Scr_ArgVector(0, point);
  char text[64];
  // The casts cut the fraction off toward zero, so the point (10.9, -3.2, 64.0) is sent as "Q 10
  // -3 64".
  Com_FormatInto(text, sizeof(text), "%c %i %i %i", 'Q', static_cast<int32_t>(point[0]), static_cast<int32_t>(point[1]),
                 static_cast<int32_t>(point[2]));
  SV_SendGameServerCommand(ClientNumOf(client), false, text);
}

void GScr_PlayerSetNameBytes(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  int32_t values[2];
  // With fewer than two arguments only the first word is written, and the second keeps its earlier
  // value. Arguments past the second are ignored.
  const int32_t count = Scr_ArgCount() >= 2 ? 2 : 1;
  for (int32_t i = 0; i < count; ++i) {
    values[i] = Scr_ArgInt(i);
    if (values[i] < 0 || values[i] > 255) Scr_RaiseError();
  }
  std::memcpy(client->session.netInfo.appearance, values, sizeof(int32_t) * static_cast<size_t>(count));
}

void GScr_PlayerSendEntityValueCommand(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  gentity* other = G_EntityByNumberChecked(Scr_ArgEntityRef(0));
  const int32_t value = Scr_ArgInt(1);
  // The target may be an agent as well as a player, and the value must lie in 0 to 41. Both are
  // checked before the command text is built.
  if (!other || !G_EntityHasClientOrAgent(other) || value < 0 || value > 41) {
    Scr_RaiseError();
    return;
  }
  char text[32];
  Com_FormatInto(text, sizeof(text), "%c %i %i", 'H', G_EntityNumber(other), value);
  SV_SendGameServerCommand(ClientNumOf(client), true, text);
}

void GScr_PlayerGetThirdPersonRatio(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  // The ratio can only be asked for while the third-person dvar exists and is enabled; otherwise
  // it is a script error, not a 0.
  if (!camera_thirdPerson || !camera_thirdPerson->current.enabled) {
    Scr_RaiseError();
    return;
  }
  Scr_ReturnFloat(BG_UsesThirdPersonView(&client->playerState) ? 0.35f : 0.0f);
}

void GScr_PlayerSetSharedMaskBit(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  // One bit per client number: client 5 owns 0x20. Only this bit of level.clientBits changes, so
  // the other players' bits are kept.
  const uint32_t bit = 1u << ClientNumOf(client);
  if (Scr_ArgInt(0)) level.clientBits |= bit;
  else level.clientBits &= ~bit;
}

void GScr_PlayerIsInOthersMask(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  // Here the player's own mask is skipped, and the search stops at the first other active client
  // whose mask holds this player's bit.
  const int32_t self = ClientNumOf(client);
  int32_t found = 0;
  for (int32_t n = 0; n < GAME_CLIENT_COUNT && !found; ++n)
    if (n != self && ServerSlotActive(n) && (g_clients[n].session.frameClientMask & (1u << self))) found = 1;
  Scr_ReturnInt(found);
}

void GScr_PlayerGetMaskedClients(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  if (!ent->gameClient) {
    // Nothing ever adds entities to an agent's own list, so an agent masks no one.
    if (ent->agentRec) Scr_ReturnNewArray();
    else Scr_RaiseError();
    return;
  }
  const uint32_t mask = ent->gameClient->session.frameClientMask;
  // The array has to be returned before the loop, because each entity is pushed on top of it and
  // then appended to it. If nobody matches, the script gets an empty array.
  Scr_ReturnNewArray();
  for (int32_t n = 0; n < GAME_CLIENT_COUNT; ++n) {
    // A bit can be set for a client that is not active on the server; such a client is left out of
    // the list.
    if (!(mask & (1u << n)) || !ServerSlotActive(n)) continue;
    G_ScriptPushEntity(&g_entities[n]);
    Scr_AppendToReturnedArray();
  }
}

// The reverse of GScr_PlayerGetMaskedClients: it lists the clients whose own masks hold this
// player's bit. The player is not skipped, so a mask with the player's own bit set lists the
// player too.
void GScr_PlayerGetClientsMaskingSelf(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  const uint32_t bit = 1u << ClientNumOf(client);
  Scr_ReturnNewArray();
  for (int32_t n = 0; n < GAME_CLIENT_COUNT; ++n) {
    if (!g_entities[n].isLive || !ServerSlotActive(n) || !(g_clients[n].session.frameClientMask & bit)) continue;
    G_ScriptPushEntity(&g_entities[n]);
    Scr_AppendToReturnedArray();
  }
}

void GScr_PlayerGetDefaultPartName(uint32_t entityRef) { DefaultPartName(entityRef, CUST_PART_BODY); }
void GScr_PlayerGetDefaultPartNameKind0(uint32_t entityRef) { DefaultPartName(entityRef, CUST_PART_HEAD); }
void GScr_PlayerGetDefaultPartNameKind2(uint32_t entityRef) { DefaultPartName(entityRef, CUST_PART_VIEWHANDS); }

void GScr_PlayerRequestStreamSync(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  GameClient* other = OtherClient();
  if (!other) {
    Scr_RaiseError();
    return;
  }
  SV_StreamSync_SetViewedClientNums(ClientNumOf(client), ClientNumOf(other), -1);
}

void GScr_PlayerIsStreamSynced(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  GameClient* other = OtherClient();
  if (!other) {
    // Undefined is pushed before the error is raised, so the call has a result even when argument
    // 0 is not a player.
    Scr_ReturnUndefined();
    Scr_RaiseError();
    return;
  }
  Scr_ReturnInt(SV_StreamSync_IsClientReadyFor(ClientNumOf(client), ClientNumOf(other)) ? 1 : 0);
}

void GScr_PlayerHasCategoryOneBody(uint32_t entityRef) {
  if (GameClient* client = ClientOf(entityRef))
    Scr_ReturnInt(Cust_IsBodyCategoryOne(&client->session.netInfo.customization) ? 1 : 0);
}

void GScr_PlayerSetLeagueCamera(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  const int32_t index = Scr_ArgInt(0);
  float origin[3];
  float angles[3];
  Scr_ArgVector(1, origin);
  Scr_ArgVector(2, angles);
  // There are four cameras, 0 to 3. Any other index is dropped without a script error, after all
  // three arguments have been read.
  if (index < 0 || index > 3) return;
  std::memcpy(client->session.leagueCameraOrigins[index], origin, sizeof(origin));
  std::memcpy(client->session.leagueCameraAngles[index], angles, sizeof(angles));
}

void GScr_PlayerSuicide(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  // Works for agents as well as players, so it asks for the player state of either kind instead of
  // using ClientOf.
  PlayerState* ps = ent ? G_EntityClientOrAgent(ent) : nullptr;
  if (!ps) {
    Scr_RaiseError();
    return;
  }
  // Both protections are cleared before the death call, so neither flag is still set on the entity
  // when it dies.
  ent->gameFlags &= ~(GFL_NO_DAMAGE | GFL_HEALTH_FLOOR);
  ent->health = 0;
  // Health is held twice, on the entity and in the player state, and both must read 0 before the
  // death code runs.
  PS_SetWord(ps, PS_HEALTH_OFFSET, 0);
  const float none[3] = {0.0f, 0.0f, 0.0f};
  constexpr int32_t kModSuicide = 14;
  // The entity is its own inflictor and attacker, with no weapon and a zero direction. One without
  // a client must be an agent here, since a player state was found for it above.
  if (ent->gameClient) G_PlayerDie(ent, ent, ent, 100000, kModSuicide, 0, false, none, 0, 0);
  else G_AgentDie(ent, ent, ent, 100000, kModSuicide, 0, false, none, 0, 0);
}

namespace {

constexpr uint32_t kPerkSecondChance = 0x10000000;  // in the first perk word
constexpr int32_t kHitLocationNoHit = 19;
constexpr uint32_t kGameFlagNoKnockback = 0x8;
constexpr int32_t kDamageFlagNoKnockback = 0x4;
constexpr int32_t kEventFlagKilling = 0x2;  // in a bullet-hit event's flag word

// Turns an undefined argument, or one whose entity does not resolve, into the world entity. The
// result is never null, so the damage code uses attacker and inflictor without testing them.
gentity* EntityOrWorld(int32_t i) {
  if (Scr_ArgType(i) == SCR_UNDEFINED) return &g_entities[WorldEntityNumber];
  gentity* ent = G_EntityByNumberChecked(Scr_ArgEntityRef(i));
  return ent ? ent : &g_entities[WorldEntityNumber];
}

// What everybody but the victim sees of a scripted bullet hit, and what the victim alone sees;
// the first is returned, so a lethal hit can be marked on it.
gentity* BulletHitEvents(gentity* victim, const gentity* attacker, int32_t meansOfDeath, uint32_t weapon, bool alternate,
                     const float* point, const float* direction, int32_t hitLocation) {
  constexpr int32_t kHitLocationHead = 2, kHitLocationArmor = 20, kHitLocationSoft = 21;
  if (meansOfDeath != 1 && meansOfDeath != 2 && meansOfDeath != 9) return nullptr;
  // Hits on these two locations spawn no events, and the caller gets null, so it must test the
  // result before marking a kill on it.
  if (hitLocation == kHitLocationArmor || hitLocation == kHitLocationSoft) return nullptr;
  gentity* seen = nullptr;
  const int32_t victimNum = G_EntityNumber(victim);
  // The hidden mask is an array of 32-bit words: entity 37 has bit 5 (37 & 31) in word 1 (37 >>
  // 5).
  const uint32_t victimBit = 1u << (victimNum & 31);
  // Two events are spawned at the same point, first the one for everybody else, then the victim's.
  // The order matters because the first one is returned.
  for (const int32_t event : {BG_GetBulletHitEventForDamageKind(meansOfDeath), BG_GetVictimBulletHitEvent(meansOfDeath)}) {
    gentity* ev = G_SpawnEventEntity(point, event);
    if (!seen) seen = ev;
    ev->entityState.weapon = weapon;
    ev->entityState.weaponAlternate = alternate ? 1 : 0;
    ev->entityState.typeWords[BULLET_EVENT_WORD_PARAM] = Math_DirToNormalIndex(direction);
    // A head hit sets bit 1. The caller may add kEventFlagKilling later, so a lethal head hit ends
    // up as 3.
    ev->entityState.typeWords[BULLET_EVENT_WORD_FLAGS] = hitLocation == kHitLocationHead ? 1 : 0;
    ev->entityState.typeWords[BULLET_EVENT_WORD_SHOOTER] = G_EntityNumber(attacker);
    ev->entityState.typeWords[BULLET_EVENT_WORD_VICTIM] = victimNum;
    uint32_t* hidden = &ev->hiddenFromClients[victimNum >> 5];
    if (event == BG_GetVictimBulletHitEvent(meansOfDeath)) {
      // The victim's event is first hidden from everybody, then the victim's single bit is
      // cleared. The other event only gets the victim's bit added.
      for (uint32_t& word : ev->hiddenFromClients) word = ~0u;
      *hidden &= ~victimBit;
    } else {
      *hidden |= victimBit;
    }
  }
  return seen;
}

// Argument i as a vector when given; false for undefined or an absent argument.
bool OptionalVector(int32_t i, float* out) {
  // The count is tested before the type, so an absent argument is never queried. On false the
  // output is untouched, and the caller's zero vector stays in place.
  if (i >= Scr_ArgCount() || Scr_ArgType(i) == SCR_UNDEFINED) return false;
  Scr_ArgVector(i, out);
  return true;
}

}  // namespace

// Applies damage that script has already decided on. All arguments are checked before anything
// changes; then come knockback, the no-damage tests, hit events, the frame totals and the health
// loss. The remaining health chooses between the pain handler, the death handler and last stand,
// and the player state's copy of health is written last.
void GScr_PlayerFinishDamage(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  gentity* self = &g_entities[ClientNumOf(client)];
  PlayerState* ps = &client->playerState;
  // A player just put into last stand is not hit again at once.
  if (client->frame.lastStand && level.time < client->frame.lastStandProtectUntil) return;
  int32_t damage = Scr_ArgInt(2);
  // Zero or negative damage ends the call before the other arguments are read, so it cannot heal
  // and does not push the player.
  if (damage <= 0) return;
  gentity* inflictor = EntityOrWorld(0);
  gentity* attacker = EntityOrWorld(1);
  const int32_t dflags = Scr_ArgInt(3);
  const int32_t meansOfDeath = G_MeansOfDeathFromScriptArg(4);
  const char* weaponName = Scr_ArgText(5);
  // The prefix "alt_" in the name selects the weapon's alternate mode, which goes to the weapon
  // type lookup, the events and the handlers.
  const bool alternate = std::strncmp(weaponName, "alt_", 4) == 0;
  const uint32_t weapon = G_WeaponIndexFromName(weaponName);
  // Weapon 0 is named "none" (empty while its definition is not loaded).
  if ((weapon & 0xFF) == 0 && weaponName[0] && I_CompareNoCase(weaponName, "none") != 0) {
    Scr_RaiseError();
    return;
  }
  float point[3] = {0.0f, 0.0f, 0.0f};
  float direction[3] = {0.0f, 0.0f, 0.0f};
  const bool hasPoint = OptionalVector(6, point);
  const bool hasDirection = OptionalVector(7, direction);
  const int32_t hitLocation = G_HitLocationFromScriptArg(8);
  // This location means nothing was struck, so the call ends before knockback, events or damage.
  if (hitLocation == kHitLocationNoHit) return;
  const int32_t timeOffset = Scr_ArgInt(9);
  const float stun = Scr_ArgFloat(10);
  // Written as a negated range test so that a NaN stun is rejected too. Damaging a player whose
  // move type is already dead is also a script error.
  if (!(stun >= 0.0f && stun <= 1.0f) || ps->moveType == MOVE_DEAD) {
    Scr_RaiseError();
    return;
  }

  // Knockback comes before the two no-damage tests below, so a player who takes no damage can
  // still be pushed. Either the player's flag or the damage flag turns the push off.
  if (hasDirection) Math_Vec3Normalize(direction);
  if (!(self->gameFlags & kGameFlagNoKnockback) && !(dflags & kDamageFlagNoKnockback))
    G_ApplyKnockback(self, damage, direction, ps);
  if (self->gameFlags & GFL_NO_DAMAGE) return;
  // An entity that has an owner shares the owner's protection: if the owner takes no damage,
  // neither does this player.
  if (const gentity* owner = EntHandle_Get(&self->ownerHandle); owner && (owner->gameFlags & GFL_NO_DAMAGE)) return;
  gentity* hitEvent = nullptr;
  // The low byte of the weapon value is its number, and 0 is no weapon. Only bullet weapons get
  // hit events; for the rest hitEvent stays null.
  if ((weapon & 0xFF) != 0 && BG_GetWeaponType(weapon, alternate) == WEAPTYPE_BULLET)
    hitEvent = BulletHitEvents(self, attacker, meansOfDeath, weapon, alternate, point, direction, hitLocation);

  // Splits the damage into a stun share, rounded down, and the rest, so that the two add up to the
  // whole. Damage 50 with stun 0.25 gives 12 stun and 38 normal.
  const int32_t stunDamage = static_cast<int32_t>(static_cast<float>(damage) * stun);
  client->frame.frameStunDamage += stunDamage;
  // These totals add up over several hits, and they use the full damage, before the health floor
  // below can lower it.
  client->frame.frameDamage += damage - stunDamage;
  if (hasDirection) {
    std::memcpy(client->frame.frameDamageDir, direction, sizeof(direction));
    client->frame.frameDamageUndirected = 0;
  } else {
    // Without a direction the player's own position is stored in its place, and
    // frameDamageUndirected tells readers that the three floats are not a direction.
    std::memcpy(client->frame.frameDamageDir, ps->position, sizeof(direction));
    client->frame.frameDamageUndirected = 1;
  }
  // In 64 bits, so neither the floor nor the subtraction can wrap.
  if ((self->gameFlags & GFL_HEALTH_FLOOR) && static_cast<int64_t>(self->health) - damage < 1)
    damage = self->health > 1 ? self->health - 1 : 0;
  // The hit slows and flinches the player by what it dealt.
  BG_AccumulateHitValue(ps, static_cast<float>(damage));
  // The health floor can bring the damage down to 0. At health 30 a hit of 50 becomes 29 and
  // leaves 1; at health 1 it becomes 0, and no "damage" notify is sent.
  if (damage != 0) {
    // The subtraction is done in 64 bits and held at INT32_MIN, so a huge hit on negative health
    // cannot wrap round to a positive value.
    self->health = static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(self->health) - damage, INT32_MIN));
    // Attacker and damage are pushed in this order as the notify's arguments, and the 2 passed to
    // it must match the number of pushes.
    G_ScriptPushEntityOrUndefined(attacker);
    Scr_ReturnInt(damage);
    g_damageScriptCalls.notifyEntity(self, G_ScrConstString("damage"), 2);
  }
  // A handler row outside the table falls back to row 0, and any handler in a row may be null.
  const EntityHandler& row = g_entityHandlers[self->handlerRow < ENT_HANDLER_COUNT ? self->handlerRow : 0];
  const float* at = hasPoint ? point : nullptr;
  if (self->health > 0) {
    if (row.onPain) row.onPain(self, attacker, damage, at, meansOfDeath, direction, hitLocation, weapon, alternate);
  } else if (client->frame.lastStand || !(ps->perks[0] & kPerkSecondChance)) {
    // Death is reached when health is 0 or less and the player is already in last stand or lacks
    // the second-chance perk. The killing mark goes on the event that the other players see.
    if (hitEvent) hitEvent->entityState.typeWords[BULLET_EVENT_WORD_FLAGS] |= kEventFlagKilling;
    if (self->health < DEATH_HEALTH_FLOOR) self->health = DEATH_HEALTH_FLOOR;
    if (row.onDeath)
      row.onDeath(self, inflictor, attacker, damage, meansOfDeath, weapon, alternate, direction, hitLocation,
                  timeOffset);
    // The death handler may leave the entity no longer live; its health is then not copied to the
    // player state.
    if (!self->isLive) return;
  } else {
    // The first lethal hit with the perk starts last stand instead of death. The state is set
    // before the callback runs, and it shields for 500: started at 10000, it ignores hits up to
    // 10499.
    client->frame.lastStand = 1;
    client->frame.lastStandProtectUntil = level.time + 500;
    G_RunPlayerSecondDeathCallback(self, inflictor, attacker, damage, meansOfDeath, weapon, alternate, direction,
                                   hitLocation, timeOffset);
  }
  // Copied last, so that any change the handlers or the callback made to the entity's health also
  // reaches the player state.
  PS_SetWord(ps, PS_HEALTH_OFFSET, self->health);
}

void GScr_PlayerGetServerName(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent || !G_EntityHasClientOrAgent(ent)) {
    Scr_RaiseError();
    return;
  }
  NoArgs();
  Scr_ReturnText(SV_GetEntityClientName(G_EntityNumber(ent)));
}

void GScr_PlayerGetXuid(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  NoArgs();
  const int32_t slot = client->session.netInfo.clientIndex;
  char text[128];
  // The id is returned as lower-case hexadecimal text without a prefix. A negative slot has no id
  // and gives "0".
  Com_FormatInto(text, sizeof(text), "%llx",
                 static_cast<unsigned long long>(slot >= 0 ? Session_GetSlotXuid(slot) : 0));
  Scr_ReturnText(text);
}

void GScr_PlayerSendWeaponCommand(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  const uint32_t weapon = G_WeaponIndexFromName(Scr_ArgText(0));
  // An unusable name ends up with weapon number 0, which is a script error here. "none" is no
  // exception, unlike in GScr_PlayerFinishDamage.
  if ((weapon & 0xFF) == 0) {
    Scr_RaiseError();
    return;
  }
  G_SendWeaponCommandO(ClientNumOf(client), weapon);
}
