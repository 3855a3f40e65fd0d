// Player methods that set what the player's client reads from its networked state: per-player
// omnvars, the damage view kick and blend, the location-selection mode and the streamed level
// entries.
#include <cmath>

#include "collision/cm_map.h"
#include "core/omnvars.h"
#include "core/strings.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_player_resolve.h"
#include "game/builtins/gscr_handlers.h"
#include "game/builtins/gscr_script_numbers.h"
#include "game/builtins/gscr_player_omnvars.h"
#include "game/players/p_game_client.h"
#include "game/players/p_player_words.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_match_data_services.h"
#include "script/scr_builtin.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "server/sv_client.h"
#include "server/sv_game_services.h"

namespace {

// The damage blend's colour index (1..63), mode (1 full, 2 indexed) and fraction (0..1): words
// of the player state's later blocks that the player-state coder sends.
constexpr size_t PS_DAMAGE_BLEND_MODE_OFFSET = 3700;
constexpr size_t PS_DAMAGE_BLEND_FRACTION_OFFSET = 3724;
constexpr size_t PS_DAMAGE_BLEND_INDEX_OFFSET = 5044;

// The client's player state, else the agent's.
PlayerState* PlayerStateOf(uint32_t entityRef) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  return ent ? G_EntityClientOrAgent(ent) : nullptr;
}

// Agents are refused here. The script error is raised before null is returned, so callers just
// return on null.
GameClient* ClientOf(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent || !ent->gameClient) {
    Scr_RaiseError();
    return nullptr;
  }
  return ent->gameClient;
}

void ExactlyOneArgument() {
  if (Scr_ArgCount() != 1) Scr_RaiseError();
}

// The value slot of an omnvar for the entity; null when an agent has no such omnvar (it keeps
// only those of its player state) or the game keeps none.
OmnvarEntry* OmnvarSlot(const gentity* ent, int32_t index, const OmnvarDef* def) {
  // The definition must not be null; both callers check that before they ask for a slot.
  if (!ent->gameClient && !(def->flags & OMNVAR_FLAG_PACKED)) return nullptr;
  return Omnvar_GetValueSlot(index, G_EntityNumber(ent), G_EntityClientOrAgent(ent));
}

}  // namespace

float G_StreamEntryFraction(const CollisionStreamEntry* entries, int32_t count, int32_t index, int32_t current,
                            uint32_t readyMask, uint32_t pendingMask) {
  // The range tests come first because the name comparison reads both entries. An empty list
  // therefore gives 0 before an entry is read.
  if (index < 0 || index >= count || current < 0 || current >= count || entries[index].name != entries[current].name)
    return 0.0f;
  // Walks back to the start of the run of equal names, since mask bits are counted from there. If
  // the run starts at entry 4, entry 6 has bit 2, mask 0x4.
  int32_t first = current;
  while (first > 0 && entries[first - 1].name == entries[current].name) --first;
  const uint32_t bit = 1u << ((index - first) % 32);
  // Ready is tested before pending, so an entry marked in both masks counts as fully streamed.
  if (readyMask & bit) return 1.0f;
  return (pendingMask & bit) ? 0.5f : 0.0f;
}

void GScr_PlayerSetOmnvar(uint32_t entityRef) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  if (!ent) return;
  const int32_t index = Omnvar_FindIndex(Scr_ArgText(0));
  const OmnvarDef* def = Omnvar_GetDef(index);
  // Also covers an unknown name, since the index found for it goes straight to the definition
  // lookup.
  if (!def) {
    Scr_RaiseError();
    return;
  }
  OmnvarEntry* slot = OmnvarSlot(ent, index, def);
  // A missing slot is not a script error: the call ends quietly and the value argument is never
  // read.
  if (!slot) return;
  switch (def->type) {
    case OMNVAR_BOOL:
      slot->value.enabled = Scr_ArgInt(1) != 0 ? 1 : 0;
      break;
    case OMNVAR_FLOAT:
      slot->value.value = Scr_ArgFloat(1);
      break;
    case OMNVAR_INT: {
      const int32_t value = Scr_ArgInt(1);
      // Limits apply to the script's value, before the base is taken off.
      if (value < def->min || value > def->max) {
        Scr_RaiseError();
        return;
      }
      // Stored relative to the definition's base: with base -5, a value of 3 is kept as 8. The
      // subtraction is done unsigned because a signed one could overflow.
      slot->value.integer = static_cast<int32_t>(static_cast<uint32_t>(value) - static_cast<uint32_t>(def->base));
      break;
    }
    case OMNVAR_TIME: {
      const int32_t value = Scr_ArgInt(1);
      // Times are kept as given, without a base, and only negative ones are refused.
      if (value < 0) {
        Scr_RaiseError();
        return;
      }
      slot->value.integer = value;
      break;
    }
    case OMNVAR_STRING:
      if (!Omnvar_SetStringValue(def, slot, Scr_ArgText(1))) {
        Scr_RaiseError();
        return;
      }
      break;
    default:
      Scr_RaiseError();
      return;
  }
  // Reached only after a value was stored. The error paths return earlier, so a refused value does
  // not renew the set time.
  Omnvar_StampSetTime(slot);
}

void GScr_PlayerSetBlurOmnvars(uint32_t entityRef) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  if (!ent) return;
  const float target = Scr_ArgFloat(0);
  const float seconds = Scr_ArgFloat(1);
  if (target < 0.0f || seconds < 0.0f) {
    Scr_RaiseError();
    return;
  }
  const int32_t targetIndex = Omnvar_FindIndex("blur_target");
  const int32_t durationIndex = Omnvar_FindIndex("blur_duration_ms");
  const OmnvarDef* targetDef = Omnvar_GetDef(targetIndex);
  const OmnvarDef* durationDef = Omnvar_GetDef(durationIndex);
  // Both definitions are required before either value is written, so a missing one cannot leave a
  // new duration beside an old target.
  if (!targetDef || !durationDef) {
    Scr_RaiseError();
    return;
  }
  OmnvarEntry* durationSlot = OmnvarSlot(ent, durationIndex, durationDef);
  OmnvarEntry* targetSlot = OmnvarSlot(ent, targetIndex, targetDef);
  if (durationSlot) {
    // The script gives seconds and the omnvar holds milliseconds: 0.25 becomes 250. The base is
    // then subtracted, as for other integer omnvars.
    const int32_t ms = GScr_SaturatedInt(static_cast<double>(seconds) * 1000.0);
    durationSlot->value.integer = static_cast<int32_t>(static_cast<uint32_t>(ms) - static_cast<uint32_t>(durationDef->base));
    Omnvar_StampSetTime(durationSlot);
  }
  if (targetSlot) {
    targetSlot->value.value = target;
    Omnvar_StampSetTime(targetSlot);
  }
}

void GScr_PlayerSetDamageKickScale(uint32_t entityRef) {
  PlayerState* ps = PlayerStateOf(entityRef);
  if (!ps) return;
  const float scale = Scr_ArgFloat(0);
  if (scale < 0.0f) {
    // A negative scale is not just refused: the stored scale drops to 0. The write must come
    // before the raise, which can abandon the method.
    PS_SetFloat(ps, PS_DAMAGE_KICK_SCALE_OFFSET, 0.0f);
    Scr_RaiseError();
    return;
  }
  PS_SetFloat(ps, PS_DAMAGE_KICK_SCALE_OFFSET, scale);
}

void GScr_PlayerGetDamageKickScale(uint32_t entityRef) {
  PlayerState* ps = PlayerStateOf(entityRef);
  if (ps) Scr_ReturnFloat(PS_Float(ps, PS_DAMAGE_KICK_SCALE_OFFSET));
}

void GScr_PlayerSetDamageBlendFull(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  // Both words are written before the argument count is checked, so a call with arguments raises
  // an error with the full blend already set.
  PS_SetWord(&client->playerState, PS_DAMAGE_BLEND_MODE_OFFSET, 1);
  PS_SetWord(&client->playerState, PS_DAMAGE_BLEND_OFFSET, 255);
  if (Scr_ArgCount() != 0) Scr_RaiseError();
}

void GScr_PlayerSetDamageBlendIndex(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  ExactlyOneArgument();
  const int32_t index = Scr_ArgInt(0);
  // Index 0 is refused as well. Since the check precedes both writes, a bad index leaves the
  // previous index and mode in place.
  if (index < 1 || index > 63) {
    Scr_RaiseError();
    return;
  }
  PS_SetWord(&client->playerState, PS_DAMAGE_BLEND_INDEX_OFFSET, index);
  PS_SetWord(&client->playerState, PS_DAMAGE_BLEND_MODE_OFFSET, 2);
}

void GScr_PlayerSetDamageBlendFraction(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  ExactlyOneArgument();
  const float fraction = Scr_ArgFloat(0);
  // Written as a negated range test so that NaN, which fails every comparison, is refused too.
  // Both 0 and 1 are accepted.
  if (!(fraction >= 0.0f && fraction <= 1.0f)) {
    Scr_RaiseError();
    return;
  }
  // Only the fraction changes; the blend mode stays whatever the other two methods last made it.
  PS_SetFloat(&client->playerState, PS_DAMAGE_BLEND_FRACTION_OFFSET, fraction);
}

void GScr_PlayerBeginLocationSelection(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  const int32_t material = G_SelIndex(Scr_ArgText(0));
  // Index 0 means that the name gave no usable selector, so nothing is written to the player
  // state.
  if (!material) {
    Scr_RaiseError();
    return;
  }
  const int32_t flag = Scr_ArgInt(1);
  // Used when the script gives no size. It rounds to step 5 of 31, since 0.15 * 31 + 0.5 is 5.15.
  float fraction = 0.15f;
  if (Scr_ArgCount() > 2) {
    const float size = Scr_ArgFloat(2);
    // The negated form refuses NaN along with zero and negative sizes.
    if (!(size > 0.0f)) {
      Scr_RaiseError();
      return;
    }
    // The script's own minimap height; a map without one is taken as 1000 units high.
    const float height = level.minimapSet ? level.minimapExtents[1] : 0.0f;
    fraction = height > 0.0f ? size / height : size / 1000.0f;
    // The clamp keeps the step within its five bits. Without it a fraction of 2 would give 62,
    // which the mask below would cut to 30.
    fraction = fraction > 1.0f ? 1.0f : fraction;
  }
  // Rounds to the nearest of the steps 0 to 31: a size of 250 with no minimap height is 0.25, or
  // 7.75, and becomes 8.
  const auto size = static_cast<int32_t>(std::floor(fraction * 31.0f + 0.5f));
  // One word carries everything: material in bits 0-1, size in bits 2-6, flag in bit 7. Material
  // 1, size 5 and flag 1 give 1 + 20 + 128 = 149.
  PS_SetWord(&client->playerState, PS_LOCATION_SELECTION_OFFSET, (material & 3) | ((size & 31) << 2) | ((flag & 1) << 7));
}

void GScr_PlayerEndLocationSelection(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  // Zero clears material, size and flag at once, since they share the word.
  if (client) PS_SetWord(&client->playerState, PS_LOCATION_SELECTION_OFFSET, 0);
}

void GScr_PlayerRequestStreamEntry(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  const uint32_t name = Scr_ArgCount() > 0 ? Scr_ArgStringId(0) : 0;
  int32_t count = 0;
  const CollisionStreamEntry* entries = CM_GetStreamEntries(&count);
  for (int32_t i = 0; i < count; ++i) {
    const CollisionStreamEntry* entry = &entries[i];
    // The first entry with the name is the one requested, and the loop stops there. A name that no
    // entry has sends nothing and raises no error.
    if (entry->name != name) continue;
    char text[64];
    // The command starts with the character 0, not a number to fill in: entry number 7 is sent as
    // "0 7".
    Com_FormatInto(text, sizeof(text), "%c %d", '0', entry->number);
    SV_SendGameServerCommand(static_cast<int32_t>(client - g_clients), true, text);
    return;
  }
}

void GScr_PlayerGetStreamEntryFraction(uint32_t entityRef) {
  GameClient* client = ClientOf(entityRef);
  if (!client) return;
  if (Scr_ArgCount() < 1) {
    Scr_RaiseError();
    return;
  }
  const int32_t index = Scr_ArgInt(0);
  // The client's position in g_clients is also its server slot number.
  const ServerClient* slot = SV_GetClient(static_cast<int32_t>(client - g_clients));
  int32_t count = 0;
  const CollisionStreamEntry* entries = CM_GetStreamEntries(&count);
  // A client that is not active yet reports 0, and its stream masks are not consulted.
  if (slot->state != CS_ACTIVE) {
    Scr_ReturnFloat(0.0f);
    return;
  }
  // The slot's current entry decides which run the masks describe, so asking about an entry with
  // another name gives 0.
  Scr_ReturnFloat(G_StreamEntryFraction(entries, count, index, slot->streamEntryIndex, slot->streamReadyMask,
                                        slot->streamPendingMask));
}
