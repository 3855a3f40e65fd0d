#pragma once
// Lets the main loop block while nothing needs it: it sleeps until a watched socket has
// something to read, a connect under way finishes, another thread wakes it, or the time-out
// ends. Every socket made through Plat_SocketCreate is watched once it can receive.
#include <cstdint>

// Wakes a wait in progress, or makes the next one return at once. Safe from any thread and
// from a signal handler.
void Plat_WakeMainWait();
// True when something woke the wait before timeoutMs ended.
bool Plat_MainWait(uint32_t timeoutMs);

// Kept by the socket layer: what a socket waits for.
enum PlatWatchKind : uint8_t {
  PLAT_WATCH_NONE = 0,     // a stream socket neither connecting nor connected
  PLAT_WATCH_READ = 1,     // datagram sockets, connected or listening streams
  PLAT_WATCH_CONNECT = 2,  // a non-blocking connect under way: waits to be writable
};
void Plat_WatchSocket(int32_t socket, PlatWatchKind kind);
void Plat_UnwatchSocket(int32_t socket);
// Told by the socket layer after each read. A socket that another thread reads (the online
// thread's own connections, say) is left to that thread: waking the main loop for it would only
// spin until the other thread drains it. Once the waiting thread reads it again it is watched
// again.
void Plat_NoteSocketRead(int32_t socket);
