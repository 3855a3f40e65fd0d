// The sample content's player animation set: its script parses in both passes against the
// animations of its anim tree, and its anim types file loads.
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "anim_script_fixture.h"

namespace {

using namespace animscripttest;

std::string ReadSource(const std::string& name) {
  std::ifstream in(std::string(QZ_SOURCE_DIR) + "/content/anim/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class AnimSampleContent : public AnimScriptFixture {};

TEST_F(AnimSampleContent, TheScriptParsesAgainstItsAnimTree) {
  files_["mp/playeranimtypes.txt"] = ReadSource("playeranimtypes.txt");
  ASSERT_EQ(Run([] { BG_LoadPlayerAnimTypes(); }), "");
  EXPECT_GT(BG_GetPlayerAnimTypeCount(), 0);
  for (const char* base : {"defines", "states_0", "states_1", "events"})
    files_[Path(base)] = ReadSource(std::string("playeranim_mp_") + base + ".script");
  std::vector<std::string> used;
  ASSERT_EQ(ParsePass1(&used), "");
  // Every animation the script names is in the tree (the names of its lines, without
  // brackets and comments).
  std::set<std::string> tree;
  std::istringstream lines(ReadSource("multiplayer.atr"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word;
    if (words >> word && word != "{" && word != "}" && word.rfind("//", 0) != 0) tree.insert(word);
  }
  const std::vector<std::string> names(tree.begin(), tree.end());
  std::vector<AnimDef> table;
  for (const std::string& name : names) table.push_back({name.c_str(), 1000, 0, 0});
  for (const std::string& name : used) EXPECT_TRUE(tree.count(name)) << name;
  SetTable(table);
  EXPECT_EQ(Parse(), "");
}

}  // namespace
