// The renderer test program runs on the engine's main thread.
#include "common/main_thread_env.h"
