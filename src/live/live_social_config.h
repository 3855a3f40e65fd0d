#pragma once
// Social configuration: the back end's script "socialds_tu7.cfg" switches online features and
// tunes their timings through the social dvars registered here.
#include <cstddef>
#include <cstdint>

constexpr int32_t LIVE_SOCIAL_DVAR_COUNT = 132;
constexpr uint32_t LIVE_SOCIAL_CONFIG_CAPACITY = 8192;

void Live_RegisterSocialDvars();
int32_t Live_GetSocialDvarCount();
const char* Live_GetSocialDvarName(int32_t index);
void Live_FetchSocialConfig(int32_t controller);
bool Live_HasSocialConfig();
void Live_OnSocialConfigFetchFailed(int32_t controller);
void Live_ApplyFetchedSocialConfig(int32_t controller);
// Parses a script of at most length bytes (a zero byte ends it earlier) and applies its sets.
void Live_ApplySocialConfig(const char* text, size_t length);
bool Live_IsSocialConfigInFlight();
uint32_t Live_GetSocialConfigAttempts();
int32_t Live_GetSocialConfigNextAttempt();

void Live_ResetSocialConfigForTest();
// Tests: as if a configuration had (or had not) been applied.
void Live_SetSocialConfigAppliedForTest(bool applied);
