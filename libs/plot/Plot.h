// A small line-plot widget over Dear ImGui's draw lists: a framed plot area with
// fixed or fitted axes, a light grid, lines (optionally filled down to zero) from
// ring buffers of points, and a legend in the top right corner laid out in a row.
// It draws with the current window's draw list and takes the item's place in the
// layout like any other widget.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

namespace plot {

struct Series {
  const char* label = "";
  const float* xs = nullptr;  // x of point i is xs[i] (null: xStart + i)
  const float* ys = nullptr;
  int count = 0;
  int offset = 0;  // ring buffers: the oldest point's index
  float xStart = 0;
  ImU32 colour = IM_COL32(255, 255, 255, 255);
  float fillAlpha = 0;  // > 0: the area under the line, at that alpha
};

struct Axes {
  float xMin = 0, xMax = 1, yMin = 0, yMax = 1;
  bool fitX = false, fitY = false;  // fitted to the data instead
  const char* xLabel = nullptr;
  const char* yLabel = nullptr;
};

// Draws the plot; size.x <= 0 takes the available width. Returns the plot area
// (inside the frame) in screen coordinates.
ImRect LinePlot(const char* id, ImVec2 size, const Axes& axes, const Series* series, int seriesCount,
                ImU32 frameColour, ImU32 plotColour);

// The default colour of series i.
ImU32 SeriesColour(int i);

}  // namespace plot
