// The end of every game frame for each client: what the snapshot shows of it (movement type,
// flags, health, radar, damage feedback, entity state, compass entry, separation), the choice
// of view for spectators, intermission, and the inactivity timer.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/nav/ai_ent_handle.h"
#include "core/math.h"
#include "core/strings.h"
#include "game/players/p_client.h"
#include "game/players/p_client_life.h"
#include "game/players/p_customization.h"
#include "game/players/p_player_words.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_events.h"
#include "game/world/g_turret.h"
#include "game/world/g_configstrings.h"
#include "game/world/items/g_hudelem.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_random.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_settings.h"
#include "game/world/g_tag_link.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "server/client_state.h"
#include "server/sv_stats.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "server/sv_past_positions.h"
#include "server/sv_snapshot_archive.h"
#include "vehicles/veh_seats.h"
#include "vehicles/veh_weapons.h"

namespace {

// Finishes a frame for one client by taking one of four paths: intermission, spectating,
// respawning after a borrowed view, or refreshing a player in the game. Spectators have their
// whole player state replaced by a followed player's, live or from the archive, so the few bits
// that belong to the viewer are saved and merged back. Players in the game have their movement
// type, damage feedback, radar words, entity state, compass entry and animations derived in that
// order, since later steps read what earlier ones wrote. The inactivity timer is a separate entry
// point that works on the same client frame record.
constexpr uint32_t kSpectateNoFreeFlight = 16;
// A requested switch of view goes ahead after this long even if the stream is still not ready.
constexpr int32_t kFollowReadyTimeoutMs = 5000;
constexpr int32_t kIdleWarningMs = 10000;
constexpr uint32_t kSeatedInVehicle = 0x200000;  // player-state entity flag
constexpr uint32_t kFollowerLastWordBits = 0x7C0u;  // bits 6..10 of the state's last word stay the follower's

// The vehicle the player rides with its record still in place: the one he drives through his
// state, else the seat he sits in.
gentity* RiddenVehicle(gentity* ent) {
  const PlayerState* ps = &ent->gameClient->playerState;
  // The call serves only as a yes or no; the vehicle itself is looked up by the number in the
  // player state.
  if (G_GetRiddenVehicle(ent)) return &g_entities[ps->vehicleEnt];
  if (!(ps->entityFlags & kSeatedInVehicle)) return nullptr;
  // For a seated passenger the owner handle leads to the vehicle. It may resolve to nothing, or to
  // an entity without a vehicle instance, and both give nullptr.
  gentity* seat = EntHandle_Get(&ent->ownerHandle);
  return seat && seat->vehicleInstance ? seat : nullptr;
}

// A player limit that is zero, negative or too large falls back to the full slot count, so loops
// over clients stay inside the entity array.
int32_t ClientCount() {
  return level.maxClients > 0 && level.maxClients <= GAME_CLIENT_COUNT ? level.maxClients : GAME_CLIENT_COUNT;
}

void SetScoreConfigstrings() {
  // Sixteen bytes are enough for any 32-bit score: at most eleven characters and the terminator.
  char text[16];
  Com_FormatInto(text, sizeof(text), "%i", level.teamScores[TEAM_AXIS]);
  SV_SetConfigstring(4, text);
  Com_FormatInto(text, sizeof(text), "%i", level.teamScores[TEAM_ALLIES]);
  SV_SetConfigstring(5, text);
}

// Takes the body out of play without freeing it. The link call comes last so that the world sees
// the emptied contents; the in-game path in G_ClientEndFrame turns the flags back.
void HideBody(gentity* ent) {
  ent->world.serverFlags = static_cast<uint8_t>((ent->world.serverFlags & ~2u) | LINKF_NEVER_SENT);
  ent->damageable = 0;
  ent->world.contents = 0;
  SV_LinkWorldEntity(&ent->world);
}

void IntermissionEndFrame(gentity* ent, GameClient* client) {
  HideBody(ent);
  PlayerState* ps = &client->playerState;
  // Clears bits 14 to 17, which include the three view bits the spectator code sets, so that none
  // of them survives into intermission.
  ps->statusFlags &= ~0x3C000u;
  ps->entityFlags &= ~0x800100u;
  ps->moveType = MOVE_FROZEN;
  PS_SetWord(ps, PS_SECOND_MODEL_OFFSET, 0);
  ent->entityState.kind = ET_INVISIBLE;
  SetScoreConfigstrings();
  SV_SendStatChanges(G_EntityNumber(ent));
}

// Copies the bytes out rather than casting the pointer, which avoids alignment and aliasing
// trouble; CopyFollowed writes the word back the same way.
uint32_t LastWord(const PlayerState* ps) {
  uint32_t word;
  std::memcpy(&word, ps->lastBlock, sizeof(word));
  return word;
}

// Turns the viewer's state into the followed player's. The viewer's own bits must be read before
// the struct assignment, which overwrites every field.
void CopyFollowed(const PlayerState* archived, GameClient* client, gentity* ent) {
  PlayerState* ps = &client->playerState;
  ClientSession& s = client->session;
  uint32_t keptEntityFlags = ps->entityFlags & 0x10000080u;
  uint32_t keptStatus = ps->statusFlags & 0x8000000u;
  const uint32_t keptLast = LastWord(ps) & kFollowerLastWordBits;
  *ps = *archived;
  // The followed player's HUD arrays hold what that player may see: the follower gets the
  // elements it may see itself, and none of the archived ones while it watches a killcam.
  G_UpdateClientHudElemsFor(client, G_EntityNumber(ent), 2);
  if (s.archiveTime != 0 && s.killCamEntity >= 0) G_ClearClientHudElems(ps, 1);
  ps->entityFlags = (ps->entityFlags & ~0x10000080u) | keptEntityFlags;
  ps->statusFlags = (ps->statusFlags & ~(PSF_IN_GAME | 0x8000000u)) | PSF_FOLLOWING | keptStatus;
  // Merges two owners into one word: with 0xFFF archived and 0x40 kept, 0x83F and 0x40 combine to
  // 0x87F.
  const uint32_t last = (LastWord(ps) & ~kFollowerLastWordBits) | keptLast;
  std::memcpy(ps->lastBlock, &last, sizeof(last));
  // A forced view clears all three view bits. Otherwise 0x20000 and 0x8000 exclude each other, the
  // first standing while a follow request is pending, and 0x10000 is set only if free flight is
  // permitted.
  if (s.forceSpectatorClient >= 0) {
    ps->statusFlags &= ~0x38000u;
  } else {
    if (client->frame.pendingFollowClient >= 0) ps->statusFlags = (ps->statusFlags | 0x20000u) & ~0x8000u;
    else ps->statusFlags = (ps->statusFlags | 0x8000u) & ~0x20000u;
    if (!(s.spectateRestrictions & kSpectateNoFreeFlight)) ps->statusFlags |= 0x10000u;
    else ps->statusFlags &= ~0x10000u;
  }
  SV_SendStatChanges(G_EntityNumber(ent));
}

// Leaves the followed view and sets the view bits to match. G_StopFollowing runs first, so the
// bits and the pending client read below are those it leaves behind.
void FreeView(gentity* ent, GameClient* client, bool stay) {
  G_StopFollowing(ent, stay);
  PlayerState* ps = &client->playerState;
  ps->statusFlags &= ~0x10000u;
  ClientSession& s = client->session;
  // With all three low restriction bits set, neither follow bit is shown. The free-flight
  // restriction, 16, plays no part here: 7 and 23 both pass this test, 16 alone does not.
  if ((s.spectateRestrictions & 7u) == 7u) ps->statusFlags &= ~0x28000u;
  else if (s.forceSpectatorClient < 0 && client->frame.pendingFollowClient >= 0)
    ps->statusFlags = (ps->statusFlags & ~0x8000u) | 0x20000u;
  else ps->statusFlags = (ps->statusFlags & ~0x20000u) | 0x8000u;
  SV_SendStatChanges(G_EntityNumber(ent));
}

// Completes a requested switch of view once the stream is ready or the wait has run out. A request
// made at 10000 still waits at 14999 and goes through at 15000.
void NotifyFollowReady(gentity* ent, GameClient* client) {
  ClientFrameState& f = client->frame;
  if (f.pendingFollowClient < 0) return;
  if (!SV_StreamSync_IsClientReadyFor(G_EntityNumber(ent), f.pendingFollowClient) &&
      level.time - f.followRequestTime < kFollowReadyTimeoutMs)
    return;
  // Script is notified before the numbers move, so at that moment the old client is still the
  // followed one.
  if (Scr_IsRunning()) G_EntityNotify(ent, G_ScrConstString("spectating_cycle"), 0);
  f.followedClient = f.pendingFollowClient;
  f.pendingFollowClient = -1;
}

void TellWatched(gentity* ent, GameClient* client) {
  SV_StreamSync_SetViewedClientNums(G_EntityNumber(ent), client->frame.followedClient,
                                    client->frame.pendingFollowClient);
}

// Looks for an archived state that can be shown, moving towards the present until one is found. On
// success the forced client stays set; on failure it is reset to -1, and the caller reads that as
// the sign to go on with ordinary spectating. The adjusted archive time stays in the session, so
// later frames start from it.
void KillcamView(gentity* ent, GameClient* client, int32_t f) {
  ClientSession& s = client->session;
  // One buffer serves every call, so its contents last only until the next fetch.
  static PlayerState archived;
  int32_t span = SV_GetArchiveReachMsec();
  // Remembers that the replay began in the past, so that reaching zero ends the search instead of
  // showing the present as a killcam.
  bool wasPositive = s.archiveTime > 0;
  for (;;) {
    if (s.archiveTime < 0) s.archiveTime = 0;
    int32_t t = s.archiveTime - s.psOffsetTime;
    // Keeps the request at least a second inside the archive. With a reach of 8000 and no offset,
    // an archive time of 9000 is pulled back to 7000.
    if (t > span - 1000) {
      s.archiveTime = std::max(0, s.psOffsetTime - 1000 + span);
      t = s.archiveTime - s.psOffsetTime;
    }
    if (wasPositive && s.archiveTime <= 0) break;
    int32_t team = 0;
    if (G_FetchFollowedState(f, t, &archived, &team)) {
      if (G_SpectateTeamAllowed(client, team)) {
        CopyFollowed(&archived, client, ent);
        TellWatched(ent, client);
        return;
      }
    }
    if (s.archiveTime <= 0) break;
    // A look-at number above 17 is replaced by the viewer's own number.
    int32_t lookAt = s.killCamEntityLookAt > 17 ? G_EntityNumber(ent) : s.killCamEntityLookAt;
    // The view moves to the look-at client at most once: after the switch both numbers are equal,
    // so the next failure steps through time and the loop still ends.
    if (s.killCamEntity >= 0 && lookAt != f) {
      f = lookAt;
      client->frame.followedClient = f;
      continue;
    }
    // Each miss moves 50 ms closer to the present: 120, 70, 20, then -30, which the top of the
    // loop raises to 0 and ends on.
    s.archiveTime -= 50;
  }
  s.forceSpectatorClient = -1;
  s.killCamEntity = -1;
  s.killCamEntityLookAt = G_EntityNumber(ent);
  client->frame.followedClient = -1;
  client->frame.pendingFollowClient = -1;
}

// Picks the view in order of priority: forced client, killcam, followed client, free view.
// Whichever is chosen, stream sync is told at the end whom the client now watches.
void SpectatorEndFrame(gentity* ent, GameClient* client) {
  HideBody(ent);
  PlayerState* ps = &client->playerState;
  ps->statusFlags &= ~PSF_IN_GAME;
  ent->entityState.kind = ET_INVISIBLE;
  PS_SetWord(ps, PS_SECOND_MODEL_OFFSET, 0);
  client->frame.aimAngles[0] = client->frame.aimAngles[1] = 0.0f;
  ClientSession& s = client->session;
  // A shared scratch state; CopyFollowed takes its contents over before anything else can refill
  // it.
  static PlayerState followed;
  int32_t f = s.forceSpectatorClient;
  if (f >= 0) {
    client->frame.followedClient = f;
    if (!s.spectateKillcam) {
      int32_t team = 0;
      // A forced view obeys the spectate restrictions too: a team it may not watch leaves it flying.
      if (G_FetchFollowedState(f, s.psOffsetTime + s.archiveTime, &followed, &team) &&
          G_SpectateTeamAllowed(client, team))
        CopyFollowed(&followed, client, ent);
      else
        FreeView(ent, client, true);
      TellWatched(ent, client);
      return;
    }
    KillcamView(ent, client, f);
    // Still being forced means the killcam found a picture. Otherwise the fields were reset and
    // the normal choice below applies.
    if (s.forceSpectatorClient >= 0) return;
  }
  // A viewer who may not fly freely and follows nobody needs a target, so one is sought before the
  // pending switch is examined.
  if (client->frame.followedClient < 0 && (s.spectateRestrictions & kSpectateNoFreeFlight)) G_FollowCycle(ent, 1);
  NotifyFollowReady(ent, client);
  if (client->frame.followedClient >= 0) {
    int32_t team = 0;
    if (G_FetchFollowedState(client->frame.followedClient, s.psOffsetTime + s.archiveTime, &followed, &team) &&
        G_SpectateTeamAllowed(client, team)) {
      CopyFollowed(&followed, client, ent);
      TellWatched(ent, client);
      return;
    }
  }
  // Saved before FreeView runs, so a league spectator keeps its target and the next frame tries
  // that client again.
  int32_t keep = client->frame.followedClient;
  FreeView(ent, client, false);
  if (s.netInfo.leagueSpectator) client->frame.followedClient = keep;
  TellWatched(ent, client);
}

// Pushes two overlapping players apart. It handles the first overlap found and returns, so a
// player in a crowd is separated from one neighbour per call. The caller has already checked that
// this player is alive.
void PlayerSeparation(gentity* ent, GameClient* client) {
  PlayerState* ps = &client->playerState;
  auto eligible = [](const gentity* e) {
    const GameClient* c = e->gameClient;
    return e->isLive && c && (c->playerState.statusFlags & PSF_IN_GAME) && c->session.sessionState == SESS_PLAYING &&
           (e->world.contents == 0x2000000 || e->world.contents == 0x4000000);
  };
  if (!eligible(ent)) return;
  for (int32_t i = 0; i < ClientCount(); ++i) {
    gentity* other = &g_entities[i];
    if (other == ent || !eligible(other) || other->health <= 0) continue;
    const Bounds& a = ent->world.linkedBox;
    const Bounds& b = other->world.linkedBox;
    bool overlap = true;
    // Boxes overlap when, on all three axes, the centres are no further apart than the two half
    // sizes added together.
    for (int32_t k = 0; k < 3; ++k)
      overlap = overlap && std::fabs(a.midPoint[k] - b.midPoint[k]) <= a.halfSize[k] + b.halfSize[k];
    if (!overlap) continue;
    PlayerState* ops = &other->gameClient->playerState;
    float dx = ops->position[0] - ps->position[0];
    float dy = ops->position[1] - ps->position[1];
    // The round test is stricter than the box test. With half widths of 15 each, offsets of 20 and
    // 25 pass the box limit of 30, but the distance is about 32, so there is no push.
    if (std::sqrt(dx * dx + dy * dy) > ent->world.box.halfSize[0] + other->world.box.halfSize[0]) continue;
    // The small random offset gives players standing on the same spot a direction to part in.
    float dir[2] = {dx + G_CRandomFloat(), dy + G_CRandomFloat()};
    Math_Vec2Normalize(dir);
    float eject = g_playerCollisionEjectSpeed ? static_cast<float>(g_playerCollisionEjectSpeed->current.integer) : 25.0f;
    auto moving = [](const PlayerState* p) { return p->velocity[0] != 0.0f || p->velocity[1] != 0.0f; };
    float mine = moving(ps) ? eject : 0.0f;
    float theirs = moving(ops) ? eject : 0.0f;
    // A still player is normally left still while the moving one is pushed away. If neither gets a
    // speed, because both stand still or the setting is zero, both use their run speed so that
    // they do come apart.
    if (mine < 0.0001f && theirs < 0.0001f) {
      mine = static_cast<float>(ps->runSpeed);
      theirs = static_cast<float>(ops->runSpeed);
    }
    // Only the horizontal velocity is replaced, in opposite directions; falling or jumping carries
    // on.
    ops->velocity[0] = dir[0] * theirs;
    ops->velocity[1] = dir[1] * theirs;
    ps->velocity[0] = -dir[0] * mine;
    ps->velocity[1] = -dir[1] * mine;
    ps->moveTimer = ops->moveTimer = 300;
    ps->moveFlags |= MOVEF_HARD_LANDING;
    ops->moveFlags |= MOVEF_HARD_LANDING;
    return;
  }
}

}  // namespace

bool G_FetchFollowedState(int32_t clientNum, int32_t archiveTime, PlayerState* out, int32_t* team) {
  // A bad number returns false with both outputs untouched, so callers read the team only after
  // success.
  if (clientNum < 0 || clientNum >= GAME_CLIENT_COUNT) return false;
  return SV_GetFollowedClientState(clientNum, archiveTime, out, team);
}

void G_ClientEndFrame(gentity* ent) {
  GameClient* client = ent ? ent->gameClient : nullptr;
  if (!client) return;
  PlayerState* ps = &client->playerState;
  ClientSession& s = client->session;
  // The default for every path; a player in the game gets a live or dead row further down.
  ent->handlerRow = ENT_HANDLER_PLAYER_NO_CONTROLLER;
  ps->gravityAccel = 800;
  // Refreshed every frame, which also replaces a factor that came with a followed player's state.
  ps->scriptSpeedFactor = s.moveSpeedScale;
  if (client->frame.controlFlags & 4) ps->moveFlags |= MOVEF_FROZEN;
  else ps->moveFlags &= ~MOVEF_FROZEN;
  const bool modelChanged = G_UpdateClientAnimName(ent);

  if (s.connectState == CON_CONNECTED) {
    int32_t n = G_EntityNumber(ent);
    if (s.sessionState == SESS_INTERMISSION) {
      IntermissionEndFrame(ent, client);
    } else if (s.sessionState == SESS_SPECTATOR) {
      SpectatorEndFrame(ent, client);
    } else if (ps->entityNumber != n) {
      float angles[3] = {0.0f, ps->viewAngles[1], 0.0f};
      float origin[3] = {ps->position[0], ps->position[1], ps->position[2]};
      G_ClientSpawn(ent, origin, angles);
    } else {
      // Undoes HideBody for someone who may have been spectating a frame ago; the dead branch
      // below hides the body again.
      ent->world.serverFlags = static_cast<uint8_t>((ent->world.serverFlags & ~LINKF_NEVER_SENT) | 2u);
      ent->damageable = 1;
      ps->statusFlags = (ps->statusFlags & ~0x38000u) | PSF_IN_GAME;
      PS_SetWord(ps, PS_SECOND_MODEL_OFFSET, s.secondModelIndex);
      G_SetClientContents(ent);
      if (level.time >= client->frame.compassFlagExpiry) ps->entityFlags &= ~0x200u;
      uint32_t control = client->frame.controlFlags;
      // The order sets the priority: the two control bits win over death, and death wins over
      // being linked to a tag.
      if (control & 1) {
        ps->moveType = MOVE_GHOST;
      } else if (control & 2) {
        ps->moveType = MOVE_GHOST_FAST;
      } else if (s.sessionState == SESS_DEAD) {
        ps->moveType = ent->tagLink ? MOVE_DEAD_LINKED : MOVE_DEAD;
        ent->world.serverFlags = static_cast<uint8_t>((ent->world.serverFlags & ~2u) | LINKF_NEVER_SENT);
        ent->damageable = 0;
      } else if (ent->tagLink) {
        if (!(ps->statusFlags & PSF_VIEW_LINKED)) ps->moveType = MOVE_LINKED;
        G_UpdateLinkedPlayer(ent);
        // The link moves the entity, so the player state takes its position from there once the
        // link update has run.
        std::memcpy(ps->position, ent->world.origin, sizeof(ps->position));
      } else {
        ps->moveType = MOVE_NORMAL;
      }
      // Read before this frame's damage is added below, so the ratio shows the blend as it stood;
      // 51 gives 0.2.
      client->frame.damageBlendRatio = static_cast<float>(PS_Word(ps, PS_DAMAGE_BLEND_OFFSET)) / 255.0f;
      client->frame.aimSpreadScale = ps->spreadScale / 255.0f;
      G_PlayerUpdateUseTarget(ent);
      G_ClientDamageFeedback(ent);
      PS_SetWord(ps, PS_HEALTH_OFFSET, ent->health);
      // Keeps the index within 0 to 3 for the per-team tables.
      const int32_t team = s.netInfo.team & 3;
      // The radar flags are single bits on the wire: a script's 2 is on, as any non-zero is.
      PS_SetWord(ps, PS_HAS_RADAR_OFFSET, (level.teamHasRadar[team] | s.hasRadar) != 0);
      PS_SetWord(ps, PS_RADAR_BLOCKED_OFFSET, (level.teamRadarBlocked[team] | s.isRadarBlocked) != 0);
      PS_SetWord(ps, PS_RADAR_STRENGTH_OFFSET, level.teamRadarStrength[team] + s.radarStrength);
      PS_SetWord(ps, PS_RADAR_ENEMY_DIRECTION_OFFSET, s.radarShowEnemyDirection != 0);
      PS_SetWord(ps, PS_RADAR_MODE_OFFSET, s.radarMode);
      // Runs after the movement type, health and radar words are final, so the entity is built
      // from this frame's values.
      G_UpdateEntityFromPlayerState(ps, ent, ps->lastCommandTime, true);
      if (ent->health > 0) PlayerSeparation(ent, client);
      float view[3];
      G_GetPlayerViewOrigin(ps, view);
      // The last client shown is passed in so that the choice moves on from frame to frame, and
      // one word serves all the clients in turn.
      int32_t entry = G_ClientPickCompassEntry(ent, view, client->frame.compassPingClient);
      PS_SetWord(ps, PS_COMPASS_ENTRY_OFFSET, entry);
      if (entry) {
        // The low six bits of the entry hold the client number.
        client->frame.compassPingClient = entry & 63;
        if (g_entities[entry & 63].entityState.stateFlags & 0x200) ps->statusFlags |= 0x40000u;
        else ps->statusFlags &= ~0x40000u;
      } else {
        client->frame.compassPingClient = NoEntityNumber;
      }
      if (ent->entityState.kind == ET_PLAYER) {
        ent->handlerRow = ent->health > 0 ? ENT_HANDLER_PLAYER : ENT_HANDLER_PLAYER_NO_DIE;
        G_RunClientAnims(ent, modelChanged);
        if (ps->vehicleEnt != NoEntityNumber) G_ClientVehicleThink(ent);
        if (gentity* vehicle = RiddenVehicle(ent)) {
          // Only the driver fires it, so a vehicle with passengers fires once a frame.
          if (EntHandle_Get(&vehicle->ownerHandle) == ent) VEH_DriverFire(vehicle);
          VEH_UpdateAimMarker(client, ps->linkWords[PS_LINK_AIM_MARKER_ENT]);
        }
      }
      // The turret number is range-checked before it indexes the entities, and the entity must
      // still have its turret record.
      if ((ps->entityFlags & PS_EFLAG_TURRET_MODES) && ps->turretEnt >= 0 && ps->turretEnt < ENTITY_COUNT &&
          g_entities[ps->turretEnt].turretInfo)
        G_UpdateUsedTurret(&g_entities[ps->turretEnt]);
      SV_SendStatChanges(n);
    }
  }
  // Cleared on every path, connected or not, so a new button press counts for one frame only.
  client->frame.frameNewButtons = 0;
}

// Turns the damage gathered over the frame into the numbers a client needs for its feedback, then
// empties the totals. Players in a dead movement type are skipped, and a frame without damage
// changes nothing but an expired count.
void G_ClientDamageFeedback(gentity* ent) {
  GameClient* client = ent->gameClient;
  PlayerState* ps = &client->playerState;
  if (ps->moveType >= MOVE_DEAD) return;
  ClientFrameState& f = client->frame;
  if (level.time - f.damageTime > 500) PS_SetWord(ps, PS_DAMAGE_COUNT_OFFSET, 0);
  int32_t maxHealth = client->session.maxHealth;
  // Real damage takes precedence; stun damage counts only when there is no other.
  int32_t damage = f.frameDamage ? f.frameDamage : f.frameStunDamage;
  if (maxHealth <= 0 || damage <= 0) return;
  // Damage a script hands out may be far above any health: 64 bits, then the clamp.
  const int32_t count =
      static_cast<int32_t>(std::min<int64_t>(127, static_cast<int64_t>(damage) * 100 / maxHealth));
  int32_t blend = PS_Word(ps, PS_DAMAGE_BLEND_OFFSET);
  blend = std::min(255, blend + count);
  blend = std::min(255, blend + count);
  PS_SetWord(ps, PS_DAMAGE_BLEND_OFFSET, blend);
  // A fifth of the percentage, but at least 5: a count of 10 gives 2 and is raised to 5, while 100
  // gives 20. The state's own scale is applied after the limits.
  float kick = std::clamp(static_cast<float>(count) * 0.2f, 5.0f, 90.0f) * PS_Float(ps, PS_DAMAGE_KICK_SCALE_OFFSET);
  if (f.frameDamageUndirected) {
    f.damageKickRoll = 0.0f;
    f.damageKickPitch = -kick;
    // An undirected hit has no angles to send, so both direction values are 255 and the kick is
    // pitch only.
    PS_SetWord(ps, PS_DAMAGE_PITCH_OFFSET, 255);
    ps->lastDamageYaw = 255;
    f.frameDamageUndirected = 0;
  } else {
    float forward[3], right[3], up[3];
    Math_AnglesToVectors(ps->viewAngles, forward, right, up);
    // The direction is split along the view axes: damage along the line of sight only pitches the
    // view, damage from the side only rolls it.
    f.damageKickRoll = -Math_Vec3Dot(right, f.frameDamageDir) * kick;
    f.damageKickPitch = Math_Vec3Dot(forward, f.frameDamageDir) * kick;
    float angles[3];
    Math_VecToAngles(f.frameDamageDir, angles);
    // Angles are stored in 256 steps to the circle, so 90 degrees becomes 64.
    PS_SetWord(ps, PS_DAMAGE_PITCH_OFFSET, static_cast<int32_t>(angles[0] / 360.0f * 256.0f));
    ps->lastDamageYaw = static_cast<int32_t>(angles[1] / 360.0f * 256.0f);
  }
  // Steps on for every hit and wraps from 255 to 0, so two equal hits in a row still differ.
  PS_SetWord(ps, PS_DAMAGE_EVENT_OFFSET, (PS_Word(ps, PS_DAMAGE_EVENT_OFFSET) + 1) & 0xFF);
  PS_SetWord(ps, PS_DAMAGE_COUNT_OFFSET, count);
  // Dated 20 ms back, so the 500 ms test above clears the count once 480 ms have passed: a hit at
  // 10000 is stored as 9980 and expires after 10480.
  f.damageTime = level.time - 20;
  bool stunOnly = !f.frameDamage && f.frameStunDamage;
  int32_t flags = PS_Word(ps, PS_DAMAGE_FLAGS_OFFSET);
  if (stunOnly && player_stunWhiteFlash && player_stunWhiteFlash->current.enabled) flags |= 1;
  else flags &= ~1;
  PS_SetWord(ps, PS_DAMAGE_FLAGS_OFFSET, flags);
  f.frameDamage = 0;
  f.frameStunDamage = 0;
}

// Chooses one other player and packs the relative position, yaw and client number into a word; 0
// means there is nobody to show. Spectators get none.
int32_t G_ClientPickCompassEntry(gentity* ent, const float* viewOrigin, int32_t previous) {
  GameClient* client = ent->gameClient;
  int32_t team = client->session.netInfo.team;
  if (team == TEAM_SPECTATOR) return 0;
  bool showAll = level.teamHasRadar[team & 3] || client->session.hasRadar || Dvar_GetBoolByName("bg_compassShowEnemies");
  // Without teams there are no mates to show, so some form of radar is needed.
  if (team == TEAM_FREE && !showAll) return 0;
  // No previous client becomes -1, which makes slot 0 the first one examined. Otherwise the search
  // starts after the previous client and comes back to it last.
  int32_t start = previous == NoEntityNumber || previous < 0 ? -1 : previous;
  for (int32_t k = 1; k <= GAME_CLIENT_COUNT; ++k) {
    int32_t i = (start + k) % GAME_CLIENT_COUNT;
    if (i < 0) i += GAME_CLIENT_COUNT;
    gentity* other = &g_entities[i];
    const GameClient* oc = other->gameClient;
    if (other == ent || !other->isLive || !oc || oc->session.connectState != CON_CONNECTED) continue;
    if (oc->session.sessionState != SESS_PLAYING) continue;
    if (!showAll && oc->session.netInfo.team != team) continue;
    if (other->world.linked && !(other->world.serverFlags & LINKF_NEVER_SENT)) continue;
    int32_t dx = static_cast<int32_t>(other->world.origin[0] - viewOrigin[0] + 0.5f);
    int32_t dy = static_cast<int32_t>(other->world.origin[1] - viewOrigin[1] + 0.5f);
    // Shrinks one axis by the ratio with which the other exceeds its limit, so distant players
    // keep their direction. An offset of 2048 by 512 becomes 1024 by 256 once the clamp below has
    // run.
    auto scaleOther = [](int32_t d, int32_t& o) {
      if (d > 1024) o = static_cast<int32_t>(static_cast<float>(o) * (1024.0f / static_cast<float>(d)));
      else if (d < -1022) o = static_cast<int32_t>(static_cast<float>(o) * (-1022.0f / static_cast<float>(d)));
    };
    // Both calls test the unscaled offsets, since the first call has already changed dy.
    int32_t ox = dx, oy = dy;
    scaleOther(ox, dy);
    scaleOther(oy, dx);
    dx = std::clamp(dx, -1022, 1024);
    dy = std::clamp(dy, -1022, 1024);
    int32_t yaw = static_cast<int32_t>(other->world.angles[1] * 0.7111111f);
    // Client number in bits 0 to 5, x in 6 to 14, y in 15 to 23, yaw in 24 to 31. The uneven clamp
    // fills nine bits exactly: -1022 becomes 0, 0 becomes 255 and 1024 becomes 511.
    return ((((dx + 2) / 4 + 255) << 6) & 0x7FC0) | ((((dy + 2) / 4 + 255) << 15) & 0xFF8000) |
           static_cast<int32_t>(static_cast<uint32_t>(yaw) << 24) | (i & 63);
  }
  return 0;
}

bool G_StoreAnimName(char* field, size_t size, const char* name) {
  // Compares only as much as the field can hold, so a name that was cut to fit is not reported as
  // changed on every frame.
  if (std::strncmp(field, name, size - 1) == 0) return false;
  I_CopyTerminated(field, name, size);
  return true;
}

// Never returns nullptr: an index of zero or below, or one without a name, gives an empty string
// that can be compared directly.
const char* G_ModelNameOrEmpty(int32_t index) {
  const uint32_t id = index > 0 ? G_ModelNameForIndex(index) : 0;
  const char* text = id ? ScrStr_ToText(id) : nullptr;
  return text ? text : "";
}

// Copies the entity's models into the net info and both animation records, and returns whether a
// stored name differed. The end-of-frame code hands that result to the animation step.
bool G_UpdateClientAnimName(gentity* ent) {
  GameClient* client = ent->gameClient;
  if (!client) return false;
  int32_t n = G_EntityNumber(ent);
  client->session.netInfo.modelIndex = ent->model;
  client->session.netInfo.weaponModeFlag = client->playerState.weaponModeBits == 1 ? 1 : 0;
  bool changed = false;
  if (n >= 0 && n < CLIENT_ANIM_INFO_COUNT) {
    GameClientAnimInfo& info = g_clientAnimInfo[n];
    // The shared rules' record holds the inputs the body's animated model is built from.
    ClientAnimInfo* ci = BG_GetClientAnimInfo(n);
    const char* body = G_ModelNameOrEmpty(ent->model);
    if (G_StoreAnimName(info.bodyModel, sizeof(info.bodyModel), body)) changed = true;
    // The shared record may be absent. It is compared separately from the game's own, so a
    // difference in either one counts as a change.
    if (ci) {
      if (G_StoreAnimName(ci->modelName, sizeof(ci->modelName), body)) {
        changed = true;
        // A category-one customisation body plays the animation script's category-one set.
        ci->gender = Cust_IsBodyCategoryOne(&client->session.netInfo.customization) &&
                             Cust_IsCustomizationModel(CUST_PART_BODY, body)
                         ? 1
                         : 0;
      }
      ci->modelValid = body[0] ? 1 : 0;
    }
    for (int32_t i = 0; i < 6; ++i) {
      // An empty slot names no tag either.
      client->session.netInfo.attachModels[i] = ent->attachModels[i];
      // A tag left over from a removed model must not be sent, so it is zeroed with the slot.
      client->session.netInfo.attachTags[i] = ent->attachModels[i] ? static_cast<int32_t>(ent->attachTags[i]) : 0;
      const char* model = ent->attachModels[i] ? G_ModelNameOrEmpty(ent->attachModels[i]) : "";
      const char* tag = ent->attachModels[i] && ent->attachTags[i] ? ScrStr_ToText(ent->attachTags[i]) : nullptr;
      if (!tag) tag = "";
      if (G_StoreAnimName(info.attachModels[i], sizeof(info.attachModels[i]), model)) changed = true;
      if (G_StoreAnimName(info.attachTags[i], sizeof(info.attachTags[i]), tag)) changed = true;
      if (ci) {
        ClientPartModel& part = ci->partModels[i];
        G_StoreAnimName(part.modelName, sizeof(part.modelName), model);
        G_StoreAnimName(part.tagName, sizeof(part.tagName), tag);
        part.present = model[0] ? 1 : 0;
      }
    }
  }
  return changed;
}

// Returns 0 only when the client has just been dropped, and 1 otherwise. The pointer must be an
// element of g_clients, because the client number comes from its position there.
int32_t G_ClientInactivityTimer(GameClient* client) {
  ClientFrameState& f = client->frame;
  ClientSession& s = client->session;
  int64_t inactivity = g_inactivity ? g_inactivity->current.integer : 0;
  if (inactivity <= 0) {
    // While the limit is off, the drop time stays a minute ahead, so switching it on does not drop
    // anyone at once.
    f.idleDropTime = level.time + 60000;
    f.idleWarningSent = 0;
    return 1;
  }
  const UserCmd& cmd = s.currentCmd;
  if (s.sessionState == SESS_SPECTATOR || cmd.moveForward || cmd.moveRight || (cmd.buttonBits & 0x401u)) {
    // Worked out in 64 bits because a large setting times 1000 can pass the 32-bit range. At time
    // 100000 a setting of 120 gives 220000.
    int64_t drop = static_cast<int64_t>(level.time) + inactivity * 1000;
    f.idleDropTime = static_cast<int32_t>(std::min<int64_t>(drop, INT32_MAX));
    f.idleWarningSent = 0;
    return 1;
  }
  // Local clients are neither warned nor dropped.
  if (s.addressIsLocal) return 1;
  int32_t clientNum = static_cast<int32_t>(client - g_clients);
  if (level.time > f.idleDropTime) {
    SV_DropClientForGame(clientNum, "GAME_DROPPEDFORINACTIVITY");
    return 0;
  }
  // With a drop time of 220000 the warning goes out after 210000, once, until new input clears the
  // flag.
  if (static_cast<int64_t>(level.time) > static_cast<int64_t>(f.idleDropTime) - kIdleWarningMs && !f.idleWarningSent) {
    f.idleWarningSent = 1;
    char text[64];
    Com_FormatInto(text, sizeof(text), "%c \"GAME_INACTIVEDROPWARNING\"", 'c');
    SV_SendGameServerCommand(clientNum, false, text);
  }
  return 1;
}

void G_SetGameStateConfigstrings() {
  SetScoreConfigstrings();
  G_ReleaseCloneTableA();
  G_ReleaseCloneTableB();
}
