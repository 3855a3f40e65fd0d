// Playback of the player animations on the server model.
#include "game/shared/anim/bg_anim_playback.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "anim/xanim_play.h"
#include "core/error.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/anim/bg_body_angles.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_random.h"
#include "game/shared/entity_state.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_kind.h"

namespace {

// The index of a name is the mantle state number handed to the condition. The "mantle_" prefix is
// seven characters, and the lookup skips it. Its loop bound of 15 must match this table.
const char* const kMantleNames[15] = {"NONE",           "mantle_64_UP",   "mantle_56_UP",   "mantle_48_UP",
                                      "mantle_40_UP",   "mantle_32_UP",   "mantle_24_UP",   "mantle_16_UP",
                                      "mantle_64_OVER", "mantle_56_OVER", "mantle_48_OVER", "mantle_40_OVER",
                                      "mantle_32_OVER", "mantle_24_OVER", "mantle_16_OVER"};

// Drops the toggle bit, which lets the same animation be requested twice as two different words; a
// channel compares whole words and so restarts.
int32_t AnimOf(int32_t word) { return word & ~ANIM_TOGGLEBIT; }

int32_t LevelTime() {
  const BgContext* context = BG_GetContext();
  return context ? context->levelTime : 0;
}

DObj* ModelOf(const EntityState* es) { return DObj_GetForEntityNum(es->entityNum); }

// Gives 0 for an entry that is not a primitive, so code that divides by a length has to guard
// against zero first.
float LengthOf(int32_t anim) {
  const AnimScriptData* data = BG_GetAnimScriptData();
  return XAnim_IsPrimitive(data->animTree, anim) ? XAnim_GetLengthSeconds(data->animTree, anim) : 0.0f;
}

// The result lies in -180 up to but not including 180. For 190, fmod gives 10 and the result is
// -170; for -190, fmod gives -10, which is lifted to 350 and becomes 170.
float Wrap180(float a) {
  a = std::fmod(a + 180.0f, 360.0f);
  if (a < 0.0f) a += 360.0f;
  return a - 180.0f;
}

void SetValue(ClientAnimInfo* ci, int32_t condition, int32_t value) {
  BG_SetConditionValue(ci, condition, static_cast<uint64_t>(static_cast<int64_t>(value)));
}

// Node 0 means the script has no such node, so the call does nothing, as it does without a model.
void SetNodeWeight(DObj* obj, int32_t node, float weight, float blendSeconds) {
  if (obj && node) DObj_SetAnimGoalWeight(obj, static_cast<uint16_t>(node), weight, blendSeconds, 1.0f, 0, 0, false);
}

}  // namespace

void BG_UpdateConditionsFromEntityState(const EntityState* es, ClientAnimInfo* ci) {
  const uint32_t sf = es->stateFlags;
  const bool alt = es->weaponAlternate != 0;
  const int32_t type = BG_GetWeaponPlayerAnimType(es->weapon, alt);
  BG_SetConditionBit(ci, ANIM_COND_PLAYERANIMTYPE, type);
  BG_SetConditionBit(ci, ANIM_COND_PLAYERANIMTYPEPRIMARY, type);
  BG_SetConditionBit(ci, ANIM_COND_WEAPONCLASS, BG_GetWeaponClass(es->weapon, alt));
  SetValue(ci, ANIM_COND_AKIMBO, ci->akimbo);
  SetValue(ci, ANIM_COND_WEAPON_POSITION, (sf & 0x80000) ? 1 : 0);
  // The turret view flag is tested first, so an entity with both turret flags gets 2.
  SetValue(ci, ANIM_COND_MOUNTED, (sf & PS_EFLAG_TURRET_VIEW) ? 2 : (sf & PS_EFLAG_TURRET_MODES) ? 1 : 0);
  SetValue(ci, ANIM_COND_CROUCHING, (sf & PS_EFLAG_CROUCHING) ? 1 : 0);
  SetValue(ci, ANIM_COND_FIRING, (sf & PS_EFLAG_FIRING) ? 1 : 0);
  SetValue(ci, ANIM_COND_FEMALE, ci->gender);
  const PlayerAnimation* legs = BG_GetAnimationForIndex(ci->lowerAnim);
  if (es->kind != ET_PLAYER && es->kind != ET_AGENT) {
    BG_SetConditionValue(ci, ANIM_COND_MANTLE_STATE, 1);
  } else if ((sf & PS_EFLAG_MANTLING) && BG_GetAnimMoveType(ci->lowerAnim) == ANIM_MT_MANTLE && legs->name &&
             std::strlen(legs->name) >= 10) {
    // Five characters from offset 10 of the legs animation name are compared without regard to
    // case, enough to tell "48_UP" from "48_OV". A name with "48_over" at that offset sets state
    // 10. The length test above keeps the offset inside the string. With no match, the condition
    // keeps its earlier value.
    for (int32_t i = 1; i < 15; ++i) {
      if (strncasecmp(kMantleNames[i] + 7, legs->name + 10, 5) == 0) {
        BG_SetConditionBit(ci, ANIM_COND_MANTLE_STATE, i);
        break;
      }
    }
  }
  // Word 1 holds the high half. The cast comes before the shift because a 32-bit value cannot be
  // shifted by 32.
  const uint64_t have = static_cast<uint64_t>(ci->conditions[ANIM_COND_MOVETYPE][1]) << 32 |
                        ci->conditions[ANIM_COND_MOVETYPE][0];
  // The move type is replaced only when it shares no bit with the legs animation's mask. With a
  // mask of 6, a current value of 2 stays and a value of 1 becomes 6.
  if (legs->moveTypeMask && !(legs->moveTypeMask & have)) BG_SetConditionValue(ci, ANIM_COND_MOVETYPE, legs->moveTypeMask);
  SetValue(ci, ANIM_COND_STRAFING,
           (legs->flags & PANIMFLAG_STRAFE_LEFT) ? 1 : (legs->flags & PANIMFLAG_STRAFE_RIGHT) ? 2 : 0);
}

// Works out which clip an idling player shows, and the fraction of it reached, from the level time
// and client number alone. Nothing is remembered between calls, so equal inputs give equal
// answers.
void BG_ChooseIdleTwitch(const ClientAnimInfo* ci, int32_t idle, int32_t* show, float* time) {
  const AnimScriptData* data = BG_GetAnimScriptData();
  // Lengths up to 0.1 become 1 second, so the length less 0.1 used below as a span and divisor
  // stays above zero.
  auto length = [](int32_t anim) {
    const float l = LengthOf(anim);
    return l <= 0.1f ? 1.0f : l;
  };
  const float idleLength = length(idle);
  // Milliseconds become seconds. Each client number shifts the clock by 12.345 seconds, so players
  // sharing an idle do not move in step.
  const float t = static_cast<float>(ci->clientNumber * 12345 + LevelTime() + 12345) * 0.001f;
  const PlayerAnimation* a = BG_GetAnimationForIndex(idle);
  *show = idle;
  if (!a->twitchSet) {
    // The idle loops over all but its last 0.1 seconds. With a 2.1 second idle and t at 5.0, the
    // span is 2.0, the position is 1.0 second and the fraction is about 0.476.
    const float span = idleLength - 0.1f;
    *time = std::fmod(t / span, 1.0f) * span / idleLength;
    return;
  }
  // The stored set number is the index plus one; 0 was handled above as no set.
  const AnimTwitchSet& set = data->twitchSets[a->twitchSet - 1];
  const float cycle = set.cycleLength > 0.0f ? set.cycleLength : 1.0f;
  // The seed leaves time out on purpose of stability: every call within a cycle must draw the same
  // twitch order, or the shown clip would change from call to call.
  uint32_t seed = static_cast<uint32_t>(idle + ci->clientNumber * 7);
  BG_RandomStep(&seed);
  float g = std::fmod(t / cycle, 1.0f) * cycle;
  bool used[MAX_TWITCHES] = {};
  int32_t left = set.count;
  // Walks the cycle as idle, twitch, idle, twitch, taking each span off g until g falls inside
  // one. With a 2.1 second idle, a first twitch of 1.6 and g at 3.0, the idle leaves 1.0, which is
  // under 1.5, so the twitch shows at 0.625. Time left after the last twitch goes to the idle.
  for (int32_t k = 0; k < set.count; ++k) {
    if (g < idleLength - 0.1f) {
      *time = g / idleLength;
      return;
    }
    g -= idleLength - 0.1f;
    // n counts over unused twitches only, so none repeats within a cycle. With three twitches, the
    // first used and n at 1, the second is passed over and the third is picked.
    int32_t n = BG_RandomInt(0, left, &seed);
    int32_t pick = 0;
    for (int32_t i = 0; i < set.count; ++i) {
      if (used[i]) continue;
      if (n-- == 0) {
        pick = i;
        break;
      }
    }
    used[pick] = true;
    --left;
    const int32_t twitch = set.anims[pick];
    const float twitchLength = length(twitch);
    if (g < twitchLength - 0.1f) {
      *show = twitch;
      *time = g / twitchLength;
      return;
    }
    g -= twitchLength - 0.1f;
  }
  *time = g / idleLength;
}

// Moves a channel from its old animation to a new one: pick the blend time, carry over the phase
// if the two belong together, fade out the old, then weight the new and its parent nodes. The
// channel must belong to ci, since its address decides whether it is treated as legs or torso.
void BG_StartChannelAnim(int32_t clientNumber, ClientAnimInfo* ci, AnimChannel* channel, int32_t anim,
                         const EntityState* es) {
  AnimScriptData* data = BG_GetAnimScriptData();
  const bool legs = channel == &ci->legs;
  const PlayerAnimation* old = channel->animInfo;
  const int32_t index = AnimOf(anim);
  if (index < 0 || static_cast<uint32_t>(index) >= data->numAnimations)
    Com_RaiseError(ERR_DROP, ERR_LITERAL "Player animation index out of range (%i): %i", clientNumber, index);
  channel->anim = anim;
  // Index 0 means no animation, so next is null and the channel only fades out.
  const PlayerAnimation* next = index ? &data->animations[index] : nullptr;
  const int32_t oldIndex = old ? static_cast<int32_t>(old - data->animations) : 0;
  const int32_t levelTime = LevelTime();
  bool synced = false;
  if (next) {
    channel->blendTime = next->blendTime;
    // Legs that go into or out of crouch or prone without a transition clip open a 400 ms window.
    // It is kept in ci, so a torso change in that window is stretched as well.
    if (legs && old && !(old->flags & PANIMFLAG_TRANSITION) && !(next->flags & PANIMFLAG_TRANSITION) &&
        (BG_IsCrouchAnim(oldIndex) != BG_IsCrouchAnim(index) || BG_IsProneAnim(oldIndex) != BG_IsProneAnim(index)))
      ci->stanceBlendUntil = levelTime + 400;
    synced = old && next->syncGroup && old->syncGroup == next->syncGroup;
  } else {
    channel->blendTime = 200;
  }
  XAnimTree* tree = ci->animTree;
  DObj* obj = ModelOf(es);
  // Read before the weights and times in the tree are changed below.
  const float oldTime = old && tree ? XAnimTree_GetAnimTime(tree, static_cast<uint16_t>(oldIndex)) : 0.0f;
  // Legs with no previous animation have nothing to blend from and appear at once; a torso still
  // blends, because it comes in over the legs.
  if (old || !legs) {
    int32_t blend;
    const bool oldMoves = old && old->moveSpeed != 0.0f;
    if (!next) {
      blend = oldMoves ? 250 : 170;
    } else if (next->blendTime <= 0) {
      if (next->moveSpeed == 0.0f) {
        blend = oldMoves ? 250 : 170;
      } else if (old && ((BG_IsCrouchAnim(oldIndex) && BG_IsCrouchAnim(index)) ||
                         (BG_IsWalkAnim(oldIndex) && BG_IsWalkAnim(index)) ||
                         (BG_IsProneAnim(oldIndex) && BG_IsProneAnim(index)))) {
        blend = 250;
      } else {
        blend = 120;
        if (legs && oldMoves && (es->stateFlags & 0x8000c)) blend = 250;
      }
    } else {
      // The script gave its own blend time, and -1 lets it stand. A synced change more than 0.17
      // seconds into the old clip asks for at least 120 ms.
      blend = -1;
      if (synced && LengthOf(oldIndex) * oldTime > 0.17f) blend = 120;
    }
    // Blends for at least the rest of the stance window. If it opened at 1000 and ends at 1400, a
    // change at 1100 gets 300 ms or more.
    if (ci->stanceBlendUntil - levelTime > blend) blend = ci->stanceBlendUntil - levelTime;
    // A twitch cut short while the torso fires or knifes gives way quickly. This comes after the
    // stance stretch and so replaces it.
    if (next && old && (next->flags & PANIMFLAG_IDLE) && (old->flags & PANIMFLAG_TWITCH)) {
      const int32_t torso = AnimOf(ci->upperAnim);
      if (torso && (data->animations[torso].flags & (PANIMFLAG_FIRE | PANIMFLAG_KNIFE_MELEE))) blend = 30;
    }
    // The chosen blend can only lengthen the script's time, not shorten it.
    if (blend > channel->blendTime) channel->blendTime = blend;
  } else {
    channel->blendTime = 0;
  }
  const float blendSeconds = static_cast<float>(channel->blendTime) * 0.001f;
  float startTime = 0.0f;
  // Going from one looped moving clip to another keeps the phase, so the stride does not jump back
  // to its start. Synced clips do the same below.
  if (old && next && old->moveSpeed != 0.0f && next->moveSpeed != 0.0f && (old->flags & PANIMFLAG_LOOPED) &&
      (next->flags & PANIMFLAG_LOOPED))
    startTime = oldTime;
  if (synced) startTime = oldTime;
  // Must come before the new weight is set: when only the toggle bit changed, old and new are the
  // same node, and clearing last would fade out the clip just started.
  if (old && tree) XAnimTree_ClearAnimGoalWeight(tree, static_cast<uint16_t>(oldIndex), blendSeconds, obj);
  channel->animInfo = next;
  if (next && obj) {
    if (!legs) {
      ci->rebuildOnTorsoEnd = 0;
      ci->rebuildModel = 1;
    }
    const uint16_t i = static_cast<uint16_t>(index);
    if (next->flags & PANIMFLAG_DEATH) {
      if (next->flags & PANIMFLAG_LOOPED)
        Com_RaiseError(ERR_DROP, ERR_LITERAL "death animation '%s' is looping", next->name);
      // With this flag the death blends in and plays, taking over the old time if the old clip
      // names it as its victim animation. Without it, the body goes straight to the final pose,
      // with no blend and the time at 1.0.
      if (es->stateFlags & 0x100000) {
        DObj_SetAnimGoalWeightRaiseAncestors(obj, i, 1.0f, blendSeconds, 1.0f, 0, 0, false);
        if (old && old->meleeVictimAnim == index) XAnimTree_SetAnimTime(tree, i, std::fmin(oldTime, 1.0f));
      } else {
        DObj_SetAnimGoalWeightRaiseAncestors(obj, i, 1.0f, 0.0f, 1.0f, 0, 0, false);
        XAnimTree_SetAnimTime(tree, i, 1.0f);
      }
    } else {
      DObj_SetAnimGoalWeightRaiseAncestors(obj, i, 1.0f, blendSeconds, 1.0f, 0, next->reloadAnim, !legs);
      // Other clips keep the time the tree holds for them. A moving clip that is still partway
      // through is likewise left alone unless it is synced, a turn or root motion.
      if ((next->moveSpeed != 0.0f && XAnimTree_GetAnimTime(tree, i) == 0.0f) || (next->flags & PANIMFLAG_TURN) ||
          synced || (next->flags & PANIMFLAG_ROOT_MOTION))
        XAnimTree_SetAnimTime(tree, i, startTime);
    }
  }
  if (legs) {
    // The legs choose the aim set: standard and strafe parents get opposite weights, so one fades
    // in as the other fades out. Legs without an aim set turn off both parents and their eight
    // direction clips.
    const int32_t standard = data->aimAnims[PAIM_STANDARD];
    const int32_t strafe = data->aimAnims[PAIM_STRAFE];
    if (next && next->aimSet) {
      const bool strafing = (next->flags & (PANIMFLAG_STRAFE_LEFT | PANIMFLAG_STRAFE_RIGHT)) != 0;
      SetNodeWeight(obj, standard, strafing ? 0.0f : 1.0f, blendSeconds);
      SetNodeWeight(obj, strafe, strafing ? 1.0f : 0.0f, blendSeconds);
    } else {
      SetNodeWeight(obj, standard, 0.0f, blendSeconds);
      SetNodeWeight(obj, strafe, 0.0f, blendSeconds);
      for (int32_t k = 1; k <= 8; ++k) {
        SetNodeWeight(obj, data->aimAnims[PAIM_STANDARD + k], 0.0f, 0.0f);
        SetNodeWeight(obj, data->aimAnims[PAIM_STRAFE + k], 0.0f, 0.0f);
      }
    }
  } else {
    // While a torso clip plays, the lower node keeps a weight of 0.01; without one it gets full
    // weight again.
    SetNodeWeight(obj, data->upperAnim, next ? 1.0f : 0.0f, blendSeconds);
    SetNodeWeight(obj, data->lowerAnim, next ? 0.01f : 1.0f, blendSeconds);
  }
}

void BG_UpdateAnimChannel(int32_t clientNumber, const EntityState* es, ClientAnimInfo* ci, const float* position,
                          const float* moverOrigin, const float* moverAngles, AnimChannel* channel, int32_t anim) {
  const bool legs = channel == &ci->legs;
  float twitchTime = -1.0f;
  if (legs && AnimOf(anim)) {
    const PlayerAnimation* a = BG_GetAnimationForIndex(anim);
    if (a->flags & PANIMFLAG_IDLE) {
      int32_t show;
      // Chosen anew on each call. Keeping the toggle bit means the channel restarts when the clip
      // changes, not on every call.
      BG_ChooseIdleTwitch(ci, AnimOf(anim), &show, &twitchTime);
      anim = show | (anim & ANIM_TOGGLEBIT);
    }
    const PlayerAnimation* shown = BG_GetAnimationForIndex(anim);
    // The toggle bit is flipped so that the victim clip's word differs in that bit from the
    // requested one.
    if (shown->meleeVictimAnim && ci->victimSwitch) anim = shown->meleeVictimAnim | ((anim & ANIM_TOGGLEBIT) ^ ANIM_TOGGLEBIT);
  }
  if (anim != channel->anim || (!channel->animInfo && AnimOf(anim) != 0))
    BG_StartChannelAnim(clientNumber, ci, channel, anim, es);
  if (AnimOf(anim) == 0) return;
  const bool onMover = (BG_EntityWordValue(es, ES_WORD_MOVER) & 1) != 0;
  // A rider turns with the mover: if it went from 10 to 15 degrees, the yaw gains 5. This needs
  // the angles of the previous call, so it must run before store replaces them.
  if (onMover && channel->onMover && moverAngles) channel->yaw += moverAngles[1] - channel->moverAngles[1];
  const PlayerAnimation* a = channel->animInfo;
  const int32_t levelTime = LevelTime();
  auto store = [&]() {
    std::memcpy(channel->lastPosition, position, sizeof(channel->lastPosition));
    channel->rateTime = levelTime;
    channel->onMover = onMover ? 1 : 0;
    if (moverOrigin) std::memcpy(channel->moverOrigin, moverOrigin, sizeof(channel->moverOrigin));
    if (moverAngles) std::memcpy(channel->moverAngles, moverAngles, sizeof(channel->moverAngles));
  };
  XAnimTree* tree = ci->animTree;
  const uint16_t index = static_cast<uint16_t>(AnimOf(anim));
  // A rateTime of 0 means there is no earlier position to measure from; the other branch then sets
  // a plain rate and takes the first sample.
  if (a && a->moveSpeed != 0.0f && !(a->flags & PANIMFLAG_DEATH) && channel->rateTime) {
    // A second call at the same level time keeps the rate and the sample, which also avoids
    // dividing by zero seconds.
    if (levelTime != channel->rateTime) {
      const float seconds = static_cast<float>(levelTime - channel->rateTime) * 0.001f;
      float delta[3];
      for (int32_t i = 0; i < 3; ++i) {
        delta[i] = position[i] - channel->lastPosition[i];
        // Only movement relative to the mover counts: 12 units travelled on a mover that went 10
        // leaves 2.
        if (onMover && channel->onMover && moverOrigin) delta[i] -= moverOrigin[i] - channel->moverOrigin[i];
      }
      const float distance = (a->flags & PANIMFLAG_CLIMB_MOVES)
                                 ? std::fabs(delta[2])
                                 : std::sqrt(delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2]);
      const float elapsed = LengthOf(index) * (tree ? XAnimTree_GetAnimTime(tree, index) : 0.0f);
      channel->rate = BG_GetAnimPlaybackRate(distance / seconds, index, elapsed);
      store();
    }
  } else {
    channel->rate = (ci->rateOverrideFlags & 1) ? ci->rateOverride : 1.0f;
    store();
  }
  if (tree) {
    XAnimTree_SetAnimRate(tree, index, channel->rate);
    // An idle's time is set from the clock on each call, whatever its rate; -1 marks clips that
    // were not chosen that way.
    if (twitchTime >= 0.0f) XAnimTree_SetAnimTime(tree, index, twitchTime);
  }
}

// Turns deflections of 0 to 1 into a time and weight for each of eight directions, laid out like a
// number pad with 2 down and 6 right. The larger deflection is the time, and the ratio of smaller
// to larger is the diagonal's share, so the weights add up to 1. Down 0.8 with right 0.4 gives
// directions 2 and 3 half each at time 0.8. With no deflection, direction 6 gets full weight at
// time 0.
void BG_ComputeAimWeights(float down, float left, float right, float up, float (*pairs)[2]) {
  std::memset(pairs, 0, sizeof(float) * 16);
  // Directions 1, 2, 3, 4, 6, 7, 8, 9 at 0..7.
  auto set = [&](int32_t direction, float time, float weight) {
    // 0 and 5 have no slot and must not be passed, as -1 would index outside pairs.
    static const int32_t kSlot[10] = {-1, 0, 1, 2, 3, -1, 4, 5, 6, 7};
    pairs[kSlot[direction]][0] = time;
    pairs[kSlot[direction]][1] = weight;
  };
  if (down > 0.0f) {
    if (right > 0.0f) {
      if (down < right) {
        set(3, right, down / right);
        set(6, right, 1.0f - down / right);
      } else {
        set(2, down, 1.0f - right / down);
        set(3, down, right / down);
      }
    } else if (left == 0.0f) {
      set(2, down, 1.0f);
    } else if (down < left) {
      set(1, left, down / left);
      set(4, left, 1.0f - down / left);
    } else {
      set(1, down, left / down);
      set(2, down, 1.0f - left / down);
    }
  } else if (up > 0.0f) {
    if (right > 0.0f) {
      if (right > up) {
        set(9, right, up / right);
        set(6, right, 1.0f - up / right);
      } else {
        set(8, up, 1.0f - right / up);
        set(9, up, right / up);
      }
    } else if (left == 0.0f) {
      set(8, up, 1.0f);
    } else if (left > up) {
      set(7, left, up / left);
      set(4, left, 1.0f - up / left);
    } else {
      set(7, up, left / up);
      set(8, up, 1.0f - left / up);
    }
  } else if (left > 0.0f) {
    set(4, left, 1.0f);
  } else {
    set(6, right, 1.0f);
  }
}

void BG_SetAimAnim(DObj* obj, XAnimTree* tree, int32_t anim, float time, float weight) {
  if (!anim) return;
  // The time is written only for a direction that will be seen.
  if (weight > 0.0f) XAnimTree_SetAnimTime(tree, static_cast<uint16_t>(anim), time);
  DObj_SetAnimGoalWeight(obj, static_cast<uint16_t>(anim), weight, 0.0f, 1.0f, 0, 0, false);
}

void BG_UpdatePlayerAimBlend(int32_t, ClientAnimInfo* ci, const EntityState* es) {
  if (!ci->legs.animInfo) return;
  DObj* obj = ModelOf(es);
  if (!obj || !ci->animTree) return;
  const AnimScriptData* data = BG_GetAnimScriptData();
  // Wrapping takes the short way round: torso 350 and legs 10 give -20, a turn to the right, not
  // 340.
  const float y = Wrap180(ci->torso.yaw - ci->legs.yaw);
  const float p = ci->torso.pitch * 0.5f;
  for (int32_t pass = 0; pass < 2; ++pass) {
    // Both sets are updated on each call, and the parent weights set when the legs clip started
    // decide which shows. At y of -35 the standard set is half right, while the strafe set is
    // already at its limit.
    const float yawRange = pass == 0 ? 70.0f : 30.0f;
    float down = 0, left = 0, right = 0, up = 0;
    // The halved pitch is read as 0 to 180, with values above 90 aiming up. A pitch of 350 gives
    // 175, so up is 5/70, about 0.07.
    if (p > 90.0f) up = std::fmin((180.0f - p) / 70.0f, 1.0f);
    else down = std::fmin(p / 70.0f, 1.0f);
    if (y < 0.0f) right = std::fmin(-y / yawRange, 1.0f);
    else left = std::fmin(y / yawRange, 1.0f);
    float pairs[8][2];
    BG_ComputeAimWeights(down, left, right, up, pairs);
    const int32_t base = pass == 0 ? PAIM_STANDARD : PAIM_STRAFE;
    for (int32_t k = 0; k < 8; ++k) BG_SetAimAnim(obj, ci->animTree, data->aimAnims[base + 1 + k], pairs[k][0], pairs[k][1]);
  }
}

// Order matters here: conditions and swing angles first, then finished channels are released, then
// legs before torso so that a stance window opened by the legs reaches the torso in the same call.
// Aim comes last because it uses the yaws and the legs clip settled by those steps.
void BG_RunPlayerAnimState(int32_t clientNumber, const EntityState* es, ClientAnimInfo* ci, const float* position,
                           const float* moverOrigin, const float* moverAngles) {
  BG_UpdateConditionsFromEntityState(es, ci);
  BG_UpdatePlayerSwingAngles(es, ci);
  const AnimScriptData* data = BG_GetAnimScriptData();
  for (AnimChannel* channel : {&ci->legs, &ci->torso}) {
    if (!channel->animInfo || !ci->animTree) continue;
    const uint16_t index = static_cast<uint16_t>(channel->animInfo - data->animations);
    // Weight and rate must both be 0, so a clip that is merely paused or still fading is kept.
    // Once released, the channel's next clip starts as if there had been none before.
    if (XAnimTree_GetAnimWeight(ci->animTree, index) == 0.0f && XAnimTree_GetAnimRate(ci->animTree, index) == 0.0f) {
      channel->anim = 0;
      channel->animInfo = nullptr;
      channel->blendTime = 150;
    }
  }
  // A rebuild that was put off until the torso clip ended is raised here, after the release above
  // and before a new torso clip can start and cancel it.
  if (ci->rebuildOnTorsoEnd && !ci->torso.animInfo) {
    ci->rebuildOnTorsoEnd = 0;
    ci->rebuildModel = 1;
  }
  BG_UpdateAnimChannel(clientNumber, es, ci, position, moverOrigin, moverAngles, &ci->legs, ci->lowerAnim);
  BG_UpdateAnimChannel(clientNumber, es, ci, position, moverOrigin, moverAngles, &ci->torso, ci->upperAnim);
  BG_UpdatePlayerAimBlend(clientNumber, ci, es);
}
