// The line-plot widget.
#include "libs/plot/Plot.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace plot {

// LinePlot turns caller-owned arrays into one frame of drawing and keeps nothing between calls but
// a scratch point buffer. It reserves layout space, settles the axis ranges, and only then builds
// the mappings from data to screen that the grid, fills and lines share. The later layers cover
// the earlier ones, so the order of the draw calls is also the stacking order. SeriesColour stands
// apart: a caller puts its result into a Series, and the six colours repeat from index 6 on.
ImU32 SeriesColour(int i) {
  static const ImU32 kColours[] = {IM_COL32(0, 191, 255, 255), IM_COL32(255, 140, 0, 255), IM_COL32(50, 205, 50, 255),
                                   IM_COL32(255, 99, 71, 255),  IM_COL32(186, 85, 211, 255), IM_COL32(255, 215, 0, 255)};
  return kColours[i % 6];
}

namespace {

float X(const Series& s, int i) { return s.xs != nullptr ? s.xs[i] : s.xStart + static_cast<float>(i); }

// A round step for about n grid lines over a span.
float NiceStep(float span, int n) {
  // The negated test also catches NaN, so the logarithm below only sees a positive span.
  if (!(span > 0)) return 1;
  const float raw = span / static_cast<float>(n);
  const float p = std::pow(10.0f, std::floor(std::log10(raw)));
  // m is the raw step scaled into 1 to 10, then rounded to 1, 2, 5 or 10. A span of 100 with n = 4
  // gives raw 25, p 10 and m 2.5, so the step is 20.
  const float m = raw / p;
  return (m < 1.5f ? 1 : m < 3.5f ? 2 : m < 7.5f ? 5 : 10) * p;
}

}  // namespace

ImRect LinePlot(const char* id, ImVec2 size, const Axes& axesIn, const Series* series, int seriesCount,
                ImU32 frameColour, ImU32 plotColour) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return ImRect();
  const ImGuiStyle& style = ImGui::GetStyle();
  if (size.x <= 0) size.x = std::max(ImGui::GetContentRegionAvail().x, 50.0f);
  if (size.y <= 0) size.y = 150;
  const ImVec2 p0 = window->DC.CursorPos;
  const ImRect frame(p0, ImVec2(p0.x + size.x, p0.y + size.y));
  ImGui::ItemSize(frame);
  // ItemSize has already advanced the layout, so a plot scrolled out of view still takes its
  // space. The caller gets an empty rectangle then.
  if (!ImGui::ItemAdd(frame, ImGui::GetID(id))) return ImRect();
  ImDrawList* dl = window->DrawList;
  dl->AddRectFilled(frame.Min, frame.Max, frameColour, style.FrameRounding);

  Axes axes = axesIn;
  if (axes.fitX || axes.fitY) {
    float x0 = FLT_MAX, x1 = -FLT_MAX, y0 = FLT_MAX, y1 = -FLT_MAX;
    for (int s = 0; s < seriesCount; ++s)
      for (int i = 0; i < series[s].count; ++i) {
        x0 = std::min(x0, X(series[s], i)), x1 = std::max(x1, X(series[s], i));
        y0 = std::min(y0, series[s].ys[i]), y1 = std::max(y1, series[s].ys[i]);
      }
    // With no points x0 stays above x1 and the caller's range is kept. A single distinct x gets a
    // range one unit wide.
    if (axes.fitX && x0 <= x1) axes.xMin = x0, axes.xMax = x1 > x0 ? x1 : x0 + 1;
    if (axes.fitY && y0 <= y1) {
      // The small constant keeps a flat line at 0 from giving an empty range. At a flat 100 it is
      // lost in float rounding, and the check below widens the range to 1 instead.
      const float pad = (y1 - y0) * 0.05f + 1e-6f;
      axes.yMin = y0 - pad, axes.yMax = y1 + pad;
    }
  }
  // Both mappings divide by these ranges, so an empty or reversed one is replaced before they are
  // used.
  if (!(axes.xMax > axes.xMin)) axes.xMax = axes.xMin + 1;
  if (!(axes.yMax > axes.yMin)) axes.yMax = axes.yMin + 1;

  // Room for the y tick labels on the left and the x labels below.
  const float text = ImGui::GetTextLineHeight();
  const float left = ImGui::CalcTextSize("0000.00").x + 6 + (axes.yLabel != nullptr ? text : 0);
  const ImRect area(ImVec2(frame.Min.x + left, frame.Min.y + 4),
                    ImVec2(frame.Max.x - 6, frame.Max.y - text - 6 - (axes.xLabel != nullptr ? text : 0)));
  dl->AddRectFilled(area.Min, area.Max, plotColour);
  auto sx = [&](float x) { return area.Min.x + (x - axes.xMin) / (axes.xMax - axes.xMin) * area.GetWidth(); };
  // Screen y grows downwards, so yMin maps to the bottom edge.
  auto sy = [&](float y) { return area.Max.y - (y - axes.yMin) / (axes.yMax - axes.yMin) * area.GetHeight(); };
  const ImU32 grid = IM_COL32(255, 255, 255, 40), label = ImGui::GetColorU32(ImGuiCol_TextDisabled);
  char buf[32];
  const float ys = NiceStep(axes.yMax - axes.yMin, 4);
  // Starts at the first multiple of the step inside the range: yMin -7 with step 5 starts at -5.
  for (float y = std::ceil(axes.yMin / ys) * ys; y <= axes.yMax; y += ys) {
    dl->AddLine(ImVec2(area.Min.x, sy(y)), ImVec2(area.Max.x, sy(y)), grid);
    std::snprintf(buf, sizeof buf, "%.4g", static_cast<double>(y));
    const ImVec2 ts = ImGui::CalcTextSize(buf);
    dl->AddText(ImVec2(area.Min.x - ts.x - 4, sy(y) - ts.y / 2), label, buf);
  }
  const float xs = NiceStep(axes.xMax - axes.xMin, 6);
  for (float x = std::ceil(axes.xMin / xs) * xs; x <= axes.xMax; x += xs) {
    dl->AddLine(ImVec2(sx(x), area.Min.y), ImVec2(sx(x), area.Max.y), grid);
    std::snprintf(buf, sizeof buf, "%.4g", static_cast<double>(x));
    const ImVec2 ts = ImGui::CalcTextSize(buf);
    dl->AddText(ImVec2(sx(x) - ts.x / 2, area.Max.y + 2), label, buf);
  }
  if (axes.xLabel != nullptr) {
    const ImVec2 ts = ImGui::CalcTextSize(axes.xLabel);
    dl->AddText(ImVec2(area.GetCenter().x - ts.x / 2, area.Max.y + text + 2), label, axes.xLabel);
  }
  if (axes.yLabel != nullptr) dl->AddText(ImVec2(frame.Min.x + 2, area.Min.y), label, axes.yLabel);

  dl->PushClipRect(area.Min, area.Max, true);
  // Lines are drawn as one polyline of at most one point per two pixels, without
  // anti-aliasing: a ring of thousands of points costs no more than the plot is wide.
  const ImDrawListFlags savedFlags = dl->Flags;
  dl->Flags &= ~ImDrawListFlags_AntiAliasedLines;
  static ImVector<ImVec2> points;
  // A 600 pixel area gives a budget of 300, so 3000 points are read in steps of 10. Below twice
  // the budget the step is 1 and every point is used.
  const int budget = std::max(2, static_cast<int>(area.GetWidth() / 2));
  for (int s = 0; s < seriesCount; ++s) {
    const Series& se = series[s];
    if (se.count < 1 || se.ys == nullptr) continue;
    const int step = std::max(1, se.count / budget);
    points.resize(0);
    for (int k = 0; k < se.count; k += step) {
      // The ring wraps at count: offset 3 of 5 reads 3, 4, 0, 1, 2, oldest first.
      const int i = (se.offset + k) % se.count;
      const float x = X(se, i);
      // The margin of 1% of the range keeps points just outside the edge, and the clip rectangle
      // trims what they draw.
      if (x < axes.xMin - (axes.xMax - axes.xMin) * 0.01f) continue;  // scrolled out on the left
      points.push_back(ImVec2(sx(x), sy(se.ys[i])));
    }
    if (points.Size < 2) continue;
    if (se.fillAlpha > 0) {
      const ImU32 fill = (se.colour & 0x00FFFFFFu) | (static_cast<ImU32>(se.fillAlpha * 255) << 24);
      // The fill ends at zero, or at the bottom edge when the whole range lies above zero.
      const float base = sy(std::max(axes.yMin, 0.0f));
      for (int k = 1; k < points.Size; ++k)
        dl->AddQuadFilled(points[k - 1], points[k], ImVec2(points[k].x, base), ImVec2(points[k - 1].x, base), fill);
    }
    dl->AddPolyline(points.Data, points.Size, se.colour, 0, 1.5f);
  }
  // The draw list belongs to the window, so its flags and clip rectangle must be restored for the
  // widgets drawn after this one.
  dl->Flags = savedFlags;
  dl->PopClipRect();

  // Legend: top right, in a row.
  float x = area.Max.x - 4;
  // Placed from the right edge leftwards, so walking the series backwards leaves series 0
  // leftmost.
  for (int s = seriesCount - 1; s >= 0; --s) {
    const ImVec2 ts = ImGui::CalcTextSize(series[s].label);
    x -= ts.x + text + 8;
    dl->AddRectFilled(ImVec2(x, area.Min.y + 4), ImVec2(x + text - 4, area.Min.y + text), series[s].colour);
    dl->AddText(ImVec2(x + text, area.Min.y + 2), ImGui::GetColorU32(ImGuiCol_Text), series[s].label);
  }
  return area;
}

}  // namespace plot
