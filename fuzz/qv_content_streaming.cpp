// Content streaming against the test lobby server and an HTTP server of the harness on
// loopback: the lobby answers the pre-transfer request with locations built from the input
// (every one on the harness's server, or on a closed loopback port), and the HTTP server
// answers each request the transfer makes with the next part of the input, as it is.
// "$HTTP" in an answer stands for the harness server's "http://127.0.0.1:<port>", "$OTHER"
// for a closed port's. An answer whose Location header could name any other host is passed
// over, so that a transfer never leaves loopback.
//
// Input: byte 0 options (bits 0-1 the operation: upload, download, delete, copy; bit 2 a
// stream instead of memory; bit 3 confirm the upload; bits 4-5 the pre-transfer answer's
// form; bit 6 the post-transfer task fails), byte 1 the number of locations (0-3), each
// location (a byte of kind, a 1-byte-length path, a 2-byte server index, a 1-byte-length
// server name, 8-byte file id, a 1-byte-length copy destination), a 2-byte file size, a
// 2-byte buffer size, 2-byte range start and end, then the HTTP answers (each a 2-byte
// length and its bytes).
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "online/qvLobby/qvContentStreaming/qvContentStreaming.h"
#include "lobby_support.h"
#include "loopback_http.h"

namespace {
using lobby_server::Reply;
using lobby_wire::Writer;

constexpr uint8_t kService = 50;
constexpr size_t kMaxAnswers = 8;

std::string Here() { return "http://127.0.0.1:" + std::to_string(fuzzsupport::HttpListener().port); }
const char* kClosed = "http://127.0.0.1:1";

bool StartsWith(const std::string& text, size_t at, const char* prefix) {
  return text.compare(at, std::strlen(prefix), prefix) == 0;
}

// A redirect may go only to a path of the same server or to "$HTTP/..." or "$OTHER/...";
// a folded header line could carry a Location past that check, so none is taken.
bool RedirectsStayOnLoopback(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\n' && (text[i + 1] == ' ' || text[i + 1] == '\t')) return false;
  }
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (size_t at = lower.find("location"); at != std::string::npos; at = lower.find("location", at + 1)) {
    size_t p = at + 8;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    if (p >= text.size() || text[p] != ':') continue;
    ++p;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    if (StartsWith(text, p, "$HTTP/") || StartsWith(text, p, "$OTHER/")) continue;
    if (p + 1 < text.size() && text[p] == '/' && std::isalnum(static_cast<unsigned char>(text[p + 1]))) continue;
    return false;
  }
  return true;
}

std::string WithHosts(std::string text) {
  const std::string here = Here();
  for (size_t at = text.find("$HTTP"); at != std::string::npos; at = text.find("$HTTP", at + here.size()))
    text.replace(at, 5, here);
  for (size_t at = text.find("$OTHER"); at != std::string::npos; at = text.find("$OTHER", at + 1))
    text.replace(at, 6, kClosed);
  return text;
}

// Path characters only: the host of a location is the harness's, whatever follows it.
std::string Path(const std::vector<uint8_t>& bytes) {
  std::string path = "/";
  for (uint8_t b : bytes) {
    if (std::isalnum(b) || std::strchr("/._~%-?=&", b) != nullptr) path += static_cast<char>(b);
  }
  return path;
}

struct Location {
  std::string url;
  uint16_t serverIndex = 0;
  std::string serverName;
  uint64_t fileID = 0;
  std::string destination;
};

std::string Text(fuzzsupport::Input& in) {
  std::vector<uint8_t> b = in.bytes(in.u8());
  std::string s;
  for (uint8_t c : b) {
    if (c != 0) s += static_cast<char>(c);
  }
  return s;
}

// The sink takes at most a few kilobytes, then fewer bytes than offered (the transfer's end).
struct Sink : qvHTTPDownloadStream {
  uint32_t limit = 0;
  uint32_t taken = 0;
  uint32_t write(const void* data, uint32_t length) override {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t n = length < limit - taken ? length : limit - taken;
    for (uint32_t i = 0; i < n; ++i) sum += bytes[i];
    taken += n;
    return n;
  }
  uint32_t sum = 0;
};

// The source produces `produce` bytes, whatever size the file claims.
struct Source : qvHTTPUploadStream {
  uint32_t produce = 0;
  uint32_t read(void* destination, uint32_t length, uint32_t offset) override {
    uint32_t n = offset >= produce ? 0 : (produce - offset < length ? produce - offset : length);
    std::memset(destination, 'z', n);
    return n;
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzsupport::LobbySetup* setup = [] {
    // A proxy named in the environment would take the requests off loopback.
    setenv("no_proxy", "*", 1);
    setenv("NO_PROXY", "*", 1);
    fuzzsupport::ListenOnLoopback();
    return new fuzzsupport::LobbySetup();
  }();
  if (size < 2 || size > 32768) return 0;
  fuzzsupport::Input in{data, size};
  const uint8_t options = in.u8();
  const int operation = options & 3;
  const bool stream = (options & 4) != 0;
  std::vector<Location> locations(in.u8() % 4);
  for (Location& l : locations) {
    uint8_t kind = in.u8();
    std::string path = Path(in.bytes(in.u8()));
    l.url = kind % 8 == 1 ? kClosed + path : kind % 8 == 2 ? std::string() : Here() + path;
    l.serverIndex = in.u16();
    l.serverName = Text(in);
    l.fileID = static_cast<uint64_t>(in.u32()) << 32 | in.u32();
    l.destination = Text(in);
  }
  const uint32_t fileSize = in.u16();
  const uint32_t bufferSize = in.u16();
  const uint32_t rangeStart = in.u16();
  const uint32_t rangeEnd = in.u16();
  fuzzsupport::LoopbackHttpServer http;
  while (in.more() && http.answers.size() < kMaxAnswers) {
    std::vector<uint8_t> b = in.bytes(in.u16());
    std::string answer(b.begin(), b.end());
    if (!RedirectsStayOnLoopback(answer)) return 0;
    http.answers.push_back(WithHosts(answer));
  }
  if (!setup->ready()) return 0;

  // The pre-transfer answer: the locations (a copy's with their destinations), or an error.
  Writer records;
  for (const Location& l : locations) {
    records.str(l.url).u16(l.serverIndex).str(l.serverName).u64(l.fileID);
    if (operation == 3) records.str(l.destination).u32(l.serverIndex);
  }
  const uint32_t count = operation == 1 ? 0 : static_cast<uint32_t>(locations.size());
  Reply pre{Reply::RESULT, 0, lobby_server::Results(count, count, operation == 1 ? lobby_wire::Bytes() : records.bytes())};
  switch ((options >> 4) & 3) {
    case 1: pre = Reply{Reply::ERROR, 101, {}}; break;
    case 2: pre.kind = Reply::ASYNC; break;
    default: break;
  }
  const Reply post = (options & 0x40) != 0 ? Reply{Reply::ERROR, 101, {}}
                                           : Reply{Reply::RESULT, 0, lobby_server::Results(0, 0, {})};
  static const uint8_t kPreTasks[4] = {QV_CONTENT_TASK_UPLOAD_LOCATIONS, QV_CONTENT_TASK_DOWNLOAD_LOCATION,
                                       QV_CONTENT_TASK_DELETE_LOCATIONS, QV_CONTENT_TASK_COPY_LOCATIONS};
  setup->server.script(kService, kPreTasks[operation], pre);
  setup->server.script(kService, QV_CONTENT_TASK_POST_UPLOAD, post);
  setup->server.script(kService, QV_CONTENT_TASK_UPLOAD_CONFIRM, post);
  if (operation == 3) setup->server.script(kService, QV_CONTENT_TASK_COPY_CONFIRM, post);

  qvContentStreaming content(setup->service.getTaskManager());
  qvStreamFileInfo file;
  std::strcpy(file.fileName, "fuzz.bin");
  file.fileSize = fileSize;
  std::string url = locations.empty() ? Here() + "/file" : locations[0].url;
  std::memcpy(file.url, url.c_str(), url.size() < sizeof(file.url) ? url.size() + 1 : sizeof(file.url) - 1);
  std::vector<uint8_t> memory(bufferSize > fileSize ? bufferSize : fileSize, 'm');
  Source source;
  source.produce = bufferSize;
  Sink sink;
  sink.limit = bufferSize;
  qvStreamURLInfo urlResult;
  qvReference<qvRemoteTask> task;
  bool started = false;
  switch (operation) {
    case 0:
      started = content.startUpload(task, file, stream ? nullptr : memory.data(), stream ? &source : nullptr, "meta", 4,
                                    (options & 0x80) != 0 ? "c0ffee" : nullptr, "tag", (options & 8) != 0, &urlResult);
      break;
    case 1:
      started = content.startDownload(task, &file, stream ? nullptr : memory.data(), bufferSize,
                                      stream ? &sink : nullptr, rangeStart, rangeEnd);
      break;
    case 2: started = content.startDeleteFile(task, file); break;
    default: started = content.startCopy(task, file, &urlResult); break;
  }
  if (!started || !task) return 0;
  // Each turn lasts about a millisecond; a normal run ends within a few dozen.
  for (int i = 0; i < 6000 && task->getStatus() == QV_PENDING; ++i) {
    setup->service.pump();
    content.pump();
    http.step();
    Plat_Sleep(1);
  }
  if (task->getStatus() == QV_PENDING) abort();  // an operation that never ends
  const int32_t state = content.getState();
  if (state != QV_CONTENT_DONE && state != QV_CONTENT_FAILED) abort();
  if ((state == QV_CONTENT_DONE) != (task->getStatus() == QV_DONE)) abort();
  if (sink.taken > sink.limit) abort();
  http.close();
  return 0;
}
