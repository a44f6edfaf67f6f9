// PaintGapChart: the monitor's strip chart of a host's gaps between frames, painted with GDI.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "model/HostFiguresSnapshot.h"

namespace tess::win32 {

// Paints `gaps` into `area` of `dc` as the core lays them out: a white field in a grey
// frame, one green mark per frame (red when late), the tick interval as a blue line over them.
void PaintGapChart(HDC dc, const RECT& area, const THostGapSamples& gaps);

}  // namespace tess::win32
