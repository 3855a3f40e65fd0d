// Actor sound queues: a 16-entry ring per actor, advanced when the current sound has run out.
#include "game/world/g_actor_sounds.h"

#include <cstring>

#include "core/strings.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_level_scripts.h"
#include "game/world/g_script_fields.h"
#include "script/scr_vm.h"
#include "server/sv_client.h"
#include "server/sv_game_services.h"

// Keeps the pending sounds of each client and agent and plays them in order. G_QueueActorSound
// adds or replaces an entry and updates that queue at once, so a sound queued on an idle actor
// starts without waiting for the next frame. G_RunActorSoundQueues does the same update for the
// actors in turn. What a start or stop causes goes through the g_actorSoundCalls table, never
// straight to the server or the script.
ActorSoundQueue g_actorSoundQueues[ACTOR_SOUND_QUEUE_COUNT];

namespace {

void SendCommand(int32_t clientNum, const char* text) { SV_SendGameServerCommand(clientNum, false, text); }

void RunScriptCallback(gentity* actor, int32_t value, const float* origin) {
  const uint32_t handle = g_scriptCallbacks.botsEntityCallback;
  // No callback is registered while the handle is zero.
  if (!handle) return;
  Scr_ReturnVector(origin);
  Scr_ReturnInt(value);
  Scr_ReleaseThread(G_RunScriptOnEntity(actor, handle, 2));
}

bool ClientActive(int32_t clientNum) {
  const ServerClient* client = SV_GetClient(clientNum);
  return client && client->state > CS_CLIENTLOADING;
}

bool ClientIsBot(int32_t clientNum) {
  const ServerClient* client = SV_GetClient(clientNum);
  // The state is tested too, so a botKind left in a free slot does not count.
  return client && client->state != CS_FREE && client->botKind == CLIENT_BOT;
}

bool IsClient(int32_t actor) { return actor >= 0 && actor < ENTITY_CLIENT_COUNT; }

void Command(int32_t clientNum, char letter, uint16_t soundId) {
  char text[32];
  Com_FormatInto(text, sizeof(text), "%c %i", letter, static_cast<int32_t>(soundId));
  g_actorSoundCalls.sendCommand(clientNum, text);
}

}  // namespace

ActorSoundCalls g_actorSoundCalls = {SendCommand, RunScriptCallback, ClientActive, ClientIsBot};

void G_ResetActorSoundCalls() { g_actorSoundCalls = {SendCommand, RunScriptCallback, ClientActive, ClientIsBot}; }

void G_ClearActorSoundQueues() { std::memset(g_actorSoundQueues, 0, sizeof(g_actorSoundQueues)); }

void G_ClearActorRecord(gentity* actor) {
  const int32_t n = G_EntityNumber(actor);
  if (n >= 0 && n < ACTOR_SOUND_QUEUE_COUNT) g_actorSoundQueues[n] = {};
}

void G_QueueActorSound(gentity* actor, int32_t value, uint16_t soundId, const float* origin, int32_t duration,
                       int32_t key, bool interrupt) {
  const int32_t n = G_EntityNumber(actor);
  if (n < 0 || n >= ACTOR_SOUND_QUEUE_COUNT) return;
  ActorSoundQueue& q = g_actorSoundQueues[n];
  ActorSound* entry = nullptr;
  if (key) {
    for (int32_t i = 0; i < q.count; ++i) {
      // Positions count from the head and wrap: with head 14 and count 3 the sounds sit in entries
      // 14, 15 and 0, and the next one goes to 1.
      ActorSound& e = q.entries[(q.head + i) % ACTOR_SOUND_QUEUE_LENGTH];
      if (e.key != key) continue;
      entry = &e;
      // Only the head can be playing, so only a replaced head needs a stop command, sent before
      // its soundId is overwritten.
      if (interrupt && i == 0 && IsClient(n) && g_actorSoundCalls.clientActive(n) && e.soundId)
        Command(n, ACTOR_SOUND_STOP_COMMAND, e.soundId);
      break;
    }
  }
  if (!entry) {
    // A full ring drops the new sound; a keyed replacement still works because it needs no new
    // entry.
    if (q.count >= ACTOR_SOUND_QUEUE_LENGTH) return;
    entry = &q.entries[(q.head + q.count) % ACTOR_SOUND_QUEUE_LENGTH];
    ++q.count;
  }
  entry->soundId = soundId;
  entry->key = key;
  entry->value = value;
  // Zero marks the entry as not started. A replaced head is therefore started by the update below,
  // with or without interrupt, while an entry further back keeps its turn.
  entry->startTime = 0;
  entry->duration = duration;
  for (int32_t i = 0; i < 3; ++i) entry->origin[i] = origin ? origin[i] : 0.0f;
  G_UpdateActorSoundQueue(n);
}

void G_UpdateActorSoundQueue(int32_t actor) {
  if (actor < 0 || actor >= ACTOR_SOUND_QUEUE_COUNT) return;
  ActorSoundQueue& q = g_actorSoundQueues[actor];
  if (q.count == 0) return;
  ActorSound* current = &q.entries[q.head];
  if (current->startTime) {
    // A sound started at 1000 for 500 ms still holds the queue at 1500 and gives way at 1501. The
    // sum is 64-bit so that a long duration cannot overflow.
    if (static_cast<int64_t>(current->startTime) + current->duration >= level.time) return;
    q.head = (q.head + 1) % ACTOR_SOUND_QUEUE_LENGTH;
    --q.count;
  }
  if (q.count <= 0) return;
  current = &q.entries[q.head];
  current->startTime = level.time;
  const bool client = IsClient(actor);
  // The two tests are independent: a bot in an active client slot gets the callback and the start
  // command, an agent only the callback.
  if (!client || g_actorSoundCalls.clientIsBot(actor))
    g_actorSoundCalls.scriptCallback(&g_entities[actor], current->value, current->origin);
  if (client && g_actorSoundCalls.clientActive(actor) && current->soundId)
    Command(actor, ACTOR_SOUND_START_COMMAND, current->soundId);
}

void G_RunActorSoundQueues() {
  const int32_t clients = SV_GetClientCount() < ENTITY_CLIENT_COUNT ? SV_GetClientCount() : ENTITY_CLIENT_COUNT;
  for (int32_t n = 0; n < clients; ++n) G_UpdateActorSoundQueue(n);
  for (int32_t a = 0; a < ENTITY_AGENT_COUNT; ++a) G_UpdateActorSoundQueue(ENTITY_FIRST_AGENT + a);
}
