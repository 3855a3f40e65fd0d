#pragma once
// Actor sound queues: sound aliases played one after another for one player, bot or agent. A
// client is told to start each sound (and to stop one that a keyed replacement interrupts);
// for bots and agents a script callback gets the queued value instead.
#include <cstdint>

struct gentity;

constexpr int32_t ACTOR_SOUND_QUEUE_COUNT = 42;  // the 18 clients, then the 24 agents
constexpr int32_t ACTOR_SOUND_QUEUE_LENGTH = 16;
constexpr char ACTOR_SOUND_START_COMMAND = 'n';
constexpr char ACTOR_SOUND_STOP_COMMAND = 'h';

struct ActorSound {
  uint16_t soundId;  // 0 none
  int32_t key;       // 0 none
  int32_t value;
  float origin[3];
  int32_t startTime;  // 0 not started
  int32_t duration;
};

struct ActorSoundQueue {
  ActorSound entries[ACTOR_SOUND_QUEUE_LENGTH];
  int32_t head;
  int32_t count;
};

extern ActorSoundQueue g_actorSoundQueues[ACTOR_SOUND_QUEUE_COUNT];

void G_ClearActorSoundQueues();
void G_ClearActorRecord(gentity* actor);
void G_QueueActorSound(gentity* actor, int32_t value, uint16_t soundId, const float* origin, int32_t duration,
                       int32_t key, bool interrupt);
void G_UpdateActorSoundQueue(int32_t actor);
// Once per frame: every client slot of the server and every agent.
void G_RunActorSoundQueues();

// How a started sound reaches its actor; tests put recorders in its place.
struct ActorSoundCalls {
  // A client's "%c %i" server command.
  void (*sendCommand)(int32_t clientNum, const char* text);
  // The bots' and agents' queued-sound callback on the actor's entity.
  void (*scriptCallback)(gentity* actor, int32_t value, const float* origin);
  // Whether the client's server slot is active, and whether the client is a bot.
  bool (*clientActive)(int32_t clientNum);
  bool (*clientIsBot)(int32_t clientNum);
};
extern ActorSoundCalls g_actorSoundCalls;
void G_ResetActorSoundCalls();
