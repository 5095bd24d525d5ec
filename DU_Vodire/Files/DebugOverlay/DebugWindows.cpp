// The overlay's window base and its built-in windows.
#include "DU_Vodire/Files/DebugOverlay/DebugWindows.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <json-c/json.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/DebugOverlay/DebugOverlay.h"
#include "DU_Vodire/Files/Function/Function_Debug.h"
#include "DU_Vodire/Files/Function/Function_Flex.h"
#include "DU_Vodire/Files/Function/Function_Json.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics/Graphics_TextureGroups.h"
#include "DU_Vodire/Files/Sound/Audio_Interface.h"
#include "DU_Vodire/ZRAL/ZRAL.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectGC.h"
#include "libs/flex/flex.h"
#include "libs/plot/Plot.h"

namespace {
// Draws the overlay's frame timing, audio, memory, texture and flex panel windows with Dear ImGui,
// rebuilding each one from live data on every Draw. Open and collapsed states live as one bit per
// window in the masks of the shared overlay state. ReadOpenState and Prepare bring those bits into
// the window, and RecordCollapsed and WriteOpenState carry the user's changes back. Each Draw that
// opens a window calls RecordCollapsed before ImGui::End, even when the window's body is skipped.
// Histories such as plot rings and sample lists are kept in the window objects, so they grow only
// while Draw is called.
DebugOverlayState& State() { return g_DebugOverlay; }
}  // namespace

// ---------------------------------------------------------------- base

void KVDebugWindowBase::ReadOpenState() {
  // A window whose bit is 0 has no place in the mask, so its m_open is left as it was.
  if (m_bit != 0) m_open = (m_bit & State().windowFlags & ~kOverlayShown) != 0;
}

// The SetNext calls apply to the next Begin, so this has to run directly before Draw with no other
// window begun in between.
void KVDebugWindowBase::Prepare() {
  // With no condition given, the state is applied on every frame, so a change made to the mask
  // elsewhere takes effect. A collapse click handled inside Begin comes after this and is picked
  // up by RecordCollapsed.
  ImGui::SetNextWindowCollapsed((m_bit & State().minimisedFlags & ~kOverlayShown) != 0);
  ImGui::SetNextWindowBgAlpha(State().alpha);
}

// Asks about the current window, so it must be called between Begin and End. Clearing leaves
// kOverlayShown alone, because that flag shares the mask with the window bits.
void KVDebugWindowBase::RecordCollapsed() {
  if (ImGui::IsWindowCollapsed())
    State().minimisedFlags |= m_bit;
  else
    State().minimisedFlags &= ~(m_bit & ~kOverlayShown);
}

// Begin clears m_open when the user clicks the close button; this passes that on to the mask,
// where the next ReadOpenState finds it. Without it the window would open again.
void KVDebugWindowBase::WriteOpenState() {
  if (m_bit == 0) return;
  if (m_open)
    State().windowFlags |= m_bit;
  else
    State().windowFlags &= ~(m_bit & ~kOverlayShown);
}

// ---------------------------------------------------------------- FPS

void KVFPSWindow::Draw() {
  // The first five calls (m_skip starts at 5) draw and record nothing, so those frames do not
  // enter the history or the scale.
  if (m_skip > 0) {
    --m_skip;
    return;
  }
  const int32_t n = DebugOverlay_MarkerCount();
  const TimingMarker* markers = DebugOverlay_Markers();
  // Buffer k belongs to marker k. When the number of markers changes, that pairing no longer
  // holds, so all the histories start afresh.
  if (m_buffers.size() != static_cast<size_t>(n)) m_buffers.assign(static_cast<size_t>(n), ScrollingBuffer());
  m_time += ImGui::GetIO().DeltaTime;
  float sum = 0;
  if (n > 0) {
    // Marker 0 spans the whole frame and is kept out of the sum. Its buffer feeds the FrameTime
    // line.
    m_buffers[0].Add(m_time, static_cast<float>(markers[0].end - markers[0].start) / 1e6f);
    for (int32_t k = 1; k < n; ++k) {
      // Each buffer holds the running total up to its marker, which is what stacks the lines.
      // Markers 1 and 2 lasting 2000 and 3000 units are stored as 0.002 and 0.005.
      sum += static_cast<float>(markers[k].end - markers[k].start) / 1e6f;
      m_buffers[static_cast<size_t>(k)].Add(m_time, sum);
    }
  }
  // The scale is the next power of ten at or above the sum, and it never shrinks. A sum of 0.004
  // has a log10 of about -2.4, which rounds up to -2 and gives 0.01. Zero is kept out because it
  // has no logarithm, and sums of 1/30 or more leave the scale as it is.
  if (sum < 1.0f / 30.0f && sum > 0)
    m_maxTime = std::max(m_maxTime, static_cast<double>(std::pow(10.0f, std::ceil(std::log10(sum)))));
  // Covers the time before a sum has set the scale, so that the y axis has a height.
  if (m_maxTime <= 0) m_maxTime = 1.0 / 30.0;

  ImGui::SetNextWindowPos(ImVec2(10, 28), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(ImGui::GetIO().DisplaySize.x * 0.8f, -1), ImGuiCond_FirstUseEver);
  char title[128];
  // Dear ImGui takes the window's identity from the part after "###". The counts in front can
  // therefore change each frame without making a new window and losing its position.
  std::snprintf(title, sizeof title, "FPS - tswaps=%d, vbatches=%d, %dfps###%s", DebugOverlay_FrameTextureSwaps(),
                DebugOverlay_FrameBatches(),
                static_cast<int32_t>(DebugOverlay_LastFrameRate()), m_name.c_str());
  ImGui::Begin(title, &m_open);
  // The frame's timing strip in the title bar, collapsed or not.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImDrawList* dl = window->DrawList;
  // The last argument, false, replaces the current clip rectangle instead of intersecting with it.
  // The normal clip leaves out the title bar, where the strip is drawn.
  dl->PushClipRect(window->Pos, ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y), false);
  const float w = ImGui::CalcTextSize(title).x;
  // Rounds up to a multiple of 75 beyond the title's width, so the strip does not shift with each
  // small change of the text. Widths of 300 and 310 both give 375.
  const int left = (static_cast<int>(w) + 75) / 75 * 75;
  const float x = window->Pos.x + static_cast<float>(left);
  // Another 75 pixels stay free at the right end. A window 1000 wide with left at 375 leaves a
  // strip of 550; a narrow window gives zero or less, and the strip is then skipped.
  const int W = static_cast<int>(window->Size.x - 75 - static_cast<float>(left));
  const float top = window->Pos.y + ImGui::GetStyle().FramePadding.y, height = ImGui::GetTextLineHeight();
  if (W > 0 && n > 0) {
    const uint64_t start = markers[0].start;
    const float budget = DebugOverlay_FrameBudget();
    for (int32_t k = 1; k < n; ++k) {
      // Places the marker by its distance from the frame's start, as a share of the frame budget.
      // A marker that begins halfway through the budget starts in the middle of the strip, and one
      // past the budget runs beyond its end.
      const float a = x + static_cast<float>(markers[k].start - start) / budget * static_cast<float>(W);
      const float b = x + static_cast<float>(markers[k].end - start) / budget * static_cast<float>(W);
      // A marker shorter than a pixel is still drawn one pixel wide.
      dl->AddRectFilled(ImVec2(a, top), ImVec2(std::max(b, a + 1), top + height), markers[k].colour);
    }
    for (int i = 0; i <= 4; ++i) {
      const float lx = x + static_cast<float>(i * (W / 4));
      dl->AddLine(ImVec2(lx, top), ImVec2(lx, top + height), IM_COL32_WHITE, 1.0f);
    }
  }
  dl->PopClipRect();
  if (!ImGui::IsWindowCollapsed()) {
    ImGui::Checkbox("Stacked", &m_stacked);
    ImGui::SameLine();
    ImGui::TextUnformatted("       ");
    ImGui::SameLine();
    ImGui::SliderFloat("History", &m_history, 1, 30, "%.1f s");
    // The series only point into m_buffers, which must not change until LinePlot has run.
    std::vector<plot::Series> series;
    if (m_stacked) {
      for (int32_t k = 1; k < n; ++k) {
        const ScrollingBuffer& b = m_buffers[static_cast<size_t>(k)];
        plot::Series s;
        s.label = markers[k].label;
        s.xs = b.xs.data();
        s.ys = b.ys.data();
        s.count = static_cast<int>(b.xs.size());
        // Once a ring is full, offset is the position of its oldest point, where the plot has to
        // begin. Before that it is 0.
        s.offset = b.offset;
        s.colour = markers[k].colour;
        series.push_back(s);
      }
    }
    if (n > 0) {
      const ScrollingBuffer& b = m_buffers[0];
      plot::Series s;
      s.label = "FrameTime";
      s.xs = b.xs.data();
      s.ys = b.ys.data();
      s.count = static_cast<int>(b.xs.size());
      s.offset = b.offset;
      s.colour = IM_COL32_WHITE;
      series.push_back(s);
    }
    plot::Axes axes;
    // The axis ends at the current time, so the graph scrolls. A longer History setting only
    // widens the view; the rings hold at most 2000 points whatever it is.
    axes.xMin = m_time - m_history;
    axes.xMax = m_time;
    axes.yMin = 0;
    axes.yMax = static_cast<float>(m_maxTime);
    const ImU32 bg = ImGui::GetColorU32(ImVec4(0.2f, 0.2f, 0.2f, State().alpha));
    plot::LinePlot("##Scrolling", ImVec2(-1, 200), axes, series.data(), static_cast<int>(series.size()), bg, bg);
  }
  RecordCollapsed();
  ImGui::End();
}

// ---------------------------------------------------------------- audio

namespace {

// A captured sample as a number from -1 to 1: 16-bit integers scaled, 32-bit
// floats as they are, any other size 0.
float AudioSample(const Audio_MixCapture& c, size_t i) {
  // The index counts samples, not bytes, and is not checked here, so the caller must keep it below
  // frames times channels. A 16-bit value of 16384 becomes 0.5. The bytes are copied out with
  // memcpy because the capture buffer need not be aligned for the sample type.
  if (c.bytesPerSample == 2) {
    int16_t v;
    std::memcpy(&v, c.samples.data() + i * 2, 2);
    return static_cast<float>(v) / 32768.0f;
  }
  if (c.bytesPerSample == 4) {
    float v;
    std::memcpy(&v, c.samples.data() + i * 4, 4);
    return v;
  }
  return 0;
}

// The voice colours by state (alpha in the top byte, red in the low byte).
ImU32 AudioStateColour(uint32_t state) {
  // The 0 returned for other states is not a colour but a mark by which Draw leaves the voice out
  // of the table.
  switch (state) {
    case 1: return 0xFFFF00FFu;
    case 2: return 0xFFFFFFFFu;
    case 3: return 0xFF00FFFFu;
    case 4: return 0xFFFFFF00u;
    case 5: return 0xFF0000FFu;
    default: return 0;
  }
}

}  // namespace

// The body is skipped when Begin returns false, but End must still follow, as Dear ImGui requires.
// BeginTable differs: EndTable may only be called when it returned true.
void KVAudioWindow::Draw() {
  ImGui::SetNextWindowPos(ImVec2(770, 28), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_Once);
  if (ImGui::Begin("Audio", &m_open)) {
    ImGui::BeginChild("##Audio");
    // Without the audio library there is nothing to ask (and asking would warn each frame).
    const std::vector<Audio_MixCapture> mixes = g_AudioInitialised ? Audio_EngineGetMixCaptures() : std::vector<Audio_MixCapture>();
    for (size_t i = 0; i < mixes.size(); ++i) {
      const Audio_MixCapture& m = mixes[i];
      // An empty capture has no points to plot and would give the x axis no width.
      if (m.frames == 0 || m.channels == 0) continue;
      char name[32];
      std::snprintf(name, sizeof name, "mix%d", static_cast<int>(i));
      if (!ImGui::CollapsingHeader(name, ImGuiTreeNodeFlags_DefaultOpen)) continue;
      // One line a channel; the y range only ever widens.
      std::vector<std::vector<float>> lines(m.channels, std::vector<float>(m.frames));
      // Sized once before the loop, because each series keeps a pointer into its label. Growing
      // the vector later could move the strings and leave those pointers dangling.
      std::vector<std::string> labels(m.channels);
      std::vector<plot::Series> series(m.channels);
      for (uint32_t c = 0; c < m.channels; ++c) {
        for (uint32_t j = 0; j < m.frames; ++j) {
          // Channels are interleaved, so with two channels, frame 2 of channel 1 is sample 2 * 2 +
          // 1 = 5.
          const float v = AudioSample(m, size_t(j) * m.channels + c);
          lines[c][j] = v;
          m_waveMin = std::min(m_waveMin, v);
          m_waveMax = std::max(m_waveMax, v);
        }
        labels[c] = "ch" + std::to_string(c);
        series[c].label = labels[c].c_str();
        series[c].ys = lines[c].data();
        series[c].count = static_cast<int>(m.frames);
        series[c].colour = plot::SeriesColour(static_cast<int>(c));
      }
      plot::Axes axes;
      axes.xMin = 0;
      axes.xMax = static_cast<float>(m.frames);
      // A silent mix gives a range of no height; it is drawn one high.
      axes.yMin = m_waveMin;
      axes.yMax = m_waveMax > m_waveMin + 1e-6f ? m_waveMax : m_waveMin + 1;
      // The buffer is used again for the plot's own id, which differs from the header's and from
      // those of the other mixes.
      std::snprintf(name, sizeof name, "##mix%d", static_cast<int>(i));
      const ImU32 bg = ImGui::GetColorU32(ImGuiCol_FrameBg), plotBg = ImGui::GetColorU32(ImGuiCol_WindowBg);
      plot::LinePlot(name, ImVec2(-1, 200), axes, series.data(), static_cast<int>(series.size()), bg, plotBg);
    }
    if (ImGui::BeginTable("##AudioTable", 8)) {
      const char* const fixed[] = {"source", "buffer", "syncSource", "numQueued", "gain"};
      for (const char* c : fixed) ImGui::TableSetupColumn(c, ImGuiTableColumnFlags_WidthFixed, 50);
      ImGui::TableSetupColumn("name");
      ImGui::TableSetupColumn("pos", ImGuiTableColumnFlags_WidthFixed, 100);
      ImGui::TableHeadersRow();
      const std::vector<ZRAL_SourceDebugInfo> voices =
          g_AudioInitialised ? Audio_EngineGetDebugInfo() : std::vector<ZRAL_SourceDebugInfo>();
      for (const ZRAL_SourceDebugInfo& v : voices) {
        const ImU32 colour = AudioStateColour(v.state);
        // Leaves before the row and the style colour are begun, so each PushStyleColor below has
        // its PopStyleColor.
        if (colour == 0) continue;
        ImGui::TableNextRow();
        ImGui::PushStyleColor(ImGuiCol_Text, colour);
        const int32_t numbers[] = {static_cast<int32_t>(v.source), static_cast<int32_t>(v.buffer),
                                   static_cast<int32_t>(v.syncSource), static_cast<int32_t>(v.numQueued),
                                   static_cast<int32_t>(v.gain)};
        for (int32_t n : numbers) {
          ImGui::TableNextColumn();
          ImGui::Text("%d", n);
        }
        ImGui::TableNextColumn();
        ImGui::Text("%-10s", v.bufferName != nullptr ? v.bufferName : "");
        ImGui::TableNextColumn();
        ImGui::Text("%08x", v.position);
        ImGui::PopStyleColor();
      }
      ImGui::EndTable();
    }
    ImGui::EndChild();
  }
  RecordCollapsed();
  ImGui::End();
}

// ---------------------------------------------------------------- memory

namespace {
// Keeps the newest 999 values, dropping the oldest from the front.
void Append(std::vector<float>& v, float x) {
  if (v.size() >= 999) v.erase(v.begin());
  v.push_back(x);
}
}  // namespace

void KVMemoryView::Draw() {
  const struct mallinfo2 m = mallinfo2();
  // mallinfo2 reports blocks from the heap arenas (uordblks) and blocks mapped on their own
  // (hblkhd) separately, so the amount in use is the sum of both.
  const uint64_t used = m.uordblks + m.hblkhd, freeBytes = m.fordblks;
  Append(m_allocated, static_cast<float>(static_cast<double>(used) / 1048576.0));
  Append(m_free, static_cast<float>(static_cast<double>(freeBytes) / 1048576.0));
  const GCStats gc = GC_GetStats();
  // Collector numbers count only in a frame that collected. The range check also guards the index
  // into g_GCGenerations further down.
  const bool valid = gc.collectedThisFrame && gc.lastCollected >= 0 && gc.lastCollected < 5;
  // Frames without a collection add 0 instead of nothing, so the four histories stay equally long
  // and can share one count and one start.
  Append(m_touched, valid ? static_cast<float>(gc.touched) : 0.0f);
  Append(m_collected, valid ? static_cast<float>(gc.collectedLast) : 0.0f);
  ImGui::SetNextWindowPos(ImVec2(520, 290), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_Once);
  const bool open = ImGui::Begin("Memory", &m_open);
  // The samples were already added above, so m_frames must advance on this path too. Otherwise the
  // curves would slide out of step with the frame axis.
  if (!open || ImGui::IsWindowCollapsed()) {
    RecordCollapsed();
    ImGui::End();
    ++m_frames;
    return;
  }
  // The axis shows 1000 frames. It stands still at first and then moves along: at frame 1500 it
  // runs from 500 to 1500.
  const float s = static_cast<float>(std::max(0, m_frames - 1000));
  plot::Axes axes;
  axes.xMin = s;
  axes.xMax = s + 1000;
  axes.fitY = true;
  axes.xLabel = "frames";
  const ImU32 bg = ImGui::GetColorU32(ImGuiCol_FrameBg), plotBg = ImGui::GetColorU32(ImGuiCol_WindowBg);
  // Chosen so that the newest sample lies at m_frames. At frame 1500 with 999 samples the curve
  // starts at 502 and ends at 502 + 998 = 1500.
  const float xStart = static_cast<float>(std::max(0, m_frames - static_cast<int32_t>(m_allocated.size()) + 1));
  if (ImGui::CollapsingHeader("Memory##header", ImGuiTreeNodeFlags_DefaultOpen)) {
    ImGui::Columns(2);
    ImGui::TextUnformatted("Allocated memory");
    ImGui::NextColumn();
    ImGui::Text("%lld (0x%08llx) bytes %.2fMB", static_cast<long long>(used), static_cast<unsigned long long>(used),
                static_cast<double>(used) / 1048576.0);
    ImGui::NextColumn();
    ImGui::TextUnformatted("Free memory");
    ImGui::NextColumn();
    ImGui::Text("%lld (0x%08llx) bytes %.2fMB", static_cast<long long>(freeBytes),
                static_cast<unsigned long long>(freeBytes), static_cast<double>(freeBytes) / 1048576.0);
    ImGui::Columns(1);
    plot::Series series[2];
    series[0].label = "alloc";
    series[0].ys = m_allocated.data();
    series[0].count = static_cast<int>(m_allocated.size());
    series[0].xStart = xStart;
    series[0].colour = plot::SeriesColour(0);
    series[0].fillAlpha = 0.5f;
    // Copies count, start and fill from the first series; only the label, data and colour differ.
    series[1] = series[0];
    series[1].label = "free";
    series[1].ys = m_free.data();
    series[1].colour = plot::SeriesColour(1);
    axes.yLabel = "MB";
    plot::LinePlot("Memory Graph", ImVec2(-1, 200), axes, series, 2, bg, plotBg);
  }
  if (ImGui::CollapsingHeader("Garbage Collector##header", ImGuiTreeNodeFlags_DefaultOpen)) {
    if (ImGui::Button("Force Collection")) GC_RequestCollection();
    ImGui::SameLine();
    if (ImGui::Button("Toggle GC")) GC_Enable(!GC_IsEnabled());
    ImGui::Columns(2);
    auto row = [](const char* name, const char* format, long long v) {
      ImGui::TextUnformatted(name);
      ImGui::NextColumn();
      ImGui::Text(format, v);
      ImGui::NextColumn();
    };
    ImGui::TextUnformatted("GC Enabled");
    ImGui::NextColumn();
    ImGui::TextUnformatted(GC_IsEnabled() ? "true" : "false");
    ImGui::NextColumn();
    row("Objects Touched", "%lld", valid ? gc.touched : 0);
    row("Objects Collected", "%lld", valid ? gc.collectedLast : 0);
    // Looked up only when valid, since lastCollected may otherwise lie outside the generations.
    const long long traversal = valid ? static_cast<long long>(g_GCGenerations[gc.lastCollected].traversalMicros) : 0;
    row("Traversal Time", "%lld", traversal);
    row("Collection Time", "%lld", static_cast<long long>(gc.collectionTime));
    row("GC Frame", "%lld", static_cast<long long>(gc.collectionCounter));
    row("Generation Collected", "%lld", static_cast<long long>(gc.lastCollected));
    int32_t generations[5];
    GC_CountByGeneration(generations);
    for (int g = 0; g < 5; ++g) {
      char name[32];
      std::snprintf(name, sizeof name, "Generation %d", g);
      row(name, "%lld", static_cast<long long>(generations[g]));
    }
    ImGui::Columns(1);
    plot::Series series[2];
    series[0].label = "touched";
    series[0].ys = m_touched.data();
    series[0].count = static_cast<int>(m_touched.size());
    series[0].xStart = xStart;
    series[0].colour = plot::SeriesColour(2);
    series[0].fillAlpha = 0.5f;
    series[1] = series[0];
    series[1].label = "collected";
    series[1].ys = m_collected.data();
    series[1].colour = plot::SeriesColour(3);
    axes.yLabel = "num objects";
    plot::LinePlot("GC graph", ImVec2(-1, 200), axes, series, 2, bg, plotBg);
  }
  RecordCollapsed();
  ImGui::End();
  ++m_frames;
}

// ---------------------------------------------------------------- textures

int32_t TextureView_ImageWidth(float contentWidth) {
  // Needs one unit to spare: a width of 257 gives 256, but 256 gives 128. Zero or negative widths
  // give 1.
  int32_t d = 1;
  while (static_cast<float>(d * 2) <= contentWidth - 1) d *= 2;
  return d;
}

const char* TextureView_GroupName(int32_t group) {
  // The result is never null, so it can go straight to TextUnformatted. A group that has no name
  // gives an empty text.
  const TextureGroup* g = TextureGroup_Get(group);
  return g == nullptr ? "<unknown>" : g->name != nullptr ? g->name : "";
}

void KVTextureView::Draw() {
  ImGui::SetNextWindowPos(ImVec2(10, 290), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_Once);
  if (ImGui::Begin("Textures###Texture", &m_open)) {
    const int32_t count = GR_Texture_PageCount();
    ImGui::Columns(2);
    // The number of pages may have dropped since m_page was set, so it is clamped here. The clamp
    // needs at least one page, or its upper bound would fall below the lower. The page is fetched
    // before the slider is drawn, so a new choice shows in the next frame.
    TexturePage* page = count > 0 ? GR_Texture_Get(std::clamp(m_page, 0, count - 1), false, false, false, false) : nullptr;
    ImGui::TextUnformatted("Texture Index");
    ImGui::NextColumn();
    ImGui::SliderInt("##1", &m_page, 0, std::max(0, count - 1), "%d");
    ImGui::NextColumn();
    if (page == nullptr) {
      ImGui::Columns(1);
      ImGui::TextUnformatted("texture is NULL");
    } else {
      auto row = [](const char* name, int v) {
        ImGui::TextUnformatted(name);
        ImGui::NextColumn();
        ImGui::Text("%d", v);
        ImGui::NextColumn();
      };
      row("width", page->width);
      row("height", page->height);
      ImGui::TextUnformatted("group");
      ImGui::NextColumn();
      ImGui::TextUnformatted(TextureView_GroupName(page->groupIndex));
      ImGui::NextColumn();
      row("index in group", page->indexInGroup);
      row("num mips", page->mipLevels);
      ImGui::Columns(1);
      ImGui::Checkbox("Grid Enable", &m_grid);
      ImGui::SameLine();
      ImGui::ColorEdit3("dark", m_dark, ImGuiColorEditFlags_NoInputs);
      ImGui::SameLine();
      ImGui::ColorEdit3("light", m_light, ImGuiColorEditFlags_NoInputs);
      ImGui::Checkbox("Draw Alpha Enable", &m_alpha);
      ImGui::Checkbox("Tooltip Zoom Enable", &m_zoomTip);
      ImGui::TextUnformatted("zoom");
      ImGui::SameLine();
      ImGui::SliderInt("##2", &m_zoom, 1, 5);
      const int32_t d = TextureView_ImageWidth(ImGui::GetContentRegionAvail().x);
      // Keeps the page's proportions: 1024 by 512 drawn 256 wide is 128 high. A page without width
      // gets height 0 instead of a division by zero.
      const float h = page->width > 0 ? static_cast<float>(page->height) * static_cast<float>(d) / page->width : 0;
      const ImVec2 p = ImGui::GetCursorScreenPos();
      ImDrawList* dl = ImGui::GetWindowDrawList();
      if (m_grid) {
        const ImU32 dark = ImGui::ColorConvertFloat4ToU32(ImVec4(m_dark[0], m_dark[1], m_dark[2], 1));
        const ImU32 light = ImGui::ColorConvertFloat4ToU32(ImVec4(m_light[0], m_light[1], m_light[2], 1));
        // Squares of 32 pixels, with the last ones cut to the image's edge. The grid is drawn
        // before the image, so it shows through transparent parts.
        for (float y = 0; y < h; y += 32)
          for (float x = 0; x < static_cast<float>(d); x += 32) {
            const bool odd = (static_cast<int>(x / 32) + static_cast<int>(y / 32)) % 2 != 0;
            dl->AddRectFilled(ImVec2(p.x + x, p.y + y), ImVec2(p.x + std::min(x + 32, static_cast<float>(d)), p.y + std::min(y + 32, h)),
                              odd ? light : dark);
          }
      }
      if (page->texture != nullptr) dl->AddImage(static_cast<ImTextureID>(page->texture), p, ImVec2(p.x + static_cast<float>(d), p.y + h));
      // Draw list calls do not move the layout cursor; the dummy item reserves the image's area so
      // that the window can scroll over it.
      ImGui::Dummy(ImVec2(static_cast<float>(d), h));
    }
  }
  RecordCollapsed();
  ImGui::End();
}

// ---------------------------------------------------------------- flex panels

const char kDefaultFlexLayout[] =
    "{\r\n  \"width\": 250,\r\n  \"height\": 475,\r\n  \"padding\": 10,\r\n  \"nodes\": [\r\n    {\r\n"
    "      \"flex\": 1,\r\n      \"rowGap\": 10,\r\n      \"nodes\": [\r\n        { \"height\": 60 },\r\n"
    "        { \"flex\": 1, \"marginInline\": 10 },\r\n        { \"flex\": 2, \"marginInline\": 10 },\r\n"
    "        {\r\n          \"position\": \"absolute\",\r\n          \"width\": \"100%\",\r\n          \"bottom\": 0,\r\n"
    "          \"height\": 64,\r\n          \"flexDirection\": \"row\",\r\n          \"alignItems\": \"center\",\r\n"
    "          \"justifyContent\": \"space-around\",\r\n          \"nodes\": [\r\n"
    "            { \"width\": 40, \"height\": 40 },\r\n            { \"width\": 40, \"height\": 40 },\r\n"
    "            { \"width\": 40, \"height\": 40 },\r\n            { \"width\": 40, \"height\": 40 }\r\n"
    "          ]\r\n        }\r\n      ]\r\n    }\r\n  ]\r\n}\r\n";

// The buffer's fixed size is also the longest text the editor accepts. Copying at most one byte
// less leaves the final zero in place.
KVFlexPanelView::KVFlexPanelView() : KVDebugWindowBase("FlexPanel", 4096), m_text(16384, '\0') {
  std::strncpy(m_text.data(), kDefaultFlexLayout, m_text.size() - 1);
}

namespace {
// Layout positions are relative to the parent, so the parent's offset is added on the way down: a
// child at left 20 and 50 wide, in a parent at 10, reaches 80. The results only grow, so the
// caller must first set them to the root's size.
void Extent(const flex::Node* n, float x, float y, float* w, float* h) {
  for (size_t i = 0; i < n->ChildCount(); ++i) {
    const flex::Node* c = n->Child(i);
    const flex::Layout& l = c->GetLayout();
    *w = std::max(*w, x + l.left + l.width);
    *h = std::max(*h, y + l.top + l.height);
    Extent(c, x + l.left, y + l.top, w, h);
  }
}
void DrawNode(ImDrawList* dl, const flex::Node* n, ImVec2 origin, float scale, int* colour) {
  static const ImU32 kColours[14] = {0xFF808080, 0xFF000080, 0xFF008000, 0xFF800000, 0xFF008080, 0xFF808000, 0xFF800080,
                                     0xFFC0C0C0, 0xFF0000C0, 0xFF00C000, 0xFFC00000, 0xFF00C0C0, 0xFFC0C000, 0xFFC000C0};
  const flex::Layout& l = n->GetLayout();
  const ImVec2 a(origin.x + l.left * scale, origin.y + l.top * scale);
  const ImVec2 b(a.x + l.width * scale, a.y + l.height * scale);
  // The parent is painted before its children, which therefore lie on top. The counter is shared
  // by the whole tree, so colours follow the drawing order and repeat after 14 nodes.
  dl->AddRectFilled(a, b, kColours[(*colour)++ % 14]);
  dl->AddRect(a, b, 0xFF000000, 0, 0, 1);
  for (size_t i = 0; i < n->ChildCount(); ++i) DrawNode(dl, n->Child(i), a, scale, colour);
}
}  // namespace

void KVFlexPanelView::Draw() {
  ImGui::SetNextWindowPos(ImVec2(520, 290), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_Once);
  if (ImGui::Begin("FlexPanel", &m_open)) {
    ImGui::Columns(2);
    // An edit only sets m_rebuild, and the text is parsed in the next frame. The flag starts out
    // true, so the first frame parses the default layout.
    if (!m_rebuild) {
      const ImVec2 size(ImGui::GetColumnWidth() - 16, ImGui::GetContentRegionAvail().y - ImGui::GetTextLineHeightWithSpacing());
      if (ImGui::InputTextMultiline("##flexpanelsource", m_text.data(), m_text.size(), size, ImGuiInputTextFlags_AllowTabInput))
        m_rebuild = true;
    } else {
      if (m_root == nullptr) m_root = Flex_CreateNode();
      json_tokener* tok = json_tokener_new();
      json_object* tree = json_tokener_parse_ex(tok, m_text.data(), static_cast<int>(std::strlen(m_text.data())));
      // The error belongs to the tokener and has to be read before it is freed.
      const json_tokener_error err = json_tokener_get_error(tok);
      json_tokener_free(tok);
      if (tree == nullptr || err != json_tokener_success) {
        m_error = json_tokener_error_desc(err);
      } else {
        RValue value;
        RValue_SetUndefined(&value);
        Json_ToValue(&value, "", tree);
        // A new root each time, so that nodes of the old layout do not stay.
        flex::Node* node = Flex_CreateNode();
        // m_root changes only when the layout was applied. After bad JSON or an unknown key, the
        // last good layout stays on view beside the error text.
        if (Flex_ApplyStruct(node, &value)) {
          m_root = node;
          m_error.clear();
        } else {
          m_error = "the layout has a key the flex panels do not know";
        }
        RValue_Free(&value);
      }
      if (tree != nullptr) json_object_put(tree);
      // Cleared after a failure as well, so a faulty text is parsed once and not again in every
      // frame.
      m_rebuild = false;
    }
    ImGui::TextUnformatted(m_error.empty() ? "ok" : m_error.c_str());
    ImGui::NextColumn();
    if (m_root != nullptr) {
      const ImVec2 avail = ImGui::GetContentRegionAvail();
      m_root->CalculateLayout(NAN, NAN, flex::Direction::LTR);
      float w = m_root->GetLayout().width, h = m_root->GetLayout().height;
      Extent(m_root, 0, 0, &w, &h);
      float scale = 1;
      // Shrinks to fit and never enlarges. A layout of 500 by 400 in an area of 250 by 100 first
      // gets 0.5 for the width; its height is then 200, so the scale is halved again to 0.25.
      if (w > avail.x && w > 0) scale *= avail.x / w;
      if (h * scale > avail.y && h > 0) scale *= avail.y / (h * scale);
      int colour = 0;
      DrawNode(ImGui::GetWindowDrawList(), m_root, ImGui::GetCursorScreenPos(), scale, &colour);
    }
    ImGui::Columns(1);
  }
  RecordCollapsed();
  ImGui::End();
}
