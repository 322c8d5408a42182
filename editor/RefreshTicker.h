#pragma once

// The shared tick lives with the controls that use it.
#include "ui/RefreshTicker.h"
