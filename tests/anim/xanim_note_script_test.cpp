// Notetracks reaching a script thread through the real interpreter: a thread on the entity
// waits for the animation's notify name, and the time pass's default delivery (the note name
// as the notify's one argument) wakes it with that note.
#include <string>
#include <vector>

#include "anim/xanim_play.h"
#include "anim_fixture.h"
#include "script/scr_fields.h"
#include "script/vm_test_support.h"

using namespace animtest;

namespace {

constexpr uint32_t kNoteBuiltin = 1;  // note(who, what): records "frame who what"

std::vector<std::string> g_heard;
int g_frame = 0;

void NoteBuiltin() {
  g_heard.push_back(std::to_string(g_frame) + " " + Scr_ArgText(0) + " " + Scr_ArgText(1));
}
void RegisterNoteBuiltin() { Scr_RegisterBuiltin(&NoteBuiltin, 0, kNoteBuiltin); }

// watch(who): self waittill("anim_note", note); note(who, note); for ever.
constexpr const char* kWatcher = R"(
function watch
  23 1
  50
  126 2
loop:
  83 "anim_note"
  65
  133
  117 0
  77
  116 0
  116 1
  28 1
  105
  145 loop
)";

class XAnimNoteScriptTest : public AnimFixture {
 protected:
  void SetUp() override {
    AnimFixture::SetUp();
    g_heard.clear();
    g_frame = 0;
    Scr_InitVariables();
    MT_ResetHints();
    Scr_InitSystem();
    Scr_CreateRootObjects();
    Scr_CreateClassMaps(SCR_CLASS_ENTITY);
    programs_.Install();
    // The default delivery, whatever an earlier test installed.
    XAnim_SetNoteNotifyHandler(nullptr);
    LoadAssets({BodyModel()}, {[] {
                 FFWAnimDescription a = StillAnim("once", 30, false);
                 a.notes = {{"a", 0.2f}, {"b", 0.5f}, {"done", 1.0f}};
                 return a;
               }()});
    notifyName_ = ScrStr_FromText("anim_note", 0);
    programs_.Add("watch", kWatcher);
    watch_ = programs_.Load("watch", {"watch"}, &RegisterNoteBuiltin)["watch"];
    ASSERT_NE(watch_, 0u);
  }
  void TearDown() override {
    ScrStr_ReleaseReference(notifyName_);
    Scr_FreeClassMaps(SCR_CLASS_ENTITY);
    Scr_ShutdownRuntime();
    Scr_FreeScripts();
    Scr_ShutdownSystem();
    programs_.Uninstall();
    AnimFixture::TearDown();
  }

  // A thread of watch on the entity, its argument the name it records under.
  void Watch(int32_t entity, const char* who) {
    Scr_ReturnStringId(ScrStr_FromText(who, 0));
    Scr_ReleaseThread(Scr_StartEntityThread(entity, SCR_CLASS_ENTITY, watch_, 1));
  }

  // Game frames of dt: weights, the time pass with its note stops, then the script frame.
  void Frames(DObj* obj, int n, float dt) {
    for (int i = 0; i < n; ++i) {
      ++g_frame;
      DObj_UpdateAnimWeights(obj, dt);
      while (DObj_AdvanceAnimTime(obj, dt, true)) {
      }
      Scr_RunFrameWaits();
    }
  }

  ScriptPrograms programs_;
  uint32_t watch_ = 0;
  ScrStringId notifyName_ = 0;
};

TEST_F(XAnimNoteScriptTest, AWaitingThreadWakesOnceForEachNoteWithItsName) {
  Watch(5, "five");
  Watch(6, "six");  // another entity's thread hears none of entity 5's notes
  EXPECT_EQ(Scr_GetStackDepth(), 0);
  XAnimTree* tree = TreeOf({"once"});
  DObj* obj = Create(5, {{"body", ""}}, tree);
  XAnimInfo* info = Play(obj, 1, 0.0f, 1.0f);
  XAnimInfo_SetGoal(tree, info, 1.0f, 0.0f, 1.0f, notifyName_, 0);

  // Steps of 0.15: "a" (0.2) is crossed in frame 2, "b" (0.5) in frame 4.
  Frames(obj, 6, 0.15f);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"2 five a", "4 five b"}));
  EXPECT_EQ(Scr_GetStackDepth(), 0);

  // The thread is still waiting and hears the last note when the animation ends.
  Frames(obj, 2, 0.15f);
  ASSERT_GE(g_heard.size(), 3u);
  EXPECT_EQ(g_heard[2], "8 five done");
  EXPECT_EQ(Scr_GetStackDepth(), 0);
}

TEST_F(XAnimNoteScriptTest, ANoteForAnEntityNoScriptKnowsLeavesNoArgumentBehind) {
  XAnimTree* tree = TreeOf({"once"});
  DObj* obj = Create(7, {{"body", ""}}, tree);
  XAnimInfo* info = Play(obj, 1, 0.1f, 1.0f);
  XAnimInfo_SetGoal(tree, info, 1.0f, 0.0f, 1.0f, notifyName_, 0);
  Frames(obj, 1, 0.15f);
  EXPECT_EQ(Scr_GetStackDepth(), 0);
  // A thread started afterwards works on a clean stack and hears the next note.
  Watch(7, "seven");
  Frames(obj, 2, 0.15f);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"3 seven b"}));
}

}  // namespace
