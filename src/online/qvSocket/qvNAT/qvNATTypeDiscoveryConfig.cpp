#include "online/qvSocket/qvNAT/qvNATTypeDiscoveryConfig.h"

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvSocket/qvNAT/qvNATTypeDiscoveryConfig"

void qvNATTypeDiscoveryConfig::sanityCheckConfig() const {
  if (maxResends < 2 || maxResends > 10) {
    QV_LOG_WARN("NATTypeDiscoveryConfig", "Max resends configured to %u. This is outside the normal recommended range",
                maxResends);
  }
  if (sendTimeout > 2.0f || sendTimeout < 0.05f) {
    QV_LOG_WARN("NATTypeDiscoveryConfig", "Send timeout configured to %f. This is outside the normal recommended range",
                static_cast<double>(sendTimeout));
  }
}
