// Traversals as the movement step runs them: when one starts and ends, the ladder climb and
// dismount, the timing of jumps and the glass in the way.
#include <algorithm>
#include <cmath>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_awareness.h"
#include "ai/bots/bot_difficulty.h"
#include "ai/bots/bot_goal.h"
#include "ai/bots/bot_move_helpers.h"
#include "ai/bots/bot_path_request.h"
#include "ai/bots/bot_weapons.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "core/math.h"
#include "game/players/p_player_words.h"
#include "game/shared/player_state.h"
#include "game/shared/user_cmd.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_random.h"
#include "game/world/g_trace.h"

namespace {

// The world trace sweeps a box; a point trace sweeps an empty one.
const Bounds kPointBox{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};

// The last entity number stands for "standing on nothing" in groundEntity.
constexpr int32_t kNoEntity = ENTITY_COUNT - 1;
constexpr uint32_t kJump = 0x400;
// These two live in brainFlags, so EndTraversal does not clear them.
constexpr uint32_t kLadderRoll = 0x2, kKeepTraversal = 0x4000;
// These share traversalFlags with the BOT_TRAVERSAL kind bits and go away together with them in
// EndTraversal.
constexpr uint32_t kGlassAhead = 0x20, kMeleeGlass = 0x80, kWasOnLadder = 0x200, kNoStand = 0x400,
                   kLinedUp = 0x800;
constexpr uint32_t kTraversalClearsMove = 0x2180;  // jumped, knockback, hard landing

const float* Origin(const AIState* ai) { return ai->head.entity->world.origin; }

pathnode* NodeAt(int32_t index) { return index >= 0 ? PathNode_FromIndex(index) : nullptr; }

pathnode* WaypointNode(const AIPath& p, int32_t i) {
  if (i < 0 || i >= AI_PATH_MAX_WAYPOINTS) return nullptr;
  return NodeAt(p.waypoints[i].node);
}

// Zero traversalFlags is what marks the bot as having no traversal. The node indices and start
// time stay behind, so test the flags before trusting them.
void EndTraversal(BotBrain& b) {
  b.traversalFlags = 0;
  b.traversalBlockTime = 0;
  b.traversalJumpTime = 0;
}

// Marks and zone counts are withdrawn before the path is cleared, and the early return keeps a bot
// without a path from subtracting its zones again.
void DropPath(AIState* ai) {
  AIPath& path = ai->head.path;
  if (!AIPath_HasPath(&path)) return;
  Bot_MarkPathNodes(ai, 0);
  Bot_CountPathZones(ai, -1);
  AIPath_Clear(&path);
}

bool OnGround(const AIState* ai) { return ai->brain.ps && ai->brain.ps->groundEntity != kNoEntity; }

}  // namespace

// Handles three phases: on the ladder, meant to climb but not on it, and just off it. A true
// result means the ladder has claimed this think's movement.
bool Bot_ThinkLadder(AIState* ai, UserCmd* cmd) {
  BotBrain& b = ai->brain;
  const PlayerState* ps = b.ps;
  if (!ps) return false;
  const int32_t now = level.time;
  if (ps->moveFlags & MOVEF_LADDER) {
    b.traversalFlags |= kWasOnLadder;
    b.ladderTime = now;
    // Damage makes the bot let go only if the coin toss made at the start of the climb set
    // kLadderRoll.
    const bool damaged = PS_Word(ps, PS_DAMAGE_COUNT_OFFSET) != 0 && (b.brainFlags & kLadderRoll);
    if ((b.traversalFlags & BOT_TRAVERSAL_LADDER_UP) && !damaged) {
      const pathnode* S = NodeAt(b.traversalStartNode);
      const pathnode* E = NodeAt(b.traversalEndNode);
      // For the first 750 ms, or if a node is missing, the climb goes on without a facing check,
      // which gives the view time to turn.
      bool climb = now - b.traversalStartTime <= 750 || !S || !E;
      if (!climb) {
        float s[3], e[3];
        PathNode_GetOrigin(S, s);
        PathNode_GetOrigin(E, e);
        float d[2] = {e[0] - s[0], e[1] - s[1]};
        Math_Vec2Normalize(d);
        float f[2], r[2];
        Math_YawToVectors2D(ps->viewAngles[1], f, r);
        // 0.5 is the cosine of 60 degrees: a view 45 degrees off the start-to-end direction gives
        // 0.71 and climbs on, one 90 degrees off gives 0 and gets off.
        climb = f[0] * d[0] + f[1] * d[1] >= 0.5f;
      }
      if (climb) {
        Bot_MoveAcrossTraversal(ai, cmd);
        return true;
      }
    }
    // Get off: jump and back away, and give the next path a moment.
    DropPath(ai);
    // This also drops the kWasOnLadder bit set above, so the next think off the ladder does not
    // run the dismount phase below.
    EndTraversal(b);
    cmd->buttonBits |= kJump;
    cmd->moveForward = -127;
    cmd->moveRight = 0;
    b.repathTime = now + 1000;
    return true;
  }
  if (b.traversalFlags & BOT_TRAVERSAL_LADDER_UP) {
    if (now - b.traversalStartTime > 250) Bot_MoveAcrossTraversal(ai, cmd);
    // Two timeouts stop a failed climb: 500 ms without ever touching the ladder, or 750 ms since
    // the last contact with it.
    const bool neverOn = !(b.traversalFlags & kWasOnLadder) && now - b.traversalStartTime > 500;
    const bool leftLong = (b.traversalFlags & kWasOnLadder) && now - b.ladderTime > 750;
    if (neverOn || leftLong) {
      EndTraversal(b);
      Bot_PathToGoalOrWander(ai);
    }
    return true;
  }
  if (b.traversalFlags & kWasOnLadder) {
    if (now - b.traversalEndTime <= 400) {
      Bot_MoveAcrossTraversal(ai, cmd);
      return true;
    }
    // Clearing the bit makes the repath request happen once instead of on every later think.
    b.traversalFlags &= ~kWasOnLadder;
    ai->head.path.flags |= AIPATH_REPATH_REQUESTED;
  }
  return false;
}

void Bot_ThinkJumpTraversal(AIState* ai, UserCmd* cmd) {
  BotBrain& b = ai->brain;
  const PlayerState* ps = b.ps;
  const AIPath& path = ai->head.path;
  if (!ps) return;
  // The end node sits at traversalIndex - 1, so index 0 leaves no traversal to jump.
  if (path.traversalIndex == 0 || (ps->moveFlags & MOVEF_NO_JUMP)) {
    EndTraversal(b);
    return;
  }
  const pathnode* S = NodeAt(b.traversalStartNode);
  const pathnode* E = NodeAt(b.traversalEndNode);
  if (!S || !E) return;
  float s[3], e[3];
  PathNode_GetOrigin(S, s);
  PathNode_GetOrigin(E, e);
  const float* o = Origin(ai);
  const bool onGround = OnGround(ai);
  const float d2 = (o[0] - s[0]) * (o[0] - s[0]) + (o[1] - s[1]) * (o[1] - s[1]);
  const int32_t now = level.time;
  bool jump = false;
  const uint32_t kind = b.traversalFlags & BOT_TRAVERSAL_KINDS;
  if (kind == BOT_TRAVERSAL_JUMP_STANDING) {
    const float speedSq =
        ps->velocity[0] * ps->velocity[0] + ps->velocity[1] * ps->velocity[1] + ps->velocity[2] * ps->velocity[2];
    // A standing jump waits until the bot is within 2 units of the start node, gives no move input
    // and has practically stopped.
    jump = onGround && d2 <= 4.0f && cmd->moveForward == 0 && cmd->moveRight == 0 && speedSq < 0.001f;
  } else {
    // A running jump may start within 50 units of the start node on the flat and 10 in height.
    bool near = onGround && d2 < 2500.0f && std::abs(s[2] - o[2]) < 10.0f;
    // Either the new command or the brain's held one can make the bot slow: 127 now but 60 before
    // still counts. A slow bot then needs a nonzero repathCount to jump.
    const bool slow = cmd->moveForward < 120 || (b.cmd && b.cmd->moveForward < 120);
    if (slow) near = near && b.repathCount != 0;
    if (kind == BOT_TRAVERSAL_JUMP_ACROSS) {
      // With nodes at heights 100 and 140 and the bot at 70, the lower node is 30 above it, so the
      // path is given up.
      if (std::min(e[2], s[2]) - o[2] > 20.0f) {
        // Out of reach from below: the path is no good.
        EndTraversal(b);
        Bot_AbandonPath(ai->head.entity);
        jump = near;
      } else if (onGround && now > b.traversalJumpTime) {
        // Probes the floor where the bot will be in 0.05 s, 10 units ahead at a speed of 200. A
        // 9-unit drop that hits nothing means the edge is there and it is time to jump.
        const float start[3] = {o[0] + 0.05f * ps->velocity[0], o[1] + 0.05f * ps->velocity[1], o[2]};
        const float end[3] = {start[0], start[1], start[2] - 9.0f};
        const int32_t clip = ai->head.path.clipMask ? static_cast<int32_t>(ai->head.path.clipMask)
                                                    : PATH_DEFAULT_CLIP_MASK;
        TraceResult tr{};
        G_TraceWorld(&tr, start, end, &kPointBox, AI_EntityNumber(ai), clip & ~0x2004000);
        if (tr.fraction == 1.0f) {
          b.traversalFlags |= kLinedUp;
          jump = true;
        }
      }
    } else {
      jump = near;
    }
  }
  if (jump && now > b.traversalJumpTime) {
    cmd->buttonBits |= kJump;
    b.jumpAttempts += 1;
    // Blocks the next jump for 200 to 399 ms; a random value of 250 gives 250. The unsigned cast
    // keeps the remainder from being negative.
    b.traversalJumpTime = now + 200 + static_cast<int32_t>(static_cast<uint32_t>(G_Random()) % 200u);
    return;
  }
  // Keeps the button held in the air until that time has passed; on the ground it is left up.
  if (!onGround && now <= b.traversalJumpTime) cmd->buttonBits |= kJump;
}

// Presses melee or fire through pendingPresses in pulses, so that a held button does not stand in
// for repeated presses.
void Bot_BreakGlassOnTraversal(AIState* ai) {
  BotBrain& b = ai->brain;
  const PlayerState* ps = b.ps;
  if (!ps) return;
  const uint32_t w = Bot_GetActiveWeapon(ps);
  const int32_t hand = Bot_GetActiveHand(ps);
  const int32_t state = ps->weaponHands[hand].state;
  // Melee replaces shooting for non-bullet weapons, snipers, a hand in the reload states, fewer
  // than 3 rounds in the clip, or a bot that rolled kMeleeGlass. The range test depends on the
  // order of the weapon state values.
  const bool melee = Bot_GetWeaponType(ps, w) != WEAPTYPE_BULLET || Bot_GetWeaponClass(ps, w) == WEAPCLASS_SNIPER ||
                     (state >= WS_RELOAD && state <= WS_RELOAD_CLOSE) || Bot_GetWeaponClipAmmo(ps, w, hand) < 3 ||
                     (b.traversalFlags & kMeleeGlass);
  const bool glass = Bot_IsLookingAtGlass(ai, melee ? 30.0f : 100.0f);
  if (glass) {
    b.traversalFlags |= kGlassAhead;
    // A press at 1000 ms is released by the next think, say at 1050, and can come again once more
    // than 100 ms have passed.
    if (level.time - b.glassPressTime > 100) {
      b.pendingPresses |= melee ? 8u : 1u;
      b.glassPressTime = level.time;
      return;
    }
  }
  // Both bits go, because the choice between melee (8) and fire (1) may have changed since the
  // press.
  b.pendingPresses &= ~9u;
  if (!glass) b.traversalFlags &= ~kGlassAhead;
}

// The ladder step runs first because it can end a traversal, which the code below must see. A true
// result means a ladder, mantle or traversal is in charge of movement.
bool Bot_ThinkTraversal(AIState* ai, UserCmd* cmd) {
  BotBrain& b = ai->brain;
  PlayerState* ps = b.ps;
  AIPath& path = ai->head.path;
  if (!ps || !ai->head.entity) return false;
  const bool ladder = Bot_ThinkLadder(ai, cmd);
  const bool mantling = (ps->moveFlags & MOVEF_MANTLE) != 0;
  if (mantling) {
    cmd->moveForward = 127;
    cmd->moveRight = 0;
  }
  if (b.traversalFlags == 0 && AIPath_HasTraversalAhead(&path) && OnGround(ai)) {
    const pathnode* start = WaypointNode(path, path.traversalIndex);
    const uint32_t k = start ? Bot_GetNodeTraversalClass(start) : 0;
    if (k != 0 && Bot_CheckTraversalProgress(ai, 0, cmd)) {
      // A successful refresh leaves before anything is recorded, so the nodes below are not taken
      // from a path that has just changed.
      if (Bot_RefreshPath(ai)) return true;
      b.traversalFlags |= k;
      b.traversalStartNode = path.waypoints[path.traversalIndex].node;
      // Waypoints are walked toward lower indices: with traversalIndex 3 the traversal runs from
      // waypoint 3 to waypoint 2.
      b.traversalEndNode = path.waypoints[path.traversalIndex - 1].node;
      b.traversalStartTime = b.traversalIdleTime = level.time;
      b.jumpAttempts = 0;
      Math_Vec3Copy(Origin(ai), b.stuckPos);
      if (G_RandomFloat() <= Bot_GetDifficultyParam(ai, "breakMelee")) b.traversalFlags |= kMeleeGlass;
      if (k == BOT_TRAVERSAL_LADDER_UP) {
        // The toss lasts for the whole climb. Since EndTraversal leaves brainFlags alone, the
        // losing case must clear the old bit itself.
        if (G_RandomFloat() > 0.5f)
          b.brainFlags |= kLadderRoll;
        else
          b.brainFlags &= ~kLadderRoll;
      }
      if (start->spawnflags & 0x4) b.traversalFlags |= kNoStand;
    }
  }
  if (b.traversalFlags == 0) return ladder || mantling;
  // Changes the player state itself, not the command, on every think that has a traversal under
  // way.
  ps->moveFlags &= ~kTraversalClearsMove;
  ps->moveTimer = 0;
  if (!ladder && Bot_ShouldAvoidTraversals(ai) && !(b.brainFlags & kKeepTraversal) && !Bot_IsShieldFighting(ai)) {
    EndTraversal(b);
    DropPath(ai);
    return mantling;
  }
  if (Bot_CheckTraversalProgress(ai, 1, cmd)) {
    // The progress check may have cleared the flags itself; the end time is stamped only when the
    // traversal is ended here.
    if (b.traversalFlags != 0) {
      EndTraversal(b);
      b.traversalEndTime = level.time;
    }
    Bot_RefreshPlatformPath(ai, &path);
  } else if (b.traversalFlags != 0 && AIPath_HasTraversalAhead(&path) && !ladder) {
    Bot_MoveAcrossTraversal(ai, cmd);
    Bot_BreakGlassOnTraversal(ai);
  }
  if (b.traversalFlags & (BOT_TRAVERSAL_STEP_UP | BOT_TRAVERSAL_JUMP_ACROSS | BOT_TRAVERSAL_JUMP_STANDING)) {
    const pathnode* S = NodeAt(b.traversalStartNode);
    const pathnode* E = NodeAt(b.traversalEndNode);
    if (S && E) {
      float s[3], e[3];
      PathNode_GetOrigin(S, s);
      PathNode_GetOrigin(E, e);
      // A step up gets the jump logic only if it does not drop 5 units or more: from 100 to 97
      // qualifies, from 100 to 90 does not. The two jump kinds qualify at any height.
      if ((b.traversalFlags & (BOT_TRAVERSAL_JUMP_ACROSS | BOT_TRAVERSAL_JUMP_STANDING)) || e[2] - s[2] > -5.0f)
        Bot_ThinkJumpTraversal(ai, cmd);
    }
  }
  // The flags are read again, since the calls above may have ended the traversal.
  return ladder || mantling || b.traversalFlags != 0;
}
