#pragma once
// Test support for the weapon rules: weapons and attachments described by their values,
// written into a zone by the fastfile writer, loaded through the real database and registered.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/fixture_resets.h"
#include "core/error.h"
#include "core/scratch.h"
#include "database/asset_hash.h"
#include "database/fastfile_test_builder.h"
#include "fastfile_writer/zone_anim_builder.h"
#include "fastfile_writer/zone_assets_writer.h"
#include "fastfile_writer/zone_stream_writer.h"
#include "fastfile_writer/zone_weapon_builder.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_startup.h"

namespace weapontest {

// The aim-mode scales of a definition are 1 unless a test says otherwise.
inline FFWWeaponDescription Weapon(const char* name) {
  FFWWeaponDescription w;
  w.name = name;
  FFW_PutF32(&w.def, FFW_WEAPDEF_FIRE_TIME_SCALE, 1.0f);
  FFW_PutF32(&w.def, FFW_WEAPDEF_RANGE_SCALE, 1.0f);
  return w;
}

inline FFWAttachmentDescription Attachment(const char* name, int32_t type = 1) {
  FFWAttachmentDescription a;
  a.name = name;
  FFW_PutI32(&a.bytes, FFW_ATTACH_TYPE, type);
  return a;
}

// A group's bytes with 32-bit values at 4-byte steps.
inline std::vector<uint8_t> Ints(std::initializer_list<int32_t> values) {
  std::vector<uint8_t> b;
  uint32_t at = 0;
  for (int32_t v : values) FFW_PutI32(&b, (at++) * 4, v);
  return b;
}

inline uint32_t Packed(int32_t index, int32_t camo = 0, int32_t scope = 0, int32_t altMode = 0, uint32_t others = 0,
                       int32_t variant = 0) {
  return static_cast<uint32_t>(index) | static_cast<uint32_t>(camo) << 8 | static_cast<uint32_t>(scope) << 14 |
         static_cast<uint32_t>(altMode) << 17 | others << 19 | static_cast<uint32_t>(variant) << 27;
}

class WeaponFixture : public fftest::FastFileFixture {
 protected:
  void SetUp() override {
    FastFileFixture::SetUp();
    static bool scratch = (Hunk_ScratchInit(), true);  // raw files inflate through the scratch
    (void)scratch;
    Sys_SetDatabaseIdle(true);
  }
  void TearDown() override {
    QzTest_ForgetWeapons();  // the zone goes with the test
    FastFileFixture::TearDown();
  }

  // Loads the weapons (after a "none" weapon and the default weapon), with the raw files and
  // the models of the zone and hide tags by weapon name, and starts the weapon system.
  void Load(const std::vector<FFWWeaponDescription>& weapons,
            const std::vector<std::pair<std::string, std::string>>& rawFiles = {},
            const std::vector<FFWModelDescription>& models = {},
            const std::map<std::string, std::vector<std::string>>& hideTags = {},
            const std::vector<FFWAnimDescription>& anims = {}) {
    FFWZone zone;
    std::string error;
    for (const FFWAnimDescription& a : anims) {
      FFWNode header;
      ASSERT_TRUE(FFW_BuildXAnim(a, &header, &error)) << error;
      ASSERT_TRUE(FFW_AddDescribedAsset(&zone, ASSET_TYPE_XANIM, header, &error)) << error;
    }
    for (const auto& [name, text] : rawFiles)
      ASSERT_TRUE(FFW_AddRawFile(&zone, name.c_str(), text.data(), text.size() + 1, &error)) << error;
    for (const FFWModelDescription& m : models) {
      FFWNode header;
      ASSERT_TRUE(FFW_BuildXModel(m, &header, &error)) << error;
      ASSERT_TRUE(FFW_AddDescribedAsset(&zone, ASSET_TYPE_XMODEL, header, &error)) << error;
    }
    std::vector<FFWWeaponDescription> all = {Weapon("none"), Weapon("defaultweapon_mp")};
    all.insert(all.end(), weapons.begin(), weapons.end());
    for (const FFWWeaponDescription& w : all) {
      FFWNode header;
      ASSERT_TRUE(FFW_BuildWeapon(w, &header, &error)) << error;
      auto tags = hideTags.find(w.name);
      if (tags != hideTags.end()) FFW_NodeField(&header, 24).scriptStrings = tags->second;
      ASSERT_TRUE(FFW_AddDescribedAsset(&zone, ASSET_TYPE_WEAPON, header, &error)) << error;
    }
    FFWLayout layout;
    ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
    stream_ = fftest::PlainStored(layout.stream);
    ASSERT_EQ(Fatal([&] { ReadFromMemory(stream_); }), "");
    BG_ClearWeaponRegistry();
    BG_InitWeaponRegistry();
  }

  // Registers by name; a drop error is returned as its text (without the marker byte).
  static std::string Register(const char* name, int32_t* index) {
    std::string text;
    *index = -1;
    if (QzTest_Unwound([&] { *index = BG_FindOrRegisterWeapon(name, nullptr); })) {
      text = Com_GetErrorMessage();
      if (!text.empty() && text[0] == '\x1f') text.erase(0, 1);
      Com_ResetErrorStateForTest();
    }
    return text;
  }
  static int32_t Register(const char* name) {
    int32_t index = 0;
    std::string error = Register(name, &index);
    EXPECT_EQ(error, "") << name;
    return index;
  }

  static std::string FullName(uint32_t weapon, bool alt = false, size_t size = 1024) {
    std::vector<char> buffer(size);
    return BG_GetWeaponFullName(weapon, alt, buffer.data(), size);
  }

  fftest::Bytes stream_;
};

}  // namespace weapontest
