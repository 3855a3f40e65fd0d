// Feeds arbitrary text to the player animation script parser, in both passes, as the states
// file of an otherwise empty script over a small animation table.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/error.h"
#include "core/parse.h"
#include "core/threads.h"
#include "game/shared/anim/bg_anim_script.h"

namespace {

std::string g_text;

// The states file gets the input, other files with the 17-character prefix read as empty text, and
// a path containing "_mp_test" or lacking the prefix gets null.
const char* Read(const char* path) {
  if (std::strcmp(path, "mp/playeranim_mp_states_0.script") == 0) return g_text.c_str();
  if (std::strncmp(path, "mp/playeranim_mp_", 17) == 0 && std::strstr(path, "_mp_test") == nullptr) return "";
  return nullptr;
}

// Order matters: entry i becomes animation i + 1, so walk is 2 and run is 3 in the index tests
// below.
const char* const kNames[] = {"idle", "walk", "run", "fire", "reload", "death", "trans", "turn_l", "turn_r"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<AnimScriptData> script;
  static std::unique_ptr<BgContext> context;
  static std::unique_ptr<AnimNameListEntry[]> names;
  static bool ready = [] {
    Sys_InitMainThread();
    Com_InitParse();
    script = std::make_unique<AnimScriptData>();
    context = std::make_unique<BgContext>();
    names = std::make_unique<AnimNameListEntry[]>(MAX_PLAYER_ANIMATIONS);
    context->animScriptData = script.get();
    BG_SetContext(context.get());
    BG_SetAnimScriptFileReader(&Read);
    return true;
  }();
  (void)ready;
  g_text.assign(reinterpret_cast<const char*>(data), size);
  // Cuts at the first NUL, since Read hands out a plain C string: "ab\0cd" becomes "ab".
  g_text.resize(std::strlen(g_text.c_str()));
  // Cleared in place because the context keeps pointing at this one object across inputs.
  std::memset(script.get(), 0, sizeof(AnimScriptData));
  script->numAnimations = 1 + sizeof(kNames) / sizeof(kNames[0]);
  script->animations[0].name = "root";
  for (uint32_t i = 1; i < script->numAnimations; ++i) {
    PlayerAnimation& a = script->animations[i];
    a.name = kNames[i - 1];
    a.nameHash = BG_StringHashValue(a.name);
    // Runs from 800 for idle (i = 1) to 3200 for turn_r (i = 9).
    a.duration = static_cast<uint16_t>(500 + 300 * i);
    a.moveSpeed = i == 2 || i == 3 ? 100.0f : 0.0f;
    a.flags = i <= 3 ? PANIMFLAG_LOOPED : 0;
  }
  uint32_t count = 0;
  Com_RunWithRecovery([&] { BG_AnimParseAnimScript(script.get(), "mp_test", names.get(), &count, nullptr); });
  // Runs whether or not the pass completed, so an error in it does not carry into the next one.
  Com_ResetErrorStateForTest();
  Com_InitParse();
  static uint8_t markers[MAX_PLAYER_ANIMATIONS];
  std::memset(markers, 0, sizeof(markers));
  // The second pass gets markers instead of the name list, and works on the script as the first
  // pass left it, even after an error.
  Com_RunWithRecovery([&] { BG_AnimParseAnimScript(script.get(), "mp_test", nullptr, nullptr, markers); });
  Com_ResetErrorStateForTest();
  Com_InitParse();
  return 0;
}
