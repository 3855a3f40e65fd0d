// The game module's settings. Each group is a table in registration order; the table keeps
// the description text, which the dvar record itself does not.
#include "game/world/g_settings.h"

#include <cfloat>
#include <cstring>

#include "core/strings.h"
#include "game/world/g_glass.h"
#include "game/world/g_services.h"

// Defines the game module's settings from constant tables and answers requests for their
// description texts. Each table row may name one of the global pointers here, which Define fills
// with the dvar it gets back; until its group is registered, such a pointer is null. The two limit
// settings and ui_maxclients have no row, since a name or a default is known only at run time, so
// both registration and lookup treat them by hand. G_RegisterDvars should come before the limit
// settings, whose names contain the game type.
const Dvar* g_gametype;
const Dvar* g_hardcore;
const Dvar* xblive_competitionmatch;
const Dvar* g_knockback;
const Dvar* g_maxDroppedWeapons;
const Dvar* g_playerCollisionEjectSpeed;
const Dvar* g_dropForwardSpeed;
const Dvar* g_dropUpSpeedBase;
const Dvar* g_dropUpSpeedRand;
const Dvar* g_dropHorzSpeedRand;
const Dvar* g_clonePlayerMaxVelocity;
const Dvar* g_listEntity;
const Dvar* g_voiceChatTalkingDuration;
const Dvar* player_throwbackInnerRadius;
const Dvar* player_throwbackOuterRadius;
const Dvar* player_useRadius;
const Dvar* player_MGUseRadius;
const Dvar* g_minGrenadeDamageSpeed;
const Dvar* g_useholdtime;
const Dvar* g_useholdspawndelay;
const Dvar* g_earthquakeEnable;
const Dvar* g_mantleBlockTimeBuffer;
const Dvar* scr_team_fftype;
const Dvar* shieldBlastDamageProtection_30;
const Dvar* shieldBlastDamageProtection_60;
const Dvar* shieldBlastDamageProtection_120;
const Dvar* shieldBlastDamageProtection_180;
const Dvar* player_stunWhiteFlash;

// Filled by G_RegisterDebugDvars, apart from the general group, so code that reads them depends on
// that call and not on G_RegisterDvars.
const Dvar* radius_damage_debug;
const Dvar* pickupPrints;
const Dvar* g_fogColorReadOnly;
const Dvar* g_fogColorIntensityReadOnly;
const Dvar* g_fogStartDistReadOnly;
const Dvar* g_fogHalfDistReadOnly;
const Dvar* g_fogMaxOpacityReadOnly;
const Dvar* g_sunFogEnabledReadOnly;
const Dvar* g_sunFogColorReadOnly;
const Dvar* g_sunFogColorIntensityReadOnly;
const Dvar* g_sunFogDirReadOnly;
const Dvar* g_sunFogBeginFadeAngleReadOnly;
const Dvar* g_sunFogEndFadeAngleReadOnly;
const Dvar* g_sunFogScaleReadOnly;

// These two follow the game type: each call of G_RegisterGametypeLimitDvars points them at the
// settings of the type in force at that moment.
const Dvar* g_scoreLimit;
const Dvar* g_roundLimit;

// Filled by G_RegisterServerDvars. sv_maxclients is read again during that same call, so its row
// must keep its pointer.
const Dvar* sv_maxclients;
const Dvar* g_password;
const Dvar* g_banIPs;
const Dvar* g_inactivity;
const Dvar* g_deadChat;

namespace {

constexpr int32_t kUseHoldSpawnDelayMs = 500;
// The full integer range, for settings whose value is left to the scripts without a limit.
constexpr int32_t kIntMin = INT32_MIN;
constexpr int32_t kIntMax = INT32_MAX;

// Selects the Dvar_Define call and thereby which fields of a row count. A new kind needs a builder
// below and a case in Define.
enum class Kind : uint8_t { Bool, Int, Float, String, Color, Vec3 };

// One row of a table. Fields that the row's kind doesn't use stay zero or null and are never read
// for it. Names and texts are held as bare pointers, so they must live as long as the tables,
// which string literals do.
struct Setting {
  const char* name;
  Kind kind;
  // An integer passes through a float here, which is exact up to 16,777,216. The largest integer
  // default in the tables is 500; one beyond that limit could come out changed.
  float value[4];  // bool, float, colour and vector defaults; an integer default in value[0]
  // Bounds for the float and vector kinds; integers have their own pair below, so that limits such
  // as INT32_MAX aren't rounded by a float.
  float min;
  float max;
  int32_t intMin;
  int32_t intMax;
  const char* text;  // a string default
  uint32_t flags;
  const char* description;
  // Where to put the resulting dvar. Null is allowed and means that this module keeps no pointer
  // to the setting.
  const Dvar** handle;
};

// The default is kept as 1.0 or 0.0, and Define turns it back by comparing with zero.
constexpr Setting Bool(const char* name, bool value, uint32_t flags, const char* description,
                       const Dvar** handle = nullptr) {
  return {name, Kind::Bool, {value ? 1.0f : 0.0f}, 0, 0, 0, 0, nullptr, flags, description, handle};
}
// The bounds go into the integer fields; the float bounds stay 0 and are not looked at for this
// kind.
constexpr Setting Int(const char* name, int32_t value, int32_t min, int32_t max, uint32_t flags,
                      const char* description, const Dvar** handle = nullptr) {
  return {name, Kind::Int, {static_cast<float>(value)}, 0, 0, min, max, nullptr, flags, description, handle};
}
// Only the first of the four values is filled; a setting without an upper limit passes FLT_MAX.
constexpr Setting Float(const char* name, float value, float min, float max, uint32_t flags,
                        const char* description, const Dvar** handle = nullptr) {
  return {name, Kind::Float, {value}, min, max, 0, 0, nullptr, flags, description, handle};
}
// The default goes into the text field, since the value array can hold only numbers. A string has
// no bounds.
constexpr Setting String(const char* name, const char* value, uint32_t flags, const char* description,
                         const Dvar** handle = nullptr) {
  return {name, Kind::String, {}, 0, 0, 0, 0, value, flags, description, handle};
}
// Takes four components and no bounds. The handle has no default here, so a row has to pass one
// explicitly.
constexpr Setting Color(const char* name, float r, float g, float b, float a, uint32_t flags,
                        const char* description, const Dvar** handle) {
  return {name, Kind::Color, {r, g, b, a}, 0, 0, 0, 0, nullptr, flags, description, handle};
}
// One pair of bounds serves all three components, as with the sun fog direction, where each lies
// between -1 and 1.
constexpr Setting Vec3(const char* name, float x, float y, float z, float min, float max, uint32_t flags,
                       const char* description, const Dvar** handle) {
  return {name, Kind::Vec3, {x, y, z}, min, max, 0, 0, nullptr, flags, description, handle};
}

// The four shield texts differ only in the angle they name, which matches the number at the end of
// the setting's name. Change the wording in all four together.
constexpr const char* kShieldText30 =
    "How much protection a shield has against an explosion.  0.0 is none, 1.0 is full.  For explosions within a "
    "30-degree arc of the shield.";
constexpr const char* kShieldText60 =
    "How much protection a shield has against an explosion.  0.0 is none, 1.0 is full.  For explosions within a "
    "60-degree arc of the shield.";
constexpr const char* kShieldText120 =
    "How much protection a shield has against an explosion.  0.0 is none, 1.0 is full.  For explosions within a "
    "120-degree arc of the shield.";
constexpr const char* kShieldText180 =
    "How much protection a shield has against an explosion.  0.0 is none, 1.0 is full.  For explosions within a "
    "180-degree arc of the shield.";

const Setting kGeneral[] = {
    String("gamename", "QZ9", 0x2400, "The name of the game"),
    String("gamedate", "Jan 16 2014", 0x2000, "The date compiled"),
    String("g_gametype", "war", 0x482, "The current game mode", &g_gametype),
    Bool("g_hardcore", false, 0x480, "Hardcore?", &g_hardcore),
    Bool("xblive_competitionmatch", false, 0x480, "MLG Rules?", &xblive_competitionmatch),
    Float("g_knockback", 1000.0f, -FLT_MAX, FLT_MAX, 0x80, "Maximum knockback", &g_knockback),
    Int("g_maxDroppedWeapons", 16, 2, 32, 0x80, "Maximum number of dropped weapons", &g_maxDroppedWeapons),
    Int("g_playerCollisionEjectSpeed", 25, 0, 32000, 0x81,
        "Speed at which to push intersecting players away from each other", &g_playerCollisionEjectSpeed),
    Float("g_dropForwardSpeed", 10.0f, 0.0f, 1000.0f, 0x81, "Forward speed of a dropped item", &g_dropForwardSpeed),
    Float("g_dropUpSpeedBase", 10.0f, 0.0f, 1000.0f, 0x81,
          "Base component of the initial vertical speed of a dropped item", &g_dropUpSpeedBase),
    Float("g_dropUpSpeedRand", 5.0f, 0.0f, 1000.0f, 0x81,
          "Random component of the initial vertical speed of a dropped item", &g_dropUpSpeedRand),
    Float("g_dropHorzSpeedRand", 100.0f, 0.0f, 1000.0f, 0x81,
          "Random component of the initial horizontal speed of a dropped item", &g_dropHorzSpeedRand),
    Float("g_clonePlayerMaxVelocity", 80.0f, 0.0f, FLT_MAX, 0x81,
          "Maximum velocity in each axis of a cloned player\n(for death animations)", &g_clonePlayerMaxVelocity),
    Bool("g_listEntity", false, 0x80, "List the entities", &g_listEntity),
    Int("g_voiceChatTalkingDuration", 500, 0, 10000, 0x81,
        "Time after the last talk packet was received that the player is considered by the\nserver to still be "
        "talking in milliseconds",
        &g_voiceChatTalkingDuration),
    Float("g_friendlyfireDist", 256.0f, 0.0f, 15000.0f, 0x84, "Maximum range for disabling fire at a friendly"),
    Float("g_friendlyNameDist", 15000.0f, 0.0f, 15000.0f, 0x84, "Maximum range for seeing a friendly's name"),
    Float("player_throwbackInnerRadius", 90.0f, 0.0f, FLT_MAX, 0x84,
          "The radius to a live grenade player must be within initially to do a throwback",
          &player_throwbackInnerRadius),
    Float("player_throwbackOuterRadius", 160.0f, 0.0f, FLT_MAX, 0x84,
          "The radius player is allow to throwback a grenade once the player has been in the inner radius",
          &player_throwbackOuterRadius),
    Float("player_useRadius", 128.0f, 0.0f, FLT_MAX, 0xc4, "The radius within which a player can use things",
          &player_useRadius),
    Float("player_MGUseRadius", 128.0f, 0.0f, FLT_MAX, 0x84,
          "The radius within which a player can mount a machine gun", &player_MGUseRadius),
    Float("g_minGrenadeDamageSpeed", 400.0f, 0.0f, FLT_MAX, 0x84,
          "Minimum speed at which getting hit be a grenade will do damage (not the grenade explosion damage)",
          &g_minGrenadeDamageSpeed),
    Int("g_useholdtime", 250, 0, kIntMax, 0x80, "Time to hold the 'use' button to activate use on a gamepad",
        &g_useholdtime),
    Int("g_useholdspawndelay", kUseHoldSpawnDelayMs, 0, 1000, 0x84,
        "Time in milliseconds that the player is unable to 'use' after spawning", &g_useholdspawndelay),
    Bool("g_earthquakeEnable", true, 0x84, "Enable camera shake", &g_earthquakeEnable),
    Int("g_mantleBlockTimeBuffer", 500, 0, 60000, 0x84, "Time that the client think is delayed after mantling",
        &g_mantleBlockTimeBuffer),
    Int("scr_team_fftype", 0, kIntMin, kIntMax, 0x480, "script team friendly fire type", &scr_team_fftype),
    Int("scr_game_allowkillcam", 0, kIntMin, kIntMax, 0x480, "script allow killcam"),
    Float("shieldBlastDamageProtection_30", 0.95f, 0.0f, 1.0f, 0x84, kShieldText30, &shieldBlastDamageProtection_30),
    Float("shieldBlastDamageProtection_60", 0.8f, 0.0f, 1.0f, 0x84, kShieldText60, &shieldBlastDamageProtection_60),
    Float("shieldBlastDamageProtection_120", 0.55f, 0.0f, 1.0f, 0x84, kShieldText120,
          &shieldBlastDamageProtection_120),
    Float("shieldBlastDamageProtection_180", 0.15f, 0.0f, 1.0f, 0x84, kShieldText180,
          &shieldBlastDamageProtection_180),
    Bool("player_stunWhiteFlash", false, 0x4,
         "If enabled, player's screens will flash white when they are stunned.", &player_stunWhiteFlash),
    Bool("g_giveAll", false, 0x2084, "Give all weapons"),
};

// The flags shared by all the fog rows, so that they can't drift apart.
constexpr uint32_t kFog = 0x2044;
// Three debug switches, then the twelve fog values. Every fog row has a pointer, through which
// other code can get at the dvar; melee_debug has none and must be found by name.
const Setting kDebug[] = {
    Bool("melee_debug", false, 0x4, "Turn on debug lines for melee traces"),
    Bool("radius_damage_debug", false, 0x4, "Turn on debug lines for radius damage traces", &radius_damage_debug),
    Bool("pickupPrints", false, 0x4, "Print a message to the game window when picking up ammo, etc.", &pickupPrints),
    Color("g_fogColorReadOnly", 1.0f, 0.0f, 0.0f, 1.0f, kFog,
          "Fog color that was set in the most recent call to \"setexpfog\"", &g_fogColorReadOnly),
    Float("g_fogColorIntensityReadOnly", 1.0f, 0.0f, FLT_MAX, kFog,
          "HDR fog color intensity that was set in the most recent call to \"setexpfog\"",
          &g_fogColorIntensityReadOnly),
    Float("g_fogStartDistReadOnly", 0.0f, 0.0f, FLT_MAX, kFog,
          "Fog start distance that was set in the most recent call to \"setexpfog\"", &g_fogStartDistReadOnly),
    Float("g_fogHalfDistReadOnly", 0.1f, 0.0f, FLT_MAX, kFog,
          "Fog start distance that was set in the most recent call to \"setexpfog\"", &g_fogHalfDistReadOnly),
    Float("g_fogMaxOpacityReadOnly", 1.0f, 0.0f, 1.0f, kFog,
          "Fog max opacity that was set in the most recent call to \"setexpfog\"", &g_fogMaxOpacityReadOnly),
    Bool("g_sunFogEnabledReadOnly", false, kFog, "Sun fog was enabled in the most recent call to \"setexpfog\"",
         &g_sunFogEnabledReadOnly),
    Color("g_sunFogColorReadOnly", 1.0f, 0.0f, 0.0f, 1.0f, kFog,
          "Sun fog color that was set in the most recent call to \"setexpfog\"", &g_sunFogColorReadOnly),
    Float("g_sunFogColorIntensityReadOnly", 1.0f, 0.0f, FLT_MAX, kFog,
          "HDR sun fog color intensity that was set in the most recent call to \"setexpfog\"",
          &g_sunFogColorIntensityReadOnly),
    Vec3("g_sunFogDirReadOnly", 1.0f, 0.0f, 0.0f, -1.0f, 1.0f, kFog,
         "Sun fog direction that was set in the most recent call to \"setexpfog\"", &g_sunFogDirReadOnly),
    Float("g_sunFogBeginFadeAngleReadOnly", 0.0f, 0.0f, 180.0f, kFog,
          "Angle from the sun direction to start fade away from the sun fog color that was set in the most recent "
          "call to \"setexpfog\"",
          &g_sunFogBeginFadeAngleReadOnly),
    Float("g_sunFogEndFadeAngleReadOnly", 180.0f, 0.0f, 180.0f, kFog,
          "Angle from the sun direction to end fade away from the sun fog color that was set in the most recent "
          "call to \"setexpfog\"",
          &g_sunFogEndFadeAngleReadOnly),
    Float("g_sunFogScaleReadOnly", 1.0f, 0.0f, 100.0f, kFog,
          "Distance scale in the sun fog direction that was set in the most recent call to \"setexpfog\"",
          &g_sunFogScaleReadOnly),
};

// Used three times: in the table row, for ui_maxclients and in the description lookup, so both
// settings give the same text.
constexpr const char* kMaxClientsText = "The maximum number of clients that can connect to a server";

// ui_maxclients takes sv_maxclients' value as its default, so it is defined by hand after it.
// The game password is a secret: it is never printed or saved with the dvar state.
const Setting kServer[] = {
    Int("sv_maxclients", 18, 1, 18, 0x10480, kMaxClientsText, &sv_maxclients),
    String("g_password", "", 0x10080 | DVAR_PRIVATE, "Password", &g_password),
    String("g_banIPs", "", 0x81, "IP addresses to ban from playing", &g_banIPs),
    Int("g_inactivity", 0, 0, kIntMax, 0x10080, "Time delay before player is kicked for inactivity", &g_inactivity),
    Bool("g_deadChat", false, 0x10081, "Allow dead players to chat with living players", &g_deadChat),
};

// The names of the limit settings are built while the game runs, so no table can hold these texts.
// Registration and lookup share them instead.
constexpr const char* kScoreLimitText = "script score limit";
constexpr const char* kRoundLimitText = "script round limit";

// Turns one row into a dvar by its kind and hands the result to the row's pointer. The dvar system
// receives the description too, but lookups in this module read it from the row.
const Dvar* Define(const Setting& s) {
  const Dvar* dvar = nullptr;
  switch (s.kind) {
    case Kind::Bool:
      dvar = Dvar_DefineBool(s.name, s.value[0] != 0.0f, s.flags, s.description);
      break;
    case Kind::Int:
      // The cast undoes the one in the Int builder; 250 goes in as 250.0 and comes back as 250.
      dvar = Dvar_DefineInt(s.name, static_cast<int32_t>(s.value[0]), s.intMin, s.intMax, s.flags, s.description);
      break;
    case Kind::Float:
      dvar = Dvar_DefineFloat(s.name, s.value[0], s.min, s.max, s.flags, s.description);
      break;
    case Kind::String:
      dvar = Dvar_DefineString(s.name, s.text, s.flags, s.description);
      break;
    case Kind::Color:
      dvar = Dvar_DefineColor(s.name, s.value[0], s.value[1], s.value[2], s.value[3], s.flags, s.description);
      break;
    case Kind::Vec3:
      // The first three values are the vector; the fourth is left over from the colour layout and
      // not passed on.
      dvar = Dvar_DefineVec3(s.name, s.value[0], s.value[1], s.value[2], s.min, s.max, s.flags, s.description);
      break;
  }
  // Runs again on each registration, so the pointer follows the dvar returned last.
  if (s.handle) *s.handle = dvar;
  return dvar;
}

// The array's size is deduced from the argument, so a row added to a table is registered without
// changing a count. Rows are defined from top to bottom.
template <size_t N>
void DefineAll(const Setting (&table)[N]) {
  for (const Setting& s : table) Define(s);
}

// Compares names exactly, upper and lower case included: "G_Gametype" doesn't find "g_gametype".
// Null means that the table has no such row, which lets the caller go on to the next one.
template <size_t N>
const char* FindDescription(const Setting (&table)[N], const char* name) {
  for (const Setting& s : table) {
    if (std::strcmp(s.name, name) == 0) return s.description;
  }
  return nullptr;
}

}  // namespace

// Sets g_gametype among others, which G_RegisterGametypeLimitDvars reads first.
void G_RegisterDvars() {
  DefineAll(kGeneral);
}

void G_RegisterDebugDvars() { DefineAll(kDebug); }

// Defines the score and round limit of the current game type. With the default type "war" the
// names become scr_war_scorelimit and scr_war_roundlimit. After a change of type it has to run
// again, or the two pointers stay on the old type's limits.
void G_RegisterGametypeLimitDvars() {
  // Falls back to a search by name when the general group hasn't filled the pointer yet.
  const Dvar* type = g_gametype ? g_gametype : Dvar_Find("g_gametype");
  // The type is checked before current.string is read, because that member only holds a string for
  // a string dvar.
  const char* gameType = type && type->type == DVAR_TYPE_STRING ? type->current.string : "";
  // The fixed parts take 15 characters and the terminator one, which leaves 112 for the game type.
  char name[128];
  Com_FormatInto(name, sizeof(name), "scr_%s_scorelimit", gameType);
  g_scoreLimit = Dvar_DefineInt(name, 0, kIntMin, kIntMax, 0x180, kScoreLimitText);
  Com_FormatInto(name, sizeof(name), "scr_%s_roundlimit", gameType);
  g_roundLimit = Dvar_DefineInt(name, 0, kIntMin, kIntMax, 0x180, kRoundLimitText);
}

void G_RegisterServerDvars() {
  // Row 0 must remain sv_maxclients: the next line reads its value through the pointer that this
  // call fills.
  Define(kServer[0]);
  // The default is the value in force, not the table's 18: if sv_maxclients already stands at 12,
  // ui_maxclients starts at 12. Both have the range 1 to 18, so the default always fits.
  Dvar_DefineInt("ui_maxclients", sv_maxclients->current.integer, 1, 18, 0x4000, kMaxClientsText);
  // Starts at 1 because row 0 is already defined.
  for (size_t i = 1; i < sizeof(kServer) / sizeof(kServer[0]); ++i) Define(kServer[i]);
}

// Tries the three tables, then the names that have no row. The result points to constant text that
// the caller must not free, and is null for a name this module doesn't know. It works without any
// registration, since it never touches a dvar.
const char* G_GameSettingDescription(const char* name) {
  // std::strcmp must not be given a null pointer.
  if (!name) return nullptr;
  if (const char* text = FindDescription(kGeneral, name)) return text;
  if (const char* text = FindDescription(kDebug, name)) return text;
  if (const char* text = FindDescription(kServer, name)) return text;
  if (std::strcmp(name, "ui_maxclients") == 0) return kMaxClientsText;
  // Reached only by names that no table holds; scr_team_fftype, for one, has already been answered
  // from the general table.
  if (std::strncmp(name, "scr_", 4) == 0) {
    size_t length = std::strlen(name);
    auto endsWith = [&](const char* tail) {
      size_t n = std::strlen(tail);
      // Asks for at least one character between the "scr_" and the tail. For "scr_war_scorelimit"
      // 18 is more than 11 + 4, so it passes. The test also comes first so that length - n can't
      // wrap below zero for a short name.
      return length > n + 4 && std::strcmp(name + length - n, tail) == 0;
    };
    // Any game type in the middle is accepted, not just the current one, and whether such a dvar
    // exists isn't checked.
    if (endsWith("_scorelimit")) return kScoreLimitText;
    if (endsWith("_roundlimit")) return kRoundLimitText;
  }
  return nullptr;
}
