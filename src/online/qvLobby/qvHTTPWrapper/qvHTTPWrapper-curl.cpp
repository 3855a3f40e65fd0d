#include <curl/curl.h>

#include <cstring>

#include "online/qvCore/qvMemory/qvMemory.h"
#include "online/qvCore/qvUtilities/qvStringUtils.h"
#include "online/qvLobby/qvHTTPWrapper/qvHTTPWrapper.h"
#include "online/qvPlatform/qvLog.h"
#include "platform/main_wait.h"

#define QV_LOG_FILE "qvLobby/qvHTTPWrapper/qvHTTPWrapper-curl"

namespace {
constexpr const char* kChannel = "http";
constexpr const char* kSslChannel = "ssl";
constexpr const char* kWebProtocols = "http,https";

void* curlMalloc(size_t size) { return qvMemory::allocate(size); }
void curlFree(void* p) { qvMemory::deallocate(p); }
void* curlRealloc(void* p, size_t size) { return qvMemory::reallocate(p, size); }
char* curlStrdup(const char* text) {
  size_t length = std::strlen(text) + 1;
  char* copy = static_cast<char*>(qvMemory::allocate(length));
  if (copy != nullptr) std::memcpy(copy, text, length);
  return copy;
}
void* curlCalloc(size_t count, size_t size) {
  if (size != 0 && count > static_cast<size_t>(-1) / size) return nullptr;
  void* p = qvMemory::allocate(count * size);
  if (p != nullptr) std::memset(p, 0, count * size);
  return p;
}

CURL* easy(void* handle) { return static_cast<CURL*>(handle); }

bool isWebURL(const char* url) { return std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0; }
}  // namespace

qvHTTPWrapper::qvHTTPWrapper()
    : m_curl(nullptr), m_headers(nullptr), m_bytesTransferred(0), m_uploadOffset(0), m_downloadOffset(0),
      m_downloadStream(nullptr), m_downloadBuffer(nullptr), m_downloadBufferSize(0), m_uploadStream(nullptr),
      m_uploadBuffer(nullptr), m_uploadSize(0), m_abort(false), m_transferRate(0.0f), m_certificateFile(nullptr),
      m_responseCode(0), m_verbose(false), m_progress(false), m_sameHostRedirectsOnly(true), m_requestPort(0) {
  m_errorBuffer[0] = '\0';
  m_requestHost[0] = '\0';
  curl_global_init_mem(CURL_GLOBAL_SSL, curlMalloc, curlFree, curlRealloc, curlStrdup, curlCalloc);
}

qvHTTPWrapper::~qvHTTPWrapper() {
  setCAFile(nullptr);
  m_abort.store(true);
  stopThread();
  if (m_curl != nullptr) curl_easy_cleanup(easy(m_curl));
  if (m_headers != nullptr) curl_slist_free_all(m_headers);
  curl_global_cleanup();
}

void qvHTTPWrapper::setCAFile(const char* path) {
  if (m_certificateFile != nullptr) qvMemory::deallocate(m_certificateFile);
  m_certificateFile = path != nullptr ? curlStrdup(path) : nullptr;
}

float qvHTTPWrapper::getTransferRate() {
  if (m_status.load() == QV_HTTP_STATUS_IN_PROGRESS) {
    float elapsed = m_stopwatch.getElapsedTimeInSeconds();
    m_transferRate.store(elapsed < 0.1f ? 0.0f : static_cast<float>(m_bytesTransferred.load()) / elapsed);
  }
  return m_transferRate.load();
}

bool qvHTTPWrapper::beginSetup() {
  m_bytesTransferred.store(0);
  m_uploadOffset = 0;
  m_downloadOffset = 0;
  m_transferRate.store(0.0f);
  m_downloadStream = nullptr;
  m_downloadBuffer = nullptr;
  m_downloadBufferSize = 0;
  m_uploadStream = nullptr;
  m_uploadBuffer = nullptr;
  m_uploadSize = 0;
  m_abort.store(false);
  m_responseCode.store(0);
  m_errorBuffer[0] = '\0';
  m_status.store(QV_HTTP_STATUS_NOT_STARTED);
  if (m_curl != nullptr) curl_easy_cleanup(easy(m_curl));
  m_curl = curl_easy_init();
  if (m_headers != nullptr) {
    curl_slist_free_all(m_headers);
    m_headers = nullptr;
  }
  return m_curl != nullptr;
}

bool qvHTTPWrapper::addHeader(const char* text) {
  curl_slist* list = curl_slist_append(m_headers, text);
  if (list == nullptr) return false;
  m_headers = list;
  return true;
}

bool qvHTTPWrapper::setCommonOptions(uint64_t transactionID) {
  CURL* c = easy(m_curl);
  char header[45];
  qvSnprintf(header, sizeof(header), "X-TransactionID: %llu", static_cast<unsigned long long>(transactionID));
  bool ok = addHeader(header);
  ok &= curl_easy_setopt(c, CURLOPT_VERBOSE, m_verbose ? 1L : 0L) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_CERTINFO, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, kWebProtocols) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, kWebProtocols) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(QV_HTTP_MAX_REDIRECTS)) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_SSLCERTTYPE, "PEM") == CURLE_OK;
  if (m_certificateFile != nullptr) ok &= curl_easy_setopt(c, CURLOPT_CAINFO, m_certificateFile) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_ERRORBUFFER, m_errorBuffer) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_FAILONERROR, 0L) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_NOPROGRESS, m_progress ? 0L : 1L) == CURLE_OK;
  return ok;
}

int32_t qvHTTPWrapper::finishSetup(bool ok, int32_t operation) {
  if (!ok) {
    if (m_curl != nullptr) curl_easy_cleanup(easy(m_curl));
    m_curl = nullptr;
    m_status.store(QV_HTTP_STATUS_NOT_STARTED);
    return m_status.load();
  }
  m_bytesTransferred.store(0);
  m_uploadOffset = 0;
  m_downloadOffset = 0;
  m_stopwatch.reset();
  m_stopwatch.start();
  if (!startAsyncOperation(operation)) return m_status.load();
  // Handed to the worker: a fast worker may already have finished it, and its outcome is the
  // status the caller polls, not this answer.
  return QV_HTTP_STATUS_IN_PROGRESS;
}

int32_t qvHTTPWrapper::startGet(const char* url, void* buffer, uint32_t bufferSize, qvHTTPDownloadStream* sink,
                                uint64_t transactionID, uint32_t rangeStart, uint32_t rangeEnd) {
  if (requestInProgress()) return QV_HTTP_STATUS_NOT_STARTED;
  if (!beginSetup() || url == nullptr) return finishSetup(false, QV_HTTP_OPERATION_GET);
  CURL* c = easy(m_curl);
  m_downloadStream = sink;
  m_downloadBuffer = static_cast<uint8_t*>(buffer);
  m_downloadBufferSize = buffer != nullptr ? bufferSize : 0;
  m_sameHostRedirectsOnly = false;
  bool ok = setCommonOptions(transactionID);
  if (rangeStart != 0 || rangeEnd != 0) {
    char range[40];
    if (rangeEnd != 0)
      qvSnprintf(range, sizeof(range), "Range: bytes=%u-%u", rangeStart, rangeEnd);
    else
      qvSnprintf(range, sizeof(range), "Range: bytes=%u-", rangeStart);
    ok &= addHeader(range);
  }
  ok &= curl_easy_setopt(c, CURLOPT_URL, url) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_HTTPHEADER, m_headers) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, sink != nullptr ? downloadCallback : defaultDownloadCallback) ==
        CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_WRITEDATA, this) == CURLE_OK;
  return finishSetup(ok, QV_HTTP_OPERATION_GET);
}

int32_t qvHTTPWrapper::startPut(const char* url, const void* data, qvHTTPUploadStream* source, uint32_t size,
                                uint64_t transactionID, const char* checksum) {
  if (requestInProgress()) return QV_HTTP_STATUS_NOT_STARTED;
  if (!beginSetup() || url == nullptr || !parseURL(url, m_requestHost, nullptr, &m_requestPort))
    return finishSetup(false, QV_HTTP_OPERATION_PUT);
  CURL* c = easy(m_curl);
  m_uploadStream = source;
  m_uploadBuffer = static_cast<const uint8_t*>(data);
  m_uploadSize = size;
  m_sameHostRedirectsOnly = true;
  bool ok = setCommonOptions(transactionID);
  ok &= curl_easy_setopt(c, CURLOPT_READFUNCTION, source != nullptr ? uploadCallback : defaultUploadCallback) ==
        CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_READDATA, this) == CURLE_OK;
  if (source != nullptr && size == 0)
    ok &= addHeader("Transfer-Encoding: chunked");
  else
    ok &= curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size)) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_UPLOAD, 1L) == CURLE_OK;
  if (checksum != nullptr) {
    char header[50];
    qvSnprintf(header, sizeof(header), "X-Checksum: %s", checksum);
    ok &= addHeader(header);
  }
  // Suppresses the 100-continue handshake.
  ok &= addHeader("Expect:");
  ok &= curl_easy_setopt(c, CURLOPT_HTTPHEADER, m_headers) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_URL, url) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discardCallback) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 60L) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_DNS_CACHE_TIMEOUT, -1L) == CURLE_OK;
  return finishSetup(ok, QV_HTTP_OPERATION_PUT);
}

int32_t qvHTTPWrapper::startCopy(const char* sourceURL, const char* destinationURL, uint64_t transactionID) {
  if (requestInProgress()) return QV_HTTP_STATUS_NOT_STARTED;
  if (!beginSetup() || sourceURL == nullptr || destinationURL == nullptr ||
      !parseURL(sourceURL, m_requestHost, nullptr, &m_requestPort))
    return finishSetup(false, QV_HTTP_OPERATION_COPY);
  // The destination comes from the lobby and goes into a header line of its own: a line break
  // in it would add headers or a request of the sender's choosing.
  if (std::strpbrk(destinationURL, "\r\n") != nullptr) {
    QV_LOG_ERROR(kChannel, "HTTP COPY refused: the destination URL holds a line break");
    return finishSetup(false, QV_HTTP_OPERATION_COPY);
  }
  CURL* c = easy(m_curl);
  m_sameHostRedirectsOnly = true;
  bool ok = curl_easy_setopt(c, CURLOPT_URL, sourceURL) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "COPY") == CURLE_OK;
  char destination[396];
  qvSnprintf(destination, sizeof(destination), "Destination: %s", destinationURL);
  ok &= addHeader(destination);
  char hostHeader[397];
  if ((m_requestPort != 80 && m_requestPort != 443) || getPortFromURL(destinationURL) != 0)
    qvSnprintf(hostHeader, sizeof(hostHeader), "Host: %s:%d", m_requestHost, static_cast<int>(m_requestPort));
  else
    qvSnprintf(hostHeader, sizeof(hostHeader), "Host: %s", m_requestHost);
  ok &= addHeader(hostHeader);
  ok &= setCommonOptions(transactionID);
  ok &= addHeader("Overwrite: T");
  ok &= curl_easy_setopt(c, CURLOPT_HTTPHEADER, m_headers) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discardCallback) == CURLE_OK;
  return finishSetup(ok, QV_HTTP_OPERATION_COPY);
}

int32_t qvHTTPWrapper::startDelete(const char* url, uint64_t transactionID) {
  if (requestInProgress()) return QV_HTTP_STATUS_NOT_STARTED;
  if (!beginSetup() || url == nullptr || !parseURL(url, m_requestHost, nullptr, &m_requestPort))
    return finishSetup(false, QV_HTTP_OPERATION_DELETE);
  CURL* c = easy(m_curl);
  m_sameHostRedirectsOnly = true;
  bool ok = setCommonOptions(transactionID);
  ok &= curl_easy_setopt(c, CURLOPT_HTTPHEADER, m_headers) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_URL, url) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_HEADER, 0L) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_NOBODY, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "DELETE") == CURLE_OK;
  ok &= curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discardCallback) == CURLE_OK;
  if (!ok) return finishSetup(false, QV_HTTP_OPERATION_DELETE);
  startAsyncOperation(QV_HTTP_OPERATION_DELETE);
  return m_status.load();
}

int qvHTTPWrapper::performOnce() {
  CURL* c = easy(m_curl);
  CURLM* multi = curl_multi_init();
  if (multi == nullptr) return CURLE_FAILED_INIT;
  curl_multi_add_handle(multi, c);
  int result = CURLE_FAILED_INIT;
  bool aborted = false;
  int running = 1;
  CURLMcode code = CURLM_OK;
  while (code == CURLM_OK || code == CURLM_CALL_MULTI_PERFORM) {
    uint32_t before = m_bytesTransferred.load();
    code = curl_multi_perform(multi, &running);
    if (m_abort.load()) {
      result = CURLE_ABORTED_BY_CALLBACK;
      aborted = true;
      break;
    }
    if (running == 0) break;
    // Waits (bounded) only when nothing moved, so a busy transfer is never throttled.
    if (code == CURLM_OK && m_bytesTransferred.load() == before) curl_multi_wait(multi, nullptr, 0, 30, nullptr);
  }
  if (!aborted && (code == CURLM_OK || code == CURLM_CALL_MULTI_PERFORM)) {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == c) result = message->data.result;
    }
  }
  curl_multi_remove_handle(multi, c);
  curl_multi_cleanup(multi);
  return result;
}

bool qvHTTPWrapper::followRedirect() {
  CURL* c = easy(m_curl);
  long code = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  if (code < 300 || code > 399) return false;
  char* target = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &target) != CURLE_OK || target == nullptr) return false;
  char host[QV_MAX_SERVER_HOST_SIZE];
  uint16_t port = 0;
  if (!isWebURL(target) || !parseURL(target, host, nullptr, &port)) {
    QV_LOG_WARN(kChannel, "Redirect not followed: %s", target);
    return false;
  }
  // The transaction id and the data must not reach another host than the one we asked.
  if (port != m_requestPort || std::strcmp(host, m_requestHost) != 0) {
    QV_LOG_WARN(kChannel, "Redirect to another host refused: %s", target);
    return false;
  }
  // A source stream cannot be rewound once it has produced data.
  if (m_uploadStream != nullptr && m_uploadOffset != 0) {
    QV_LOG_WARN(kChannel, "Redirect of a streamed upload refused: %s", target);
    return false;
  }
  char* copy = curlStrdup(target);
  if (copy == nullptr) return false;
  bool ok = curl_easy_setopt(c, CURLOPT_URL, copy) == CURLE_OK;
  qvMemory::deallocate(copy);
  m_bytesTransferred.store(0);
  m_uploadOffset = 0;
  m_downloadOffset = 0;
  return ok;
}

void qvHTTPWrapper::performOperation() {
  CURL* c = easy(m_curl);
  int result = performOnce();
  if (m_sameHostRedirectsOnly) {
    for (int32_t redirects = 0; result == CURLE_OK && redirects < QV_HTTP_MAX_REDIRECTS && followRedirect();
         ++redirects) {
      result = performOnce();
    }
  }
  int32_t status = QV_HTTP_STATUS_DONE;
  if (result != CURLE_OK) {
    QV_LOG_ERROR(kChannel, "HTTP operation returned error: %s", curl_easy_strerror(static_cast<CURLcode>(result)));
    status = QV_HTTP_STATUS_FAILED;
  } else {
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    m_responseCode.store(static_cast<uint32_t>(code));
    if (code < 200 || code > 299) {
      if (m_errorBuffer[0] != '\0') {
        QV_LOG_ERROR(kChannel, "HTTP operation returned HTTP error %d: %s", static_cast<int>(code), m_errorBuffer);
        m_errorBuffer[0] = '\0';
      } else {
        QV_LOG_ERROR(kChannel, "HTTP operation returned error %d", static_cast<int>(code));
      }
      status = QV_HTTP_STATUS_FAILED;
    } else {
      getTransferRate();
      QV_LOG_INFO(kChannel, "Transfer complete: %d bytes @ %.0f bytes/sec", static_cast<int>(m_bytesTransferred.load()),
                  static_cast<double>(m_transferRate.load()));
    }
    curl_certinfo* certs = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CERTINFO, &certs) == CURLE_OK && certs != nullptr && certs->num_of_certs > 0) {
      QV_LOG_INFO(kSslChannel, "%d certs acquired\n", certs->num_of_certs);
      for (int i = 0; i < certs->num_of_certs; ++i) {
        for (curl_slist* line = certs->certinfo[i]; line != nullptr; line = line->next)
          QV_LOG_INFO(kSslChannel, "%s\n", line->data);
      }
    }
  }
  if (m_headers != nullptr) {
    curl_slist_free_all(m_headers);
    m_headers = nullptr;
  }
  curl_easy_cleanup(c);
  m_curl = nullptr;
  m_status.store(status);
  // The main loop polls the status and may be waiting for its next frame: tell it.
  Plat_WakeMainWait();
}

size_t qvHTTPWrapper::downloadCallback(char* data, size_t size, size_t count, void* self) {
  qvHTTPWrapper* w = static_cast<qvHTTPWrapper*>(self);
  if (w->m_abort.load()) return 0;
  size_t length = size * count;
  if (length > 0xFFFFFFFFu) return 0;
  uint32_t taken = w->m_downloadStream->write(data, static_cast<uint32_t>(length));
  w->m_bytesTransferred.fetch_add(static_cast<uint32_t>(length));
  w->m_downloadOffset += static_cast<uint32_t>(length);
  return w->m_abort.load() ? 0 : taken;
}

size_t qvHTTPWrapper::defaultDownloadCallback(char* data, size_t size, size_t count, void* self) {
  qvHTTPWrapper* w = static_cast<qvHTTPWrapper*>(self);
  if (w->m_abort.load()) return 0;
  size_t length = size * count;
  if (w->m_downloadBuffer == nullptr || length > w->m_downloadBufferSize - w->m_downloadOffset) {
    QV_LOG_WARN(kChannel, "Not enough space in user supplied userBuffer to copy incoming data");
    return 0;
  }
  std::memcpy(w->m_downloadBuffer + w->m_downloadOffset, data, length);
  w->m_downloadOffset += static_cast<uint32_t>(length);
  w->m_bytesTransferred.fetch_add(static_cast<uint32_t>(length));
  return length;
}

size_t qvHTTPWrapper::discardCallback(char*, size_t size, size_t count, void* self) {
  (void)self;
  return size * count;
}

size_t qvHTTPWrapper::uploadCallback(char* data, size_t size, size_t count, void* self) {
  qvHTTPWrapper* w = static_cast<qvHTTPWrapper*>(self);
  if (w->m_abort.load()) return CURL_READFUNC_ABORT;
  size_t length = size * count;
  uint32_t produced = w->m_uploadStream->read(data, static_cast<uint32_t>(length > 0xFFFFFFFFu ? 0xFFFFFFFFu : length),
                                              w->m_uploadOffset);
  // A source claiming more than it was given would overrun libcurl's buffer.
  if (produced > length) return CURL_READFUNC_ABORT;
  // A source that ends before the size it announced would leave the server waiting for
  // the rest of the body until its time-out.
  if (produced == 0 && w->m_uploadSize != 0 && w->m_uploadOffset < w->m_uploadSize) {
    QV_LOG_WARN(kChannel, "Upload source ended after %u of %u bytes", w->m_uploadOffset, w->m_uploadSize);
    return CURL_READFUNC_ABORT;
  }
  w->m_bytesTransferred.fetch_add(produced);
  w->m_uploadOffset += produced;
  return produced;
}

size_t qvHTTPWrapper::defaultUploadCallback(char* data, size_t size, size_t count, void* self) {
  qvHTTPWrapper* w = static_cast<qvHTTPWrapper*>(self);
  if (w->m_abort.load()) return CURL_READFUNC_ABORT;
  if (w->m_uploadBuffer == nullptr || w->m_uploadOffset >= w->m_uploadSize) return 0;
  size_t length = size * count;
  size_t remaining = w->m_uploadSize - w->m_uploadOffset;
  if (length > remaining) length = remaining;
  std::memcpy(data, w->m_uploadBuffer + w->m_uploadOffset, length);
  w->m_uploadOffset += static_cast<uint32_t>(length);
  w->m_bytesTransferred.fetch_add(static_cast<uint32_t>(length));
  return length;
}
