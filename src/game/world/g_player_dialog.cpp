// Announcer dialog rides the actor's sound queue: the group is the replacement key and the
// notify name the value handed to the bots' callback, so a dialog of a group replaces the one
// queued before it and a replacing one stops the line playing now.
#include "game/world/g_player_dialog.h"

#include "game/world/g_actor_sounds.h"

void G_QueuePlayerDialog(gentity* ent, ScrStringId notify, int32_t alias, const float* origin, int32_t delay,
                         ScrStringId group, bool replace) {
  G_QueueActorSound(ent, static_cast<int32_t>(notify), static_cast<uint16_t>(alias), origin, delay,
                    static_cast<int32_t>(group), replace);
}
