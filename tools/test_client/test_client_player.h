#pragma once
// The scripted player: it walks a route of floor points and, whenever a living player is in
// the snapshot, turns to the nearest one and fires at it; it keeps count of its kills, deaths
// and the damage it takes, and reports the scores the snapshots carry.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "test_client_snapshot.h"
#include "test_client_wire.h"

namespace TestClient {

struct RoutePoint {
  float x = 0, y = 0;
};

// "x,y;x,y;..." into points; false (and nothing stored) for any malformed point or an empty route.
bool ParseRoute(const std::string& text, std::vector<RoutePoint>* out);

class ScriptedPlayer {
 public:
  explicit ScriptedPlayer(std::vector<RoutePoint> route) : route_(std::move(route)) {}

  // The command for the next frame from the newest snapshot; lines to print are appended:
  // DAMAGE taken=<n> health=<h> when the health drops, TARGET <entity> when the target changes,
  // SCORES <client>:<score>/<deaths> ... when the scores seen change. leadMs is how far the
  // command's time lies past the snapshot's: the server traces the shot against where the
  // target is then, so a moving target is led by its speed over the last snapshots.
  UserCommand Think(const Snapshot& snap, std::vector<std::string>* lines, int32_t leadMs = 0);
  // An obituary the snapshots carried: KILL victim=<n> or DEATH attacker=<n> for this player.
  void Obituary(int32_t self, int32_t victim, int32_t attacker, std::vector<std::string>* lines);
  // PLAYED kills=<n> deaths=<n> damage=<n>
  std::string Summary() const;

  int32_t kills() const { return kills_; }
  int32_t deaths() const { return deaths_; }
  int32_t damage() const { return damage_; }

 private:
  std::vector<RoutePoint> route_;
  size_t next_ = 0;
  int32_t lastHealth_ = -1;
  int32_t target_ = -1;
  int32_t targetSince_ = 0;                 // the frame the target was taken
  std::map<int32_t, int32_t> ignored_;     // entity → the frame it may be a target again
  int32_t kills_ = 0, deaths_ = 0, damage_ = 0;
  int32_t frame_ = 0;
  // Progress towards the current point: the closest distance and the frame it was reached.
  float bestDistance_ = 1e30f;
  int32_t bestFrame_ = 0;
  std::string lastScores_;
  // Each entity's position at the last snapshot time it was seen, and its speed from the one
  // before.
  struct Track {
    int32_t time = 0;
    float position[3] = {};
    float velocity[3] = {};
  };
  std::map<int32_t, Track> tracks_;
};

}  // namespace TestClient
