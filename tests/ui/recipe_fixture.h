/*
 * Builds a definition set with two recipe layouts and writes raw recipe buffers that fit them. The
 * constructor describes the fields to the structured data code, while Recipe and OldRecipe write
 * the same fields at byte offsets of their own. The two sides share only the version number of the
 * current layout and the total size, so a moved field has to be changed in both. A test registers
 * the set first, and then loads the buffers through the code under test, which picks the layout by
 * the version in the first four bytes.
 */
#pragma once
// Test support: the recipe layout in two versions and recipe buffers laid out by them.
//   version 2 (current, 3,072 bytes): gametype string[32] @8, recipeName string[32] @40,
//     mlgVersion string[32] @72, scoreLimit int @104, commonOption @112 {
//       weaponRestricted[weapon] byte @0, weaponClassRestricted[weaponclass] byte @8,
//       attachmentRestricted[attachment] byte @12, attachmentClassRestricted[attachmentclass] @16,
//       perkRestricted[perk] @20, perkClassRestricted[perkclass] @28,
//       killstreakRestricted[killstreak] @32, killstreakClassRestricted[streaktype] @40 }
//   version 1 (older): gametype string[32] @8, recipeName string[32] @40, scoreLimit int @200.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/structured_data_builder.h"
#include "ui/match_rules.h"

struct RecipeDefs {
  // Used both for the current definition and as the stamp in Recipe; a buffer with another number
  // would not match that layout.
  static constexpr int32_t kVersion = 2;
  SdDefBuilder current;
  SdDefBuilder older;
  std::unique_ptr<SdDefSet> set;

  RecipeDefs() {
    using namespace sdtype;
    uint32_t weapon = current.AddEnum({{"qz9_ak", 0}, {"qz9_m4", 1}, {"qz9_smg", 2}, {"qz9_pistol", 3}}, 4);
    uint32_t weaponClass = current.AddEnum({{"weapon_assault", 0}, {"weapon_smg", 1}, {"weapon_pistol", 2}}, 3);
    uint32_t attachment = current.AddEnum({{"reflex", 0}, {"silencer", 1}, {"grip", 2}}, 3);
    uint32_t attachmentClass = current.AddEnum({{"sight", 0}, {"muzzle", 1}}, 2);
    uint32_t perk = current.AddEnum(
        {{"specialty_fastreload", 0}, {"specialty_quickdraw", 1}, {"specialty_blindeye", 2}, {"sentry", 3},
         {"specialty_null", 4}, {"specialty_radar", 5}, {"specialty_ammo", 6}},
        7);
    uint32_t perkClass = current.AddEnum({{"perk_speed", 0}, {"perk_stealth", 1}, {"perk_special", 2}}, 3);
    uint32_t killstreak = current.AddEnum({{"uav", 0}, {"airdrop", 1}, {"heli", 2}}, 3);
    uint32_t streakType =
        current.AddEnum({{"streaktype_assault", 0}, {"streaktype_support", 1}, {"streaktype_specialist", 2}}, 3);
    // One byte per enum entry, so a restriction's offset is its table's start plus the entry's
    // index.
    auto table = [&](uint32_t e) { return current.AddEnumArray(static_cast<int32_t>(e), Byte(), 1); };
    uint32_t weapons = table(weapon), weaponClasses = table(weaponClass), attachments = table(attachment),
             attachmentClasses = table(attachmentClass), perks = table(perk), perkClasses = table(perkClass),
             streaks = table(killstreak), streakTypes = table(streakType);
    // Structs are referred to by the order in which they are added: this one is 0, the root passed
    // to Build, and its Struct(1) is the one added next. Swapping the two calls would break both
    // references.
    current.AddStruct({{"gametype", Str(32), 8},
                       {"recipeName", Str(32), 40},
                       {"mlgVersion", Str(32), 72},
                       {"scoreLimit", Int(), 104},
                       {"commonOption", Struct(1), 112}},
                      MATCH_RULES_DATA_SIZE);
    current.AddStruct({{"weaponRestricted", EnumArray(weapons), 0},
                       {"weaponClassRestricted", EnumArray(weaponClasses), 8},
                       {"attachmentRestricted", EnumArray(attachments), 12},
                       {"attachmentClassRestricted", EnumArray(attachmentClasses), 16},
                       {"perkRestricted", EnumArray(perks), 20},
                       {"perkClassRestricted", EnumArray(perkClasses), 28},
                       {"killstreakRestricted", EnumArray(streaks), 32},
                       {"killstreakClassRestricted", EnumArray(streakTypes), 40}},
                      64);
    older.AddStruct({{"gametype", Str(32), 8}, {"recipeName", Str(32), 40}, {"scoreLimit", Int(), 200}},
                    MATCH_RULES_DATA_SIZE);
    set = std::make_unique<SdDefSet>(
        MATCH_RULES_DEF_NAME,
        std::vector<StructuredDataDef>{current.Build(kVersion, 0x2222u, Struct(0), MATCH_RULES_DATA_SIZE),
                                       older.Build(1, 0x1111u, Struct(0), MATCH_RULES_DATA_SIZE)});
  }

  // A recipe of the current layout; restrictions are byte offsets from commonOption's start.
  static std::string Recipe(const char* gametype, const char* name = "", int32_t scoreLimit = 0,
                            std::vector<uint32_t> restricted = {}, const char* mlg = "") {
    // The zero fill ends each string, so a text may have at most 31 bytes; a longer one would run
    // into the next field.
    std::string bytes(MATCH_RULES_DATA_SIZE, '\0');
    Put32(&bytes, 0, kVersion);
    std::memcpy(&bytes[8], gametype, std::strlen(gametype));
    std::memcpy(&bytes[40], name, std::strlen(name));
    std::memcpy(&bytes[72], mlg, std::strlen(mlg));
    Put32(&bytes, 104, static_cast<uint32_t>(scoreLimit));
    // For example 21 sets byte 133: perkRestricted starts at 20, and entry 1 is
    // specialty_quickdraw.
    for (uint32_t at : restricted) bytes[112 + at] = 1;
    return bytes;
  }
  static std::string OldRecipe(const char* gametype, int32_t scoreLimit) {
    std::string bytes(MATCH_RULES_DATA_SIZE, '\0');
    Put32(&bytes, 0, 1);
    std::memcpy(&bytes[8], gametype, std::strlen(gametype));
    // The score limit is at 200 here and at 104 in the current layout, so an upgrade has to move
    // it by field and cannot copy the bytes as they are.
    Put32(&bytes, 200, static_cast<uint32_t>(scoreLimit));
    return bytes;
  }
  // Overwrites four bytes in the machine's byte order and does not extend the string, so at + 4
  // must lie within it.
  static void Put32(std::string* bytes, size_t at, uint32_t value) { std::memcpy(&(*bytes)[at], &value, 4); }
};
