#pragma once
// Client HUD helpers: world points projected to the screen and the timed fades of HUD items.
#include <cstdint>

struct CgScreen {
  float width;
  float height;
};

// The client's view as the HUD projects with it; nothing on the server fills it.
struct CgHudView {
  float origin[3];
  float axis[3][3];  // forward, left, up
  float tanHalfFovX;
  float tanHalfFovY;
};
CgHudView* CG_GetHudView(int32_t localClient);

// True when the point lies in front of the view; otherwise it is put on the screen's edge.
bool CG_WorldDirToScreen(int32_t localClient, const CgScreen* screen, const float* direction, float* out);
bool CG_WorldPosToScreen(int32_t localClient, const CgScreen* screen, const float* point, float* out);

// (1, 1, 1, alpha) while the item shows, fading over the last `fade` milliseconds; null once
// it is over or when it never started. The colour is one shared record.
const float* CG_FadeColor(int32_t now, int32_t start, int32_t total, int32_t fade);
// The HUD fades need the client's fade setting and the online layer's fade query, which is
// false in this program: they are all 0.
float CG_GetHudFadeAlpha(int32_t localClient, const char* setting, int32_t start, int32_t duration);
float CG_GetPrimaryHudFadeAlpha(int32_t localClient, const char* setting, int32_t start, int32_t duration);
float CG_GetTimedHudFadeAlpha(int32_t localClient, const char* setting, int32_t start);

// Waypoints and overhead icons, drawn as world sprites by the effects.
struct EntityPose;
struct HudElemState;
struct Material;

constexpr int32_t CG_HUD_CURRENT_ELEMS = 31;
constexpr int32_t CG_HUD_ARCHIVED_ELEMS = 15;
constexpr int32_t CG_HUD_WAYPOINT = 13;
constexpr int32_t CG_HUD_SCREEN_SIZED = 0x200;
constexpr int32_t CG_HUD_WAYPOINT_VISIBLE = 0x400;
constexpr int32_t CG_HUD_ENTITY_OFFSET = 0x2000;

// The client's copies of its HUD elements and player list, and the HUD state the icons read.
struct CgClientInfo {
  int32_t inUse;
  int32_t team;
};
constexpr int32_t CG_CLIENT_INFOS = 18;
struct CgHudState {
  int32_t current[CG_HUD_CURRENT_ELEMS * 42];
  int32_t archived[CG_HUD_ARCHIVED_ELEMS * 42];
  CgClientInfo clients[CG_CLIENT_INFOS];
  int32_t localClientNum;
  int32_t markedEntity;
  uint8_t markedMode;
  uint8_t inGame;
  uint8_t thirdPerson;  // the local player's own icon is drawn only from outside
  float zoomFraction;
  Material* markedIcon;
  Material* nameIcon;
};
CgHudState* CG_GetHudState(int32_t localClient);
HudElemState* CG_GetHudElem(int32_t localClient, bool archived, int32_t index);

void CG_DrawWaypoints(int32_t localClient);
void CG_DrawWaypoint(int32_t localClient, const HudElemState* elem);
float CG_GetWaypointFade(int32_t localClient, const CgScreen* screen, const float* point);
bool CG_GetWaypointPosition(int32_t localClient, const HudElemState* elem, float* out);
float CG_GetEntityIconHeight(int32_t localClient, const EntityPose* pose);
void CG_DrawOverheadIcons(int32_t localClient);
void CG_DrawOverheadIcon(int32_t localClient, const EntityPose* pose);
void CG_DrawIconAboveEntity(int32_t localClient, const EntityPose* pose, Material* material, float size, float raise,
                            bool screenRelative);
