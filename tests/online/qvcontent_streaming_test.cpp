// Content streaming end to end: locations from the test lobby server's service-50
// answers, transfers against a real nginx, and the tasks that confirm them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <chrono>
#include <string>
#include <thread>

#include "online/qvLobby/qvContentStreaming/qvContentStreaming.h"
#include "qvhttp_nginx.h"
#include "qvlobby_support.h"

using lobby_server::Reply;
using lobby_server::Results;
using lobby_wire::Writer;

namespace {

struct Location {
  std::string url;
  uint16_t serverIndex;
  std::string serverName;
  uint64_t fileID;
};

lobby_wire::Bytes Locations(const std::vector<Location>& locations) {
  Writer w;
  for (const Location& l : locations) w.str(l.url).u16(l.serverIndex).str(l.serverName).u64(l.fileID);
  return Results(static_cast<uint32_t>(locations.size()), static_cast<uint32_t>(locations.size()), w.bytes());
}

class QvContentStreamingTest : public QvLobbyServiceTest {
 protected:
  static void SetUpTestSuite() {
    QvTest_StartLibrary();
    s_nginx = new QvTestNginx("content");
  }
  static void TearDownTestSuite() {
    delete s_nginx;
    s_nginx = nullptr;
  }
  void SetUp() override {
    QvLobbyServiceTest::SetUp();
    if (!s_nginx->running()) GTEST_SKIP() << "nginx is not available here: " << s_nginx->failure();
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(Connect());
    content = new qvContentStreaming(service.getTaskManager());
    file = qvStreamFileInfo();
    std::strcpy(file.fileName, "replay.bin");
    file.slot = 2;
    file.category = 7;
  }
  void TearDown() override {
    delete content;
    content = nullptr;
    QvLobbyServiceTest::TearDown();
  }
  // Pumps the lobby and the state machine until the user task has ended.
  bool Run(const qvReference<qvRemoteTask>& task) {
    return task && QvLobby_PumpUntil(
                       [&] {
                         service.pump();
                         content->pump();
                       },
                       [&] { return task->getStatus() != QV_PENDING; }, 10000);
  }
  int CountTasks(uint8_t taskID) {
    int n = 0;
    for (const lobby_server::ReceivedTask& t : server.tasks()) n += t.service == 50 && t.task == taskID;
    return n;
  }

  static QvTestNginx* s_nginx;
  qvContentStreaming* content = nullptr;
  qvStreamFileInfo file;
};
QvTestNginx* QvContentStreamingTest::s_nginx = nullptr;

}  // namespace

TEST_F(QvContentStreamingTest, UploadGoesToTheFirstLocationThatTakesItAndIsConfirmed) {
  // The first location refuses (the server answers 404 to every method there).
  server.script(50, QV_CONTENT_TASK_UPLOAD_LOCATIONS,
                Reply{Reply::RESULT, 0,
                      Locations({{s_nginx->url("/missing-code"), 1, "first", 11},
                                 {s_nginx->url("/files/replay.bin"), 2, "second", 22}})});
  server.script(50, QV_CONTENT_TASK_POST_UPLOAD, Reply{Reply::RESULT, 0, Results(0, 0, {})});
  const char data[] = "the content of a replay";
  file.fileSize = sizeof(data) - 1;
  QvLogCapture log;
  qvReference<qvRemoteTask> task;
  ASSERT_TRUE(content->startUpload(task, file, data, nullptr, "meta", 4, "c0ffee", "tag", false, nullptr));
  ASSERT_TRUE(Run(task));
  EXPECT_EQ(task->getStatus(), QV_DONE);
  EXPECT_EQ(content->getState(), QV_CONTENT_DONE);
  EXPECT_EQ(s_nginx->served("files/replay.bin"), data);
  EXPECT_EQ(content->getFileInfo().fileID, 22u);
  EXPECT_TRUE(log.has("HTTP PUT failed for site"));
  EXPECT_FALSE(content->hasHTTPThread());

  // The post-upload task names the location used and the size sent.
  ASSERT_EQ(CountTasks(QV_CONTENT_TASK_POST_UPLOAD), 1);
  for (const lobby_server::ReceivedTask& t : server.tasks()) {
    if (t.service != 50 || t.task != QV_CONTENT_TASK_POST_UPLOAD) continue;
    lobby_wire::Reader r(t.parameters.data(), t.parameters.size());
    std::string name, serverName;
    uint16_t slot = 0, index = 0, category = 0;
    uint32_t size = 0;
    ASSERT_TRUE(r.str(&name) && r.u16(&slot) && r.u16(&index) && r.str(&serverName) && r.u32(&size) &&
                r.u16(&category));
    EXPECT_EQ(name, "replay.bin");
    EXPECT_EQ(slot, 2);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(serverName, "second");
    EXPECT_EQ(size, file.fileSize);
    EXPECT_EQ(category, 7);
  }
}

TEST_F(QvContentStreamingTest, UploadFailsWithoutLocationsOrWhenEveryLocationRefuses) {
  server.script(50, QV_CONTENT_TASK_UPLOAD_LOCATIONS, Reply{Reply::RESULT, 0, Results(0, 0, {})});
  const char data[] = "x";
  file.fileSize = 1;
  qvReference<qvRemoteTask> task;
  ASSERT_TRUE(content->startUpload(task, file, data, nullptr, nullptr, 0, nullptr, nullptr, false, nullptr));
  ASSERT_TRUE(Run(task));
  EXPECT_EQ(task->getStatus(), QV_FAILED);
  EXPECT_EQ(CountTasks(QV_CONTENT_TASK_POST_UPLOAD), 0);

  server.script(50, QV_CONTENT_TASK_UPLOAD_LOCATIONS,
                Reply{Reply::RESULT, 0,
                      Locations({{s_nginx->url("/missing-code"), 1, "a", 1},
                                 {s_nginx->url("/missing-code"), 2, "b", 2},
                                 {s_nginx->url("/missing-code"), 3, "c", 3}})});
  QvLogCapture log;
  ASSERT_TRUE(content->startUpload(task, file, data, nullptr, nullptr, 0, nullptr, nullptr, false, nullptr));
  ASSERT_TRUE(Run(task));
  EXPECT_EQ(task->getStatus(), QV_FAILED);
  EXPECT_EQ(task->getErrorCode(), QV_CONTENTSTREAMING_HTTP_ERROR);
  EXPECT_EQ(content->getHTTPResponseCode(), 404u);
  int attempts = 0;
  for (const QvLogLine& l : log.lines) attempts += l.message.find("HTTP PUT failed for site") != std::string::npos;
  EXPECT_EQ(attempts, 3);
  EXPECT_TRUE(log.has("HTTP PUT failed"));

  // A failing pre-transfer task hands its own error to the user task.
  server.script(50, QV_CONTENT_TASK_UPLOAD_LOCATIONS, Reply{Reply::ERROR, 101, {}});
  ASSERT_TRUE(content->startUpload(task, file, data, nullptr, nullptr, 0, nullptr, nullptr, false, nullptr));
  ASSERT_TRUE(Run(task));
  EXPECT_EQ(task->getStatus(), QV_FAILED);
  EXPECT_EQ(task->getErrorCode(), QV_ACCESS_DENIED);
}

TEST_F(QvContentStreamingTest, StreamedUploadsAreConfirmedAndShortSourcesFail) {
  server.script(50, QV_CONTENT_TASK_UPLOAD_LOCATIONS,
                Reply{Reply::RESULT, 0, Locations({{s_nginx->url("/files/streamed.bin"), 1, "a", 5}})});
  server.script(50, QV_CONTENT_TASK_UPLOAD_CONFIRM, Reply{Reply::RESULT, 0, Results(0, 0, {})});
  // Produces 900 bytes, whatever the file claims.
  struct Source : qvHTTPUploadStream {
    uint32_t read(void* d, uint32_t n, uint32_t offset) override {
      uint32_t k = offset >= 900 ? 0 : std::min<uint32_t>(n, 900 - offset);
      std::memset(d, 'z', k);
      return k;
    }
  } source;
  // Unknown size: sent chunked, and the confirmation carries the bytes really sent.
  file.fileSize = 0;
  qvReference<qvRemoteTask> task;
  ASSERT_TRUE(content->startUpload(task, file, nullptr, &source, nullptr, 0, nullptr, nullptr, true, nullptr));
  ASSERT_TRUE(Run(task));
  ASSERT_EQ(task->getStatus(), QV_DONE);
  EXPECT_EQ(s_nginx->served("files/streamed.bin"), std::string(900, 'z'));
  ASSERT_EQ(CountTasks(QV_CONTENT_TASK_UPLOAD_CONFIRM), 1);
  for (const lobby_server::ReceivedTask& t : server.tasks()) {
    if (t.service != 50 || t.task != QV_CONTENT_TASK_UPLOAD_CONFIRM) continue;
    lobby_wire::Reader r(t.parameters.data(), t.parameters.size());
    uint64_t id = 0;
    uint32_t size = 0;
    ASSERT_TRUE(r.u64(&id) && r.u32(&size));
    EXPECT_EQ(id, 5u);
    EXPECT_EQ(size, 900u);
  }

  // A source that ends before the 1000 bytes it announced fails at once instead of
  // leaving the server waiting for the rest.
  file.fileSize = 1000;
  QvLogCapture log;
  ASSERT_TRUE(content->startUpload(task, file, nullptr, &source, nullptr, 0, nullptr, nullptr, true, nullptr));
  ASSERT_TRUE(Run(task));
  EXPECT_EQ(task->getStatus(), QV_FAILED);
  EXPECT_EQ(task->getErrorCode(), QV_CONTENTSTREAMING_HTTP_ERROR);
  EXPECT_TRUE(log.has("Upload source ended after 900 of 1000 bytes"));
  EXPECT_EQ(CountTasks(QV_CONTENT_TASK_UPLOAD_CONFIRM), 1);
}

TEST_F(QvContentStreamingTest, DownloadSetsItsResultCount) {
  s_nginx->writeFile("down.bin", "downloaded bytes");
  server.script(50, QV_CONTENT_TASK_DOWNLOAD_LOCATION, Reply{Reply::RESULT, 0, Results(0, 0, {})});
  std::strcpy(file.url, s_nginx->url("/down.bin").c_str());
  char buffer[64] = {};
  qvReference<qvRemoteTask> task;
  content->setKeepHTTPThreadAlive(true);
  ASSERT_TRUE(content->startDownload(task, &file, buffer, sizeof(buffer), nullptr, 0, 0));
  ASSERT_TRUE(Run(task));
  EXPECT_EQ(task->getStatus(), QV_DONE);
  EXPECT_EQ(task->getNumResults(), 1u);
  EXPECT_STREQ(buffer, "downloaded bytes");
  EXPECT_EQ(content->getHTTPResponseCode(), 200u);
  EXPECT_TRUE(content->hasHTTPThread());

  std::strcpy(file.url, s_nginx->url("/not-there.bin").c_str());
  ASSERT_TRUE(content->startDownload(task, &file, buffer, sizeof(buffer), nullptr, 0, 0));
  ASSERT_TRUE(Run(task));
  EXPECT_EQ(task->getStatus(), QV_FAILED);
  EXPECT_EQ(task->getErrorCode(), QV_CONTENTSTREAMING_HTTP_ERROR);
  EXPECT_EQ(task->getNumResults(), 0u);
  content->setKeepHTTPThreadAlive(false);
  EXPECT_FALSE(content->hasHTTPThread());
}

TEST_F(QvContentStreamingTest, DeleteVisitsEveryLocation) {
  s_nginx->writeFile("d1.bin", "1");
  s_nginx->writeFile("d2.bin", "2");
  server.script(50, QV_CONTENT_TASK_DELETE_LOCATIONS,
                Reply{Reply::RESULT, 0,
                      Locations({{s_nginx->url("/d1.bin"), 1, "a", 1}, {s_nginx->url("/d2.bin"), 2, "b", 1}})});
  qvReference<qvRemoteTask> task;
  ASSERT_TRUE(content->startDeleteFile(task, file));
  ASSERT_TRUE(Run(task));
  EXPECT_EQ(task->getStatus(), QV_DONE);
  EXPECT_FALSE(std::filesystem::exists(s_nginx->www() / "d1.bin"));
  EXPECT_FALSE(std::filesystem::exists(s_nginx->www() / "d2.bin"));
}

TEST_F(QvContentStreamingTest, CancellingTheUserTaskAbortsTheTransfer) {
  s_nginx->writeFile("large.bin", std::string(4 << 20, 'y'));
  server.script(50, QV_CONTENT_TASK_DOWNLOAD_LOCATION, Reply{Reply::RESULT, 0, Results(0, 0, {})});
  std::strcpy(file.url, s_nginx->url("/large.bin").c_str());
  struct Slow : qvHTTPDownloadStream {
    uint32_t write(const void*, uint32_t n) override {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return n;
    }
  } sink;
  QvLogCapture log;
  qvReference<qvRemoteTask> task;
  ASSERT_TRUE(content->startDownload(task, &file, nullptr, 0, &sink, 0, 0));
  ASSERT_TRUE(QvLobby_PumpUntil(
      [&] {
        service.pump();
        content->pump();
      },
      [&] { return content->getState() == QV_CONTENT_HTTP_OPERATION; }, 5000));
  task->cancel();
  ASSERT_TRUE(QvLobby_PumpUntil(
      [&] {
        service.pump();
        content->pump();
      },
      [&] { return content->getState() == QV_CONTENT_FAILED; }, 10000));
  EXPECT_TRUE(log.has("Aborting HTTP operation"));
  EXPECT_EQ(task->getErrorCode(), QV_CONTENTSTREAMING_HTTP_ERROR);
}
