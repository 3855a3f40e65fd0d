#pragma once
// The game's record of one client slot: its player state, the session kept across respawns
// and the per-frame state. The server strides through the 18 records by their size, and the
// snapshots send the networked block of the session to every client.
#include <cstddef>
#include <cstdint>

#include "ai/nav/ai_ent_handle.h"
#include "game/players/cust_selection.h"
#include "game/shared/player_state.h"
#include "game/shared/user_cmd.h"
#include "script/scr_string.h"

constexpr int32_t GAME_CLIENT_COUNT = 18;

// Session states.
constexpr int32_t SESS_PLAYING = 0;
constexpr int32_t SESS_DEAD = 1;
constexpr int32_t SESS_SPECTATOR = 2;
constexpr int32_t SESS_INTERMISSION = 3;

// Connection states.
constexpr int32_t CON_DISCONNECTED = 0;
constexpr int32_t CON_CONNECTING = 1;
constexpr int32_t CON_CONNECTED = 2;

// Teams.
constexpr int32_t TEAM_FREE = 0;
constexpr int32_t TEAM_AXIS = 1;
constexpr int32_t TEAM_ALLIES = 2;
constexpr int32_t TEAM_SPECTATOR = 3;

// Bits of the action-state word the per-frame action notifies keep.
constexpr uint32_t ACTION_ALT_MODE = 0x1;
constexpr uint32_t ACTION_FIRING_RIGHT = 0x2;
constexpr uint32_t ACTION_FIRING_LEFT = 0x4;
constexpr uint32_t ACTION_NIGHT_VISION = 0x8;
constexpr uint32_t ACTION_SPRINTING = 0x10;
constexpr uint32_t ACTION_SLIDING = 0x20;

// Eight 50 ms slots of {x, y, z, yaw}: how game frames moved an actor in the last 400 ms.
constexpr int32_t POSITION_HISTORY_SLOTS = 8;
struct PositionHistory {
  float slots[POSITION_HISTORY_SLOTS][4];
};
static_assert(sizeof(PositionHistory) == 128);

// What every client is sent of this client (the client index first).
struct ClientNetInfo {
  int32_t clientIndex;
  int32_t team;
  int32_t modelIndex;
  int32_t weaponModeFlag;
  int32_t attachModels[6];
  int32_t attachTags[6];
  char name[32];
  uint8_t appearance[8];
  int32_t nameplateSets[2];
  uint32_t perksCopy[2];
  uint8_t appearance2[52];
  uint32_t partyMask;
  char clanAbbrev[8];
  int32_t playerCardPatch;
  int32_t playerCardBackground;
  int32_t clanTagUsed;
  char clanTagText[8];
  int32_t clanLevel;
  uint32_t clanIdHigh;
  uint32_t clanIdLow;
  int32_t partyFlag;
  int32_t leagueSpectator;
  CustomizationSelection customization;
  int32_t gameExtraInfo;
};
static_assert(sizeof(ClientNetInfo) == 240);

struct ClientSession {
  int32_t sessionState;
  int32_t forceSpectatorClient;
  int32_t spectateKillcam;
  int32_t killCamEntity;
  int32_t killCamEntityLookAt;
  int32_t archiveTime;
  uint16_t persObject;
  uint16_t pad26;
  int32_t connectState;
  UserCmd currentCmd;
  UserCmd previousCmd;
  int32_t addressIsLocal;
  char requestedName[32];
  int32_t maxHealth;
  uint8_t further200[16];
  float moveSpeedScale;
  int32_t secondModelIndex;
  uint32_t spectateRestrictions;
  ClientNetInfo netInfo;
  uint8_t spare488[2];
  uint8_t statusIcon;
  uint8_t spare491;
  uint16_t score;
  uint16_t kills;
  uint16_t deaths;
  uint16_t assists;
  uint16_t extrascore0;
  uint16_t extrascore1;
  uint16_t adrenaline;
  uint16_t pad506;
  int32_t psOffsetTime;
  int32_t hasRadar;
  int32_t isRadarBlocked;
  int32_t radarStrength;
  int32_t radarShowEnemyDirection;
  int32_t radarMode;
  uint32_t frameClientMask;
  // The enemy players this client reports seeing and its last death time. (The team whose
  // objectives and HUD elements a following spectator is shown is viewTeam, below.)
  uint32_t sightedEnemyMask;
  int32_t deathTime;
  uint8_t further548[20];
  uint32_t unusableEntities[64];
  float fixedSpectatorOrigin[3];
  float fixedSpectatorAngles[3];
  float leagueCameraOrigins[4][3];
  float leagueCameraAngles[4][3];
  int32_t viewTeam;
  float clanXpScale;
  void* omnvarBlock;
};
static_assert(offsetof(ClientSession, currentCmd) == 32 && offsetof(ClientSession, netInfo) == 220);
static_assert(offsetof(ClientSession, score) == 464 && offsetof(ClientSession, unusableEntities) == 536);
static_assert(sizeof(ClientSession) == 928);

// A linked player's view limits (degrees) and the blend between them (seconds).
struct PlayerViewClamp {
  float fromTop, fromRight;
  float currentTop, currentRight;
  float targetTop, targetRight;
  float fromBottom, fromLeft;
  float currentBottom, currentLeft;
  float targetBottom, targetLeft;
  float accelTime, decelTime, totalTime, startTime;
};
static_assert(sizeof(PlayerViewClamp) == 64);

// The per-frame state (the named fields in their order; the gaps hold values of their own).
struct ClientFrameState {
  uint32_t controlFlags;
  int32_t followedClient;
  int32_t pendingFollowClient;
  int32_t followRequestTime;
  int32_t commandArrivalTime;
  uint32_t heldButtons;
  uint32_t previousButtons;
  uint32_t newButtons;
  uint32_t frameNewButtons;
  float originBeforeMove[3];
  float aimAngles[2];
  int32_t frameDamage;
  int32_t frameStunDamage;
  float frameDamageDir[3];
  int32_t frameDamageUndirected;
  int32_t idleDropTime;
  int32_t idleWarningSent;
  int32_t voiceTalkTime;
  float damageBlendRatio;
  float linkTagQuat[4];
  uint8_t linkTagQuatValid;
  uint8_t pad125[3];
  uint8_t linkOptions[4];
  float linkViewFraction;
  PlayerViewClamp viewClamp;
  EntHandle useHoldEntity;
  int32_t useHoldStartTime;
  int32_t useHoldDone;
  int32_t compassPingClient;
  int32_t damageTime;
  float damageKickRoll;
  float damageKickPitch;
  float weaponViewSway[21];
  int32_t commandServerTime;
  int32_t textSlotDurations[7];
  char textSlots[7][64];
  int32_t lastStand;
  int32_t lastStandProtectUntil;
  float lockOnPoint[3];
  ScrStringId riotShieldTag;
  int32_t forcedHintType;
  float forcedHintString;
  float grenadeThrowScale;
  float grenadeThrowUpScale;
  // What the per-frame action notifies last reported, and the position history.
  uint32_t lastReportedWeapon;
  uint32_t actionState;
  PositionHistory positionHistory;
  // The platform scripts keep the client on (0 none, 2047 whatever it stands on), its corpse
  // slot, its HUD pulse counter and whether a spectator sees the followed team's HUD elements.
  int32_t forcedPlatform;
  int32_t corpseIndex;
  int32_t hudPulseCounter;
  int32_t spectateTeamHud;
  int32_t compassFlagExpiry;  // the level time at which a script's timed compass flag ends
  // The aim spread scale as weapon fire mixes it (0..1): the player state's 0..255 scale / 255,
  // copied at each end of frame.
  float aimSpreadScale;
  // Where a linked view that keeps the player's own position began: restored when it ends.
  float linkSavedViewAngles[3];
  uint8_t tail[1024 - 992];
};
static_assert(sizeof(ClientFrameState) == 1024);

struct GameClient {
  PlayerState playerState;
  ClientSession session;
  ClientFrameState frame;
};
static_assert(offsetof(GameClient, session) == 13056 && offsetof(GameClient, frame) == 13984);
static_assert(sizeof(GameClient) == 15008);

extern GameClient g_clients[GAME_CLIENT_COUNT];
