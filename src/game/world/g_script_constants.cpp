// The script string constants: every fixed name the game compares or passes, created once.
#include "game/world/g_script_constants.h"

#include "game/world/g_services.h"

// Turns a fixed table of texts into script string ids once, so that other code can name a string
// by its position and compare ids instead of letters. G_InitScriptConstants walks the table and
// stores the id of each text at the same position in g_scriptConstants. The means-of-death
// functions then go through a second table, which maps a means-of-death number to a position, and
// read the id from there. Until the initialisation has run, the ids are all 0, which these
// functions treat as no name. Only G_ScriptConstantText works without it, as it reads the texts
// themselves.
ScrStringId g_scriptConstants[SCR_CONST_COUNT];

namespace {

// By position; a text may stand at two positions ("j_head").
const char* const kConstantTexts[SCR_CONST_COUNT] = {
    "", "active", "j_helmet", "j_head", "all",
    "allies", "angles", "auto_ai", "auto_nonai", "axis",
    "back", "bad_guys", "bad_path", "no_path", "begin_firing",
    "begin_firing_left", "cancel_location", "chest", "confirm_location", "crouch",
    "current", "damage", "dead", "death", "deathshield",
    "entitydeleted", "detonate", "direct", "dlight", "done",
    "empty", "empty_offhand", "offhand_end", "end_firing", "end_firing_left",
    "entity", "explode", "failed", "first_person", "forward",
    "fraction", "free", "goal", "goal_changed", "goal_yaw",
    "grenade", "grenade danger", "grenade_fire", "glass_destroyed", "missile_fire",
    "grenade_pullback", "missile_stuck", "info_notnull", "invisible", "invalid_parent",
    "key1", "key2", "killanimscript", "left", "light",
    "manual", "manual_ai", "movedone", "none", "normal",
    "origin", "other", "player", "physics_finished", "touching_platform",
    "position", "projectile_impact", "predicted_projectile_impact", "prone", "right",
    "reload", "reload_start", "result", "reverse", "rocket",
    "rotatedone", "script_brushmodel", "script_goal_changed", "script_model", "script_origin",
    "sentry", "sentry_offline", "snd_enveffectsprio_level", "snd_enveffectsprio_shellshock", "snd_channelvolprio_holdbreath",
    "snd_channelvolprio_pain", "snd_channelvolprio_shellshock", "spawned", "sprint_begin", "sprint_end",
    "stairs", "stand", "suppression", "suppression_end", "surfacetype",
    "tag_ai_aim_target", "tag_aim", "tag_aim_animated", "tag_aim_pivot", "unresolved_collision",
    "player_pushed", "tag_brass", "tag_butt", "tag_clip", "tag_eye",
    "tag_flash", "tag_flash_silenced", "tag_flash_11", "tag_flash_2", "tag_flash_22",
    "tag_flash_3", "tag_fx", "tag_inhand", "tag_knife_fx", "tag_blade_off",
    "tag_laser", "tag_origin", "tag_weapon", "tag_player", "tag_ik_target",
    "tag_camera", "tag_weapon_left", "tag_weapon_right", "tag_weapon_chest", "tag_stowed_back",
    "tag_shield_back", "tag_stowed_hip_rear", "tag_gasmask", "tag_gasmask2", "tag_sync",
    "tag_screen_tl", "tag_screen_bl", "tag_screen_br", "tag_motion_tracker_fx", "tag_reticle_acog",
    "tag_reticle_red_dot", "tag_reticle_tavor_scope", "tag_reticle_thermal_scope", "tag_eotech_reticle", "tag_magnifier_eotech_reticle",
    "target_script_trigger", "ffa", "axis_allies", "third_person", "top",
    "touch", "trigger", "trigger_use", "trigger_use_touch", "trigger_damage",
    "truck_cam", "weapon_change", "weapon_model_change", "weapon_fired", "melee_fired",
    "weapon_switch_started", "weapon_taken", "weapon_dropped", "weapon_switch_invalid", "worldspawn",
    "flashbang", "flash", "smoke", "frag", "throwingknife",
    "night_vision_on", "night_vision_off", "MOD_UNKNOWN", "MOD_PISTOL_BULLET", "MOD_RIFLE_BULLET",
    "MOD_EXPLOSIVE_BULLET", "MOD_GRENADE", "MOD_GRENADE_SPLASH", "MOD_PROJECTILE", "MOD_PROJECTILE_SPLASH",
    "MOD_MELEE", "MOD_HEAD_SHOT", "MOD_MELEE_DOG", "MOD_MELEE_ALIEN", "MOD_CRUSH",
    "MOD_FALLING", "MOD_SUICIDE", "MOD_TRIGGER_HURT", "MOD_EXPLOSIVE", "MOD_IMPACT",
    "script_vehicle", "script_vehicle_collision", "script_vehicle_collmap", "script_vehicle_corpse", "turret_deactivate",
    "turret_fire", "turret_no_vis", "turret_not_on_target", "turret_on_target", "turret_on_vistarget",
    "turret_pitch_clamped", "turret_rotate_stopped", "turret_yaw_clamped", "turretstatechange", "turretownerchange",
    "reached_end_node", "reached_wait_node", "reached_wait_speed", "near_goal", "tag_wheel_front_left",
    "tag_wheel_front_right", "tag_wheel_back_left", "tag_wheel_back_right", "tag_wheel_middle_left", "tag_wheel_middle_right",
    "bl_rotor1", "bl_rotor2", "bl_rotor3", "br_rotor1", "br_rotor2",
    "br_rotor3", "fl_rotor1", "fl_rotor2", "fl_rotor3", "fr_rotor1",
    "fr_rotor2", "fr_rotor3", "tag_detach", "tag_popout", "tag_body",
    "tag_turret", "tag_turret_base", "tag_barrel", "front_left", "front_right",
    "back_left", "back_right", "middle_left", "middle_right", "veh_boatbounce",
    "veh_collision", "veh_predictedcollision", "veh_leftground", "veh_landed", "veh_jolt",
    "vehicle_mount", "vehicle_dismount", "constrained", "follow", "j_head",
    "j_neck", "j_spine4", "j_spineupper", "j_spinelower", "j_mainroot",
    "j_shoulder_le", "j_elbow_le", "j_wrist_le", "tag_ik_loc_le", "tag_ik_loc_le_foregrip",
    "tag_ik_loc_le_shotgun", "tag_ik_loc_le_launcher", "thermal", "primary", "offhand",
    "item", "altmode", "exclusive", "scavenger", "primaryoffhand",
    "secondaryoffhand", "actionslot1", "actionslot2", "actionslot3", "actionslot4",
    "actionslot5", "actionslot6", "actionslot7", "back_low", "back_mid",
    "back_up", "pelvis", "count", "luinotifyserver", "auto_change",
    "begin", "call_vote", "freelook", "intermission", "manual_change",
    "menuresponse", "pistol", "plane_waypoint", "playing", "spectator",
    "spectating_cycle", "vote", "normal_radar", "fast_radar", "hardcoreModeOn",
    "respawnDelay", "showKillcam", "healthRegen", "friendlyFire", "radarAlwaysOn",
    "inUse", "class", "defaultClasses", "tag_engine_left", "tag_engine_right",
    "knife_on", "knife_off", "grenade_on", "grenade_off", "phone_on",
    "phone_off", "rocket_on", "rocket_off", "tag_rocket", "path_set",
    "path_dir_change", "face angle rel", "face angle abs", "face motion", "face enemy",
    "anim deltas", "anim angle delta", "code_move", "code_move_slide", "gravity",
    "no_gravity", "noclip", "waypoint_reached", "goal_reached", "path_blocked",
    "stop_soon", "traverse_soon", "traverse_complete", "traversesoonnotifydist", "stopsoonnotifydist",
    "sharpturnnotifydist", "allowLadders", "allowJump", "allowCrouch", "allowProne",
    "anim_will_finish", "stateLocked", "jumpCost", "traverseCost", "runCost",
    "oriented", "insolid", "notinsolid", "looktarget", "fs_concrete",
    "fs_dirt", "fs_metal", "fs_wood", "up", "slowmo_active",
    "slowmo_passive", "riotshield_damaged", "tag_sight_on", "tag_sight_off", "tag_rail",
    "tag_foregrip", "tag_bipods", "tag_tip", "tag_reticle_hamr", "tag_reticle_on",
    "tag_reticle_reflex", "tag_show_alt", "tag_shotgun", "tag_launcher", "color_blind_toggled",
    "name", "headicon", "headiconteam", "maxhealth", "blade_hide",
    "blade_show", "sessionteam", "sessionstate", "score", "game_extrainfo",
    "deaths", "statusicon", "kills", "assists", "extrascore0",
    "extrascore1", "playercardpatch", "playercardpatchbacking", "playercardbackground", "hasradar",
    "isradarblocked", "radarstrength", "radarshowenemydirection", "radarmode", "forcespectatorclient",
    "spectatekillcam", "killcamentity", "killcamentitylookat", "archivetime", "psoffsettime",
    "pers", "x", "y", "z", "fontscale",
    "font", "alignx", "aligny", "horzalign", "vertalign",
    "color", "alpha", "label", "sort", "foreground",
    "lowresbackground", "hidewhendead", "hidewheninmenu", "splatter", "glowcolor",
    "glowalpha", "archived", "showinkillcam", "hidein3rdperson", "hidewhenindemo",
    "enablehudlighting", "code_classname", "classname", "model", "spawnflags",
    "target", "targetname", "parentname", "parentindex", "health",
    "dmg", "birthtime", "script_linkname", "slidevelocity", "script_noteworthy",
    "speed", "lookahead", "veh_speed", "veh_pathspeed", "veh_transmission",
    "veh_pathdir", "veh_pathtype", "veh_topspeed", "veh_brake", "veh_throttle",
    "veh_boost_activated", "veh_boost_deactivated", "ai_event", "animscript", "attackeraccuracy",
    "blockfriendlies", "dodamagetoall", "enemy", "enemy_visible", "gunshot",
    "gunshot_teammate", "ignoreall", "ignoreme", "ignorerandombulletdamage", "known_event",
    "lastattacker", "maxvisibledist", "minusedistsq", "neutral", "node",
    "node_relinquished", "onlygoodnearestnodes", "over", "owner", "prevnode",
    "radius", "silenced_shot", "surprisedbymedistsq", "syncedmeleetarget", "team3",
    "team", "threatbias", "threatbiasgroup", "turretinvulnerability", "type",
    "disableplayeradsloscheck", "path_enemy", "maxsightdistsqrd", "ignoreclosefoliage", "hindlegstraceoffset",
    "bulletwhizby", "weapon", "reticle", "only_sky", "enemy_sighted",
    "enemy_sighted_lost", "agent", "agentteam", "agenthealth", "agentname",
    "ledge", "falling", "contact", "return_pitch", "land",
    "start_blend", "start_ragdoll", "search_end", "mag_eject", "mag_eject_left",
    "tag_lense", "tag_lense_top", "tag_lense_hide", "scriptable", "body_animate_jnt",
    "transients_synced", "ladder_up", "ladder_down", "chyron_message1", "chyron_message2",
    "chyron_message3", "manual_target", "state_changed", "customization_loaded", "challengeTierNew",
    "challengeState", "challengeProgress", "ch_prestige", "ch_prestige_10", "featureNew",
    "killstreakUnlocked", "iconUnlocked", "titleUnlocked", "iconNew", "titleNew",
    "weaponRank", "playerXuidLow", "playerXuidHigh", "prestige", "escaped",
    "headShots", "revives", "prestigeShopTokens", "experience", "rank",
    "extraCustomClassesPrestige", "extraCustomClassesEntitlement", "prestigeShopTokensEntitlement", "hostFailures", "hostQuits",
    "hostSuccesses", "lastPlayedTime", "connectionIDChunkLow", "connectionIDChunkHigh", "consoleIDChunkLow",
    "consoleIDChunkHigh", "squadMembers", "privateMatchSquadMembers", "coopSquadMembers", "loadouts",
    "activeSquadMember", "privateMatchActiveSquadMember", "coopActiveSquadMember", "prestigeDoubleXpMaxTimePlayed", "prestigeDoubleXpTimePlayed",
    "prestigeDoubleXp", "perks", "weaponSetups", "camo", "buff",
    "attachment", "assaultStreaks", "supportStreaks", "defenseStreaks", "specialistStreaks",
    "specialistBonusStreaks", "abilitiesPicked", "deathstreak", "specialGrenade", "weaponNew",
    "attachmentNew", "camoNew", "head", "helmet", "body",
    "patch", "patchbacking", "background", "timePlayedTotal", "squadMemXP",
    "unlockPoints", "points", "bestWeapon", "bestWeaponIndex", "kdRatio",
    "currentWinStreak", "gamesPlayed", "winLossRatio", "playerConnectionHistory", "nonMigrateableQuits",
    "migrateableQuits", "gameCount", "deviceConnectionHistory", "device_id_high", "device_id_low",
    "deviceUseFrequency", "bandwidthTestCount", "bandwidthDown", "bandwidthUp", "suckedAsHost",
    "onWifi", "map", "matchID", "players", "playerIP",
    "a", "b", "c", "d", "serverTimeTotal",
    "serverTimeTotalExceed", "serverTimeMax", "serverTimeCount", "serverTimeExceedCount", "playerID",
    "xuid", "ucdIDHigh", "ucdIDLow", "clanIDHigh", "clanIDLow",
    "duration", "lives", "lifeCount", "spawnPos", "spawnTime",
    "deathPos", "deathAngles", "dotOfDeath", "attackerPos", "wasTacticalInsertion",
    "primaryWeapon", "primaryAttachments", "secondaryWeapon", "secondaryAttachments", "offhandWeapon",
    "equipment", "attachments", "modifiers", "mod", "killstreak",
    "attacker", "attackerIsJuggernaut", "kill_timestamp", "totalXp", "newEntitlement",
    "persistentWeaponsUnlocked", "persistentPerksUnlocked", "xp_multiplier", "xpMultiplier", "xpMaxMultiplierTimePlayed",
    "unlockedCamo", "unlockedReticles", "cardIcon", "cardTitle", "cardNameplate",
    "weeklyChallengeId", "dailyChallengeId", "squadHQ", "squad_name", "squad_base",
    "squad_mode", "wins", "loses", "win_streak", "xp",
    "reportIndex", "reports", "won_match", "squadName", "enemyName",
    "enemyXuidHigh", "enemyXuidLow", "enemyPlatform", "your_score", "their_score",
    "aiSquadMembers", "breadCrumbHeader", "dataLength", "frequency", "playerPositions",
    "alienPlayerLoadout", "alienPlayerStats", "alienSession", "last_stand_count", "munition_level",
    "support_level", "offense_level", "defense_level", "armor", "currency",
    "defense", "munition", "offense", "skill_points", "support",
    "time", "pastTitleData", "playedhm3", "playedironveil2", "hm3prestige",
    "ironveil2prestige", "nextreadhm3", "nextreadironveil2", "gametype", "recipeName",
    "commonOption", "killstreakRestricted", "killstreakClassRestricted", "weaponRestricted", "weaponClassRestricted",
    "attachmentRestricted", "attachmentClassRestricted", "perkRestricted", "perkClassRestricted", "partyID",
    "gamertag", "splinePlaneReachedNode", "sprint_slide_begin", "sprint_slide_end", "tag_rider",
    "firstPlayedSPTime", "reserved", "ai_loadout", "adrenaline",
};

}  // namespace

// Indexed by means of death; each value is a position in kConstantTexts, counted from 0. Entry 0
// is 172, where "MOD_UNKNOWN" stands, and the last, 189, is "MOD_IMPACT". The numbers are written
// out by hand, so a text inserted or removed before position 172 shifts the names, and the values
// here must shift with it. The compiler won't notice a mismatch. Nor does it report a short list:
// if MOD_COUNT grows and no value is added, the new entry is 0 and selects the constant at
// position 0.
const int32_t g_meansOfDeathConstants[MOD_COUNT] = {
    172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189,
};

// Goes from number to id in two steps: the number picks a position, and the position picks the id.
// For example, 4 gives position 176, which holds the id made from "MOD_GRENADE". The result is
// only useful after G_InitScriptConstants; before that, a valid number also yields 0, so a caller
// can't tell it from a number out of range.
ScrStringId G_MeansOfDeathName(int32_t meansOfDeath) {
  // Both bounds are tested before the table is indexed, since the number is signed and a negative
  // one would read in front of the array. This also lets the -1 that G_MeansOfDeathFromName
  // returns for an unknown name be passed straight in: it comes back as 0.
  return meansOfDeath >= 0 && meansOfDeath < MOD_COUNT ? g_scriptConstants[g_meansOfDeathConstants[meansOfDeath]] : 0;
}

// The reverse of G_MeansOfDeathName. It compares ids, not texts, so the name has to be a script
// string id that equals the one stored at initialisation. With the id of "MOD_MELEE" the search
// stops at 8, because entry 8 is position 180. Failure is -1 and not 0, as 0 is a valid result
// that stands for "MOD_UNKNOWN"; callers must test for a negative value rather than for zero.
int32_t G_MeansOfDeathFromName(ScrStringId name) {
  // An id of 0 means no name and is turned away before the search. Without this test, a call made
  // before G_InitScriptConstants would find 0 equal to the still empty first constant and report
  // means of death 0 instead of a failure.
  if (!name) return -1;
  // A linear search through the few means-of-death entries, not through all the constants, so the
  // id of another constant such as "grenade" is not found even though it is in g_scriptConstants.
  // The lowest matching number wins, should two entries ever hold the same id.
  for (int32_t mod = 0; mod < MOD_COUNT; ++mod)
    if (g_scriptConstants[g_meansOfDeathConstants[mod]] == name) return mod;
  // Reached for an id that belongs to no means of death, and for every nonzero id while the
  // constants are not yet filled in.
  return -1;
}

// The one place in this code where a text becomes an id. G_InitScriptConstants sends each table
// entry through here, so a change to how the ids are obtained applies to all the constants alike.
// The text is handed on as it is, with no test for null.
ScrStringId G_ScrConstString(const char* text) { return ScrStr_FromTextUser1(text); }

// Has to run before any code reads g_scriptConstants or converts a means of death, since those
// reads don't check whether the ids are there. Each run asks for every id again and replaces what
// the array held, so ids copied from the array earlier are not updated by it.
void G_InitScriptConstants() {
  // One index serves both arrays, and this is what makes a position in kConstantTexts valid in
  // g_scriptConstants. The table must hold exactly SCR_CONST_COUNT texts: with too many it does
  // not compile, but with too few the remaining entries are null pointers, which this loop would
  // pass on as texts. A text that stands twice is converted twice, so "j_head" fills both position
  // 3 and position 249.
  for (int32_t i = 0; i < SCR_CONST_COUNT; ++i) g_scriptConstants[i] = G_ScrConstString(kConstantTexts[i]);
}

// Takes a position in the table, not a script string id; the two are unrelated numbers. For
// example, 172 gives "MOD_UNKNOWN", and a means of death must first be mapped through
// g_meansOfDeathConstants to get such a position. The text returned is a string literal that lasts
// as long as the program, so the caller must neither free nor modify it.
const char* G_ScriptConstantText(int32_t position) {
  // A position out of range, negative or from SCR_CONST_COUNT upwards, gives a null pointer and
  // not an empty text, so a caller that prints or compares the result has to check it first.
  return position >= 0 && position < SCR_CONST_COUNT ? kConstantTexts[position] : nullptr;
}
