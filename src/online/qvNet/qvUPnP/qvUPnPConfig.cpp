#include "online/qvNet/qvUPnP/qvUPnPConfig.h"

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvNet/qvUPnP/qvUPnPConfig"

void qvUPnPConfig::sanityCheckConfig() const {
  const char* channel = "UPnPConfig";
  if (discoveryTimeout > 12.0f || discoveryTimeout < 0.5f) {
    QV_LOG_WARN(channel, "UPnP discovery timeout set to %f seconds. This is outside the normal recommended range",
                static_cast<double>(discoveryTimeout));
  }
  if (responseTimeout > 40.0f || responseTimeout < 1.0f) {
    QV_LOG_WARN(channel, "UPnP response timeout set to %f seconds. This is outside the normal recommended range",
                static_cast<double>(responseTimeout));
  }
  if (connectTimeout > 20.0f || connectTimeout < 1.0f) {
    QV_LOG_WARN(channel, "UPnP response timeout set to %f seconds. This is outside the normal recommended range",
                static_cast<double>(connectTimeout));
  }
  if (runMode > 1) {
    QV_LOG_WARN(channel, "UPnP run mode misconfigured. This will cause undefined behaviour");
  }
  if (discoveryRetries > 4) {
    QV_LOG_WARN(channel, "UPnP discovery retries set to %u . This is outside the normal recommended range",
                discoveryRetries);
  }
}
