// The quality-of-service multi-probe listener.
#include "live/vl_qos_listener.h"

#include <cstring>

vlQoSMultiProbeListener::vlQoSMultiProbeListener() { vlQoSMultiProbeListener_Reset(this); }

vlQoSMultiProbeListener::~vlQoSMultiProbeListener() {
  for (qvQoSProbeInfo& r : results) r.remote.release();
  for (vlQoSProbeEntry& e : entries) e.remote.release();
}

// Matches a reply to its probe by address. Results are stored in order of arrival: if entry 5
// answers first, results[0] and resultIds[0] belong to it.
void vlQoSMultiProbeListener::onProbeReply(const qvQoSProbeInfo& info) {
  if (info.remote.isNull()) return;
  for (int32_t i = 0; i < VL_QOS_MAX_PROBES; ++i) {
    if (entries[i].remote.isNull() || !(*entries[i].remote == *info.remote)) continue;
    // A second reply from the same peer is dropped, so it cannot count twice toward completion.
    if (replied[i] || replies >= VL_QOS_MAX_PROBES) return;
    replied[i] = 1;
    results[replies] = info;
    // The reply's attached data lives only during the callback.
    results[replies].data = nullptr;
    results[replies].dataSize = 0;
    resultIds[replies] = entries[i].id;
    ++replies;
    return;
  }
}

// Only the number of failures is kept, not which peer failed.
void vlQoSMultiProbeListener::onProbeFailed(qvReference<qvCommonAddr> remote) {
  ++failures;
  remote.release();
}

// 0 while answers are outstanding, 1 when all are in, 2 when there are more than probes sent. With
// three sent, two replies and one failure give 1; with none sent the result is 1 at once.
int32_t vlQoSMultiProbeListener_GetCompletion(const vlQoSMultiProbeListener* listener) {
  uint32_t answered = listener->replies + listener->failures;
  if (answered < listener->probesSent) return 0;
  return answered == listener->probesSent ? 1 : 2;
}

void vlQoSMultiProbeListener_Reset(vlQoSMultiProbeListener* listener) {
  listener->probesSent = 0;
  listener->replies = 0;
  listener->failures = 0;
  for (vlQoSProbeEntry& e : listener->entries) {
    e.remote.release();
    e.id = qvSecurityID();
    memset(e.callerData, 0, sizeof(e.callerData));
  }
  for (qvQoSProbeInfo& r : listener->results) r = qvQoSProbeInfo();
  for (qvSecurityID& id : listener->resultIds) id = qvSecurityID();
  memset(listener->replied, 0, sizeof(listener->replied));
}
