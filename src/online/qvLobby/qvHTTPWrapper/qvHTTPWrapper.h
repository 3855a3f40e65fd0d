#pragma once
// HTTP(S) requests through libcurl on the wrapper's worker thread: GET into a buffer or a
// sink with an optional byte range, PUT from a buffer or a source, COPY and DELETE. Each
// request carries the transaction id of the lobby task that authorised it.
#include <atomic>
#include <cstdint>

#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvLobby/qvHTTPWrapper/qvHTTPWrapperBase.h"

// The caller's download sink; returns the bytes taken (fewer ends the transfer).
class qvHTTPDownloadStream {
 public:
  virtual ~qvHTTPDownloadStream() {}
  virtual uint32_t write(const void* data, uint32_t length) = 0;
};

// The caller's upload source; returns the bytes produced at uploadOffset (0: the end).
class qvHTTPUploadStream {
 public:
  virtual ~qvHTTPUploadStream() {}
  virtual uint32_t read(void* destination, uint32_t length, uint32_t uploadOffset) = 0;
};

struct curl_slist;

constexpr uint32_t QV_HTTP_ERROR_BUFFER_SIZE = 1024;
// Redirects are followed only this often, only to http and https.
constexpr int32_t QV_HTTP_MAX_REDIRECTS = 4;

class qvHTTPWrapper : public qvHTTPWrapperBase {
 public:
  qvHTTPWrapper();
  ~qvHTTPWrapper() override;

  // Each returns the resulting status: 1 handed to the worker, 2 already done, 5 set-up
  // failed, 3 the thread could not be started (or a request is still in progress).
  int32_t startGet(const char* url, void* buffer, uint32_t bufferSize, qvHTTPDownloadStream* sink,
                   uint64_t transactionID, uint32_t rangeStart, uint32_t rangeEnd);
  int32_t startPut(const char* url, const void* data, qvHTTPUploadStream* source, uint32_t size,
                   uint64_t transactionID, const char* checksum);
  int32_t startCopy(const char* sourceURL, const char* destinationURL, uint64_t transactionID);
  int32_t startDelete(const char* url, uint64_t transactionID);

  uint32_t getBytesTransferred() const { return m_bytesTransferred.load(); }
  float getTransferRate();
  uint32_t getResponseCode() const { return m_responseCode.load(); }
  void abortTransfer() { m_abort.store(true); }
  bool isAborting() const { return m_abort.load(); }
  void setCAFile(const char* path);
  void setVerbose(bool verbose) { m_verbose = verbose; }

 protected:
  bool hasPreparedRequest() const override { return m_curl != nullptr; }
  void performOperation() override;

 private:
  // The worker owns the handle, buffers and counters of a request in progress: a new one is
  // refused (not started) rather than set up over them.
  bool requestInProgress() const { return m_status.load() == QV_HTTP_STATUS_IN_PROGRESS; }
  bool beginSetup();
  bool addHeader(const char* text);
  bool setCommonOptions(uint64_t transactionID);
  int32_t finishSetup(bool ok, int32_t operation);
  int performOnce();
  bool followRedirect();

  static size_t downloadCallback(char* data, size_t size, size_t count, void* self);
  static size_t defaultDownloadCallback(char* data, size_t size, size_t count, void* self);
  static size_t discardCallback(char* data, size_t size, size_t count, void* self);
  static size_t uploadCallback(char* data, size_t size, size_t count, void* self);
  static size_t defaultUploadCallback(char* data, size_t size, size_t count, void* self);

  void* m_curl;
  curl_slist* m_headers;
  std::atomic<uint32_t> m_bytesTransferred;
  uint32_t m_uploadOffset;
  uint32_t m_downloadOffset;
  qvHTTPDownloadStream* m_downloadStream;
  uint8_t* m_downloadBuffer;
  uint32_t m_downloadBufferSize;
  qvHTTPUploadStream* m_uploadStream;
  const uint8_t* m_uploadBuffer;
  uint32_t m_uploadSize;
  std::atomic<bool> m_abort;
  std::atomic<float> m_transferRate;
  qvStopwatch m_stopwatch;
  char* m_certificateFile;
  char m_errorBuffer[QV_HTTP_ERROR_BUFFER_SIZE];
  std::atomic<uint32_t> m_responseCode;
  bool m_verbose;
  bool m_progress;
  // Redirect policy of the prepared request: PUT, COPY and DELETE stay on their host.
  bool m_sameHostRedirectsOnly;
  char m_requestHost[QV_MAX_SERVER_HOST_SIZE];
  uint16_t m_requestPort;
};
