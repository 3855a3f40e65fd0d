#include "test_client_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "test_client_aim.h"

namespace TestClient {

namespace {

constexpr int32_t kKindPlayer = 1;
constexpr int32_t kKindAgent = 18;
constexpr uint32_t kDeadFlag = 0x40000;
constexpr uint32_t kButtonAttack = 0x1;
// A point counts as reached this close; a point not come nearer to for this many frames
// (a wall in the way) is given up for the next.
constexpr float kReached = 48.0f;
constexpr int32_t kStuckFrames = 60;
// Players farther than this are left alone: the rifle's reach on the sample arena.
constexpr float kEngageDistance = 3000.0f;
// A target fired at this long without a kill is taken to be out of sight (the snapshots hold
// players behind walls too) and left alone for a while.
constexpr int32_t kGiveUpFrames = 50;
constexpr int32_t kIgnoreFrames = 80;
// A speed is taken from snapshots this close together only, and no faster than this (a spawn
// or a teleport is no movement to lead).
constexpr int32_t kTrackMs = 500;
constexpr float kMaxLeadSpeed = 400.0f;

int16_t AngleToShort(double degrees) {
  return static_cast<int16_t>(static_cast<int32_t>(std::lround(degrees * 65536.0 / 360.0)) & 0xFFFF);
}

// The health word of the player state, at byte 544.
int32_t HealthOf(const PlayerState& ps) {
  int32_t health;
  std::memcpy(&health, reinterpret_cast<const uint8_t*>(&ps) + 544, sizeof(health));
  return health;
}

}  // namespace

bool ParseRoute(const std::string& text, std::vector<RoutePoint>* out) {
  std::vector<RoutePoint> points;
  size_t at = 0;
  while (at <= text.size()) {
    const size_t end = std::min(text.find(';', at), text.size());
    const std::string piece = text.substr(at, end - at);
    RoutePoint p;
    char extra = 0;
    if (std::sscanf(piece.c_str(), "%f,%f%c", &p.x, &p.y, &extra) != 2 || !std::isfinite(p.x) || !std::isfinite(p.y))
      return false;
    points.push_back(p);
    at = end + 1;
  }
  if (points.empty()) return false;
  *out = std::move(points);
  return true;
}

UserCommand ScriptedPlayer::Think(const Snapshot& snap, std::vector<std::string>* lines, int32_t leadMs) {
  ++frame_;
  for (const auto& [number, e] : snap.entities) {
    Track& t = tracks_[number];
    if (t.time == snap.serverTime) continue;
    const float* at = e.positionTrajectory.base;
    const int32_t dt = snap.serverTime - t.time;
    float speed = 0.0f;
    float v[3] = {};
    if (t.time != 0 && dt > 0 && dt <= kTrackMs) {
      for (int32_t i = 0; i < 3; ++i) v[i] = (at[i] - t.position[i]) * 1000.0f / static_cast<float>(dt);
      speed = std::hypot(v[0], v[1], v[2]);
    }
    for (int32_t i = 0; i < 3; ++i) {
      t.velocity[i] = speed <= kMaxLeadSpeed ? v[i] : 0.0f;
      t.position[i] = at[i];
    }
    t.time = snap.serverTime;
  }
  const PlayerState& ps = snap.playerState;
  UserCommand cmd;
  cmd.full = true;
  cmd.hasWeapon = true;
  cmd.weapon = ps.currentWeapon;

  const int32_t health = HealthOf(ps);
  if (lastHealth_ > 0 && health < lastHealth_) {
    const int32_t taken = lastHealth_ - (health > 0 ? health : 0);
    damage_ += taken;
    lines->push_back("DAMAGE taken=" + std::to_string(taken) + " health=" + std::to_string(health));
  }
  lastHealth_ = health;

  // The scores of every client the snapshot's table holds a score or a death for, and this one's.
  std::string scores;
  for (int32_t n = 0; n < 18; ++n) {
    const int32_t s = snap.clientTable.entries[n].values[0], d = snap.clientTable.entries[n].values[2];
    if (s != 0 || d != 0 || n == ps.entityNumber)
      scores += " " + std::to_string(n) + ":" + std::to_string(s) + "/" + std::to_string(d);
  }
  if (scores != lastScores_) {
    lastScores_ = scores;
    lines->push_back("SCORES" + scores);
  }
  if (health <= 0) {
    target_ = -1;
    return cmd;  // dead: nothing to do until the game type spawns it again
  }
  if (target_ >= 0 && frame_ - targetSince_ > kGiveUpFrames) {
    ignored_[target_] = frame_ + kIgnoreFrames;
    target_ = -1;
  }

  // The nearest living enemy in the snapshot: in a free-for-all every other player and agent.
  int32_t nearest = -1;
  float nearestDistance = kEngageDistance;
  for (const auto& [number, e] : snap.entities) {
    if ((e.kind != kKindPlayer && e.kind != kKindAgent) || number == ps.entityNumber || (e.stateFlags & kDeadFlag)) continue;
    if (auto it = ignored_.find(number); it != ignored_.end() && it->second > frame_) continue;
    const float* at = e.positionTrajectory.base;
    const float d = std::hypot(at[0] - ps.position[0], at[1] - ps.position[1], at[2] - ps.position[2]);
    if (d < nearestDistance) {
      nearestDistance = d;
      nearest = number;
    }
  }
  if (nearest != target_) {
    target_ = nearest;
    targetSince_ = frame_;
    if (nearest >= 0) lines->push_back("TARGET " + std::to_string(nearest));
  }

  // The route goes on while it fights.
  const RoutePoint& goal = route_[next_];
  const float dx = goal.x - ps.position[0], dy = goal.y - ps.position[1];
  const float distance = std::hypot(dx, dy);
  if (distance < bestDistance_ - 1.0f) {
    bestDistance_ = distance;
    bestFrame_ = frame_;
  }
  if (distance < kReached || frame_ - bestFrame_ > kStuckFrames) {
    next_ = (next_ + 1) % route_.size();
    bestDistance_ = 1e30f;
    bestFrame_ = frame_;
  }
  const double degrees = 180.0 / 3.14159265358979323846;
  const double walkYaw = std::atan2(dy, dx) * degrees;
  if (nearest < 0) {
    cmd.yaw = AngleToShort(walkYaw - ps.angleOffsets[1]);
    cmd.pitch = AngleToShort(-ps.angleOffsets[0]);
    cmd.forward = 127;
    return cmd;
  }
  const float* at = snap.entities.at(nearest).positionTrajectory.base;
  const float* v = tracks_[nearest].velocity;
  // A snapshot older than a speed is kept for is no base to lead from either.
  const float lead = static_cast<float>(std::clamp(leadMs, 0, kTrackMs)) / 1000.0f;
  const float chest[3] = {at[0] + v[0] * lead, at[1] + v[1] * lead, at[2] + 40.0f + v[2] * lead};
  AimAtPoint(ps, chest, &cmd.pitch, &cmd.yaw);
  // Every other frame, so that a weapon firing once per press fires again.
  cmd.buttons = frame_ % 2 ? kButtonAttack : 0;
  // The walk's direction split into forward and rightward moves against the aim.
  const double aimYaw = std::atan2(at[1] - ps.position[1], at[0] - ps.position[0]) * degrees;
  const double off = (walkYaw - aimYaw) / degrees;
  cmd.forward = static_cast<int8_t>(std::lround(127.0 * std::cos(off)));
  cmd.right = static_cast<int8_t>(std::lround(-127.0 * std::sin(off)));
  return cmd;
}

void ScriptedPlayer::Obituary(int32_t self, int32_t victim, int32_t attacker, std::vector<std::string>* lines) {
  if (victim == self) {
    ++deaths_;
    lines->push_back("DEATH attacker=" + std::to_string(attacker));
  } else if (attacker == self) {
    ++kills_;
    lines->push_back("KILL victim=" + std::to_string(victim));
  }
}

std::string ScriptedPlayer::Summary() const {
  return "PLAYED kills=" + std::to_string(kills_) + " deaths=" + std::to_string(deaths_) +
         " damage=" + std::to_string(damage_);
}

}  // namespace TestClient
