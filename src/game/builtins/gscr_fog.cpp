/*
 * Turns the argument list of a fog builtin into one line of text and stores that as the fog
 * configstring. GScr_FogFromArgs runs the two stages in order: GScr_ReadFogArgs decodes the
 * arguments by their count, then G_SetExpFog checks the remaining ranges, formats the text and
 * writes it. Either stage can raise a script error and return false, and then the configstring
 * keeps its old text.
 */
#include "game/builtins/gscr_fog.h"

#include <cstdio>

#include "game/players/p_client_life.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"

namespace {

bool Fail() {
  Scr_RaiseError();
  return false;
}

bool Within(float v, float low, float high) { return v >= low && v <= high; }

}  // namespace

bool GScr_ReadFogArgs(ExpFogSettings* out) {
  const int32_t count = Scr_ArgCount();
  bool intensity = false;
  bool sun = false;
  bool transition = false;
  // The count alone tells which optional groups are present. Seven arguments are the base; the
  // transition group adds 3, the sun group 7, and intensity adds 1, or 2 with sun, as the sun has
  // its own. All together: 7 + 3 + 7 + 2 = 19.
  switch (count) {
    case 7: break;
    case 8: intensity = true; break;
    case 10: transition = true; break;
    case 11: intensity = transition = true; break;
    case 14: sun = true; break;
    case 16: intensity = sun = true; break;
    case 17: sun = transition = true; break;
    case 19: intensity = sun = transition = true; break;
    default: return Fail();
  }
  // Defaults for groups that are not given. Decoding goes into a local, so *out is written only
  // when everything has been read.
  ExpFogSettings fog = {};
  fog.colorIntensity = 1;
  fog.sunIntensity = 1;
  fog.angles[1] = 90;
  int32_t a = 0;
  fog.start = Scr_ArgFloat(a++);
  const float halfway = Scr_ArgFloat(a++);
  if (!(fog.start >= 0) || !(halfway > 0)) return Fail();
  // 0.6931472 is ln 2, so exp(-density * halfway) is one half: a halfway distance of 1000 gives a
  // density of about 0.000693.
  fog.density = 0.6931472f / halfway;
  for (float& c : fog.color) c = Scr_ArgFloat(a++);
  if (intensity) fog.colorIntensity = Scr_ArgFloat(a++);
  fog.maxOpacity = Scr_ArgFloat(a++);
  if (!Within(fog.maxOpacity, 0, 1)) return Fail();
  fog.transitionSeconds = Scr_ArgFloat(a++);
  if (sun) {
    fog.sunFog = true;
    for (float& c : fog.sunColor) c = Scr_ArgFloat(a++);
    if (intensity) fog.sunIntensity = Scr_ArgFloat(a++);
    Scr_ArgVector(a++, fog.sunDir);
    fog.sunBeginFadeAngle = Scr_ArgFloat(a++);
    fog.sunEndFadeAngle = Scr_ArgFloat(a++);
    fog.sunFogScale = Scr_ArgFloat(a++);
  }
  if (transition) {
    fog.blend = Scr_ArgFloat(a++);
    fog.angles[0] = Scr_ArgFloat(a++);
    fog.angles[1] = Scr_ArgFloat(a++);
    if (!Within(fog.blend, 0, 1) || !Within(fog.angles[0], -90, 180) || !Within(fog.angles[1], -90, 180)) return Fail();
  }
  *out = fog;
  return true;
}

bool G_SetExpFog(const ExpFogSettings& fog) {
  // Within is false for NaN, so such a colour fails too.
  for (float c : fog.color)
    if (!Within(c, 0, 1)) return Fail();
  if (!(fog.colorIntensity >= 0) || !(fog.transitionSeconds >= 0)) return Fail();
  if (fog.sunFog) {
    for (float c : fog.sunColor)
      if (!Within(c, 0, 1)) return Fail();
    if (!(fog.sunIntensity >= 0) || !Within(fog.sunBeginFadeAngle, 0, 180) || !Within(fog.sunEndFadeAngle, 0, 180) ||
        !(fog.sunBeginFadeAngle < fog.sunEndFadeAngle) || !(fog.sunFogScale >= 0))
      return Fail();
  }
  char text[1024];
  G_FormatExpFog(fog, text, sizeof(text));
  G_SetFogConfigString(text);
  return true;
}

void G_FormatExpFog(const ExpFogSettings& f, char* out, size_t size) {
  auto d = [](float v) { return static_cast<double>(v); };
  // Seconds become whole milliseconds in the text: 1.5 is written as 1500.
  const double ms = d(f.transitionSeconds) * 1000.0;
  if (f.sunFog) {
    // The order of the fields is the format. The ninth field, 1 or 0, tells whether the ten sun
    // values follow; blend and the two angles come last in both forms.
    std::snprintf(out, size, "%g %g %g %g %g %g %g %.0f 1 %g %g %g %g %g %g %g %g %g %g %g %g %g", d(f.start),
                  d(f.density), d(f.color[0]), d(f.color[1]), d(f.color[2]), d(f.colorIntensity), d(f.maxOpacity), ms,
                  d(f.sunColor[0]), d(f.sunColor[1]), d(f.sunColor[2]), d(f.sunIntensity), d(f.sunDir[0]),
                  d(f.sunDir[1]), d(f.sunDir[2]), d(f.sunBeginFadeAngle), d(f.sunEndFadeAngle), d(f.sunFogScale),
                  d(f.blend), d(f.angles[0]), d(f.angles[1]));
  } else {
    std::snprintf(out, size, "%g %g %g %g %g %g %g %.0f 0 %g %g %g", d(f.start), d(f.density), d(f.color[0]),
                  d(f.color[1]), d(f.color[2]), d(f.colorIntensity), d(f.maxOpacity), ms, d(f.blend), d(f.angles[0]),
                  d(f.angles[1]));
  }
}

void GScr_FogFromArgs(int32_t, const char*, int32_t) {
  ExpFogSettings fog;
  if (GScr_ReadFogArgs(&fog)) G_SetExpFog(fog);
}
