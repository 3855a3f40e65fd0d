#pragma once
// An entity pool with the script runtime set up and the game's notifies and script waits
// recorded instead of delivered: each notify is logged as "<entity> <name>" followed by its
// stacked arguments, each run of waiting threads as "waits".
#include <string>
#include <vector>

#include "entity_pool_fixture.h"
#include "game/world/g_main.h"
#include "game/world/g_services.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "script/script.h"

class GameFrameFixture : public EntityPoolFixture {
 protected:
  void SetUp() override {
    EntityPoolFixture::SetUp();
    Scr_InitVariables();
    Scr_InitSystem();
    Scr_CreateRootObjects();
    G_InitScriptConstants();
    log().clear();
    static const GameScriptHooks kRecorder = {Record, [] { log().push_back("waits"); }};
    G_SetGameScriptHooks(&kRecorder);
  }
  void TearDown() override {
    G_SetGameScriptHooks(nullptr);
    G_ResetEntityPool(0);
    Scr_ShutdownRuntime();
    Scr_ShutdownSystem();
    Scr_InitVariables();
    EntityPoolFixture::TearDown();
  }
  static std::vector<std::string>& log() {
    static std::vector<std::string> entries;
    return entries;
  }
  // Notifies only (the waits left out).
  static std::vector<std::string> Notifies() {
    std::vector<std::string> out;
    for (const std::string& e : log())
      if (e != "waits") out.push_back(e);
    return out;
  }

 private:
  static void Record(gentity* ent, uint32_t name, int32_t argCount) {
    std::string entry = std::to_string(G_EntityNumber(ent)) + " " + ScrStr_ToText(static_cast<ScrStringId>(name));
    for (int32_t i = 0; i < argCount; ++i) {
      const ScrValue* v = g_vm.top - i;  // the first argument is on top
      // Appended piece by piece: the optimised build saw an overlap in " " + text.
      if (v->type == SCR_INTEGER) {
        entry += ' ';
        entry += std::to_string(v->u.intValue);
      } else if (v->type == SCR_STRING) {
        entry += ' ';
        entry += ScrStr_ToText(static_cast<ScrStringId>(v->u.stringValue));
      } else if (v->type == SCR_OBJECT) entry += " <object>";
      else entry += " <other>";
    }
    // A notify of no object only takes the arguments off the stack.
    Scr_NotifyObject(0, static_cast<ScrStringId>(name), argCount);
    log().push_back(entry);
  }
};
