// The overlay's windows: one base class driven by the overlay's frame end, and
// the built-in windows (frame timing, audio, memory and collector, textures,
// flex panels; the log window and the host of the script views have files of
// their own).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KVDebugWindowBase {
 public:
  KVDebugWindowBase(const char* name, uint32_t bit) : m_name(name), m_bit(bit) {}
  virtual ~KVDebugWindowBase() = default;
  KVDebugWindowBase(const KVDebugWindowBase&) = delete;
  KVDebugWindowBase& operator=(const KVDebugWindowBase&) = delete;

  // The open flag follows the window mask (bit 30 aside).
  virtual void ReadOpenState();
  // The next window's collapsed state from the collapsed mask, its background alpha.
  virtual void Prepare();
  virtual void Draw() = 0;
  virtual void AfterDraw() {}
  // The collapsed mask takes the current Dear ImGui window's collapsed state.
  void RecordCollapsed();
  virtual void WriteOpenState();

  const std::string& Name() const { return m_name; }
  uint32_t Bit() const { return m_bit; }
  bool m_open = false;

 protected:
  std::string m_name;
  uint32_t m_bit;
};

// Ring of plot points.
struct ScrollingBuffer {
  int32_t capacity = 2000;
  int32_t offset = 0;
  std::vector<float> xs, ys;
  ScrollingBuffer() {
    xs.reserve(2000);
    ys.reserve(2000);
  }
  void Add(float x, float y) {
    if (static_cast<int32_t>(xs.size()) < capacity) {
      xs.push_back(x);
      ys.push_back(y);
    } else {
      xs[static_cast<size_t>(offset)] = x;
      ys[static_cast<size_t>(offset)] = y;
      offset = (offset + 1) % capacity;
    }
  }
};

class KVFPSWindow : public KVDebugWindowBase {
 public:
  KVFPSWindow() : KVDebugWindowBase("FPS", 2) {}
  void Draw() override;

  std::vector<ScrollingBuffer> m_buffers;
  double m_maxTime = 0;
  float m_time = 0;
  float m_history = 10.0f;
  bool m_stacked = false;
  int32_t m_skip = 5;
};

class KVAudioWindow : public KVDebugWindowBase {
 public:
  KVAudioWindow() : KVDebugWindowBase("Audio", 16) {}
  void Draw() override;
  // The waveform's range so far: it only widens from the largest minimum and
  // the smallest positive maximum.
  float m_waveMin = 3.4028235e38f, m_waveMax = 1.1754944e-38f;
};

class KVMemoryView : public KVDebugWindowBase {
 public:
  KVMemoryView() : KVDebugWindowBase("Memory", 512) {}
  void Draw() override;
  std::vector<float> m_allocated, m_free, m_touched, m_collected;
  int32_t m_frames = 0;
};

class KVTextureView : public KVDebugWindowBase {
 public:
  KVTextureView() : KVDebugWindowBase("Texture", 1024) {}
  void Draw() override;
  int32_t m_page = 0;
  bool m_grid = true, m_alpha = false, m_zoomTip = true;
  float m_dark[3] = {0.125f, 0.125f, 0.125f}, m_light[3] = {0.5f, 0.5f, 0.5f};
  int32_t m_zoom = 1;
};

namespace flex {
class Node;
}
class KVFlexPanelView : public KVDebugWindowBase {
 public:
  KVFlexPanelView();
  void Draw() override;
  std::vector<char> m_text;
  flex::Node* m_root = nullptr;
  std::string m_error;
  bool m_rebuild = true;
};

// The window list, in list order: FPS, Log, Audio, Memory, Texture, FlexPanel, DebugView.
std::vector<KVDebugWindowBase*>& DebugOverlay_Windows();
KVDebugWindowBase* DebugOverlay_FindWindow(uint32_t bit);
// The largest power of two not above the width less 1 (the texture window's image width).
int32_t TextureView_ImageWidth(float contentWidth);
// The texture window's "group" row: the name of the page's group, "<unknown>"
// for an index that names no group.
const char* TextureView_GroupName(int32_t group);
// The flex-panel window's default layout.
extern const char kDefaultFlexLayout[];
