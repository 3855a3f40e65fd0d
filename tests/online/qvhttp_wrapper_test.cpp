// The HTTP wrapper against a real nginx on loopback: plain and TLS downloads, ranges,
// uploads from buffers and streams, WebDAV copy and delete, redirects and failures.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "online/qvLobby/qvHTTPWrapper/qvHTTPWrapper.h"
#include "online_support.h"
#include "qvhttp_nginx.h"

namespace {

// Polls the wrapper until its request is no longer in progress (generous bound).
int32_t waitDone(qvHTTPWrapper& http) {
  for (int i = 0; i < 3000 && http.getStatus() == QV_HTTP_STATUS_IN_PROGRESS; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return http.getStatus();
}

class StringSink : public qvHTTPDownloadStream {
 public:
  uint32_t write(const void* data, uint32_t length) override {
    text.append(static_cast<const char*>(data), length);
    return length;
  }
  std::string text;
};

// Produces `total` bytes in small pieces; its size is not told to the wrapper.
class PatternSource : public qvHTTPUploadStream {
 public:
  explicit PatternSource(uint32_t total) : total(total) {}
  uint32_t read(void* destination, uint32_t length, uint32_t offset) override {
    if (offset >= total) return 0;
    uint32_t n = std::min<uint32_t>({length, total - offset, 1000});
    for (uint32_t i = 0; i < n; ++i) static_cast<char*>(destination)[i] = static_cast<char>('a' + (offset + i) % 26);
    return n;
  }
  static std::string expected(uint32_t total) {
    std::string s;
    for (uint32_t i = 0; i < total; ++i) s += static_cast<char>('a' + i % 26);
    return s;
  }
  uint32_t total;
};

// A sink that never finishes: the test aborts the transfer through it.
class SlowSink : public qvHTTPDownloadStream {
 public:
  uint32_t write(const void*, uint32_t length) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ++calls;
    return length;
  }
  std::atomic<int> calls{0};
};

const char* kRedirects =
    "    location = /to-other-host { return 307 http://localhost:PORT/put-target; }\n"
    "    location = /to-same-host { return 307 http://127.0.0.1:PORT/put-target; }\n"
    "    location = /get-other-host { return 302 http://localhost:PORT/hello.txt; }\n"
    "    location = /to-ftp { return 302 ftp://127.0.0.1:PORT/hello.txt; }\n";

class QvHttpWrapperTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    QvTest_StartLibrary();
    s_nginx = new QvTestNginx("wrapper", kRedirects);
  }
  static void TearDownTestSuite() {
    delete s_nginx;
    s_nginx = nullptr;
  }
  void SetUp() override {
    if (!s_nginx->running()) GTEST_SKIP() << "nginx is not available here: " << s_nginx->failure();
  }
  static QvTestNginx* s_nginx;
};
QvTestNginx* QvHttpWrapperTest::s_nginx = nullptr;

}  // namespace

TEST(QvHttpUrl, ParsesHostPathAndPort) {
  QvTest_StartLibrary();
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    const char* path;
    uint16_t port;
    const char* text;
  };
  std::string longHost = "http://" + std::string(400, 'h') + "/x";
  const Case cases[] = {
      {"http://example.org/a/b", true, "example.org", "/a/b", 80, nullptr},
      {"https://example.org/a", true, "example.org", "/a", 443, nullptr},
      {"http://example.org:8080/a", true, "example.org", "/a", 8080, nullptr},
      {"ftp://example.org/a", false, nullptr, nullptr, 0, "expected: http(s)://"},
      {"http://example.org", false, nullptr, nullptr, 0, "expected: proto://"},
      {"http://example.org:0/a", false, nullptr, nullptr, 0, "expected: proto://"},
      {"http://example.org/a:b", false, nullptr, nullptr, 0, "expected: proto://"},
      {"http:", false, nullptr, nullptr, 0, "expected: proto://"},
      {longHost.c_str(), false, nullptr, nullptr, 0, "QV_MAX_SERVER_HOST_SIZE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    QvLogCapture log;
    char host[QV_MAX_SERVER_HOST_SIZE] = "";
    const char* path = nullptr;
    uint16_t port = 0;
    ASSERT_EQ(qvHTTPWrapperBase::parseURL(c.url, host, &path, &port), c.ok);
    if (c.ok) {
      EXPECT_STREQ(host, c.host);
      EXPECT_STREQ(path, c.path);
      EXPECT_EQ(port, c.port);
    } else {
      EXPECT_TRUE(log.has(c.text));
    }
  }
  EXPECT_EQ(qvHTTPWrapperBase::getPortFromURL("http://a.b:81/x"), 81);
  EXPECT_EQ(qvHTTPWrapperBase::getPortFromURL("http://a.b/x"), 0);
  EXPECT_EQ(qvHTTPWrapperBase::getPortFromURL("a.b:70000/x"), 0);
}

TEST_F(QvHttpWrapperTest, GetIntoBufferAndSinkWithRanges) {
  s_nginx->writeFile("data.txt", "0123456789abcdefghijklmnopqrstuvwxyz");
  qvHTTPWrapper http;
  char buffer[64] = {};
  ASSERT_EQ(http.startGet(s_nginx->url("/data.txt").c_str(), buffer, sizeof(buffer), nullptr, 7, 0, 0),
            QV_HTTP_STATUS_IN_PROGRESS);
  ASSERT_EQ(waitDone(http), QV_HTTP_STATUS_DONE);
  EXPECT_EQ(http.getResponseCode(), 200u);
  EXPECT_EQ(std::string(buffer, http.getBytesTransferred()), "0123456789abcdefghijklmnopqrstuvwxyz");

  struct Range {
    uint32_t start, end;
    const char* body;
    uint32_t code;
  };
  const Range ranges[] = {{30, 0, "uvwxyz", 206}, {10, 15, "abcdef", 206}};
  for (const Range& r : ranges) {
    StringSink sink;
    http.startGet(s_nginx->url("/data.txt").c_str(), nullptr, 0, &sink, 7, r.start, r.end);
    ASSERT_EQ(waitDone(http), QV_HTTP_STATUS_DONE);
    EXPECT_EQ(sink.text, r.body);
    EXPECT_EQ(http.getResponseCode(), r.code);
  }

  // The request headers as the server saw them.
  StringSink echo;
  http.startGet(s_nginx->url("/echo").c_str(), nullptr, 0, &echo, 12345678901234ull, 100, 0);
  ASSERT_EQ(waitDone(http), QV_HTTP_STATUS_DONE);
  EXPECT_EQ(echo.text.substr(0, echo.text.find("||")), "12345678901234|bytes=100-");
}

TEST_F(QvHttpWrapperTest, FailuresEndAsFailedWithTheirCode) {
  s_nginx->writeFile("twenty.txt", "01234567890123456789");
  qvHTTPWrapper http;
  {
    QvLogCapture log;
    char small[10];
    http.startGet(s_nginx->url("/twenty.txt").c_str(), small, sizeof(small), nullptr, 1, 0, 0);
    EXPECT_EQ(waitDone(http), QV_HTTP_STATUS_FAILED);
    EXPECT_TRUE(log.has("Not enough space in user supplied userBuffer"));
  }
  StringSink sink;
  http.startGet(s_nginx->url("/missing-code").c_str(), nullptr, 0, &sink, 1, 0, 0);
  EXPECT_EQ(waitDone(http), QV_HTTP_STATUS_FAILED);
  EXPECT_EQ(http.getResponseCode(), 404u);
  http.startGet(s_nginx->url("/empty").c_str(), nullptr, 0, &sink, 1, 0, 0);
  EXPECT_EQ(waitDone(http), QV_HTTP_STATUS_DONE);
  EXPECT_EQ(http.getResponseCode(), 204u);
  // Set-up failures never reach the worker.
  EXPECT_EQ(http.startCopy("nope", s_nginx->url("/b").c_str(), 1), QV_HTTP_STATUS_NOT_STARTED);
  EXPECT_EQ(http.startGet(nullptr, nullptr, 0, &sink, 1, 0, 0), QV_HTTP_STATUS_NOT_STARTED);
}

TEST_F(QvHttpWrapperTest, PutFromBufferAndChunkedStreamThenCopyAndDelete) {
  qvHTTPWrapper http;
  const char body[] = "uploaded from a buffer";
  ASSERT_EQ(http.startPut(s_nginx->url("/up/a.txt").c_str(), body, nullptr, sizeof(body) - 1, 3, "abc"),
            QV_HTTP_STATUS_IN_PROGRESS);
  ASSERT_EQ(waitDone(http), QV_HTTP_STATUS_DONE);
  EXPECT_EQ(s_nginx->served("up/a.txt"), body);

  PatternSource source(70000);
  http.startPut(s_nginx->url("/up/stream.bin").c_str(), nullptr, &source, 0, 3, nullptr);
  ASSERT_EQ(waitDone(http), QV_HTTP_STATUS_DONE);
  EXPECT_EQ(s_nginx->served("up/stream.bin"), PatternSource::expected(70000));
  EXPECT_EQ(http.getBytesTransferred(), 70000u);

  http.startCopy(s_nginx->url("/up/a.txt").c_str(), s_nginx->url("/up/copy.txt").c_str(), 4);
  ASSERT_EQ(waitDone(http), QV_HTTP_STATUS_DONE) << http.getResponseCode();
  EXPECT_EQ(s_nginx->served("up/copy.txt"), body);

  http.startDelete(s_nginx->url("/up/a.txt").c_str(), 5);
  ASSERT_EQ(waitDone(http), QV_HTTP_STATUS_DONE);
  EXPECT_FALSE(std::filesystem::exists(s_nginx->www() / "up" / "a.txt"));
  http.startDelete(s_nginx->url("/up/a.txt").c_str(), 5);
  EXPECT_EQ(waitDone(http), QV_HTTP_STATUS_FAILED);
  EXPECT_EQ(http.getResponseCode(), 404u);
}

TEST_F(QvHttpWrapperTest, ACopyWhoseDestinationHoldsALineBreakIsRefusedBeforeAnyRequest) {
  s_nginx->writeFile("copy-src.txt", "source");
  const std::string base = s_nginx->url("/copied.txt");
  const std::string bad[] = {base + "\r\nX-Extra: 1", base + "\nX-Extra: 1", base + "\r", "\r\n" + base};
  qvHTTPWrapper http;
  for (const std::string& destination : bad) {
    QvLogCapture log;
    EXPECT_EQ(http.startCopy(s_nginx->url("/copy-src.txt").c_str(), destination.c_str(), 1),
              QV_HTTP_STATUS_NOT_STARTED);
    EXPECT_TRUE(log.has("HTTP COPY refused"));
  }
  EXPECT_FALSE(std::filesystem::exists(s_nginx->www() / "copied.txt"));
  // The wrapper is still usable for a sound copy afterwards.
  ASSERT_EQ(http.startCopy(s_nginx->url("/copy-src.txt").c_str(), base.c_str(), 2), QV_HTTP_STATUS_IN_PROGRESS);
  ASSERT_EQ(waitDone(http), QV_HTTP_STATUS_DONE) << http.getResponseCode();
  EXPECT_EQ(s_nginx->served("copied.txt"), "source");
}

TEST_F(QvHttpWrapperTest, RedirectsStayOnWebProtocolsAndPutStaysOnItsHost) {
  s_nginx->writeFile("hello.txt", "hello");
  qvHTTPWrapper http;
  const char body[] = "redirected";
  {
    QvLogCapture log;
    http.startPut(s_nginx->url("/to-other-host").c_str(), body, nullptr, sizeof(body) - 1, 1, nullptr);
    EXPECT_EQ(waitDone(http), QV_HTTP_STATUS_FAILED);
    EXPECT_EQ(http.getResponseCode(), 307u);
    EXPECT_TRUE(log.has("Redirect to another host refused"));
    EXPECT_FALSE(std::filesystem::exists(s_nginx->www() / "put-target"));
  }
  http.startPut(s_nginx->url("/to-same-host").c_str(), body, nullptr, sizeof(body) - 1, 1, nullptr);
  ASSERT_EQ(waitDone(http), QV_HTTP_STATUS_DONE);
  EXPECT_EQ(s_nginx->served("put-target"), body);

  StringSink sink;
  http.startGet(s_nginx->url("/get-other-host").c_str(), nullptr, 0, &sink, 1, 0, 0);
  ASSERT_EQ(waitDone(http), QV_HTTP_STATUS_DONE);
  EXPECT_EQ(sink.text, "hello");
  http.startGet(s_nginx->url("/to-ftp").c_str(), nullptr, 0, &sink, 1, 0, 0);
  EXPECT_EQ(waitDone(http), QV_HTTP_STATUS_FAILED);
}

TEST_F(QvHttpWrapperTest, TlsIsVerifiedAgainstTheGivenAuthority) {
  s_nginx->writeFile("secure.txt", "secret-free content");
  struct Case {
    std::string ca;
    const char* host;
    int32_t status;
  };
  const Case cases[] = {
      {s_nginx->caFile(), "127.0.0.1", QV_HTTP_STATUS_DONE},
      {s_nginx->caFile(), "localhost", QV_HTTP_STATUS_DONE},
      {s_nginx->otherCAFile(), "127.0.0.1", QV_HTTP_STATUS_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ca + " " + c.host);
    qvHTTPWrapper http;
    http.setCAFile(c.ca.c_str());
    StringSink sink;
    http.startGet(s_nginx->tlsURL(c.host, "/secure.txt").c_str(), nullptr, 0, &sink, 1, 0, 0);
    ASSERT_EQ(waitDone(http), c.status);
    if (c.status == QV_HTTP_STATUS_DONE) {
      EXPECT_EQ(sink.text, "secret-free content");
    }
  }
}

TEST_F(QvHttpWrapperTest, AbortEndsARunningTransferAsFailed) {
  s_nginx->writeFile("big.bin", std::string(4 << 20, 'x'));
  qvHTTPWrapper http;
  SlowSink sink;
  QvLogCapture log;
  http.startGet(s_nginx->url("/big.bin").c_str(), nullptr, 0, &sink, 1, 0, 0);
  for (int i = 0; i < 500 && sink.calls.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  http.abortTransfer();
  EXPECT_TRUE(http.isAborting());
  EXPECT_EQ(waitDone(http), QV_HTTP_STATUS_FAILED);
  EXPECT_TRUE(log.has("HTTP operation returned error: "));
  // The wrapper takes the next request after an abort; stopping the thread is repeatable.
  http.stopThread();
  http.stopThread();
  StringSink next;
  s_nginx->writeFile("small.txt", "ok");
  http.startGet(s_nginx->url("/small.txt").c_str(), nullptr, 0, &next, 1, 0, 0);
  EXPECT_EQ(waitDone(http), QV_HTTP_STATUS_DONE);
  EXPECT_EQ(next.text, "ok");
}

// While the worker runs a request it owns the prepared handle: a second request set up
// meanwhile is refused as not started and leaves the running transfer alone.
TEST_F(QvHttpWrapperTest, ARequestSetUpDuringATransferIsRefusedAndTheTransferRunsOn) {
  s_nginx->writeFile("busy.bin", std::string(4 << 20, 'x'));
  qvHTTPWrapper http;
  SlowSink sink;
  ASSERT_EQ(http.startGet(s_nginx->url("/busy.bin").c_str(), nullptr, 0, &sink, 1, 0, 0), QV_HTTP_STATUS_IN_PROGRESS);
  for (int i = 0; i < 500 && sink.calls.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GT(sink.calls.load(), 0);

  char buffer[16];
  const std::string url = s_nginx->url("/busy.bin");
  EXPECT_EQ(http.startGet(url.c_str(), buffer, sizeof(buffer), nullptr, 2, 0, 0), QV_HTTP_STATUS_NOT_STARTED);
  EXPECT_EQ(http.startPut(url.c_str(), buffer, nullptr, sizeof(buffer), 2, nullptr), QV_HTTP_STATUS_NOT_STARTED);
  EXPECT_EQ(http.startCopy(url.c_str(), url.c_str(), 2), QV_HTTP_STATUS_NOT_STARTED);
  EXPECT_EQ(http.startDelete(url.c_str(), 2), QV_HTTP_STATUS_NOT_STARTED);
  EXPECT_EQ(http.getStatus(), QV_HTTP_STATUS_IN_PROGRESS);

  // The first transfer is still the worker's: it keeps moving and ends as aborted.
  int before = sink.calls.load();
  for (int i = 0; i < 500 && sink.calls.load() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GT(sink.calls.load(), before);
  QvLogCapture log;
  http.abortTransfer();
  EXPECT_EQ(waitDone(http), QV_HTTP_STATUS_FAILED);
  EXPECT_TRUE(log.has("HTTP operation returned error: "));
}
