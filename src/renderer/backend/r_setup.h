#pragma once
// Renderer set-up steps that start-up and error recovery run (the server has no device): the
// settings and the loading hooks.
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_loading_hooks.h"
