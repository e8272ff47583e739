// Export and ordinal-table helpers.
#pragma once
#include "qx/types.h"

#define QX_EXPORT extern "C" __attribute__((visibility("default")))
