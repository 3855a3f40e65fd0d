/*
 * Gives a router configuration its defaults on construction and, when asked, logs a warning for
 * each checked setting that departs from the recommended values, leaving every value as it was.
 */
#include "online/qvSocket/qvSocketRouterConfig.h"

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvSocket/qvSocketRouterConfig"

namespace {
constexpr const char* kChannel = "socketRouterConfig";
}

qvSocketRouterConfig::qvSocketRouterConfig() { setDefaults(); }

void qvSocketRouterConfig::setDefaults() {
  ignoreConnectionReset = true;
  receiveTimeout = 120.0f;
  // Sixty of these intervals fit into one receive timeout (120 / 2).
  keepAliveInterval = 2.0f;
  maxConnectionResets = 10;
}

void qvSocketRouterConfig::sanityCheckConfig() const {
  if (ignoreConnectionReset != true) {
    QV_LOG_WARN(kChannel, "Ignore connection reset differs from recommended setting of %s", "True");
  }
  // Compares for equality, so even 119 or 121 seconds warns.
  if (receiveTimeout != 120.0f) {
    QV_LOG_WARN(kChannel, "Receive timeout configured to %f. This is outside the normal recommended range",
                static_cast<double>(receiveTimeout));
  }
  // 1 to 100 passes silently; 0 and 101 both warn.
  if (maxConnectionResets == 0 || maxConnectionResets > 100) {
    QV_LOG_WARN(kChannel, "Max connection resets to ignore configured to %u. This is outside the normal recommended range",
                maxConnectionResets);
  }
}
