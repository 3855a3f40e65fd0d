// The UI script loader with a recording machine: the zone's script asset, a missing asset,
// and the patch data's script part, which is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/lua_file.h"
#include "ui_fixture.h"

namespace {

// Runs no script. It keeps the chunk name, the chunk's bytes, the pushed texts and the stack
// height, so a test can compare what the loader did with each.
class RecordingMachine final : public UiScriptMachine {
 public:
  int32_t LoadChunk(void* state, LuaChunkReaderFn reader, LuaChunkSource* source, const char* chunkName) override {
    name = chunkName;
    // Has no starting value because the reader must write it on each call. The loop ends only when
    // the reader returns null, so a source has to run out.
    uint32_t length;
    while (const uint8_t* bytes = reader(state, source, &length)) chunk.append(reinterpret_cast<const char*>(bytes), length);
    ++loads;
    return 0;
  }
  const char* PushText(void*, const char* text) override {
    pushed.emplace_back(text);
    ++top;
    return pushed.back().c_str();
  }
  int32_t GetTop(void*) override { return top; }
  void SetTop(void*, int32_t value) override { top = value; }

  std::vector<std::string> pushed;
  std::string name;
  std::string chunk;
  int32_t loads = 0;
  // Starts above zero so that a height relative to the caller's differs from a fixed one: 3 plus
  // one text gives the 4 that the tests expect.
  int32_t top = 3;
};

class LuaFileTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    Lua_SetMachine(&machine);
  }
  void TearDown() override {
    // The loader holds a plain pointer to a member of this fixture, so it is cleared before the
    // fixture is destroyed.
    Lua_SetMachine(nullptr);
    Lua_SetPatchHasScript(false);
    UiFixture::TearDown();
  }
  void AddScript(const char* name, const std::string& bytes) {
    // LuaFile stores only a pointer to the bytes, so the copy has to outlive the asset. A second
    // call replaces both.
    kept = bytes;
    file = LuaFile{name, static_cast<int32_t>(kept.size()), 0, reinterpret_cast<const uint8_t*>(kept.data())};
    SdLinkAsset(ASSET_TYPE_LUAFILE, &file);
  }

  RecordingMachine machine;
  std::string kept;
  LuaFile file{};
};

TEST_F(LuaFileTest, AZoneScriptLoadsThroughTheReader) {
  AddScript("ui/lui/ffotd.lua", "return 1");
  EXPECT_EQ(Lua_LoadFile(nullptr, "ui/lui/ffotd.lua"), 0);
  EXPECT_EQ(machine.loads, 1);
  EXPECT_EQ(machine.name, "@ui/lui/ffotd.lua");
  EXPECT_EQ(machine.chunk, "return 1");
  EXPECT_EQ(machine.top, 4);  // back to the height after the chunk name
}

TEST_F(LuaFileTest, AMissingScriptPushesItsMessage) {
  EXPECT_EQ(Lua_LoadFile(nullptr, "ui/lui/none.lua"), LUA_ERRFILE);
  ASSERT_EQ(machine.pushed.size(), 2u);
  EXPECT_EQ(machine.pushed[1], "cannot read ui/lui/none.lua: file does not exist");
  // Two pushes from 3 reach 5, so 4 shows that the loader lowers the stack to one slot above the
  // caller's.
  EXPECT_EQ(machine.top, 4);
  EXPECT_EQ(machine.loads, 0);
}

TEST_F(LuaFileTest, ThePatchScriptPartIsRefused) {
  AddScript("ui/lui/ffotd.lua", "zone");
  Lua_SetPatchHasScript(true);
  EXPECT_EQ(Lua_LoadFile(nullptr, "ui/lui/ffotd.lua"), LUA_ERRFILE);
  EXPECT_EQ(machine.loads, 0);
  // Another letter case is an ordinary path: the zone's asset.
  EXPECT_EQ(Lua_LoadFile(nullptr, "UI/lui/ffotd.lua"), 0);
  EXPECT_EQ(machine.chunk, "zone");
}

TEST_F(LuaFileTest, TheReaderGivesNothingForAnEmptySource) {
  LuaChunkSource none{0, nullptr};
  // Not zero beforehand, so the zero below must have been written by the reader.
  uint32_t length = 5;
  EXPECT_EQ(Lua_ChunkReader(nullptr, &none, &length), nullptr);
  EXPECT_EQ(length, 0u);
}

}  // namespace
