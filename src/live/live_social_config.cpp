// Social configuration: the dvars the back end's script may set, its fetch with the capped
// doubling retry, and the line parser with one level of conditional sections.
#include "live/live_social_config.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/content_packs.h"
#include "core/dvar.h"
#include "core/print.h"
#include "core/threads.h"
#include "live/live.h"
#include "live/live_storage.h"
#include "live/live_task_helpers.h"
#include "live/live_tasks.h"

namespace {

// Defines a fixed table of social dvars and lets a script fetched from online storage change them.
// Live_RegisterSocialDvars creates the dvars and resets the fetch state. Live_FetchSocialConfig,
// meant to be called repeatedly, starts a request when online, idle and past the retry time. The
// request ends in Live_ApplyFetchedSocialConfig, which parses the shared buffer, or in
// Live_OnSocialConfigFetchFailed, which plans another attempt. The parser sets a dvar only if it
// exists, is in the table and is not protected.
struct SocialDvar {
  const char* name;
  // Selects the columns in use: floats take floatValue with a fixed range of 0 to 1, the others
  // take value, min and max.
  bool isFloat;
  int32_t value;
  int32_t min;
  int32_t max;
  float floatValue;  // floats range 0..1
  const char* description;
  // Given to the dvar at definition and tested again when the script sets it. An entry with
  // DVAR_CHEAT, such as userGroup_RetryTime, is thus defined here but refused to the script.
  uint32_t flags;
};

// Serves both as the list of definitions and as the list of names the script may set, so adding a
// row also opens that dvar to the script unless its flags protect it. For example, facebook_delay
// starts at 750 and accepts -1 to 10000.
const SocialDvar kSocialDvars[] = {
    {"theater_active", false, 0, 0, 1, 0.0f, "", 0},
    {"facebook_active", false, 0, 0, 1, 0.0f, "", 0},
    {"facebook_delay", false, 750, -1, 10000, 0.0f, "Delay before the Facebook calls start to Velmora. -1 means On-Demand and it will wait until the 'startfacebook' menu call", 0},
    {"facebook_max_retry_time", false, 30000, 0, 300000, 0.0f, "", 0},
    {"facebook_retry_step", false, 1000, 0, 300000, 0.0f, "", 0},
    {"facebook_friends_max_retry_time", false, 30000, 0, 300000, 0.0f, "", 0},
    {"facebook_friends_retry_step", false, 1000, 0, 300000, 0.0f, "", 0},
    {"facebook_friends_refresh_time", false, 660, 0, 86400, 0.0f, "Time in seconds between Facebook friend refreshes", 0},
    {"facebook_friends_throttle_time", false, 1000, 0, 10000, 0.0f, "Throttle time between Facebook friend pages", 0},
    {"facebook_friends_active", false, 0, 0, 1, 0.0f, "", 0},
    {"facebook_upload_video_active", false, 0, 0, 1, 0.0f, "", 0},
    {"facebook_upload_photo_active", false, 0, 0, 1, 0.0f, "", 0},
    {"userGroup_active", false, 0, 0, 1, 0.0f, "", 0},
    {"userGroup_max_retry_time", false, 30000, 0, 300000, 0.0f, "", 0},
    {"userGroup_retry_step", false, 1000, 0, 300000, 0.0f, "", 0},
    {"userGroup_RetryTime", false, 2000, 0, 2147483647, 0.0f, "Time in ms between sending lobby group data retrys.", DVAR_CHEAT},
    {"userGroup_refresh_time_secs", false, 1200, 0, 2147483647, 0.0f, "Time in seconds between re-sending lobby group data to confirmed users.", DVAR_CHEAT},
    {"userGroup_cool_off_time", false, 60000, 0, 300000, 0.0f, "Cool off time between calls to fetch the user groups", 0},
    {"userGroup_coop_delay", false, 2000, 0, 300000, 0.0f, "Delay between a player joining a coop lobby and the VL user group task starting", 0},
    {"ostrel_clan_delay", false, 1000, -1, 10000, 0.0f, "Delay before the qvTeams calls start to Velmora. -1 means On-Demand and it will wait until the 'startostrelclan' menu call", 0},
    {"ostrel_clan_active", false, 0, 0, 1, 0.0f, "", 0},
    {"ostrel_clan_get_clan_max_retry_time", false, 30000, 0, 300000, 0.0f, "", 0},
    {"ostrel_clan_get_clan_retry_step", false, 1000, 0, 300000, 0.0f, "", 0},
    {"ostrel_clan_get_members_max_retry_time", false, 30000, 0, 300000, 0.0f, "", 0},
    {"ostrel_clan_get_members_retry_step", false, 1000, 0, 300000, 0.0f, "", 0},
    {"ostrel_clan_get_private_profile_max_retry_time", false, 30000, 0, 300000, 0.0f, "", 0},
    {"ostrel_clan_get_private_profile_retry_step", false, 1000, 0, 300000, 0.0f, "", 0},
    {"ostrel_clan_get_public_profile_max_retry_time", false, 30000, 0, 300000, 0.0f, "", 0},
    {"ostrel_clan_get_public_profile_retry_step", false, 1000, 0, 300000, 0.0f, "", 0},
    {"ostrel_clan_get_team_stats_max_retry_time", false, 30000, 0, 300000, 0.0f, "", 0},
    {"ostrel_clan_get_team_stats_retry_step", false, 1000, 0, 300000, 0.0f, "", 0},
    {"ostrel_clan_division_icon_active", false, 0, 0, 1, 0.0f, "", 0},
    {"allow_online_squads", false, 1, 0, 1, 0.0f, "Are we allowed to show Squads modes or not", 0},
    {"allow_farlink", false, 0, 0, 1, 0.0f, "", 0},
    {"allow_secondscreen", false, 0, 0, 1, 0.0f, "", 0},
    {"allow_secondscreen_ingame_send", false, 0, 0, 1, 0.0f, "", 0},
    {"allow_secondscreen_ingame_recv", false, 0, 0, 1, 0.0f, "", 0},
    {"netinfo_logging", false, 0, 0, 1, 0.0f, "", 0},
    {"mapvote_logging", false, 0, 0, 1, 0.0f, "", 0},
    {"ostrel_clan_get_private_member_profile_max_retry_time", false, 30000, 0, 300000, 0.0f, "", 0},
    {"ostrel_clan_get_private_member_profile_retry_step", false, 1000, 0, 300000, 0.0f, "", 0},
    {"ostrel_clan_set_private_member_profile_max_retry_time", false, 30000, 0, 300000, 0.0f, "", 0},
    {"ostrel_clan_set_private_member_profile_retry_step", false, 1000, 0, 300000, 0.0f, "", 0},
    {"ostrel_clan_send_message_to_members_max_retry_time", false, 30000, 0, 300000, 0.0f, "", 0},
    {"ostrel_clan_send_message_to_members_retry_step", false, 1000, 0, 300000, 0.0f, "", 0},
    {"ostrel_clan_cool_off_time", false, 300000, 0, 300000, 0.0f, "Cool off time between calls to fetch the ostrel clan", 0},
    {"ostrel_clan_motd_throttle_time", false, 2000, 0, 300000, 0.0f, "Throttle time between motd update calls", 0},
    {"vl_presence_active", false, 0, 0, 1, 0.0f, "", 0},
    {"vl_presence_coop_join_active", false, 1, 0, 1, 0.0f, "", 0},
    {"vl_presence_put_delay", false, 5000, 0, 2147483647, 0.0f, "", 0},
    {"vl_presence_put_rate", false, 15000, 0, 2147483647, 0.0f, "", 0},
    {"vl_presence_get_delay", false, 5000, 0, 2147483647, 0.0f, "", 0},
    {"vl_presence_get_rate", false, 60000, 0, 2147483647, 0.0f, "", 0},
    {"vl_shared_presence_active", false, 0, 0, 1, 0.0f, "", 0},
    {"vl_shared_presence_put_delay", false, 10000, 0, 2147483647, 0.0f, "", 0},
    {"vl_shared_presence_put_rate", false, 60000, 0, 2147483647, 0.0f, "", 0},
    {"vl_shared_presence_get_delay", false, 10000, 0, 2147483647, 0.0f, "", 0},
    {"vl_shared_presence_get_rate", false, 120000, 0, 2147483647, 0.0f, "", 0},
    {"num_available_map_packs", false, 0, 0, 32, 0.0f, "Number of map packs available for this platform", 0},
    {"splitscreen_online_enabled", false, 1, 0, 1, 0.0f, "", 0},
    {"vl_leaderboard_write_active", false, 1, 0, 1, 0.0f, "", 0},
    {"past_title_data_active", false, 0, 0, 1, 0.0f, "", 0},
    {"past_title_data_read_failure_interval_hours", false, 24, 0, 2147483647, 0.0f, "", 0},
    {"past_title_data_read_success_interval_hours", false, 72, 0, 2147483647, 0.0f, "", 0},
    {"igs_swp", false, 0, 0, 1, 0.0f, "", 0},
    {"igs_shp", false, 0, 0, 1, 0.0f, "", 0},
    {"igs_svp", false, 0, 0, 1, 0.0f, "", 0},
    {"igs_fo", false, 0, 0, 1, 0.0f, "", 0},
    {"igs_td", false, 0, 0, 240, 0.0f, "", 0},
    {"igs_sripper", false, 0, 0, 1, 0.0f, "", 0},
    {"matchdata_active", false, 1, 0, 1, 0.0f, "", 0},
    {"matchdata_maxcompressionbuffer", false, 65536, 14336, 65536, 0.0f, "Max match data compression buffer to use (in bytes)", 0},
    {"playercard_cache_validity_life", false, 1800000, 0, 3600000, 0.0f, "The life of a cached gamercard (it can be re-downloaded after this)", 0},
    {"playercard_cache_upload_max_retry_time", false, 30000, 0, 300000, 0.0f, "", 0},
    {"playercard_cache_upload_retry_step", false, 1000, 0, 300000, 0.0f, "", 0},
    {"playercard_cache_download_max_retry_time", false, 30000, 0, 300000, 0.0f, "", 0},
    {"playercard_cache_download_retry_step", false, 1000, 0, 300000, 0.0f, "", 0},
    {"sarnith_cac_enabled", false, 1, 0, 1, 0.0f, "", 0},
    {"sarnith_hardcore_enabled", false, 1, 0, 1, 0.0f, "", 0},
    {"sarnith_intel_enabled", false, 0, 0, 1, 0.0f, "", 0},
    {"sarnith_tokens_enabled", false, 0, 0, 1, 0.0f, "", 0},
    {"pm_gamesetup_mode_altmodes", false, 1, 0, 1, 0.0f, "Disable menu Option Private Match/Game Setup/Mode/Alternate Modes", 0},
    {"pm_gamesetup_mode_altmodes_dropzone", false, 1, 0, 1, 0.0f, "Disable menu Option Private Match/Game Setup/Mode/Alternate Modes/Drop Zone", 0},
    {"pm_gamesetup_mode_altmodes_teamjug", false, 1, 0, 1, 0.0f, "Disable menu Option Private Match/Game Setup/Mode/Alternate Modes/Team Juggernaut", 0},
    {"pm_gamesetup_mode_altmodes_jug", false, 1, 0, 1, 0.0f, "Disable menu Option Private Match/Game Setup/Mode/Alternate Modes/Juggernaut", 0},
    {"pm_gamesetup_mode_altmodes_gungame", false, 1, 0, 1, 0.0f, "Disable menu Option Private Match/Game Setup/Mode/Alternate Modes/Gun Game", 0},
    {"pm_gamesetup_mode_altmodes_infected", false, 1, 0, 1, 0.0f, "Disable menu Option Private Match/Game Setup/Mode/Alternate Modes/Infected", 0},
    {"pm_gamesetup_mode_altmodes_oneinthechamber", false, 1, 0, 1, 0.0f, "Disable menu Option Private Match/Game Setup/Mode/Alternate Modes/One in the Chamber", 0},
    {"pm_gamesetup_mode_altmodes_mugger", false, 1, 0, 1, 0.0f, "Disable menu Option Private Match/Game Setup/Mode/Alternate Modes/Mugger", 0},
    {"pm_gamesetup_options_createdefaultclass", false, 1, 0, 1, 0.0f, "Disable menu Option Private Match/Game Setup/Options/Create Default Class", 0},
    {"pm_gamesetup_options_customclassrestrictions", false, 1, 0, 1, 0.0f, "Disable menu Option Private Match/Game Setup/Options/Custom Class Restrictions", 0},
    {"prestige_shop_active", false, 0, 0, 1, 0.0f, "", 0},
    {"motd_store_link", false, 0, 0, 1, 0.0f, "", 0},
    {"commerce_max_retry_time", false, 30000, 0, 300000, 0.0f, "", 0},
    {"commerce_retry_step", false, 1000, 0, 300000, 0.0f, "", 0},
    {"commerce_max_dl_retry_time", false, 30000, 0, 300000, 0.0f, "", 0},
    {"commerce_dl_retry_step", false, 1000, 0, 300000, 0.0f, "", 0},
    {"commerce_manifest_file_max_retry_time", false, 30000, 0, 300000, 0.0f, "", 0},
    {"commerce_manifest_file_retry_step", false, 1000, 0, 300000, 0.0f, "", 0},
    {"lsp_enumertion_max_retry_time", false, 300000, 0, 3600000, 0.0f, "", 0},
    {"lsp_enumertion_retry_step", false, 1000, 0, 3600000, 0.0f, "", 0},
    {"reset_mm_data", false, 1, 0, 1, 0.0f, "reset data with dlc popup", 0},
    {"match_making_telemetry_chance", true, 0, 0, 0, 0.05f, "The % chance of sending match making telemetry", 0},
    {"log_mapvote_chance", true, 0, 0, 0, 0.01f, "", 0},
    {"log_teambalance_chance", true, 0, 0, 0, 0.01f, "", 0},
    {"log_host_migration_chance", true, 0, 0, 0, 0.1f, "", 0},
    {"aci", false, 63, 0, 65535, 0.0f, "", 0},
    {"squad_find_match_max_retry_time", false, 30000, 0, 3600000, 0.0f, "", 0},
    {"squad_find_match_retry_step", false, 2000, 0, 3600000, 0.0f, "", 0},
    {"squad_rxb", false, 1800, 0, 7200, 0.0f, "Squad rxb", 0},
    {"squad_rxbm", false, 7200, 0, 21600, 0.0f, "Squad rxbm", 0},
    {"squad_cile", false, 1, 0, 1, 0.0f, "Squad cile", 0},
    {"speech_active", false, 1, 0, 1, 0.0f, "", 0},
    {"gamedvr_active", false, 1, 0, 1, 0.0f, "", 0},
    {"livestreaming_active", false, 1, 0, 1, 0.0f, "", 0},
    {"screenshots_active", false, 1, 0, 1, 0.0f, "", 0},
    {"fl_intra_only", false, 1, 0, 1, 0.0f, "Farlink Intra Network Only", 0},
    {"fl_do_mlc", false, 0, 0, 1, 0.0f, "Farlink Do Multi Login check", 0},
    {"lb_times_in_window", false, 11, 0, 11, 0.0f, "Lobby throttling window amount", 0},
    {"lb_window", false, 0, 0, 3600, 0.0f, "Lobby throttling window", 0},
    {"lb_throttle_time", false, 0, 0, 60, 0.0f, "Lobby throttling amount", 0},
    {"using_mlg", false, 1, 0, 1, 0.0f, "MLG feature on/off", 0},
    {"social_feed_motd_active", false, 0, 0, 1, 0.0f, "", 0},
    {"social_feed_news_active", false, 0, 0, 1, 0.0f, "", 0},
    {"social_feed_clans_active", false, 0, 0, 1, 0.0f, "", 0},
    {"social_feed_squads_active", false, 0, 0, 1, 0.0f, "", 0},
    {"social_feed_social_active", false, 0, 0, 1, 0.0f, "", 0},
    {"sarnith_map_selection_enabled", false, 0, 0, 1, 0.0f, "", 0},
    {"svwp", false, 1, 0, 2, 0.0f, "playerdata server write protection: 0 = disable, 1 = silent, 2 = kick", 0},
    {"ostrel_edl", false, 1, 0, 1, 0.0f, "Allows wolf download from Ostrel", 0},
    {"ostrel_edl_xl", false, 0, 0, 1, 0.0f, "Allows extended loadout download from Ostrel", 0},
    {"mdsd", false, 1, 0, 1, 0.0f, "enable match data stat delta logging?", 0},
};
// Live_GetSocialDvarName checks its index against this constant, so a row added or removed without
// changing the constant must stop the build.
static_assert(sizeof(kSocialDvars) / sizeof(kSocialDvars[0]) == LIVE_SOCIAL_DVAR_COUNT, "social dvar count");

constexpr const char* kFileName = "socialds_tu7.cfg";
// A value set from the script may not change what these flags protect.
constexpr uint32_t kProtected = DVAR_READONLY | DVAR_WRITEPROTECTED | DVAR_CHEAT;

// Once true, no further fetch starts until the state is reset.
bool s_applied = false;
// True between a started request and its completion; it keeps a second request from writing to the
// same buffer.
bool s_inFlight = false;
// Failed attempts so far, which set the length of the next wait. A success does not clear it;
// registration does.
uint32_t s_attempts = 0;
// Time in milliseconds before which no new attempt starts; 0 means there is no wait.
int32_t s_nextAttempt = 0;
bool s_registered = false;
// One byte more than the script may fill, for its terminator.
uint8_t s_buffer[LIVE_SOCIAL_CONFIG_CAPACITY + 1];

// Plans the next attempt after a failure. The first failure passes 1 to the delay helper, the
// second 2, with 30 as the cap; the factor 1000 turns the resulting seconds into milliseconds.
void ScheduleRetry() {
  uint32_t attempt = s_attempts++;
  s_nextAttempt = Sys_Milliseconds() + 1000 * Live_CapRetryDelay(attempt + 1, 30);
}

// Compares names exactly, including case, against the table.
bool IsSocialName(const char* name) {
  for (const SocialDvar& d : kSocialDvars) {
    if (std::strcmp(d.name, name) == 0) return true;
  }
  return false;
}

// A bounded reader of space-delimited tokens, one line at a time.
struct LineReader {
  // The text needs no terminator: each read is checked against length first. The reader does not
  // own it, so it must outlive the reader.
  const char* text;
  size_t length;
  size_t pos;

  // True once everything is consumed; Live_ApplySocialConfig loops until then.
  bool AtEnd() const { return pos >= length; }
  // The next token of the current line into out; false at the line's end.
  bool Token(char* out, size_t size) {
    while (pos < length && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r')) ++pos;
    // The newline is not consumed, so further calls on the same line keep returning false until
    // SkipLine moves on. That is how a missing argument is noticed without taking one from the
    // next line.
    if (pos >= length || text[pos] == '\n') return false;
    size_t n = 0;
    while (pos < length && text[pos] != ' ' && text[pos] != '\t' && text[pos] != '\r' && text[pos] != '\n') {
      // An overlong token is cut to size - 1 characters but still read to its end, so its tail
      // does not become the next token. With size 4, abcdef gives abc.
      if (n + 1 < size) out[n++] = text[pos];
      ++pos;
    }
    // There is room for the terminator because n stops at size - 1; the size must therefore be at
    // least 1.
    out[n] = 0;
    return true;
  }
  // Moves past the next newline, or to the end of the text if the last line has none. The reader
  // may be anywhere in the line, even already on its newline.
  void SkipLine() {
    while (pos < length && text[pos] != '\n') ++pos;
    if (pos < length) ++pos;
  }
};

// Converts the script's text to the dvar's own type and limits numbers to the dvar's range. The
// caller has already checked the name and the protection flags.
void SetFromScript(const Dvar* dvar, const char* value) {
  if (dvar->type == DVAR_TYPE_STRING) {
    Dvar_SetFromString(dvar, value);
    return;
  }
  if (dvar->type == DVAR_TYPE_FLOAT) {
    char* end = nullptr;
    float f = std::strtof(value, &end);
    // Text that does not start with a number, as well as infinity and NaN, leaves the dvar
    // unchanged. NaN has to be caught here because it would pass both comparisons below.
    if (end == value || !std::isfinite(f)) return;
    // Values outside the range are moved to the nearest limit: 1.5 for a dvar ranging from 0 to 1
    // is stored as 1.
    if (f < dvar->domain.value.min) f = dvar->domain.value.min;
    if (f > dvar->domain.value.max) f = dvar->domain.value.max;
    Dvar_SetFloat(dvar, f);
    return;
  }
  errno = 0;
  // Reads a leading decimal number and ignores what follows it; text without digits gives 0. The
  // wide type keeps large values intact until they are limited below.
  long long n = std::strtoll(value, nullptr, 10);
  if (dvar->type == DVAR_TYPE_INT) {
    // Limited before the narrowing cast at the end, so a huge number becomes the maximum instead
    // of wrapping. For igs_td, with range 0 to 240, 500 becomes 240.
    if (n < dvar->domain.integer.min) n = dvar->domain.integer.min;
    if (n > dvar->domain.integer.max) n = dvar->domain.integer.max;
  } else if (dvar->type == DVAR_TYPE_BOOL) {
    // Any non-zero number counts as true, so 5 is stored as 1.
    n = n != 0;
  } else {
    // Dvars of any other type are left alone.
    return;
  }
  Dvar_SetInt(dvar, static_cast<int32_t>(n));
}

}  // namespace

// Defines the dvars once and starts the fetch state from zero. Later calls return at once, so they
// neither redefine the dvars nor disturb a running request.
void Live_RegisterSocialDvars() {
  if (s_registered) return;
  s_registered = true;
  s_applied = false;
  s_inFlight = false;
  s_attempts = 0;
  s_nextAttempt = 0;
  for (const SocialDvar& d : kSocialDvars) {
    if (d.isFloat) {
      // The 0 to 1 range given here is the one SetFromScript later reads back from the dvar when
      // it limits a float.
      Dvar_DefineFloat(d.name, d.floatValue, 0.0f, 1.0f, d.flags, d.description);
    } else {
      Dvar_DefineInt(d.name, d.value, d.min, d.max, d.flags, d.description);
    }
  }
}

int32_t Live_GetSocialDvarCount() { return LIVE_SOCIAL_DVAR_COUNT; }

// Returns null outside the table, so a caller can walk the names by index until it gets null.
const char* Live_GetSocialDvarName(int32_t index) {
  return index >= 0 && index < LIVE_SOCIAL_DVAR_COUNT ? kSocialDvars[index].name : nullptr;
}

// Tells that a fetched file was accepted, not that its script changed any dvar: an empty file
// counts too.
bool Live_HasSocialConfig() { return s_applied; }

// Starts a download if one is due. Calling it often costs little, since each reason to wait
// returns early and leaves the state as it was.
void Live_FetchSocialConfig(int32_t controller) {
  if (s_applied || !Live_IsOnline()) return;
  // Goes on only when the lobby service reports status 2 for this controller and no request is
  // open.
  if (Live_GetLobbyServiceStatus(controller) != 2 || s_inFlight) return;
  // The sign of the difference decides: at time 4200 with a next attempt at 5000 it is -800, so
  // the call waits. The test for 0 lets the first attempt through at once.
  if (s_nextAttempt != 0 && Sys_Milliseconds() - s_nextAttempt < 0) return;
  // Clears what an earlier attempt may have left. The request below is given the capacity without
  // the extra byte, which stays free for the terminator.
  std::memset(s_buffer, 0, sizeof(s_buffer));
  if (LiveStorage_FetchSocialConfigFile(controller, kFileName, s_buffer, LIVE_SOCIAL_CONFIG_CAPACITY)) {
    s_applied = false;
    // Live_ApplyFetchedSocialConfig accepts a result only while this is set.
    s_inFlight = true;
  } else {
    // A request that could not even start counts as a failed attempt, so the next call waits
    // instead of trying again immediately.
    ScheduleRetry();
  }
}

// Failure end of a request: sets the next wait and frees the in-flight flag, after which
// Live_FetchSocialConfig can try again once the time has come. s_applied stays false.
void Live_OnSocialConfigFetchFailed(int32_t controller) {
  (void)controller;
  ScheduleRetry();
  s_inFlight = false;
  Com_PrintToChannel(32793, "Unable to retrieve %s\n", kFileName);
}

// Success end of a request: closes the state, terminates the buffer and hands it to the parser.
void Live_ApplyFetchedSocialConfig(int32_t controller) {
  s_nextAttempt = 0;
  // A completion that belongs to no open request is dropped, so the buffer is not parsed twice.
  if (!s_inFlight) return;
  // Set before parsing and whatever the script holds, so a script that ends early is not fetched
  // again.
  s_applied = true;
  s_inFlight = false;
  const StorageFileRequest* request = LiveStorage_GetSocialConfigRequest();
  // Without a request record the length is 0 and the script is treated as empty.
  uint32_t length = request ? request->transferred : 0;
  // Keeps the terminator inside the buffer: at full capacity it lands in the one extra byte at the
  // end.
  if (length > LIVE_SOCIAL_CONFIG_CAPACITY) length = LIVE_SOCIAL_CONFIG_CAPACITY;
  s_buffer[length] = 0;
  Live_ApplySocialConfig(reinterpret_cast<const char*>(s_buffer), length);
  // Read after the script has run, because the script may set igs_td; its default of 0 leaves the
  // store offer flag untouched.
  if (Dvar_GetIntByName("igs_td") != 0) Content_SetStoreOfferFlag(controller);
}

// Runs the script line by line. A structural mistake, such as a stray #endif or a nested section,
// ends the run, but values set by earlier lines stay in force.
void Live_ApplySocialConfig(const char* text, size_t length) {
  if (!text) return;
  size_t bounded = 0;
  while (bounded < length && text[bounded]) ++bounded;  // a zero byte ends the script
  LineReader r{text, bounded, 0};
  // open means the reader is inside a section, skipping that the section's lines are to be
  // ignored. Skipping is only ever true while open is.
  bool open = false;
  bool skipping = false;
  // Longer words are cut to fit these buffers, so an overlong name is looked up in its shortened
  // form.
  char token[256];
  char name[256];
  char value[1024];
  while (!r.AtEnd()) {
    if (!r.Token(token, sizeof(token))) {
      // A blank line has no token, and without this step the reader would stay on its newline
      // forever.
      r.SkipLine();
      continue;
    }
    // Tested before the skipping check, since a skipped section could otherwise never be closed.
    if (std::strcmp(token, "#endif") == 0) {
      r.SkipLine();
      if (!open) return;  // an #endif outside a section ends the script
      open = skipping = false;
      continue;
    }
    // Everything up to the next #endif is ignored, even another #ifdef, so the first #endif closes
    // the section. With #ifdef SP, set aci 5, #endif, set aci 7, only the 7 is stored.
    if (skipping) {
      r.SkipLine();
      continue;
    }
    if (std::strcmp(token, "#ifdef") == 0) {
      bool has = r.Token(name, sizeof(name));
      r.SkipLine();
      // The missing name is tested first because Token leaves the buffer unwritten when it fails.
      // A section within an open one, or a name other than MP and SP, ends the script.
      if (!has || open || (std::strcmp(name, "MP") != 0 && std::strcmp(name, "SP") != 0)) return;
      open = true;
      // MP sections are run and SP sections are passed over.
      skipping = std::strcmp(name, "SP") == 0;
      continue;
    }
    // These two keywords are recognised, but their argument is read and then left unused.
    if (std::strcmp(token, "app_id") == 0 || std::strcmp(token, "permissions") == 0) {
      r.Token(value, sizeof(value));
    } else if (std::strcmp(token, "set") == 0) {
      // Needs both a name and a value on the same line; otherwise nothing is set. The value is a
      // single word, so text after the next space is ignored, for strings too.
      if (r.Token(name, sizeof(name)) && r.Token(value, sizeof(value))) {
        const Dvar* dvar = Dvar_FindByName(name);
        // An unknown dvar is passed over silently, while one that exists outside the social table
        // is refused with a message.
        if (!dvar || !IsSocialName(name)) {
          if (dvar) Com_PrintToChannel(32793, "Social configuration may not set %s\n", name);
        } else if (dvar->flags & kProtected) {
          // The flags are read from the live dvar, not from the table, so protection it carries at
          // this moment counts.
          Com_PrintToChannel(32793, "Social configuration may not set protected %s\n", name);
        } else {
          SetFromScript(dvar, value);
        }
      }
    }
    // Drops whatever is left of the line, which also makes unknown keywords harmless and moves the
    // loop forward in every case.
    r.SkipLine();
  }
}

// Puts the state back as it was before registration, so Live_RegisterSocialDvars runs in full
// again. Dvar values and the buffer are not touched.
void Live_ResetSocialConfigForTest() {
  s_registered = false;
  s_applied = false;
  s_inFlight = false;
  s_attempts = 0;
  s_nextAttempt = 0;
}

bool Live_IsSocialConfigInFlight() { return s_inFlight; }
uint32_t Live_GetSocialConfigAttempts() { return s_attempts; }
// In the same milliseconds as Sys_Milliseconds; 0 means no wait is set.
int32_t Live_GetSocialConfigNextAttempt() { return s_nextAttempt; }

// Setting true makes Live_FetchSocialConfig return without a request; setting false lets it fetch
// again, subject to its other checks.
void Live_SetSocialConfigAppliedForTest(bool applied) { s_applied = applied; }
