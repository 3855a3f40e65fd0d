/*
 * Logs a warning when maxResends lies outside 2 to 10 or sendTimeout outside 0.05 to 2 seconds,
 * limits included; the values are neither changed nor refused, so the run uses them.
 */
#include "online/qvSocket/qvNAT/qvIPDiscoveryConfig.h"

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvSocket/qvNAT/qvIPDiscoveryConfig"

void qvIPDiscoveryConfig::sanityCheckConfig() const {
  if (maxResends < 2 || maxResends > 10) {
    QV_LOG_WARN("IPDiscoveryConfig", "Max resends configured to %u. This is outside the normal recommended range",
                static_cast<uint32_t>(maxResends));
  }
  if (sendTimeout > 2.0f || sendTimeout < 0.05f) {
    QV_LOG_WARN("IPDiscoveryConfig", "Send timeout configured to %f. This is outside the normal recommended range",
                static_cast<double>(sendTimeout));
  }
}
