// Bot clients on the sample arena's collision map, driven the way the server frame drives them:
// each think's command goes through the server slot and the game module into the player
// movement and the weapon rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "ai/bots/bot_path_request.h"
#include "ai/bots/bot_think.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/path_node.h"
#include "ai_bots/bot_fixture.h"
#include "ai_bots/bot_weapon_table.h"
#include "ai_nav/path_data_builder.h"
#include "collision_map_writer/cm_map_image.h"
#include "core/hunk.h"
#include "game/players/p_client_life.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_dvars.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_services.h"
#include "game/world/g_settings.h"
#include "game/players/p_client.h"
#include "server/sv_game.h"
#include "server/sv_game_services.h"

namespace {

std::string Arena() {
  std::ifstream in(std::string(QZ_SOURCE_DIR) + "/content/maps/mp_stadium.map");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

BgContext* g_testContext = nullptr;

// The game module's player think with the test's shared-rules context (the game's own is set
// up only by a started game).
void ThinkInTestContext(int32_t clientNum, const UserCmd* cmd) {
  BG_SetContext(g_testContext);
  G_ClientThink(clientNum, cmd);
  BG_SetContext(nullptr);
}

// Places of the profile floats the bots need to turn.
constexpr int32_t kYawSpeed = 30, kPitchSpeed = 32, kGoalRadius = 27;

class BotServer : public BotFixture {
 protected:
  void SetUp() override {
    if (!g_hunk.base) Hunk_Init();
    BotFixture::SetUp();
    G_RegisterServerDvars();
    G_RegisterDvars();
    BG_RegisterDvars();
    BG_RegisterTeamDvars();
    G_InitScriptConstants();
    animData_ = std::make_unique<AnimScriptData>();
    std::memset(static_cast<void*>(animData_.get()), 0, sizeof(AnimScriptData));
    context_ = std::make_unique<BgContext>();
    std::memset(static_cast<void*>(context_.get()), 0, sizeof(BgContext));
    context_->animScriptData = animData_.get();
    context_->serverThread = true;
    BG_SetContext(context_.get());
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    SV_SetWorldCentre(centre);
    CmsMap map;
    std::string error;
    ASSERT_TRUE(CMS_BuildFromText(Arena(), &map, &error)) << error;
    image_ = CMS_InstallImage(map);
    G_InstallEntitySideCallbacks();
    level.clients = g_clients;
    level.maxClients = 18;
    Bot_SetNotifyFunction([](gentity*, const char*) {});
    g_testContext = context_.get();
    exports_ = *SV_Game();
    exports_.clientThink = ThinkInTestContext;
    SV_SetGameModule(&exports_);
  }
  void TearDown() override {
    SV_SetGameModule(nullptr);
    g_testContext = nullptr;
    Bot_SetNotifyFunction(nullptr);
    PathNode_LevelShutdown();
    graph_.reset();
    BG_SetContext(nullptr);
    BotFixture::TearDown();
    image_.reset();
  }

  // A bot client spawned by the game at the point, facing along +x.
  gentity* SpawnBot(int32_t n, int32_t team, const float* at) {
    gentity* ent = Client(n, team, CLIENT_BOT, at);
    // What the connect gives every client.
    g_clients[n].session.moveSpeedScale = 1.0f;
    g_clients[n].playerState.scriptSpeedFactor = 1.0f;
    const float angles[3] = {0.0f, 0.0f, 0.0f};
    G_ClientSpawn(ent, at, angles);
    g_clients[n].session.sessionState = SESS_PLAYING;
    g_clients[n].playerState.entityNumber = n;
    Bot_InitBrain(&g_botClientAI[n], ent);
    AIState* ai = &g_botClientAI[n];
    ai->profile.params.values[kYawSpeed] = ai->profile.params.values[kPitchSpeed] = 20.0f;
    ai->profile.params.values[kGoalRadius] = 24.0f;
    return ent;
  }

  // One server frame of the bot clients: think, then the commands run through the slots.
  void Frame() {
    level.time += 50;
    svs.time += 50;
    Bot_RunClientsFrame();
  }

  GameModuleExports exports_{};
  CmsImageHandle image_;
  std::unique_ptr<AnimScriptData> animData_;
  std::unique_ptr<BgContext> context_;
  std::unique_ptr<PathDataBuilder> graph_;
};

// Open floor south of the crates, then north between them and the low wall.
constexpr const char* kLane = R"(
  node 1 -700 -300 0
  node 1 -300 -300 0
  node 1 100 -300 0
  node 1 100 -20 0
  link2 0 1
  link2 1 2
  link2 2 3
)";

TEST_F(BotServer, ABotWalksTheGivenPathToItsEndThroughThePlayerMovement) {
  graph_ = std::make_unique<PathDataBuilder>(kLane);
  graph_->StartLevel();
  const float start[3] = {-700, -300, 0};
  gentity* bot = SpawnBot(1, 1, start);
  AIState* ai = &g_botClientAI[1];
  float goal[3];
  PathNode_GetOrigin(graph_->Node(3), goal);
  ASSERT_TRUE(Bot_PathToPoint(ai, goal, &ai->head.path, 0.0f));
  const float* at = g_clients[1].playerState.position;
  int32_t frame = 0;
  for (; frame < 300; ++frame) {
    Frame();
    const float dx = at[0] - goal[0], dy = at[1] - goal[1];
    if (dx * dx + dy * dy < 32.0f * 32.0f) break;
  }
  EXPECT_LT(frame, 300) << at[0] << " " << at[1];
  EXPECT_LE(ai->head.path.count, 2);  // the waypoints behind it are consumed
  EXPECT_NEAR(at[2], 0.0f, 1.0f);  // on the floor all the way
  EXPECT_NEAR(bot->world.origin[0], at[0], 0.01f);
  // At the end the bot stands.
  for (int32_t i = 0; i < 10; ++i) Frame();
  const float settled[2] = {at[0], at[1]};
  for (int32_t i = 0; i < 10; ++i) Frame();
  EXPECT_NEAR(at[0], settled[0], 2.0f);
  EXPECT_NEAR(at[1], settled[1], 2.0f);
}

// The fire cone rolled for one weapon is rolled again once the bot's command holds another.
TEST_F(BotServer, ANewWeaponInTheCommandHasItsFireConeRolledAgain) {
  graph_ = std::make_unique<PathDataBuilder>("node 1 0 -800 0\nnode 1 400 -800 0\nlink2 0 1\n");
  graph_->StartLevel();
  const float here[3] = {0, -800, 0};
  SpawnBot(1, 1, here);
  AIState* ai = &g_botClientAI[1];
  ServerClient* client = &svs.clients[1];
  UserCmd cmd{};
  Bot_ClientThink(client, &cmd);  // the weapon the think asks for
  const uint32_t asked = cmd.selectedWeapon;
  for (bool changed : {false, true}) {
    client->lastCmd.selectedWeapon = changed ? asked + 1 : asked;
    ai->brain.fireConeCos = 0.9f;
    Bot_ClientThink(client, &cmd);
    ASSERT_EQ(cmd.selectedWeapon, asked) << changed;
    EXPECT_FLOAT_EQ(ai->brain.fireConeCos, changed ? 0.0f : 0.9f) << changed;
  }
}

TEST_F(BotServer, ABotWithAnEnemyInViewFiresAndReloads) {
  BotWeaponTable weapons;
  BotWeapon rifle;
  rifle.clipSize = 5;
  const uint32_t w = weapons.Add(rifle);
  BG_SetRecordValue<int32_t>(bg_weaponRegistry.completeDefs[w], wcd::kFireTime, 100);
  // The full think runs for a bot that has a nearest node.
  graph_ = std::make_unique<PathDataBuilder>("node 1 0 -800 0\nnode 1 400 -800 0\nlink2 0 1\n");
  graph_->StartLevel();
  const float here[3] = {0, -800, 0}, there[3] = {400, -800, 0};
  gentity* bot = SpawnBot(1, 1, here);
  gentity* enemy = SpawnBot(2, 2, there);
  PlayerState* ps = &g_clients[1].playerState;
  std::memset(static_cast<void*>(ps->heldWeapons), 0, sizeof(ps->heldWeapons));
  BotWeaponTable::Give(ps, w, 5, 30);
  ps->currentWeapon = w;
  ps->weaponHands[0].state = WS_IDLE;
  AIState* ai = &g_botClientAI[1];
  Sentient_SetEnemy(bot->sentientRec, enemy, false);
  SentientInfo* info = AI_GetSentientInfo(ai, enemy->sentientRec);
  int32_t fewest = 5;
  bool reloaded = false;
  for (int32_t frame = 0; frame < 400 && !reloaded; ++frame) {
    // The enemy stays in view for the first two seconds, then steps out of sight.
    if (frame < 40) {
      info->visible = 1;
      info->visibleSinceTime = level.time - 5000;
      info->lastVisibleTime = info->lastSightingTime = info->lastNoticeTime = level.time + 50;
    }
    Frame();
    const int32_t clip = ps->clips[0].amounts[0];
    if (clip > fewest) reloaded = true;
    fewest = std::min(fewest, clip);
  }
  EXPECT_LT(fewest, 5);
  // The emptied clip is refilled from the reserve.
  EXPECT_TRUE(reloaded);
  EXPECT_LT(ps->ammo[0].count, 30);
}

}  // namespace

namespace {

// Along the ledge by the east wall (160 high, y -300 to 100) to a begin node near its north
// edge, a jump down across to the end node on the floor, then round to the foot of the ramp
// and up it (a goal far below the ledge would be given up as a drop).
constexpr const char* kOffTheLedge = R"(
  node 1 1300 -150 160
  node 17 1300 60 160 animscript=jump_across_100
  node 18 1300 220 0
  node 1 650 220 0
  node 1 650 -100 0
  node 1 1000 -100 120
  link2 0 1
  link 1 2
  link2 2 3
  link2 3 4
  link2 4 5
)";

TEST_F(BotServer, ABotTakesAJumpTraversalOffTheLedgeToItsGoal) {
  graph_ = std::make_unique<PathDataBuilder>(kOffTheLedge);
  graph_->StartLevel();
  const float start[3] = {1300, -150, 160};
  SpawnBot(1, 1, start);
  AIState* ai = &g_botClientAI[1];
  float goal[3];
  PathNode_GetOrigin(graph_->Node(5), goal);
  ASSERT_TRUE(Bot_PathToPoint(ai, goal, &ai->head.path, 0.0f));
  ASSERT_TRUE(AIPath_HasTraversalAhead(&ai->head.path));
  const float* at = g_clients[1].playerState.position;
  bool traversed = false, jumped = false;
  int32_t frame = 0;
  for (; frame < 300; ++frame) {
    Frame();
    traversed = traversed || (ai->brain.traversalFlags & 0x4u) != 0;
    jumped = jumped || (ai->brain.cmd && (ai->brain.cmd->buttonBits & 0x400u) && ai->brain.traversalFlags != 0);
    if (at[1] > 230.0f && at[2] < 1.0f) break;  // landed past the end node
  }
  EXPECT_LT(frame, 300) << at[0] << " " << at[1] << " " << at[2];
  EXPECT_TRUE(traversed);
  EXPECT_TRUE(jumped);
  EXPECT_NEAR(at[2], 0.0f, 1.0f);  // down on the floor
  EXPECT_EQ(ai->brain.traversalFlags & 0x1fu, 0u);  // the traversal ended on the far side
}

}  // namespace
