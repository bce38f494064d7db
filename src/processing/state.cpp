#include "processing/state.h"

int32_t RemovedTriangleCount = 0;
