#include "common/main_thread_env.h"
