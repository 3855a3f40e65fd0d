// The command lines of the player animation script: body part, animation and options, and in
// pass 2 the animation properties they imply.
#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <strings.h>

#include "core/parse.h"
#include "game/shared/anim/bg_anim_parse_local.h"

namespace {

// Reads one command of an animation script block and appends it to the block's item: a body part,
// an animation name, then options until a word that is no option is given back to the cursor. In
// pass 2 AnimAt yields the animation's record, on which the block and the options leave flags,
// speeds and set numbers; in pass 1 it yields null, so the syntax is checked without those writes.
// The block is known through g_animParse and the item's conditions, so both must be filled first.
// Block properties go in before the options, which test and override them.
AnimStringItem kBodyParts[] = {{"** UNUSED **", 0}, {"LEGS", 0}, {"TORSO", 0}, {"BOTH", 0}, {"SKIP", 0}, {nullptr, 0}};

// At 6503 the product is (6503 + 50) x 10 = 65530 and passes; 6504 gives 65540 and is refused in
// BG_ParseCommands.
constexpr int32_t kEventDurationLimit = 6503;  // (duration + 50) x 10 must fit 16 bits
// A command keeps its duration in 16 bits; negative ones are meaningful (-50 plays the
// animation's own length, -51 reports no legs duration).
constexpr int32_t kCommandDurationMin = -32768;
constexpr int32_t kCommandDurationMax = 32767;

bool Is(const char* token, const char* word) { return strcasecmp(token, word) == 0; }

// The first condition of that kind on the item, or null.
const AnimScriptCondition* FirstCondition(const AnimScriptItem* item, int32_t condition) {
  for (int32_t i = 0; i < item->numConditions; ++i)
    if (item->conditions[i].index == condition) return &item->conditions[i];
  return nullptr;
}

// Tests one bit of a 64-bit mask kept as two 32-bit words: bit 13 is in word 0, bit 40 is bit 8 of
// word 1. A null condition answers false, so the result of FirstCondition can be passed in
// directly.
bool HasBit(const AnimScriptCondition* c, int32_t bit) {
  return c && (c->value[bit / 32] >> (bit % 32) & 1u) != 0;
}

// Group 0 means no group. A record that still holds 0 takes the block's group; once it holds
// another number, a use under a different group, 0 included, raises an error.
void SetSyncGroup(PlayerAnimation* a) {
  const int32_t group = g_animParse.syncGroup;
  if (a->syncGroup && a->syncGroup != group) BG_AnimScriptError("BG_ParseCommands: anim has two sync groups");
  a->syncGroup = static_cast<uint8_t>(group);
}

// Pass 2: what the block the command stands in says about its animation.
void ApplyBlockProperties(PlayerAnimation* a, const AnimScriptItem* item, int32_t bodyPart) {
  const AnimParseState& ps = g_animParse;
  const int32_t mt = ps.moveType;
  const int32_t ev = ps.event;
  if (ev < 0) {
    if (mt != 0 && bodyPart != ANIM_BP_TORSO) {
      // The move type is the bit number, so WALK, entry 4 of the parser's table, adds 16. The
      // 64-bit literal is needed for numbers above 31.
      a->moveTypeMask |= 1ull << mt;
      if ((mt == ANIM_MT_CLIMBUP || mt == ANIM_MT_CLIMBDOWN) && a->moveSpeed != 0.0f) a->flags |= PANIMFLAG_CLIMB_MOVES;
      // The values are positions in the parser's strafing list: 1 is LEFT, 2 is RIGHT, and NOT,
      // which is 0, sets neither flag.
      const AnimScriptCondition* strafe = FirstCondition(item, ANIM_COND_STRAFING);
      if (strafe && strafe->value[0] == 1) a->flags |= PANIMFLAG_STRAFE_LEFT;
      if (strafe && strafe->value[0] == 2) a->flags |= PANIMFLAG_STRAFE_RIGHT;
    }
  }
  // Events without a case of their own reach the default branch too, but the parser holds the move
  // type at 0 while it reads events, so the tests there concern move type blocks.
  switch (ev) {
    case ANIM_ET_FIREWEAPON:
      a->flags |= PANIMFLAG_FIRE;
      a->blendTime = 30;
      // Bits of this condition follow the order of the loaded anim type names, so bit 13 is the
      // fourteenth name. A condition of 'all' has the bit set as well.
      if (HasBit(FirstCondition(item, ANIM_COND_PLAYERANIMTYPE), 13)) a->flags |= PANIMFLAG_FIRE_TYPE13;
      break;
    case ANIM_ET_KNIFE_MELEE:
    case ANIM_ET_KNIFE_MELEE_CHARGE_HIGH:
    case ANIM_ET_KNIFE_MELEE_CHARGE_LOW:
      a->flags |= PANIMFLAG_KNIFE_MELEE;
      break;
    case ANIM_ET_PREPARE_GRENADE:
    case ANIM_ET_PREPARE_THROWINGKNIFE:
      a->flags |= PANIMFLAG_PREPARE_THROW;
      break;
    case ANIM_ET_THROW_GRENADE:
    case ANIM_ET_THROW_THROWINGKNIFE:
      a->flags |= PANIMFLAG_THROW;
      break;
    case ANIM_ET_DROPWEAPON: {
      a->flags |= PANIMFLAG_DROP_WEAPON;
      const AnimScriptCondition* next = FirstCondition(item, ANIM_COND_NEXTWEAPON);
      if (HasBit(next, 23)) a->flags |= PANIMFLAG_DROP_NEXT_TYPE23;
      else if (HasBit(next, 27)) a->flags |= PANIMFLAG_DROP_NEXT_TYPE27;
      break;
    }
    case ANIM_ET_DEATH:
      a->flags |= PANIMFLAG_DEATH;
      a->moveSpeed = 0.0f;
      break;
    case ANIM_ET_RELOAD:
      a->flags |= PANIMFLAG_RELOAD;
      a->moveSpeed = 0.0f;
      break;
    default:
      if (mt >= ANIM_MT_IDLE && mt <= ANIM_MT_IDLEPRONE) {
        a->flags |= PANIMFLAG_IDLE;
        a->moveSpeed = 0.0f;
      } else if (mt >= ANIM_MOVETYPE_FIXED) {
        // The speed is kept for now: a speed_scaled_transition option needs it, and
        // BG_ParseCommands clears it at the end if the animation is not speed scaled.
        a->flags |= PANIMFLAG_TRANSITION;
        SetSyncGroup(a);
      } else if (mt == ANIM_MT_MANTLE) {
        a->moveSpeed = 0.0f;
      }
      break;
  }
  // Both ranges rely on the order of the event numbers. In the parser's table they are entries 9
  // to 13, RELOAD to KNIFE_MELEE_CHARGE_LOW with MELEEATTACK among them, and 18 to 21, the prepare
  // and throw events.
  if ((ev >= ANIM_ET_RELOAD && ev <= ANIM_ET_KNIFE_MELEE_CHARGE_LOW) ||
      (ev >= ANIM_ET_PREPARE_GRENADE && ev <= ANIM_ET_THROW_THROWINGKNIFE))
    a->flags |= PANIMFLAG_UPPER_ACTION;
  if (ps.noPitchAiming || mt == ANIM_MT_SPRINT) a->flags |= PANIMFLAG_NO_PITCH_AIM;
  if (ev >= 0) SetSyncGroup(a);
}

// Guards the writes of pass 2. In pass 1 an index counts entries of the name list, not animation
// records, so it must not be used to reach into the table.
PlayerAnimation* AnimAt(int32_t index) {
  return g_animParse.pass2 ? &g_animParse.data->animations[index] : nullptr;
}

void ParseAimSetChoice(const char** cursor, int32_t anim) {
  const char* token = Com_ParseOnLine(cursor);
  if (!token[0]) BG_AnimScriptError("BG_ParseAimSetChoice: expected aim set");
  const int32_t set = BG_IndexForString(token, g_animParse.aimSetNames, false);
  if (PlayerAnimation* a = AnimAt(anim)) {
    // Sets are stored one higher than their index, so 0 can mean none: the first aim set is kept
    // as 1. Naming the same set again is accepted.
    if (a->aimSet && a->aimSet != set + 1)
      BG_AnimScriptError("BG_ParseAimSetChoice: aim set must be the same for all uses of an animation");
    a->aimSet = static_cast<uint8_t>(set + 1);
  }
}

void ParseLeanSetChoice(const char** cursor, int32_t anim) {
  const char* token = Com_ParseOnLine(cursor);
  if (!token[0]) BG_AnimScriptError("BG_ParseLeanSetChoice: expected lean set");
  const int32_t set = BG_IndexForString(token, g_animParse.leanSetNames, false);
  if (PlayerAnimation* a = AnimAt(anim)) {
    if (a->leanSet && a->leanSet != set + 1)
      BG_AnimScriptError("BG_ParseLeanSetChoice: lean set must be the same for all uses of an animation");
    a->leanSet = static_cast<uint8_t>(set + 1);
  }
}

// An optional "aim" after an animation of a turn or twitch line; anything else on the line is
// dropped.
void ParseOptionalAim(const char** cursor, int32_t anim) {
  const char* token = Com_ParseOnLine(cursor);
  if (!token[0]) return;
  if (Is(token, "aim")) ParseAimSetChoice(cursor, anim);
}

bool IsIdleMoveType(int32_t mt) { return mt >= ANIM_MT_IDLE && mt <= ANIM_MT_IDLEPRONE; }

// Reads one half of a turns block. The keyword may come on a new line, but the animation has to
// follow on the keyword's line, and it is marked as a legs animation.
int32_t ParseTurnAnim(const char** cursor, const char* keyword, const char* missingKeyword, uint8_t* markers) {
  const char* token = Com_ParseAcrossLines(cursor);
  if (!Is(token, keyword)) BG_AnimScriptError("%s", missingKeyword);
  token = Com_ParseOnLine(cursor);
  if (!token[0]) BG_AnimScriptError("BG_ParseIdleTurn: expected animation after %s", keyword);
  const int32_t anim = BG_AnimationIndexForString(token, 0, markers, ANIM_BP_LEGS);
  ParseOptionalAim(cursor, anim);
  return anim;
}

// Parses the bracketed turnleft and turnright animations of an idle animation, in that fixed
// order. The set is counted after the closing bracket, so an error on the way leaves numTurnSets
// unchanged.
void ParseIdleTurn(const char** cursor, int32_t anim, AnimScriptData* data, uint8_t* markers) {
  if (!IsIdleMoveType(g_animParse.moveType))
    BG_AnimScriptError("BG_ParseIdleTurn: turns only supported for movetypes idle, idlecr, idleprone");
  if (std::strcmp(Com_ParseAcrossLines(cursor), "{") != 0) BG_AnimScriptError("BG_ParseCommands: expected {");
  if (data->numTurnSets >= MAX_TURN_SETS)
    BG_AnimScriptError("BG_ParseIdleTurn: exceeded maximum number of anims with turns (%i)", MAX_TURN_SETS);
  PlayerAnimation* a = AnimAt(anim);
  if (a && a->turnSet)
    BG_AnimScriptError(
        "BG_ParseIdleTurn: turns for an anim are being set more than once; set turns only once and those turns will "
        "be used for all cases");
  const int32_t left = ParseTurnAnim(cursor, "turnleft", "BG_ParseIdleTurn: expected turnleft", markers);
  const int32_t right = ParseTurnAnim(cursor, "turnright", "BG_ParseIdleTurn: expected turnright", markers);
  if (std::strcmp(Com_ParseAcrossLines(cursor), "}") != 0) BG_AnimScriptError("BG_ParseIdleTurn: expected }");
  // Pass 1 fills sets too, with name list indexes; the count restarts at 0 for pass 2, which
  // writes the slots again with table indexes.
  const int32_t set = data->numTurnSets++;
  data->turnSets[set][0] = static_cast<int16_t>(left);
  data->turnSets[set][1] = static_cast<int16_t>(right);
  if (a) {
    a->turnSet = static_cast<uint8_t>(set + 1);
    for (int32_t t : {left, right}) {
      data->animations[t].flags |= PANIMFLAG_TURN;
      data->animations[t].moveSpeed = 0.0f;
    }
  }
}

void ParseIdleTwitch(const char** cursor, int32_t anim, AnimScriptData* data, uint8_t* markers) {
  if (!IsIdleMoveType(g_animParse.moveType))
    BG_AnimScriptError("BG_ParseIdleTwitch: twitches only supported for movetypes idle, idlecr, idleprone");
  if (std::strcmp(Com_ParseAcrossLines(cursor), "{") != 0) BG_AnimScriptError("BG_ParseIdleTwitch: expected {");
  if (data->numTwitchSets >= MAX_TWITCH_SETS)
    BG_AnimScriptError("BG_ParseIdleTwitch: exceeded maximum number of anims with twitches (%i)", MAX_TWITCH_SETS);
  PlayerAnimation* a = AnimAt(anim);
  if (a && a->twitchSet)
    BG_AnimScriptError(
        "BG_ParseIdleTwitch: twitches for an anim are being set more than once; set twitches only once and those "
        "twitches will be used for all cases");
  // The next free slot is filled before it is counted. Clearing it removes what pass 1 left there,
  // including the count that the loop below uses as its write position. An empty list is accepted
  // and leaves that count at 0.
  AnimTwitchSet* set = &data->twitchSets[data->numTwitchSets];
  std::memset(set, 0, sizeof(*set));
  for (;;) {
    const char* token = Com_ParseAcrossLines(cursor);
    if (!token[0]) BG_AnimScriptError("BG_ParseIdleTwitch: expected }");
    if (std::strcmp(token, "}") == 0) break;
    if (set->count >= MAX_TWITCHES)
      BG_AnimScriptError("BG_ParseIdleTwitch: number of twitches exceeds limit of %d", MAX_TWITCHES);
    const int32_t twitch = BG_AnimationIndexForString(token, 0, markers, ANIM_BP_BOTH);
    set->anims[set->count++] = static_cast<int16_t>(twitch);
    ParseOptionalAim(cursor, twitch);
    if (PlayerAnimation* t = AnimAt(twitch)) {
      t->flags |= PANIMFLAG_TWITCH;
      t->moveSpeed = 0.0f;
    }
  }
  ++data->numTwitchSets;
  if (a) a->twitchSet = static_cast<uint8_t>(data->numTwitchSets);
}

}  // namespace

// Expects the cursor at the body part; callers give that word back first. The command is built in
// the item's next free slot and counted at the very end. Options can run over several lines, while
// a value such as a duration must stand on its option's line.
void BG_ParseCommands(const char** cursor, AnimScriptItem* item, AnimScriptData* data, uint8_t* markers) {
  AnimParseState& ps = g_animParse;
  const char* token = Com_ParseAcrossLines(cursor);
  const int32_t bodyPart = BG_IndexForString(token, kBodyParts, false);
  if (bodyPart > ANIM_BP_SKIP) BG_AnimScriptError("BG_ParseCommands: invalid body part");
  if (item->numCommands >= MAX_ITEM_COMMANDS)
    BG_AnimScriptError("BG_ParseCommands: exceeded maximum number of animations (%i)", MAX_ITEM_COMMANDS);
  AnimScriptCommand* command = &item->commands[item->numCommands];
  command->bodyPart = static_cast<int16_t>(bodyPart);
  command->animIndex = 0;
  command->duration = 0;
  if (bodyPart == ANIM_BP_SKIP) {
    // Events are refused here as well, since the move type is 0 while they are read. A skip
    // command keeps animation 0 and duration 0 and takes no options.
    if (ps.moveType < ANIM_MOVETYPE_FIXED)
      BG_AnimScriptError("BG_ParseCommands: 'skip' only valid for transition moveTypes");
    ++item->numCommands;
    return;
  }
  token = Com_ParseOnLine(cursor);
  if (!token[0]) BG_AnimScriptError("BG_ParseCommands: expected animation");
  // Pass 2 notes the body part in the marker table; a later mention of the same animation
  // overwrites it, so the last one decides its compact index.
  const int32_t anim = BG_AnimationIndexForString(token, 0, markers, static_cast<uint8_t>(bodyPart));
  command->animIndex = static_cast<int16_t>(anim);
  PlayerAnimation* a = AnimAt(anim);
  int32_t duration = a ? a->duration : 0;
  bool durationGiven = false;
  // This must come before the options: idle_transition looks for the transition flag set here,
  // turretanim removes the idle flag, and blendtime replaces the fire default.
  if (a) ApplyBlockProperties(a, item, bodyPart);

  for (;;) {
    token = Com_ParseAcrossLines(cursor);
    if (!token[0]) break;
    if (Is(token, "duration")) {
      const char* value = Com_ParseOnLine(cursor);
      if (!value[0]) BG_AnimScriptError("BG_ParseCommands: expected duration value");
      duration = std::atoi(value);
      durationGiven = true;
      if (duration < kCommandDurationMin || duration > kCommandDurationMax)
        BG_AnimScriptError("BG_ParseCommands: duration %i of anim '%s' is outside %i to %i milliseconds", duration,
                           a ? a->name : "", kCommandDurationMin, kCommandDurationMax);
    } else if (Is(token, "turretanim")) {
      if (bodyPart != ANIM_BP_BOTH)
        BG_AnimScriptError("BG_ParseCommands: Turret animations can only be played on the 'both' body part");
      if (a) a->flags = (a->flags | PANIMFLAG_TURRET) & ~PANIMFLAG_IDLE;
    } else if (Is(token, "blendtime")) {
      const char* value = Com_ParseOnLine(cursor);
      if (!value[0]) BG_AnimScriptError("BG_ParseCommands: expected blendtime value");
      if (a) a->blendTime = static_cast<int16_t>(std::atoi(value));
    } else if (Is(token, "aim")) {
      ParseAimSetChoice(cursor, anim);
    } else if (Is(token, "lean")) {
      ParseLeanSetChoice(cursor, anim);
    } else if (Is(token, "turns")) {
      ParseIdleTurn(cursor, anim, data, markers);
    } else if (Is(token, "twitches")) {
      ParseIdleTwitch(cursor, anim, data, markers);
    } else if (Is(token, "rootmotion")) {
      if (a) a->flags |= PANIMFLAG_ROOT_MOTION;
    } else if (Is(token, "synchronized")) {
      if (a) {
        // The flag belongs to the victim's animation once one is named. If local_melee_victim
        // comes later, that option moves the flag over, so the two can be written in either order.
        PlayerAnimation* target = a->meleeVictimAnim ? &data->animations[a->meleeVictimAnim] : a;
        target->flags |= PANIMFLAG_SYNCHRONIZED;
      }
    } else if (Is(token, "idle_transition")) {
      if (a) {
        if (!(a->flags & PANIMFLAG_TRANSITION))
          BG_AnimScriptError("BG_ParseCommands: 'idle_transition' can only be used for transition animations");
        a->flags = (a->flags | PANIMFLAG_IDLE_TRANSITION) & ~(PANIMFLAG_STRAFE_LEFT | PANIMFLAG_STRAFE_RIGHT);
      }
    } else if (Is(token, "speed_scaled_transition")) {
      // The factor is a number on the same line; another option there is left for the loop.
      const char* value = Com_ParseOnLine(cursor);
      const bool numeric = (value[0] >= '0' && value[0] <= '9') || value[0] == '.' || value[0] == '-' || value[0] == '+';
      if (value[0] && !numeric) BG_AnimGiveBack(cursor, value);
      if (numeric) {
        const float factor = static_cast<float>(std::atof(value));
        if (!(factor > 0.0f))
          BG_AnimScriptError("BG_ParseCommands: 'speed_scaled_transition' speed adjustment is not greater than 0");
        if (a) {
          if (!(a->flags & PANIMFLAG_TRANSITION))
            BG_AnimScriptError("BG_ParseCommands: 'speed_scale_transition' can only be used for transition animations");
          a->moveSpeed /= factor;
        }
      }
      if (a) {
        // A plain transition use ends by clearing the speed, so an animation used that way earlier
        // arrives here with 0 and is refused. The option therefore belongs on the animation's
        // first transition use.
        if (a->moveSpeed == 0.0f) BG_AnimScriptError("BG_ParseCommands: 'speed_scaled_transition' animation has no movement");
        // The division changes the shared record, so a second use would scale the speed twice.
        if (a->flags & PANIMFLAG_SPEED_SCALED)
          BG_AnimScriptError(
              "BG_ParseCommands: 'speed_scaled_transition' set more than once; set only once and it will be used for "
              "all cases");
        a->flags |= PANIMFLAG_SPEED_SCALED;
      }
    } else if (Is(token, "local_melee_victim")) {
      if (ps.event != ANIM_ET_DEATH)
        BG_AnimScriptError("BG_ParseCommands: 'local_melee_victim' can only be used for death animations");
      const char* name = Com_ParseOnLine(cursor);
      if (!name[0]) BG_AnimScriptError("BG_ParseCommands: expected animation");
      const int32_t victim = BG_AnimationIndexForString(name, 0, markers, ANIM_BP_UNUSED);
      if (a) {
        PlayerAnimation* v = &data->animations[victim];
        v->flags |= PANIMFLAG_DEATH;
        v->moveSpeed = 0.0f;
        if (a->flags & PANIMFLAG_SYNCHRONIZED) {
          a->flags &= ~PANIMFLAG_SYNCHRONIZED;
          v->flags |= PANIMFLAG_SYNCHRONIZED;
        }
        a->meleeVictimAnim = static_cast<uint16_t>(victim);
      }
    } else if (Is(token, "knife_in_right_hand")) {
      if (ps.event < ANIM_ET_KNIFE_MELEE || ps.event > ANIM_ET_KNIFE_MELEE_CHARGE_LOW)
        BG_AnimScriptError("BG_ParseCommands: 'knife_in_right_hand' can only be used for knife melee animations");
      if (a) a->flags |= PANIMFLAG_KNIFE_RIGHT_HAND;
    } else {
      BG_AnimGiveBack(cursor, token);
      break;
    }
  }

  if (a) {
    if (a->flags & PANIMFLAG_TRANSITION) {
      if (a->flags & PANIMFLAG_LOOPED)
        BG_AnimScriptError("BG_ParseCommands: transitional anim %s should not be set as looping", a->name);
      if (!(a->flags & PANIMFLAG_SPEED_SCALED)) a->moveSpeed = 0.0f;
      else if (durationGiven && duration != a->duration)
        BG_AnimScriptError("BG_ParseCommands: 'duration' cannot be used with 'speed_scaled_transition'");
    }
    if (a->syncGroup && durationGiven && duration != a->duration)
      BG_AnimScriptError("BG_ParseCommands: 'duration' cannot be used in a synced transition");
    if ((ps.event >= 0 || ps.moveType >= ANIM_MOVETYPE_FIXED) && (duration + 50) * 10 >= 65536)
      BG_AnimScriptError("BG_ParseCommands: transition or event anim '%s' is longer than limit of %i milliseconds",
                         a->name, kEventDurationLimit);
    // Given durations were checked when read. This catches the default: a record's length is
    // unsigned 16 bits, so a 40000 ms idle animation without a duration option would turn negative
    // in the command.
    if (duration > kCommandDurationMax)
      BG_AnimScriptError("BG_ParseCommands: duration %i of anim '%s' is outside %i to %i milliseconds", duration,
                         a->name, kCommandDurationMin, kCommandDurationMax);
  }
  command->duration = static_cast<int16_t>(duration);
  ++item->numCommands;
}
