// Texts that servers and gateways hand over: URLs of content and upload locations split into
// host, path and port, and the gateway's XML and host texts (the value of a tag, a host with
// its port). Results must lie inside their buffers and inside the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "online/qvCore/qvCore.h"
#include "online/qvLobby/qvHTTPWrapper/qvHTTPWrapperBase.h"
#include "online/qvNet/qvUPnP/qvUPnPDevice.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::StartOnline();
  if (size > 8192) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  const char* url = text.c_str();
  char host[QV_MAX_SERVER_HOST_SIZE + 16];
  std::memset(host, 0x7F, sizeof(host));
  const char* path = nullptr;
  uint16_t port = 0;
  if (qvHTTPWrapperBase::parseURL(url, host, &path, &port)) {
    if (std::memchr(host, 0, QV_MAX_SERVER_HOST_SIZE) == nullptr) abort();
    if (path && (path < url || path > url + text.size())) abort();
  }
  (void)qvHTTPWrapperBase::getPortFromURL(url);

  static const char* const kTags[] = {"<URLBase", "<serviceType", "<controlURL", "<NewExternalIPAddress",
                                      "<NewInternalClient", "<NewInternalPort"};
  char value[QV_UPNP_CONTROL_PATH_SIZE];
  for (const char* tag : kTags) {
    if (qvUPnP_ExtractTag(url, tag, value, sizeof(value)) && std::memchr(value, 0, sizeof(value)) == nullptr) abort();
  }
  qvAddr addr;
  qvUPnP_ParseHost(url, static_cast<uint32_t>(std::strlen(url) < 64 ? std::strlen(url) : 64), &addr);
  return 0;
}
