#pragma once
// Exponential fog from script arguments into the fog configstring.
#include <cstddef>
#include <cstdint>

struct ExpFogSettings {
  float start;
  float density;  // ln 2 / halfway distance
  float color[3];
  float colorIntensity;
  float maxOpacity;
  float transitionSeconds;
  bool sunFog;
  float sunColor[3];
  float sunIntensity;
  float sunDir[3];
  float sunBeginFadeAngle;
  float sunEndFadeAngle;
  float sunFogScale;
  float blend;
  float angles[2];
};

// Decodes the fog arguments of a fog builtin and stores them (the client number and the
// dvar flag do not change what is stored: the configstring is the only fog state).
void GScr_FogFromArgs(int32_t clientNumber, const char* builtinName, int32_t setDvars);
// The argument decoding alone; false after a script error.
bool GScr_ReadFogArgs(ExpFogSettings* out);
// Checks the settings and writes the configstring text; false after a script error.
bool G_SetExpFog(const ExpFogSettings& fog);
// The configstring text of checked settings.
void G_FormatExpFog(const ExpFogSettings& fog, char* out, size_t size);
