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
