// Placeholders for the online library's parts that are not built yet.
#include "online/qvLobby/qvRemoteTask.h"

// not built yet: with no task manager there is no reply to ignore; the mark is all there is.
void qvRemoteTask::cancel() { m_status = QV_CANCELLED; }
