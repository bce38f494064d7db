#include "processing/state.h"

int32_t RemovedTriangleCount = 0;
ColorRGBA* IntensityStartColors = nullptr;
int32_t IntensityStartCount = 0;
