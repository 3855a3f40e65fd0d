// The IP filter list: parsing into masks, the console commands that keep "g_banIPs", the reload
// at game start and the refusal of a listed address.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/fixture_resets.h"
#include "core/dvar_test_fixture.h"
#include "game/world/g_console.h"
#include "game/world/g_ip_filter.h"
#include "game/world/g_services.h"
#include "game/world/g_settings.h"
#include "net/net_address.h"

namespace {

// Commands go through the console handler, which changes the filter list and writes it back to the
// g_banIPs text, so the tests check both sides. The list is global and outlives a test, so SetUp
// reloads it from the setting and no entry carries over.
class IPFilterTest : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    G_RegisterServerDvars();
    Dvar_SetFromString(g_banIPs, "");
    G_IPFilterLoad();
  }
  // The registry goes with the test: so do the handles into it.
  void TearDown() override {
    DvarFixture::TearDown();
    QzTest_ForgetGameSettings();
  }

  // The result says whether the command word was recognized, not whether it succeeded: addip with
  // a malformed address still gives true. Each tokenized line has to be ended before the next one.
  static bool Console(const char* line) {
    Cmd_TokenizeString(line);
    const bool handled = G_HandleServerConsoleCommand();
    Cmd_EndTokenizedString();
    return handled;
  }
  // With QZ_WRITE_SV_SEEDS naming a folder, each list text the commands wrote is kept there as
  // a seed of the ip_filter_text fuzz harness.
  static std::string BanIPs() {
    // Copied, because the next command replaces the text of the setting.
    const std::string text = g_banIPs->current.string;
    if (const char* folder = std::getenv("QZ_WRITE_SV_SEEDS")) {
      // The file name comes from a hash of the text, so the same list written twice goes to the
      // same file.
      uint32_t hash = 2166136261u;
      for (char b : text) hash = (hash ^ static_cast<uint8_t>(b)) * 16777619u;
      char name[64];
      std::snprintf(name, sizeof(name), "/list_%08x", hash);
      std::filesystem::create_directories(std::string(folder) + "/ip_filter_text");
      if (FILE* f = std::fopen((std::string(folder) + "/ip_filter_text" + name).c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
      }
    }
    return text;
  }
};

TEST_F(IPFilterTest, ParseGivesCompareBytesAndMasksOfTheNonZeroParts) {
  // 126 zeros and a 7 make 127 digits with the value 7.
  const std::string longest = std::string(126, '0') + "7.2";
  struct Case {
    const char* text;
    bool ok;
    uint32_t mask;
    uint32_t compare;
  } cases[] = {
      {"192.168.0.0", true, 0x0000FFFFu, 0x0000A8C0u},
      {"10", true, 0x000000FFu, 0x0000000Au},
      {"10.0.0.5", true, 0xFF0000FFu, 0x0500000Au},
      {"1.2.3.4.5", true, 0xFFFFFFFFu, 0x04030201u},
      {"300.1", true, 0x0000FFFFu, 0x0000012Cu},  // the low 8 bits of each number
      {"10..1", false, 0, 0},
      {"", false, 0, 0},
      {"abc", false, 0, 0},
      {"10.x", false, 0, 0},
      {longest.c_str(), true, 0x0000FFFFu, 0x00000207u},  // 127 digits still fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    IPMaskEntry e{7, 7};
    EXPECT_EQ(G_IPFilterParse(c.text, &e), c.ok);
    if (c.ok) {
      EXPECT_EQ(e.mask, c.mask);
      EXPECT_EQ(e.compare, c.compare);
    }
  }
}

TEST_F(IPFilterTest, ADigitRunLongerThanTheNumberBufferIsMalformed) {
  // 128 digits, one more than the longest run that fits.
  const std::string tooLong = std::string(128, '9') + ".1.1.1";
  IPMaskEntry e{};
  EXPECT_FALSE(G_IPFilterParse(tooLong.c_str(), &e));
  EXPECT_TRUE(Console(("addip " + tooLong).c_str()));
  EXPECT_EQ(BanIPs(), "");
  EXPECT_TRUE(Console("addip 10.0.0.5"));
  // A malformed address given to removeip must leave the existing entry alone.
  EXPECT_TRUE(Console(("removeip " + tooLong).c_str()));
  EXPECT_EQ(BanIPs(), "10.0.0.5 ");
}

TEST_F(IPFilterTest, AddAndRemoveKeepTheSettingAndReuseFreedEntries) {
  EXPECT_TRUE(Console("addip 10.0.0.5"));
  EXPECT_EQ(BanIPs(), "10.0.0.5 ");
  // Command words are matched without regard to case.
  EXPECT_TRUE(Console("ADDIP 10.1.0.0"));
  EXPECT_EQ(BanIPs(), "10.0.0.5 10.1.0.0 ");
  // Same mask and compare as 10.1.0.0.
  EXPECT_TRUE(Console("removeip 10.1"));
  EXPECT_EQ(BanIPs(), "10.0.0.5 ");
  EXPECT_TRUE(Console("removeip 10.1.0.1"));
  EXPECT_EQ(BanIPs(), "10.0.0.5 ");
  EXPECT_TRUE(Console("removeip 10.0.0.5"));
  EXPECT_EQ(BanIPs(), "");
  // The count is of entries in use or freed: removing an address frees its entry but does not
  // shrink the list. The next addip takes a freed entry, so the count stays at 2.
  EXPECT_EQ(G_IPFilterCount(), 2);
  EXPECT_TRUE(Console("addip 7.7.7.7"));
  EXPECT_EQ(G_IPFilterCount(), 2);
  EXPECT_EQ(BanIPs(), "7.7.7.7 ");
  // A malformed address takes no entry.
  EXPECT_TRUE(Console("addip nonsense"));
  EXPECT_EQ(BanIPs(), "7.7.7.7 ");
  EXPECT_EQ(G_IPFilterCount(), 2);
}

TEST_F(IPFilterTest, ConsoleWordsWithoutArgumentsAndOthers) {
  EXPECT_TRUE(Console("addip"));
  EXPECT_TRUE(Console("removeip"));
  EXPECT_EQ(G_IPFilterCount(), 0);
  EXPECT_FALSE(Console("kick someone"));
  EXPECT_FALSE(Console("sayteam x"));
  // Emptied first, so that the length measured below comes from listip alone.
  Cmd_ResetBuffer();
  EXPECT_TRUE(Console("listip"));
  // What the queued line prints is shown by the server's process test.
  EXPECT_GE(Cmd_GetBufferLength(0), static_cast<int32_t>(std::string("g_banIPs\n").size()));
  Cmd_ResetBuffer();
}

TEST_F(IPFilterTest, FullListDropsTheAddress) {
  for (int32_t i = 0; i < IP_FILTER_MAX; ++i) G_IPFilterAdd(("1.2." + std::to_string(i / 250) + "." +
                                                             std::to_string(i % 250 + 1)).c_str());
  EXPECT_EQ(G_IPFilterCount(), IP_FILTER_MAX);
  const std::string before = BanIPs();
  G_IPFilterAdd("9.9.9.9");
  EXPECT_EQ(G_IPFilterCount(), IP_FILTER_MAX);
  const uint8_t nine[4] = {9, 9, 9, 9};
  EXPECT_FALSE(G_IPFilterMatches(nine));
  // The saved text is cut at 1,024 bytes: whole entries only, each with its blank.
  EXPECT_LT(before.size(), 1024u);
  // The blank at the end matters: a reload drops a last token that has none after it.
  EXPECT_EQ(before.back(), ' ');
}

TEST_F(IPFilterTest, LoadTakesOnlyTokensThatABlankFollows) {
  // No blank follows the second address, so the load skips it and writes the setting back without
  // it.
  Dvar_SetFromString(g_banIPs, "1.2.3.4 5.6.7.8");
  G_IPFilterLoad();
  const uint8_t first[4] = {1, 2, 3, 4};
  const uint8_t second[4] = {5, 6, 7, 8};
  EXPECT_TRUE(G_IPFilterMatches(first));
  EXPECT_FALSE(G_IPFilterMatches(second));
  EXPECT_EQ(BanIPs(), "1.2.3.4 ");
  Dvar_SetFromString(g_banIPs, "1.2.3.4 5.6.7.8 ");
  G_IPFilterLoad();
  EXPECT_TRUE(G_IPFilterMatches(second));
  // Two entries and not three: a load replaces the list and does not add to it.
  EXPECT_EQ(G_IPFilterCount(), 2);
}

TEST_F(IPFilterTest, ListedIPv4ClientsAreRefusedButNotBotsOrLoopback) {
  // The two zero parts cover all of 192.168.x.y. The row with 10.168 shows that the first byte has
  // to match as well, and the bot and loopback rows use a listed address so that only their kind
  // can let them in.
  Console("addip 192.168.0.0");
  struct Case {
    int32_t kind;
    uint8_t ip[4];
    bool refused;
  } cases[] = {
      {NA_IP, {192, 168, 4, 5}, true},   {NA_IP, {192, 169, 4, 5}, false}, {NA_IP, {10, 168, 0, 0}, false},
      {NA_BOT, {192, 168, 4, 5}, false}, {NA_LOOPBACK, {192, 168, 4, 5}, false},
  };
  for (const Case& c : cases) {
    NetAddress address{};
    address.kind = c.kind;
    for (int32_t i = 0; i < 4; ++i) address.ip[i] = c.ip[i];
    const char* refusal = G_IPFilterRefusal(&address);
    // The bytes are cast to int because a uint8_t would be printed as a character.
    EXPECT_EQ(refusal != nullptr, c.refused) << c.kind << " " << int(c.ip[0]) << "." << int(c.ip[1]);
    if (refusal) {
      EXPECT_STREQ(refusal, "EXE_ERR_BANNED_PERM");
    }
  }
}

}  // namespace
