#pragma once
// Test support for the player animation script: the four script files and the anim types
// file held in memory, a shared-rules context with its script data, and a small animation
// table standing in for the one built from the anim tree.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/error_trap.h"
#include "core/hunk.h"
#include "core/parse.h"
#include "game/shared/anim/bg_anim_script.h"

namespace animscripttest {

inline std::map<std::string, std::string>* g_files;

inline const char* ReadFile(const char* path) {
  auto it = g_files->find(path);
  return it == g_files->end() ? nullptr : it->second.c_str();
}

struct AnimDef {
  const char* name;
  uint16_t duration;
  float moveSpeed;
  uint32_t flags;
};

// Animation indices of the default table.
enum : int32_t {
  kIdle = 1, kWalk, kRun, kCrWalk, kFire, kReload, kDeath, kVictim, kTurnL, kTurnR, kTwitchA, kTwitchB, kTrans,
  kTransB, kLong, kTorsoIdle, kTableSize
};

inline const std::vector<AnimDef>& DefaultTable() {
  static const std::vector<AnimDef> table = {
      {"idle", 1000, 0, PANIMFLAG_LOOPED},     {"walk", 1000, 60, PANIMFLAG_LOOPED},
      {"run", 800, 150, PANIMFLAG_LOOPED},     {"crwalk", 1000, 40, PANIMFLAG_LOOPED},
      {"fire", 500, 0, 0},                     {"reload", 2000, 0, 0},
      {"death", 1500, 0, 0},                   {"victim", 1500, 0, 0},
      {"turn_l", 600, 0, 0},                   {"turn_r", 600, 0, 0},
      {"twitch_a", 1200, 0, 0},                {"twitch_b", 900, 0, 0},
      {"trans", 700, 80, 0},                   {"trans_b", 700, 80, 0},
      {"long_event", 7000, 0, 0},              {"torso_idle", 1000, 0, PANIMFLAG_LOOPED},
  };
  return table;
}

class AnimScriptFixture : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    if (!g_hunk.base) Hunk_Init();
    Com_InitParse();
    data_ = std::make_unique<AnimScriptData>();
    context_ = std::make_unique<BgContext>();
    context_->animScriptData = data_.get();
    context_->frameMsec = 50;
    BG_SetContext(context_.get());
    g_files = &files_;
    BG_SetAnimScriptFileReader(&ReadFile);
    for (const char* base : {"defines", "states_0", "states_1", "events"}) files_[Path(base)] = "";
    SetTable(DefaultTable());
  }
  void TearDown() override {
    BG_SetAnimScriptFileReader(nullptr);
    BG_SetContext(nullptr);
    g_files = nullptr;
    ErrorTrapFixture::TearDown();
  }

  static std::string Path(const std::string& base) { return "mp/playeranim_mp_" + base + ".script"; }

  void SetTable(const std::vector<AnimDef>& table) {
    data_->numAnimations = static_cast<uint32_t>(table.size()) + 1;
    PlayerAnimation& root = data_->animations[0];
    root = PlayerAnimation{};
    root.name = "root";
    root.flags = PANIMFLAG_NOT_PRIMITIVE | PANIMFLAG_UNREFERENCED;
    for (size_t i = 0; i < table.size(); ++i) {
      PlayerAnimation& a = data_->animations[i + 1];
      a = PlayerAnimation{};
      a.name = table[i].name;
      a.nameHash = BG_StringHashValue(table[i].name);
      a.duration = table[i].duration;
      a.moveSpeed = table[i].moveSpeed;
      a.flags = table[i].flags;
      a.blendTime = -1;
    }
  }

  // Runs pass 2 over the files; the drop error's text without the marker byte, "" on success.
  std::string Parse() {
    std::memset(markers_, 0, sizeof(markers_));
    return Run([&] { BG_AnimParseAnimScript(data_.get(), "mp_test", nullptr, nullptr, markers_); });
  }
  // Pass 1: the names collected.
  std::string ParsePass1(std::vector<std::string>* names = nullptr) {
    nameList_ = std::make_unique<AnimNameListEntry[]>(MAX_PLAYER_ANIMATIONS);
    nameCount_ = 0;
    std::string error =
        Run([&] { BG_AnimParseAnimScript(data_.get(), "mp_test", nameList_.get(), &nameCount_, nullptr); });
    if (names)
      for (uint32_t i = 0; i < nameCount_; ++i) names->push_back(nameList_[i].name);
    return error;
  }

  template <class F>
  static std::string Run(F&& f) {
    if (!QzTest_Unwound(f)) return "";
    std::string text = Com_GetErrorMessage();
    if (!text.empty() && text[0] == '\x1f') text.erase(0, 1);
    Com_ResetErrorStateForTest();
    Com_InitParse();
    return text;
  }

  // A states file with the block's lines inside "state COMBAT", the first on line 4.
  static std::string State(const std::string& body) { return "animations\nstate COMBAT\n{\n" + body + "\n}\n"; }
  // An events file with the first line of the body on line 2.
  static std::string Events(const std::string& body) { return "events\n" + body + "\n"; }

  const AnimScript& Script(int32_t moveType) const { return data_->scripts[0][moveType]; }
  const PlayerAnimation& Anim(int32_t i) const { return data_->animations[i]; }

  std::map<std::string, std::string> files_;
  std::unique_ptr<AnimScriptData> data_;
  std::unique_ptr<BgContext> context_;
  uint8_t markers_[MAX_PLAYER_ANIMATIONS];
  std::unique_ptr<AnimNameListEntry[]> nameList_;
  uint32_t nameCount_ = 0;
};

}  // namespace animscripttest
