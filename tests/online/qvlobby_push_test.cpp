// Push messages from the test lobby server reach the event handler as one call per kind,
// with defaults for fields a short message lacks.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "qvlobby_support.h"

namespace {

using lobby_wire::Bytes;
using lobby_wire::Writer;

// Records every call as one line of text.
class RecordingHandler : public qvLobbyEventHandler {
 public:
  void onPushKind4(uint64_t id, const char* name, bool flag) override { add("4 %llu %s %d", u(id), name, flag); }
  void onPushKind11(uint64_t a, const char* an, uint64_t b, const char* bn, bool flag) override {
    add("11 %llu %s %llu %s %d", u(a), an, u(b), bn, flag);
  }
  void onPushKind13(uint64_t id, const char* name, const uint8_t* data, uint32_t n, uint64_t extra) override {
    add("13 %llu %s %s %llu", u(id), name, blob(data, n).c_str(), u(extra));
  }
  void onChannelMembershipChanged(uint64_t channel, uint64_t user, const char* name, bool joined) override {
    add("member %llu %llu %s %d", u(channel), u(user), name, joined);
  }
  void onPushKind7(uint64_t second, uint64_t first, const char* name, uint32_t value, const uint8_t* data,
                   uint32_t n) override {
    add("7 %llu %llu %s %u %s", u(second), u(first), name, value, blob(data, n).c_str());
  }
  void onChannelUserPromoted(const qvChannelInfo& c, const qvChannelUser& a, const qvChannelUser& b) override {
    add("promoted %llu %llu %s %llu", u(c.channelID), u(a.userID), a.userName, u(b.userID));
  }
  void onChannelUserKicked(const qvChannelInfo& c, const qvChannelUser& a, const qvChannelUser& b, uint32_t v,
                           bool flag) override {
    add("kicked %llu %llu %llu %u %d", u(c.channelID), u(a.userID), u(b.userID), v, flag);
  }
  void onPushKind15(uint64_t id, const char* name, const uint8_t* data, uint32_t n, uint64_t second) override {
    add("15 %llu %s %s %llu", u(id), name, blob(data, n).c_str(), u(second));
  }
  void onSessionInvite(const qvSessionInvite& i) override {
    add("invite %llu %s %02x %u", u(i.senderID), i.senderName, i.sessionID.id.getBytes()[0], i.attachmentSize);
  }
  void onSessionIDInvite(uint64_t id, qvSessionID s) override { add("sessionid %llu %02x", u(id), s.id.getBytes()[7]); }
  void onPushKind1() override { add("1"); }
  void onPushKind2() override { add("2"); }
  void onPushKind3() override { add("3"); }
  void onPushKind18() override { add("18"); }
  void onMultipleLogons(uint64_t v) override { add("logons %llu", u(v)); }
  void onPushKind30(uint64_t a, uint32_t b, int64_t c) override { add("30 %llu %u %lld", u(a), b, (long long)c); }
  void onPushKind41(uint64_t v) override { add("41 %llu", u(v)); }
  void onPushKind38(uint64_t v) override { add("38 %llu", u(v)); }
  void onMultipleLogonsNotice(qvNamedID id) override { add("notice %llu %s", u(id.id), id.name); }
  void onPushKind43(qvNamedID id) override { add("43 %llu %s", u(id.id), id.name); }
  void onTextMessage(uint64_t id, const char* name, const uint8_t* data, uint32_t n) override {
    add("text %llu %s %s", u(id), name, blob(data, n).c_str());
  }

  std::vector<std::string> calls;

 private:
  static unsigned long long u(uint64_t v) { return static_cast<unsigned long long>(v); }
  // A blob as its length and its first and last bytes.
  static std::string blob(const uint8_t* d, uint32_t n) {
    char s[48];
    snprintf(s, sizeof(s), "[%u:%02x..%02x]", n, n ? d[0] : 0, n ? d[n - 1] : 0);
    return s;
  }
  void add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    char line[512];
    va_list args;
    va_start(args, fmt);
    vsnprintf(line, sizeof(line), fmt, args);
    va_end(args);
    calls.push_back(line);
  }
};

class LobbyPushTest : public QvLobbyServiceTest {
 protected:
  void SetUp() override {
    QvLobbyServiceTest::SetUp();
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(Connect());
  }
  // Sends one push followed by a marker push (kind 18) and pumps until the marker's call
  // came; returns the calls before it. Messages are handled in order, so nothing of this
  // push can come later.
  std::vector<std::string> Push(const Bytes& payload) {
    handler.calls.clear();
    server.push(payload, true);
    server.push(Writer().u32(18).bytes(), true);
    PumpUntil([&] { return !handler.calls.empty() && handler.calls.back() == "18"; });
    std::vector<std::string> calls = handler.calls;
    if (!calls.empty() && calls.back() == "18") calls.pop_back();
    return calls;
  }
  RecordingHandler handler;
};

TEST_F(LobbyPushTest, EveryKindMakesItsCall) {
  service.setEventHandler(&handler);
  Bytes small = {0x10, 0x20, 0x30};
  uint8_t session[8] = {0xA1, 2, 3, 4, 5, 6, 7, 0xB8};
  struct Case {
    const char* name;
    Bytes payload;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"1", Writer().u32(1).bytes(), {"1"}},
      {"2", Writer().u32(2).bytes(), {"2"}},
      {"3", Writer().u32(3).bytes(), {"3"}},
      {"4", Writer().u32(4).u64(10).str("ann").bytes(), {"4 10 ann 1"}},
      {"5", Writer().u32(5).u64(10).str("ann").bytes(), {"4 10 ann 0"}},
      {"6", Writer().u32(6).u64(77).str("host").blob(session, 8).blob(Bytes(2000, 1)).bytes(),
       {"invite 77 host a1 2000"}},
      {"6 cut", Writer().u32(6).u64(77).str("host").bytes(), {}},
      {"7", Writer().u32(7).u64(1).str("x").u64(2).blob(small).u32(9).bytes(), {"7 2 1 x 9 [3:10..30]"}},
      {"8", Writer().u32(8).u64(1).str("x").u64(2).blob(small).u32(9).bytes(), {"7 2 1 x 9 [3:10..30]"}},
      {"9 v1", Writer().u32(9).u64(5).str("eve").u64(300).u8(1).bytes(), {"member 300 5 eve 1"}},
      {"9 v2", Writer().u32(9).u64(5).str("eve").u64(300).u8(2).u32(4).u64(301).u32(0).u32(0).bytes(),
       {"member 301 5 eve 1"}},
      {"10", Writer().u32(10).u64(5).str("eve").u64(300).u8(1).bytes(), {"member 300 5 eve 0"}},
      {"11", Writer().u32(11).u64(1).str("a").u64(2).str("b").bytes(), {"11 1 a 2 b 1"}},
      {"12 cut", Writer().u32(12).u64(1).str("a").bytes(), {"11 1 a 0  0"}},
      {"13", Writer().u32(13).u64(3).str("c").blob(small).bytes(), {"13 3 c [3:10..30] 0"}},
      {"15", Writer().u32(15).u64(3).str("c").blob(small).bytes(), {"15 3 c [3:10..30] 0"}},
      {"16", Writer().u32(16).u64(3).str("c").u64(4).str("ignored").blob(small).bytes(), {"15 3 c [3:10..30] 4"}},
      {"17", Writer().u32(17).u64(8).str("ignored").blob(session, 8).bytes(), {"sessionid 8 b8"}},
      {"17 cut", Writer().u32(17).u64(8).str("ignored").bytes(), {}},
      {"18", Writer().u32(18).bytes(), {"18"}},
      {"21", Writer().u32(21).u64(6).str("bob").blob(Bytes(5000, 0x44)).bytes(), {"text 6 bob [4096:44..44]"}},
      // A blob that cannot be read reaches the handler zero-filled at the buffer's full size.
      {"21 cut", Writer().u32(21).u64(6).str("bob").bytes(), {"text 6 bob [4096:00..00]"}},
      {"29", Writer().u32(29).u64(12).bytes(), {"logons 12"}},
      {"30 cut", Writer().u32(30).u64(1).u32(2).bytes(), {"30 1 2 -1"}},
      {"31 v1", Writer().u32(31).u8(1).bytes(), {}},
      {"31 v2",
       Writer().u32(31).u8(2).u64(50).u32(0).u32(0).u64(1).str("p").u64(2).str("q").bytes(),
       {"promoted 50 1 p 2"}},
      {"32",
       Writer().u32(32).u8(2).u64(50).u32(0).u32(0).u64(1).str("p").u64(2).str("q").u32(3).boolean(true).bytes(),
       {"kicked 50 1 2 3 1", "member 50 2 q 0"}},
      {"38", Writer().u32(38).u64(38).bytes(), {"38 38"}},
      {"41", Writer().u32(41).u64(41).bytes(), {"41 41"}},
      {"42", Writer().u32(42).u64(42).str("abcdefghi").bytes(), {"notice 42 abcdefghi"}},
      {"43", Writer().u32(43).u64(43).str("short").bytes(), {"43 43 short"}},
      {"unknown", Writer().u32(99).u64(1).bytes(), {}},
      {"no kind", Bytes{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Push(c.payload), c.calls);
  }
}

TEST_F(LobbyPushTest, WithoutHandlerOnlyAsyncResultsAreHandled) {
  QvLogCapture log;
  server.push(Writer().u32(1).bytes(), true);
  ASSERT_TRUE(PumpUntil([&] { return log.has("the event handler was not registered."); }));
  server.push(Writer().u32(20).u64(1234).u32(0).u32(0).bytes(), true);
  ASSERT_TRUE(PumpUntil([&] { return log.has("unknown task (transactionID: 1234)"); }));
}

}  // namespace
