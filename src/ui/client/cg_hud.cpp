// Screen projection and timed HUD fades.
#include "ui/client/cg_hud.h"

#include <cmath>

#include "core/dvar.h"

namespace {

CgHudView s_view[1];
float s_fadeColour[4];

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The online layer's fade query: false in this program.
bool OnlineFadeQuery() { return false; }

// A missing or disabled setting, or a start of 0, gives 0 (nothing shown). Only past those checks
// does a setting of exactly 0 mean an item that stays at full alpha instead of timing out.
float FadeAlpha(int32_t localClient, const char* setting, int32_t start, int32_t duration, int32_t fade) {
  (void)localClient;
  const Dvar* dvar = setting ? Dvar_Find(setting) : nullptr;
  if (!dvar || !dvar->current.enabled || !start || !OnlineFadeQuery()) return 0.0f;
  if (dvar->current.value == 0.0f) return 1.0f;
  // The client's time reads as zero here.
  const float* colour = CG_FadeColor(0, start, duration, fade);
  return colour ? colour[3] : 0.0f;
}

}  // namespace

CgHudView* CG_GetHudView(int32_t localClient) { return localClient == 0 ? &s_view[0] : nullptr; }

// Leaves `out` untouched when there is no view, so a false result alone does not prove that a
// position was written. In front, each tangent maps the view's edge to the screen's edge: with
// width 640 and tanHalfFovX 1, a direction 1 forward and 0.5 left gives (1 - 0.5) * 640 * 0.5 =
// 160, left of centre.
bool CG_WorldDirToScreen(int32_t localClient, const CgScreen* screen, const float* direction, float* out) {
  const CgHudView* view = CG_GetHudView(localClient);
  if (!view) return false;
  const float x = Dot(direction, view->axis[0]);
  const float y = Dot(direction, view->axis[1]);
  const float z = Dot(direction, view->axis[2]);
  const float w = screen->width;
  const float h = screen->height;
  if (x > 0.0f) {
    out[0] = (1.0f - y / view->tanHalfFovX / x) * w * 0.5f;
    out[1] = (1.0f - z / view->tanHalfFovY / x) * h * 0.5f;
    return true;
  }
  // Left and up are positive in the view but screen x and y grow right and down, hence the
  // negation.
  const float c = -y;
  const float b = -z;
  // A point straight behind (c and b both 0) goes to the right of the screen.
  if (b == 0.0f) {
    out[0] = c >= 0.0f ? 2.0f * w : -w;
    out[1] = h * 0.5f;
  } else if (c == 0.0f) {
    out[0] = w * 0.5f;
    out[1] = b >= 0.0f ? 2.0f * h : -h;
  } else {
    const float sh = std::fabs(h / b);
    const float sw = std::fabs(w / c);
    // The smaller scale keeps the offset within one full width and height of the centre while
    // preserving its direction. On 640 by 480 with c 0.5 and b 0.25, sw is 1280 and sh 1920, so
    // the point lands at (960, 560).
    const float s = sh < sw ? sh : sw;
    out[0] = w * 0.5f + c * s;
    out[1] = h * 0.5f + b * s;
  }
  return false;
}

bool CG_WorldPosToScreen(int32_t localClient, const CgScreen* screen, const float* point, float* out) {
  const CgHudView* view = CG_GetHudView(localClient);
  if (!view) return false;
  float d[3] = {point[0] - view->origin[0], point[1] - view->origin[1], point[2] - view->origin[2]};
  const float length = std::sqrt(Dot(d, d));
  // A point exactly at the view origin keeps a zero direction, which then takes the not-in-front
  // path.
  if (length != 0.0f)
    for (float& v : d) v /= length;
  return CG_WorldDirToScreen(localClient, screen, d, out);
}

const float* CG_FadeColor(int32_t now, int32_t start, int32_t total, int32_t fade) {
  if (start == 0 || now - start >= total) return nullptr;
  float alpha = 1.0f;
  const int32_t remaining = total - (now - start);
  // With total 3000 and fade 700, an item 2650 ms old has 350 ms left and gets alpha 0.5. A total
  // shorter than the fade starts out already dimmed.
  if (fade > 0 && remaining < fade) alpha = static_cast<float>(remaining) / static_cast<float>(fade);
  s_fadeColour[0] = s_fadeColour[1] = s_fadeColour[2] = 1.0f;
  s_fadeColour[3] = alpha;
  return s_fadeColour;
}

float CG_GetHudFadeAlpha(int32_t localClient, const char* setting, int32_t start, int32_t duration) {
  return FadeAlpha(localClient, setting, start, duration, 700);
}

float CG_GetPrimaryHudFadeAlpha(int32_t localClient, const char* setting, int32_t start, int32_t duration) {
  return FadeAlpha(localClient, setting, start, duration, 1800);
}

float CG_GetTimedHudFadeAlpha(int32_t localClient, const char* setting, int32_t start) {
  const Dvar* dvar = setting ? Dvar_Find(setting) : nullptr;
  // A setting past the integer's range saturates instead of wrapping into a negative duration.
  float ms = dvar ? std::floor(dvar->current.value * 1000.0f + 0.5f) : 0.0f;
  // Only NaN differs from itself; converting it to an integer would be undefined.
  if (ms != ms) ms = 0.0f;
  const int32_t duration = ms >= 2147483648.0f ? INT32_MAX : ms < -2147483648.0f ? INT32_MIN : static_cast<int32_t>(ms);
  return FadeAlpha(localClient, setting, start, duration, 700);
}
