#include "common/main_thread_env.h"
#include "common/empty_match_rules_env.h"
