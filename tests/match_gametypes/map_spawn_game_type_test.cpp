// The game type a map spawn starts: judged by the game type catalogue the loaded zones hold at
// that spawn, also when the catalogue changed since the last one without a zone change that
// told the game of it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/match_harness.h"
#include "core/cmd.h"
#include "core/dvar.h"
#include "database/asset_hash.h"
#include "database/asset_types.h"
#include "database/assets/game_data.h"
#include "game/world/g_gametypes.h"
#include "server/server.h"
#include "server/sv_game_services.h"

namespace {

constexpr const char* kCatalogue = "maps/mp/gametypes/_gametypes.txt";

// The loaded catalogue record's text replaced in place, as the database holds it (deflated),
// and put back at the end.
class CatalogueText {
 public:
  explicit CatalogueText(const std::string& text) {
    record_ = DB_FindAssetHeader(ASSET_TYPE_RAWFILE, kCatalogue, 0).rawfile;
    if (!record_) return;
    saved_ = *record_;
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    packed_.resize(size);
    if (compress2(packed_.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
                  Z_BEST_SPEED) != Z_OK) {
      record_ = nullptr;
      return;
    }
    record_->buffer = reinterpret_cast<const char*>(packed_.data());
    record_->compressedLen = static_cast<int32_t>(size);
    record_->len = static_cast<int32_t>(text.size());
  }
  ~CatalogueText() {
    if (record_) *record_ = saved_;
  }
  bool Replaced() const { return record_ != nullptr; }

 private:
  RawFile* record_ = nullptr;
  RawFile saved_{};
  std::vector<Bytef> packed_;
};

TEST(MapSpawnGameType, TheNextMapJudgesItsGameTypeByTheCatalogueItFinds) {
  MatchHarness::Options options;
  options.standIns = 0;
  options.maxPlayers = 2;
  options.agents = 0;
  std::string why;
  ASSERT_TRUE(MatchHarness::Start(options, &why)) << why;
  ASSERT_STREQ(SV_GetRunningGameType(), "dm");
  // The sample catalogue names both types; the list is read from it.
  ASSERT_TRUE(G_IsValidGameType("war"));
  // The match ends; the host picks the next type while the catalogue no longer names it.
  SV_EndGameAndHalt();
  {
    CatalogueText text("dm\n");
    ASSERT_TRUE(text.Replaced());
    Dvar_SetStringByName("g_gametype", "war");
    Cmd_ExecuteTextNow(0, 0, "map mp_stadium\n");
    ASSERT_TRUE(SV_IsRunning());
    EXPECT_STREQ(SV_GetRunningGameType(), "dm");
    EXPECT_STREQ(SV_DvarString("g_gametype"), "dm");
    EXPECT_FALSE(G_IsValidGameType("war"));
  }
  MatchHarness::Stop();
  EXPECT_FALSE(SV_IsRunning());
}

}  // namespace
