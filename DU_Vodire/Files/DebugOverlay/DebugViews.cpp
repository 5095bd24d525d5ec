// Script debug views, their controls and the built-ins that make them.
#include "DU_Vodire/Files/DebugOverlay/DebugViews.h"

#include <imgui.h>
#include <json-c/json.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_Json.h"
#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/DebugOverlay/DebugOverlay.h"
#include "DU_Vodire/Files/DebugOverlay/DebugWindows.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Function/Function_Debug.h"
#include "DU_Vodire/Files/Function/Function_Json.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Object/Object_AsyncEvents.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Platform/ValueOps.h"
#include "drivers/window/window.h"

namespace {

// Script handles carry an index into this list, and controls and child references keep raw
// pointers to its entries. An entry must therefore neither move to another index nor be freed
// while something still names it.
std::vector<std::unique_ptr<DBGRef>> g_Refs;
// The views in the order they were made. The last one is the current view, which receives new
// sections and controls. A view's address doubles as its script handle, so views live on the heap
// and keep their address when this list grows.
std::vector<std::unique_ptr<DBGView>> g_Views;
// Numbers the controls. DBGSection::Render pushes this number as the Dear ImGui id, so two
// controls with the same label in one section still react separately.
uint32_t g_NextControlId = 0;
// Counts the callables stored by CallbackRef. It only goes up, so a hidden name is not handed out
// twice.
int32_t g_HiddenCallbacks = 0;

// Gives any value as display text. A string without text becomes an empty one, because building a
// std::string from a null pointer is undefined.
std::string TextOf(const RValue* v) {
  if (RValue_Kind(*v) == VALUE_UNSET) return "unset";
  if (RValue_Kind(*v) == VALUE_STRING) {
    const char* t = RValue_StringText(v);
    return t != nullptr ? t : "";
  }
  ValueTextScratch s(64);
  s.Append(v);
  return s.Text() != nullptr ? s.Text() : "";
}

// A value read through a reference, released when it goes.
struct Read {
  RValue value;
  bool ok;
  explicit Read(const DBGRef* ref) {
    // The value has to be a valid undefined before DBGRef_Get runs, since that function frees
    // whatever its output holds before filling it.
    RValue_SetUndefined(&value);
    ok = ref != nullptr && DBGRef_Get(ref, &value);
  }
  ~Read() { RValue_Free(&value); }
  // A copy would share what the value holds, and both destructors would then release it.
  Read(const Read&) = delete;
  Read& operator=(const Read&) = delete;
};

void Write(const DBGRef* ref, double v) {
  RValue r;
  RValue_FromReal(&r, v);
  DBGRef_Set(ref, &r);
}

// Numbers count as callable whatever their value. A reference keeps its type in the upper 32 bits
// and its index in the lower ones, so only the type is compared here.
bool IsCallable(const RValue* v) {
  const uint32_t k = RValue_Kind(*v);
  if (k == VALUE_OBJECT) return RValue_FunctionOf(v) != nullptr;
  if (k == VALUE_REF) return static_cast<uint32_t>(v->v64 >> 32) == REF_TYPE_SCRIPT;
  return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
}

// A press runs its callback in the next asynchronous phase, with 0 as its argument.
void Queue(const RValue* callable) { DeferredCall_Queue(callable, nullptr); }

// Label column, widget, next column.
template <class F>
void Labelled(const DBGControl* c, F&& widget) {
  ImGui::TextUnformatted(c->m_label.c_str());
  // Each NextColumn moves one cell on. The two calls fill one row of the two-column layout that
  // DBGSection::Render sets up for controls with m_fullRow false, and leave the next control at
  // the start of a new row.
  ImGui::NextColumn();
  widget();
  ImGui::NextColumn();
}

void SaveRef(json_object* object, const DBGRef* ref) {
  // A reference that can't be read leaves no key, so pasting the text later leaves its variable
  // alone. The key is the reference's name; when two controls share a name, the later one replaces
  // the earlier one in the object.
  Read r(ref);
  if (!r.ok) return;
  json_object_object_add(object, ref->name.c_str(), Json_ValueToJson(&r.value));
}

void RestoreRef(const DBGRef* ref, const char* key, json_object* value) {
  // A section offers each pasted key to all its controls, so a control takes only the key that
  // equals its reference's name and ignores the rest.
  if (ref == nullptr || ref->name != key) return;
  RValue v;
  RValue_SetUndefined(&v);
  Json_ToValue(&v, key, value);
  DBGRef_Set(ref, &v);
  RValue_Free(&v);
}

// A full-row push button. m_ref names the callback rather than a value to edit, and it is read
// again each frame, so a callback variable changed by the game takes effect at the next drawing.
class DBGButton : public DBGControl {
 public:
  DBGButton(std::string label, DBGRef* ref, uint32_t w, uint32_t h) : DBGControl(true, std::move(label), ref), m_w(w), m_h(h) {}
  void Render() override {
    Read r(m_ref);
    // Without a readable callable the button is still drawn, but greyed out, so the layout stays
    // the same while the target is gone.
    const bool enabled = r.ok && IsCallable(&r.value);
    if (!enabled) ImGui::BeginDisabled();
    if (ImGui::Button(m_label.c_str(), ImVec2(static_cast<float>(m_w), static_cast<float>(m_h))) && enabled) Queue(&r.value);
    if (!enabled) ImGui::EndDisabled();
  }
  uint32_t m_w, m_h;
};

class DBGCheckBox : public DBGControl {
 public:
  using DBGControl::DBGControl;
  void Render() override {
    Labelled(this, [&] {
      Read r(m_ref);
      // The widget works on a local copy. The variable is written only when the user clicks, so
      // the game's own changes to it show up and are not overwritten.
      bool v = r.ok && RValue_AsBool(&r.value);
      if (!r.ok) ImGui::BeginDisabled();
      char id[32];
      // Dear ImGui hides text from the two hash signs on, so no second label appears beside the
      // widget, and the control's address keeps its id apart from others. The other labelled
      // controls do the same.
      std::snprintf(id, sizeof id, "##%p", static_cast<void*>(this));
      if (ImGui::Checkbox(id, &v) && r.ok) {
        RValue b;
        RValue_FromBool(&b, v ? 1 : 0);
        DBGRef_Set(m_ref, &b);
      }
      if (!r.ok) ImGui::EndDisabled();
    });
  }
  void SaveValue(json_object* o) override { SaveRef(o, m_ref); }
  void RestoreValue(const char* k, json_object* v) override { RestoreRef(m_ref, k, v); }
};

// Edits a colour whose low byte is red, then green, then blue. The top byte has no field of its
// own and passes through unchanged.
class DBGColour : public DBGControl {
 public:
  using DBGControl::DBGControl;
  void Render() override {
    Labelled(this, [&] {
      Read r(m_ref);
      // For 0x80FF8000 the editor gets red 0, green 128/255 (about 0.502) and blue 1. An
      // unreadable reference shows a disabled white.
      const uint32_t c = r.ok ? static_cast<uint32_t>(RValue_AsInt64(&r.value)) : 0xFFFFFFFFu;
      float rgb[3] = {(c & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, ((c >> 16) & 255) / 255.0f};
      if (!r.ok) ImGui::BeginDisabled();
      char id[32];
      std::snprintf(id, sizeof id, "##%p", static_cast<void*>(this));
      if (ImGui::ColorEdit3(id, rgb) && r.ok) {
        // The casts drop the fraction, so a channel of 0.5 gives 127. The old top byte is put
        // back, because the editor returns only three channels.
        const uint32_t out = (c & 0xFF000000u) | static_cast<uint32_t>(rgb[0] * 255) |
                             static_cast<uint32_t>(rgb[1] * 255) << 8 | static_cast<uint32_t>(rgb[2] * 255) << 16;
        RValue v;
        // The colour is stored as a 64-bit integer, so a top byte of 128 or more does not make the
        // number negative.
        v.v64 = out;
        v.flags = 0;
        v.kind = VALUE_INT64;
        DBGRef_Set(m_ref, &v);
      }
      if (!r.ok) ImGui::EndDisabled();
    });
  }
  void SaveValue(json_object* o) override { SaveRef(o, m_ref); }
  void RestoreValue(const char* k, json_object* v) override { RestoreRef(m_ref, k, v); }
};

// A list of names with a value for each. The values come either from m_ints (a specifier text) or
// from m_values (a script array); m_values being empty selects m_ints. The filled list must run
// parallel to m_names.
class DBGDropDown : public DBGControl {
 public:
  using DBGControl::DBGControl;
  void Render() override {
    Labelled(this, [&] {
      Read r(m_ref);
      // When no entry equals the variable, the first one is shown, yet the variable keeps its
      // value until the user picks something.
      int selected = 0;
      const int count = static_cast<int>(m_names.size());
      if (r.ok) {
        // The first match wins, so of two entries with equal values the earlier one is shown as
        // selected.
        for (int i = 0; i < count; ++i) {
          if (m_values.empty() ? RValue_AsReal(&r.value) == static_cast<double>(m_ints[static_cast<size_t>(i)])
                               : RValue_Compare(&r.value, &m_values[static_cast<size_t>(i)], g_MathEpsilon, false) == 0) {
            selected = i;
            break;
          }
        }
      }
      if (!r.ok) ImGui::BeginDisabled();
      char id[32];
      std::snprintf(id, sizeof id, "##%p", static_cast<void*>(this));
      // The lambda captures nothing, so that it converts to the plain function pointer Dear ImGui
      // takes; the control comes in through the data pointer instead.
      auto getter = [](void* data, int i, const char** out) {
        *out = static_cast<DBGDropDown*>(data)->m_names[static_cast<size_t>(i)].c_str();
        return true;
      };
      // Combo changes the selection only on a pick. With no names the count is 0, so there is
      // nothing to pick and neither value list is indexed below.
      if (ImGui::Combo(id, &selected, getter, this, count, 4) && r.ok) {
        if (m_values.empty())
          Write(m_ref, static_cast<double>(m_ints[static_cast<size_t>(selected)]));
        else
          DBGRef_Set(m_ref, &m_values[static_cast<size_t>(selected)]);
      }
      if (!r.ok) ImGui::EndDisabled();
    });
  }
  ~DBGDropDown() override {
    // The control owns these values: F_DbgDropDown made a copy for each control, and they are
    // released here by hand.
    for (RValue& v : m_values) RValue_Free(&v);
  }
  void SaveValue(json_object* o) override { SaveRef(o, m_ref); }
  void RestoreValue(const char* k, json_object* v) override { RestoreRef(m_ref, k, v); }
  std::vector<std::string> m_names;
  std::vector<int64_t> m_ints;
  std::vector<RValue> m_values;
};

// Puts the next control on the line of the previous one. It counts as full row, so it keeps the
// one-column layout of the buttons and texts it stands between.
class DBGSameLine : public DBGControl {
 public:
  DBGSameLine() : DBGControl(true, "", nullptr) {}
  void Render() override { ImGui::SameLine(); }
};

// A slider in one of three forms: over steps when m_step is above 0, over whole numbers when m_int
// is set, otherwise over floats. Slider has already limited and truncated the bounds for the
// whole-number kind.
class DBGSlider : public DBGControl {
 public:
  DBGSlider(std::string label, DBGRef* ref, double lo, double hi, double step, bool integer)
      : DBGControl(false, std::move(label), ref), m_min(lo), m_max(hi), m_step(step), m_int(integer) {}
  void Render() override {
    Labelled(this, [&] {
      Read r(m_ref);
      const double value = r.ok ? RValue_AsReal(&r.value) : 0.0;
      if (!r.ok) ImGui::BeginDisabled();
      char id[32];
      std::snprintf(id, sizeof id, "##%p", static_cast<void*>(this));
      if (m_step > 0) {
        // Stepped: an integer slider over the positions, showing the value.
        int position = static_cast<int>((value - m_min) / m_step);
        const int last = static_cast<int>((m_max - m_min) / m_step);
        char shown[64];
        // The finished text is handed to SliderInt as its format. It has no percent sign in it, so
        // the slider shows the variable's value instead of the step number.
        if (m_int)
          std::snprintf(shown, sizeof shown, "%d", static_cast<int32_t>(value));
        else
          std::snprintf(shown, sizeof shown, "%.3f", value);
        // Writing reverses the conversion: for whole numbers from 1 with a step of 2, position 3
        // gives 6 + 1 = 7. The real form from 0 with a step of 0.5 gives 3.0 at position 6.
        if (ImGui::SliderInt(id, &position, 0, last, shown) && r.ok)
          Write(m_ref, m_int ? static_cast<double>(static_cast<int32_t>(position * m_step) + static_cast<int32_t>(m_min))
                             : m_min + position * m_step);
      } else if (m_int) {
        int v = static_cast<int32_t>(value);
        if (ImGui::SliderInt(id, &v, static_cast<int32_t>(m_min), static_cast<int32_t>(m_max), "%d") && r.ok)
          Write(m_ref, v);
      } else {
        // This form works in single precision, so a dragged value has about seven significant
        // digits once it is widened again and written.
        float v = static_cast<float>(value);
        if (ImGui::SliderFloat(id, &v, static_cast<float>(m_min), static_cast<float>(m_max), "%.3f") && r.ok)
          Write(m_ref, v);
      }
      if (!r.ok) ImGui::EndDisabled();
    });
  }
  void SaveValue(json_object* o) override { SaveRef(o, m_ref); }
  void RestoreValue(const char* k, json_object* v) override { RestoreRef(m_ref, k, v); }
  double m_min, m_max, m_step;
  bool m_int;
};

// Shows text across the full row. Without a reference it is the fixed label; with one it is the
// current value, and the label is not drawn.
class DBGText : public DBGControl {
 public:
  using DBGControl::DBGControl;
  void Render() override {
    if (m_ref == nullptr) {
      ImGui::TextUnformatted(m_label.c_str());
      return;
    }
    Read r(m_ref);
    const std::string t = r.ok ? TextOf(&r.value) : "Unable to evaluate";
    ImGui::TextUnformatted(t.c_str());
  }
};

class DBGTextSeparator : public DBGControl {
 public:
  DBGTextSeparator(std::string label, DBGRef* ref, float align) : DBGControl(true, std::move(label), ref), m_align(align) {}
  void Render() override {
    std::string t = m_label;
    if (m_ref != nullptr) {
      Read r(m_ref);
      t = r.ok ? TextOf(&r.value) : "Unable to evaluate";
    }
    // 1.86 has no separator with text: the text placed by its alignment over a separator.
    const float width = ImGui::GetContentRegionAvail().x, text = ImGui::CalcTextSize(t.c_str()).x;
    // The free space is shared out by the alignment: in a region 300 wide, text 100 wide moves
    // right by 0, 100 or 200 for an alignment of 0, 0.5 or 1.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - text) * m_align);
    ImGui::TextUnformatted(t.c_str());
    ImGui::Separator();
  }
  float m_align;
};

// A text field that writes back in the type chosen at creation. The buffer is a member because
// Dear ImGui edits it in place.
class DBGTextInput : public DBGControl {
 public:
  DBGTextInput(std::string label, DBGRef* ref, int32_t kind) : DBGControl(false, std::move(label), ref), m_kind(kind) {}
  void Render() override {
    Labelled(this, [&] {
      Read r(m_ref);
      if (!ImGui::IsItemActive() || !m_editing) {
        const std::string t = r.ok ? TextOf(&r.value) : "";
        // The text is cut to 1022 characters, which is also the most InputText accepts below, as
        // its size of 1023 includes the terminator.
        std::snprintf(m_buffer, sizeof m_buffer, "%.1022s", t.c_str());
      }
      if (!r.ok) ImGui::BeginDisabled();
      char id[32];
      std::snprintf(id, sizeof id, "##%p", static_cast<void*>(this));
      // InputText reports each edit, so the variable follows the typing and does not wait for
      // Enter. Half-typed text is therefore stored as well.
      if (ImGui::InputText(id, m_buffer, 1023) && r.ok) {
        RValue v;
        RValue_SetUndefined(&v);
        if (m_kind == 2) {
          // Reading stops at the first character that is no digit: "12ab" stores 12 and an emptied
          // field stores 0.
          const int64_t n = std::strtoll(m_buffer, nullptr, 10);
          v.v64 = n;
          v.flags = 0;
          v.kind = VALUE_INT64;
        } else if (m_kind == 3) {
          double d = 0;
          String_ParseReal(m_buffer, &d);
          RValue_FromReal(&v, d);
        } else {
          RValue_SetNewString(&v, m_buffer);
        }
        DBGRef_Set(m_ref, &v);
        RValue_Free(&v);
      }
      m_editing = ImGui::IsItemActive();
      if (!r.ok) ImGui::EndDisabled();
    });
  }
  void SaveValue(json_object* o) override { SaveRef(o, m_ref); }
  void RestoreValue(const char* k, json_object* v) override { RestoreRef(m_ref, k, v); }
  char m_buffer[1024] = {};
  // 1 stores a string, 2 a 64-bit integer and 3 a real; F_DbgTextInput chooses it.
  int32_t m_kind;
  bool m_editing = false;
};

// A labelled value that can be read but not edited. It is fetched again at each drawing, and a
// target that has gone shows as a message instead of an old value.
class DBGWatch : public DBGControl {
 public:
  using DBGControl::DBGControl;
  void Render() override {
    Labelled(this, [&] {
      Read r(m_ref);
      const std::string t = r.ok ? TextOf(&r.value) : "Unable to evaluate";
      ImGui::TextUnformatted(t.c_str());
    });
  }
};

// The frame a sprite reference and an image-index reference name, with its
// page: the sprite must exist and have frames; the index wraps round the count.
struct SpriteFrame {
  const CSprite* sprite = nullptr;
  int32_t frame = 0;
  const TexturePageEntry* entry = nullptr;
  const TexturePage* page = nullptr;
};

bool FrameOf(const RValue& spriteValue, const RValue& imageValue, SpriteFrame* out) {
  // A sprite reference keeps the sprite's index in its lower 32 bits; any other value is converted
  // to a number and used as the index.
  const int32_t index = RValue_Kind(spriteValue) == VALUE_REF ? static_cast<int32_t>(spriteValue.v64 & 0xFFFFFFFF)
                                                              : static_cast<int32_t>(RValue_AsInt64(&spriteValue));
  const CSprite* s = Sprite_Get(index);
  if (s == nullptr || s->frameCount < 1) return false;
  // The remainder of a negative index is negative in C++, so the count is added once. With 4
  // frames, an index of 9 gives 1 and an index of -1 gives 3.
  int32_t f = static_cast<int32_t>(RValue_AsInt64(&imageValue) % s->frameCount);
  if (f < 0) f += s->frameCount;
  out->sprite = s;
  out->frame = f;
  // Only bitmap sprites get an entry here. Other kinds still succeed, with a null entry, so
  // callers have to test it before they read sizes or draw.
  out->entry = s->kind == kSpriteKindBitmap ? s->FrameEntry(f) : nullptr;
  out->page = out->entry != nullptr ? GR_Texture_Get(out->entry->page, false, false, false, true) : nullptr;
  return true;
}

// A region of a frame's image (left, top, width, height within the frame's area
// on its page) drawn at width x height: the cursor first moves by the frame's
// offsets and ends at its start plus the size. False when the page has no texture.
bool FrameImage(const SpriteFrame& f, int32_t left, int32_t top, int32_t rw, int32_t rh, int32_t w, int32_t h,
                const std::function<void(ImTextureID, const ImVec2&, const ImVec2&, const ImVec2&)>& draw) {
  // FrameOf sets a page only together with an entry, so testing the page also covers the
  // dereference of the entry below.
  if (f.page == nullptr || f.page->texture == nullptr || w <= 0 || h <= 0) return false;
  const TexturePageEntry& e = *f.entry;
  const ImVec2 start = ImGui::GetCursorPos();
  ImGui::SetCursorPos(ImVec2(start.x + e.targetX, start.y + e.targetY));
  const float iw = f.page->inverseWidth, ih = f.page->inverseHeight;
  // Texture coordinates are fractions of the page. A frame at 64 on a page 1024 wide, with a
  // region starting 16 in, begins at 80/1024 = 0.078125.
  const ImVec2 uv0((e.sourceX + left) * iw, (e.sourceY + top) * ih);
  const ImVec2 uv1((e.sourceX + left + rw) * iw, (e.sourceY + top + rh) * ih);
  // The caller's function only emits the widget, so a plain image and an image button share the
  // placing above. It runs before this function returns and may capture the caller's locals by
  // reference.
  draw(static_cast<ImTextureID>(f.page->texture), ImVec2(static_cast<float>(w), static_cast<float>(h)), uv0, uv1);
  ImGui::SetCursorPos(ImVec2(start.x + static_cast<float>(w), start.y + static_cast<float>(h)));
  return true;
}

// The size a frame or region is drawn at: the given width and height when at
// least 1, else the region's width and the height that keeps its shape.
void DrawnSize(int32_t width, int32_t height, int32_t rw, int32_t rh, int32_t* w, int32_t* h) {
  *w = width >= 1 ? width : rw;
  *h = height >= 1 ? height : (rw > 0 ? static_cast<int32_t>(static_cast<int64_t>(rh) * *w / rw) : 0);
}

// A sprite's frame: its name, the frame and the count, then its image.
class DBGSprite : public DBGControl {
 public:
  // The base class's reference names the sprite, and m_frame names the image index. The two are
  // separate variables, read, saved and restored one by one.
  DBGSprite(std::string label, DBGRef* sprite, DBGRef* frame, int32_t width, int32_t height)
      : DBGControl(false, std::move(label), sprite), m_frame(frame), m_width(width), m_height(height) {}
  void Render() override {
    Labelled(this, [&] {
      Read s(m_ref), f(m_frame);
      SpriteFrame frame;
      if (!s.ok || !f.ok || !FrameOf(s.value, f.value, &frame)) {
        ImGui::TextDisabled("Unable to evaluate");
        return;
      }
      ImGui::Text("%s - frame %d/%d", frame.sprite->name != nullptr ? frame.sprite->name : "", frame.frame,
                  frame.sprite->frameCount);
      // A sprite without a page entry still shows its name and frame number, just no image.
      if (frame.entry == nullptr) return;
      int32_t w, h;
      // A frame of 64 x 32 with a given width of 128 and no height is drawn at 128 x 64, since 32
      // * 128 / 64 = 64.
      DrawnSize(m_width, m_height, frame.entry->sourceWidth, frame.entry->sourceHeight, &w, &h);
      FrameImage(frame, 0, 0, frame.entry->sourceWidth, frame.entry->sourceHeight, w, h,
                 [](ImTextureID t, const ImVec2& size, const ImVec2& uv0, const ImVec2& uv1) { ImGui::Image(t, size, uv0, uv1); });
    });
  }
  void SaveValue(json_object* o) override {
    SaveRef(o, m_ref);
    SaveRef(o, m_frame);
  }
  void RestoreValue(const char* k, json_object* v) override {
    RestoreRef(m_ref, k, v);
    RestoreRef(m_frame, k, v);
  }
  DBGRef* m_frame;
  int32_t m_width, m_height;
};

// A region of a sprite's frame as an image button, with no label column.
class DBGSpriteButton : public DBGSprite {
 public:
  // A width, height or region size of 0 means not given: the drawn size then follows the region,
  // and the region covers the frame. Both colours have alpha in the top byte and red in the low
  // byte.
  struct Region {
    int32_t width = 0, height = 0, left = 0, top = 0, regionWidth = 0, regionHeight = 0;
    uint32_t background = 0xFF000000u, tint = 0xFFFFFFFFu;
  };
  DBGSpriteButton(DBGRef* callback, DBGRef* sprite, DBGRef* frame, const Region& region)
      : DBGSprite("", sprite, frame, region.width, region.height), m_callback(callback), m_region(region) {
    char label[32];
    std::snprintf(label, sizeof label, "#%p", static_cast<void*>(this));
    m_label = label;
  }
  void Render() override {
    // An unreadable callback only disables the button, while an unreadable sprite or frame leaves
    // nothing to draw, so the callback is checked separately further down.
    Read c(m_callback), s(m_ref), f(m_frame);
    SpriteFrame frame;
    if (!s.ok || !f.ok || !FrameOf(s.value, f.value, &frame) || frame.entry == nullptr) return;
    const bool enabled = c.ok && IsCallable(&c.value);
    const int32_t dw = frame.entry->sourceWidth, dh = frame.entry->sourceHeight;
    // The region stays within the frame: a left or top beyond it starts at 0.
    const int32_t left = m_region.left > dw || m_region.left < 0 ? 0 : m_region.left;
    const int32_t top = m_region.top > dh || m_region.top < 0 ? 0 : m_region.top;
    // The size is limited to what remains right of the left edge: in a frame 64 wide, a region of
    // 32 starting at 48 is cut to 16. Without this the button would show neighbouring images of
    // the page. The height below works the same way.
    const int32_t rw = std::min(m_region.regionWidth >= 1 ? m_region.regionWidth : dw, dw - left);
    const int32_t rh = std::min(m_region.regionHeight >= 1 ? m_region.regionHeight : dh, dh - top);
    int32_t w, h;
    DrawnSize(m_width, m_height, rw, rh, &w, &h);
    if (!enabled) ImGui::BeginDisabled();
    bool pressed = false;
    FrameImage(frame, left, top, rw, rh, w, h,
               [&](ImTextureID t, const ImVec2& size, const ImVec2& uv0, const ImVec2& uv1) {
                 // The padding of -1 asks for the style's own. This button takes its id from the
                 // texture, so buttons on one page stay apart only through the control id the
                 // section pushed.
                 pressed = ImGui::ImageButton(t, size, uv0, uv1, -1, Colour(m_region.background), Colour(m_region.tint));
               });
    if (!enabled) ImGui::EndDisabled();
    // The flag stays false when FrameImage drew nothing, so a button that isn't there can't queue
    // its callback.
    if (pressed && enabled) Queue(&c.value);
  }
  // Alpha in the top byte, red in the low byte.
  static ImVec4 Colour(uint32_t c) {
    // 0x800000FF becomes red 1, green 0, blue 0 and an alpha of 128/255.
    return ImVec4(static_cast<float>(c & 0xFF) / 255, static_cast<float>((c >> 8) & 0xFF) / 255,
                  static_cast<float>((c >> 16) & 0xFF) / 255, static_cast<float>(c >> 24) / 255);
  }
  DBGRef* m_callback;
  Region m_region;
};

// ---------------------------------------------------------------- the host window

class KVDebugViewControl : public KVDebugWindowBase {
 public:
  // 256 equals kWindowViews, the window bit that Shown sets when a script makes a view, section or
  // control.
  KVDebugViewControl() : KVDebugWindowBase("DebugView", 256) {}
  void Draw() override {
    // Each view opens a Dear ImGui window of its own, and one that is not visible returns from
    // Render before it does so.
    for (auto& v : g_Views) v->Render();
  }
};

// ---------------------------------------------------------------- built-ins

void Shown() { g_DebugOverlay.windowFlags |= kOverlayShown | kWindowViews; }

RValue MakeRef(int32_t index) {
  RValue v;
  // The type goes into the upper half and the index into the lower. The index passes through
  // uint32_t so that a negative one could not spread its sign bits over the type.
  v.v64 = static_cast<int64_t>(static_cast<uint64_t>(kRefTypeDbgRef) << 32 | static_cast<uint32_t>(index));
  v.flags = 0;
  v.kind = VALUE_REF;
  return v;
}

// Tests the type only. Whether the index names an entry is left to DBGRef_At, so a value that
// passes here can still lead to null.
bool IsDbgRef(const RValue* v) { return RValue_Kind(*v) == VALUE_REF && static_cast<uint32_t>(v->v64 >> 32) == kRefTypeDbgRef; }

// The reference an argument names, or null (with the reader's error) when it is no dbgref.
DBGRef* RefArg(RValue* args, int i) {
  if (!IsDbgRef(&args[i])) {
    ZRError("argument %d invalid handle, expecting dbgref", i);
    return nullptr;
  }
  // An index outside the list gives null without an error message, so callers must test the result
  // even for a value of the right type.
  return DBGRef_At(static_cast<int32_t>(static_cast<uint32_t>(args[i].v64)));
}

// An argument passed as undefined counts as left out, so a script can skip one optional argument
// and still give a later one.
bool Present(int argc, RValue* args, int i) { return argc > i && RValue_Kind(args[i]) != VALUE_UNDEFINED; }

// The references of a dbgref or an array of dbgrefs.
std::vector<DBGRef*> Refs(RValue* args, int i) {
  std::vector<DBGRef*> out;
  if (RValue_Kind(args[i]) == VALUE_ARRAY && args[i].pRefArray != nullptr) {
    RefCountedArray* a = args[i].pRefArray;
    for (int32_t k = 0; k < a->length; ++k) {
      // One item of another type empties the whole result, so no control is made for the items
      // before it either. An item of the right type whose index has no entry is merely skipped.
      if (!IsDbgRef(&a->items[k])) {
        ZRError("argument %d invalid handle, expecting dbgref", i);
        return {};
      }
      if (DBGRef* r = DBGRef_At(static_cast<int32_t>(static_cast<uint32_t>(a->items[k].v64)))) out.push_back(r);
    }
    return out;
  }
  if (DBGRef* r = RefArg(args, i)) out.push_back(r);
  return out;
}

// Without a label argument a control takes its reference's name, such as "items@2" for entry 2 of
// a variable called items.
std::string Label(int argc, RValue* args, int i, const DBGRef* ref) {
  if (Present(argc, args, i)) return TextOf(&args[i]);
  return ref != nullptr ? ref->name : "";
}

// Turns a number or reference into an instance: -1 is the calling one, 100000 and up is an
// instance id, and other numbers are compared with the object index of the room's active
// instances. The first match in the room's list wins, and an instance of a child object does not
// match its parent.
CInstance* TargetInstance(const RValue* v, CInstance* self) {
  const int32_t id = static_cast<int32_t>(RValue_AsInt64(v));
  if (id == -1) return self;
  if (id >= 100000) return Instance_Find(id);
  CRoom* room = World_CurrentRoom();
  if (room == nullptr) return nullptr;
  for (CInstance* i = room->m_active.m_first; i != nullptr; i = i->m_roomNext)
    if (i->m_objectIndex == id && !i->HasFlag(INSTANCE_FLAGS_SKIPPED)) return i;
  return nullptr;
}

// Makes a reference in one of two forms. A root reference names a variable of an object or
// instance; a child reference starts from another dbgref and picks a member or an entry of its
// value. On an error the unfinished reference is freed on return and no handle is given.
void F_RefCreate(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
  auto ref = std::make_unique<DBGRef>();
  const bool hasMember = Present(argc, args, 1), hasIndex = Present(argc, args, 2);
  if (IsDbgRef(&args[0])) {
    DBGRef* parent = DBGRef_At(static_cast<int32_t>(static_cast<uint32_t>(args[0].v64)));
    if (parent == nullptr) return ZRError("argument 0 invalid handle, expecting dbgref");
    // The child stores its parent, not the parent's value, so each read goes through the parent
    // again and follows an array or struct that has been replaced.
    ref->parent = parent;
    ref->name = parent->name;
    if (hasMember && RValue_Kind(args[1]) == VALUE_REF) {
      if (!IsDbgRef(&args[1]))
        return ZRError("argument 1 invalid handle, expecting dbgref got %s",
                       RefType_Name(static_cast<uint32_t>(static_cast<uint64_t>(args[1].v64) >> 32)));
      // The index is itself a reference and is looked up at each access, so the child moves to
      // another entry when the index variable changes.
      ref->indexRef = DBGRef_At(static_cast<int32_t>(static_cast<uint32_t>(args[1].v64)));
      ref->name.append("@").append(ref->indexRef != nullptr ? ref->indexRef->name : std::string());
    } else if (hasMember && RValue_Kind(args[1]) == VALUE_STRING) {
      ref->slot = Variable_FindOrAddSlot(RValue_StringText(&args[1]));
      // The member's name replaces the parent's: member "hp" of a reference "stats" is called
      // "hp", and "hp@2" with an index of 2.
      ref->name = RValue_StringText(&args[1]);
      if (hasIndex) ref->index = static_cast<int32_t>(RValue_AsInt64(&args[2]));
    } else if (hasMember) {
      // Without a member name the last number given is the index. A negative one means no index,
      // which makes DBGRef_Get return the parent's whole array.
      ref->index = static_cast<int32_t>(RValue_AsInt64(hasIndex ? &args[2] : &args[1]));
      if (ref->index < 0) ref->index = kDbgNoIndex;
    }
    if (ref->index >= 0 && ref->indexRef == nullptr) ref->name.append("@").append(std::to_string(ref->index));
    result = MakeRef(DBGRef_Register(std::move(ref)));
    return;
  }
  // Besides a dbgref, only an instance or an object reference selects a target.
  if (RValue_Kind(args[0]) == VALUE_REF) {
    const auto type = static_cast<uint32_t>(static_cast<uint64_t>(args[0].v64) >> 32);
    if (type != REF_TYPE_INSTANCE && type != REF_TYPE_OBJECT)
      return ZRError("argument 0 invalid handle, expecting dbgref got %s", RefType_Name(type));
  }
  ZRObjectBase* target = nullptr;
  if (RValue_Kind(args[0]) == VALUE_OBJECT)
    target = args[0].pObj;
  else
    target = TargetInstance(&args[0], self);
  if (target == nullptr) return ZRError("Unable to create a ref");
  if (hasMember && RValue_Kind(args[1]) == VALUE_STRING) {
    ref->name = RValue_StringText(&args[1]);
    ref->slot = Variable_FindOrAddSlot(ref->name.c_str());
  } else {
    // A member that is no string is taken as a variable slot number, and the label's name is
    // looked up from it.
    ref->slot = static_cast<int32_t>(RValue_AsInt64(&args[1]));
    const char* n = Variable_GetName(ref->slot);
    ref->name = n != nullptr ? n : "";
  }
  if (hasIndex) {
    if (IsDbgRef(&args[2])) {
      ref->indexRef = DBGRef_At(static_cast<int32_t>(static_cast<uint32_t>(args[2].v64)));
      ref->name.append("@").append(ref->indexRef != nullptr ? ref->indexRef->name : std::string());
    } else {
      ref->index = static_cast<int32_t>(RValue_AsInt64(&args[2]));
      if (ref->index >= 0) ref->name.append("@").append(std::to_string(ref->index));
    }
  }
  // The weak reference lets the target be destroyed while a control still names it. Its target is
  // then null, reads fail and the control shows itself disabled or reports the failure.
  ref->weak = WeakRef_Create(target);
  // The reference object is held only by this C++ entry, which is not script data, so it is
  // registered with the collector to stay alive.
  GC_AddGlobalObject(ref->weak);
  result = MakeRef(DBGRef_Register(std::move(ref)));
}

void PointerResult(RValue& result, void* p) {
  // Clearing the full 64 bits first leaves no stale upper half where a pointer is only 32 bits
  // wide.
  result.v64 = 0;
  result.ptr = p;
  result.flags = 0;
  result.kind = VALUE_PTR;
}

// Makes a view from a name, visibility, position and size. Left-out coordinates stay -1, which
// leaves the placing to Dear ImGui, and the size defaults to 500 x 400. The new view becomes the
// current one.
void F_DbgView(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  const std::string name = TextOf(&args[0]);
  const bool visible = argc > 1 && RValue_AsBool(&args[1]);
  auto v = std::make_unique<DBGView>(name, visible, Present(argc, args, 2) ? static_cast<int32_t>(RValue_AsInt64(&args[2])) : -1,
                                     Present(argc, args, 3) ? static_cast<int32_t>(RValue_AsInt64(&args[3])) : -1,
                                     Present(argc, args, 4) ? static_cast<int32_t>(RValue_AsInt64(&args[4])) : 500,
                                     Present(argc, args, 5) ? static_cast<int32_t>(RValue_AsInt64(&args[5])) : 400);
  PointerResult(result, v.get());
  g_Views.push_back(std::move(v));
  Shown();
}

// The script's pointer is compared with the live views and never followed, so the handle of a
// deleted view simply finds nothing.
DBGView* ViewOf(const RValue* v) {
  if (RValue_Kind(*v) != VALUE_PTR) return nullptr;
  for (auto& view : g_Views)
    if (view.get() == v->ptr) return view.get();
  return nullptr;
}

void F_DbgViewDelete(RValue&, CInstance*, CInstance*, int, RValue* args) {
  DBGView* v = ViewOf(&args[0]);
  for (auto it = g_Views.begin(); it != g_Views.end(); ++it)
    if (it->get() == v) {
      // Erasing destroys the view with its sections and controls. If it was the last in the list,
      // the one before it becomes the current view. The loop has to end here because the iterator
      // is no longer valid.
      g_Views.erase(it);
      return;
    }
}

void F_DbgViewExists(RValue& result, CInstance*, CInstance*, int, RValue* args) { RValue_FromBool(&result, ViewOf(&args[0]) != nullptr); }

void CurrentView() {
  // Makes sure there is a view to add to, since calling back() on an empty list is undefined.
  if (g_Views.empty()) g_Views.push_back(std::make_unique<DBGView>("Default", true, -1, -1, 500, 400));
}

void F_DbgSection(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  CurrentView();
  // A section starts open unless the script passes a false value; leaving the argument out or
  // passing undefined also opens it.
  auto s = std::make_unique<DBGSection>(TextOf(&args[0]), argc < 2 || RValue_Kind(args[1]) == VALUE_UNDEFINED || RValue_AsBool(&args[1]));
  PointerResult(result, s.get());
  g_Views.back()->m_sections.push_back(std::move(s));
  Shown();
}

// Finds a section by comparing addresses, as ViewOf does. The owner is set only when a section is
// found, so it may be used only after testing the result.
DBGSection* SectionOf(const RValue* v, DBGView** owner) {
  if (RValue_Kind(*v) != VALUE_PTR) return nullptr;
  for (auto& view : g_Views)
    for (auto& s : view->m_sections)
      if (s.get() == v->ptr) {
        *owner = view.get();
        return s.get();
      }
  return nullptr;
}

void F_DbgSectionDelete(RValue&, CInstance*, CInstance*, int, RValue* args) {
  DBGView* owner = nullptr;
  DBGSection* s = SectionOf(&args[0], &owner);
  if (s == nullptr) return;
  for (auto it = owner->m_sections.begin(); it != owner->m_sections.end(); ++it)
    if (it->get() == s) {
      owner->m_sections.erase(it);
      return;
    }
}

void F_DbgSectionExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  DBGView* owner = nullptr;
  RValue_FromBool(&result, SectionOf(&args[0], &owner) != nullptr);
}

// A callable argument as a reference: a dbgref as it is, a callable value kept
// in a hidden global variable that a new reference names.
DBGRef* CallbackRef(RValue* args, int i) {
  const uint32_t k = RValue_Kind(args[i]);
  if (IsDbgRef(&args[i])) return RefArg(args, i);
  // These kinds are turned down without an error and the caller makes no control; other values
  // that can't be called are reported below.
  if (k == VALUE_STRING || k == VALUE_ARRAY || k == VALUE_UNDEFINED) return nullptr;
  if (!IsCallable(&args[i])) {
    ZRError("argument %d needs to be function", i);
    return nullptr;
  }
  char name[32];
  // The first name is "@@DbgRef0@@". Even the longest counter gives a text that fits into the 32
  // bytes.
  std::snprintf(name, sizeof name, "@@DbgRef%d@@", g_HiddenCallbacks++);
  const int32_t slot = Variable_FindOrAddSlot(name);
  // The callable is stored in the global struct, so it outlives the script call that passed it,
  // and the button reads it back like any other variable.
  Variable_SetOnObject(g_GlobalStruct, slot, VARIABLE_NO_INDEX, &args[i]);
  auto ref = std::make_unique<DBGRef>();
  ref->slot = slot;
  ref->name = name;
  ref->weak = WeakRef_Create(g_GlobalStruct);
  GC_AddGlobalObject(ref->weak);
  return DBGRef_At(DBGRef_Register(std::move(ref)));
}

void F_DbgButton(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  DBGRef* ref = CallbackRef(args, 1);
  if (ref == nullptr) return;
  DebugView_AddControl(std::make_unique<DBGButton>(TextOf(&args[0]), ref,
                                                   Present(argc, args, 2) ? static_cast<uint32_t>(RValue_AsInt64(&args[2])) : 150,
                                                   Present(argc, args, 3) ? static_cast<uint32_t>(RValue_AsInt64(&args[3])) : 25));
}

// The default is 64 bits wide so that a colour such as 0xFF000000 can be passed. It becomes a
// negative int32_t, and the caller's cast back to uint32_t restores the same bits.
int32_t IntArg(int argc, RValue* args, int i, int64_t otherwise) {
  return static_cast<int32_t>(Present(argc, args, i) ? RValue_AsInt64(&args[i]) : otherwise);
}

void F_DbgSpriteButton(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  DBGRef* cb = CallbackRef(args, 0);
  if (cb == nullptr || argc < 3) return;
  DBGRef* sprite = RefArg(args, 1);
  DBGRef* frame = RefArg(args, 2);
  if (sprite == nullptr || frame == nullptr) return;
  DBGSpriteButton::Region region;
  region.width = IntArg(argc, args, 3, 0);
  region.height = IntArg(argc, args, 4, 0);
  region.left = IntArg(argc, args, 5, 0);
  region.top = IntArg(argc, args, 6, 0);
  region.regionWidth = IntArg(argc, args, 7, 0);
  region.regionHeight = IntArg(argc, args, 8, 0);
  region.background = static_cast<uint32_t>(IntArg(argc, args, 9, 0xFF000000u));
  region.tint = static_cast<uint32_t>(IntArg(argc, args, 10, 0xFFFFFFFFu));
  DebugView_AddControl(std::make_unique<DBGSpriteButton>(cb, sprite, frame, region));
}

// Makes one control for each reference in the first argument. A label given by the script is used
// for them all; otherwise each takes its own reference's name. The maker is called repeatedly, so
// it must not move from what it captured.
template <class Make>
void PerRef(int argc, RValue* args, int labelArg, Make&& make) {
  for (DBGRef* r : Refs(args, 0)) DebugView_AddControl(make(r, Label(argc, args, labelArg, r)));
}

void F_DbgCheckbox(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  PerRef(argc, args, 1, [](DBGRef* r, std::string l) { return std::make_unique<DBGCheckBox>(false, std::move(l), r); });
}
void F_DbgColour(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  PerRef(argc, args, 1, [](DBGRef* r, std::string l) { return std::make_unique<DBGColour>(false, std::move(l), r); });
}
void F_DbgWatch(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  PerRef(argc, args, 1, [](DBGRef* r, std::string l) { return std::make_unique<DBGWatch>(false, std::move(l), r); });
}
void F_DbgTextInput(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  int32_t kind = 1;
  if (Present(argc, args, 2)) {
    const std::string t = TextOf(&args[2]);
    const char c = t.empty() ? 's' : t[0];
    // Only the first letter of the type counts: "int" or "d" gives 2, "real" or "f" gives 3, and
    // "string" or any other letter gives 1.
    kind = (c == 'd' || c == 'i') ? 2 : (c == 'f' || c == 'g' || c == 'r') ? 3 : 1;
  }
  PerRef(argc, args, 1, [kind](DBGRef* r, std::string l) { return std::make_unique<DBGTextInput>(std::move(l), r, kind); });
}
void Slider(int argc, RValue* args, bool integer) {
  const double lo = Present(argc, args, 1) ? RValue_AsReal(&args[1]) : 2.2250738585072014e-308;
  const double hi = Present(argc, args, 2) ? RValue_AsReal(&args[2]) : 1.7976931348623157e308;
  double step = Present(argc, args, 4) ? RValue_AsReal(&args[4]) : -1;
  // A step of 0 would make the stepped slider's positions unbounded: it is a plain slider.
  if (step == 0) step = -1;
  // The limit comes before the cast, because converting a double below the range of int32_t is
  // undefined in C++. The cast then drops fractions, so 2.7 becomes 2. The upper bound is treated
  // alike, and 3000000000 becomes 2147483647.
  const double l = integer ? static_cast<double>(static_cast<int32_t>(std::max(lo, -2147483648.0))) : lo;
  const double h = integer ? static_cast<double>(static_cast<int32_t>(std::min(hi, 2147483647.0))) : hi;
  PerRef(argc, args, 3, [&](DBGRef* r, std::string label) {
    return std::make_unique<DBGSlider>(std::move(label), r, l, h, step, integer);
  });
}
void F_DbgSlider(RValue&, CInstance*, CInstance*, int argc, RValue* args) { Slider(argc, args, false); }
void F_DbgSliderInt(RValue&, CInstance*, CInstance*, int argc, RValue* args) { Slider(argc, args, true); }

// Takes either an array of values, with an optional array of names, or a specifier text such as
// "A:1,B:2". The position of the label argument depends on which form is used.
void F_DbgDropDown(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  std::vector<std::string> names;
  std::vector<int64_t> ints;
  std::vector<const RValue*> values;
  int labelArg = 2;
  if (RValue_Kind(args[1]) == VALUE_ARRAY && args[1].pRefArray != nullptr) {
    RefCountedArray* v = args[1].pRefArray;
    RefCountedArray* n = Present(argc, args, 2) && RValue_Kind(args[2]) == VALUE_ARRAY ? args[2].pRefArray : nullptr;
    if (n != nullptr) labelArg = 3;
    // With two arrays only the pairs that exist in both are used: 5 values and 3 names give 3
    // entries. Without names, each value's own text is its name.
    const int32_t count = n != nullptr ? std::min(v->length, n->length) : v->length;
    for (int32_t i = 0; i < count; ++i) {
      // These are pointers into the script's array, good only during this call; the controls get
      // copies of the values below.
      values.push_back(&v->items[i]);
      names.push_back(TextOf(n != nullptr ? &n->items[i] : &v->items[i]));
    }
  } else {
    if (Present(argc, args, 2) && RValue_Kind(args[2]) == VALUE_ARRAY)
      return ZRError("dbg_drop_down :: when value array is not provided, label array is not supported.");
    for (auto& [name, value] : DebugViews_ParseSpecifier(TextOf(&args[1]).c_str())) {
      names.push_back(name);
      ints.push_back(value);
    }
  }
  PerRef(argc, args, labelArg, [&](DBGRef* r, std::string label) {
    auto d = std::make_unique<DBGDropDown>(false, std::move(label), r);
    d->m_names = names;
    d->m_ints = ints;
    for (const RValue* v : values) {
      // The copy is not freed here: it passes to the control, whose destructor releases it. Each
      // control needs its own copies when several references share one list.
      RValue c;
      RValue_SetUndefined(&c);
      RValue_Copy(&c, v);
      d->m_values.push_back(c);
    }
    return d;
  });
}

void F_DbgSameLine(RValue&, CInstance*, CInstance*, int, RValue*) { DebugView_AddControl(std::make_unique<DBGSameLine>()); }

void TextLike(int argc, RValue* args, bool separator) {
  float align = 0;
  if (separator && Present(argc, args, 1)) {
    const int64_t a = RValue_AsInt64(&args[1]);
    // 1 centres the text and 2 puts it at the right; any other number leaves it at the left.
    align = a == 1 ? 0.5f : a == 2 ? 1.0f : 0.0f;
  }
  auto make = [&](DBGRef* r, std::string label) -> std::unique_ptr<DBGControl> {
    if (separator) return std::make_unique<DBGTextSeparator>(std::move(label), r, align);
    return std::make_unique<DBGText>(true, std::move(label), r);
  };
  // A dbgref or an array of them gives one live text for each reference; any other value is turned
  // into fixed text once, at this call.
  if (IsDbgRef(&args[0]) || RValue_Kind(args[0]) == VALUE_ARRAY) {
    for (DBGRef* r : Refs(args, 0)) DebugView_AddControl(make(r, r->name));
    return;
  }
  DebugView_AddControl(make(nullptr, TextOf(&args[0])));
}
void F_DbgText(RValue&, CInstance*, CInstance*, int argc, RValue* args) { TextLike(argc, args, false); }
void F_DbgTextSeparator(RValue&, CInstance*, CInstance*, int argc, RValue* args) { TextLike(argc, args, true); }

void F_DbgSprite(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 2) return;
  std::vector<DBGRef*> sprites = Refs(args, 0), frames = Refs(args, 1);
  // Sprites and frames are paired by position and a surplus on either side is dropped: 3 sprites
  // with 2 frames give 2 controls.
  const size_t n = std::min(sprites.size(), frames.size());
  for (size_t i = 0; i < n; ++i)
    DebugView_AddControl(std::make_unique<DBGSprite>(Label(argc, args, 2, sprites[i]), sprites[i], frames[i],
                                                     IntArg(argc, args, 3, -1), IntArg(argc, args, 4, -1)));
}

void F_DbgAddFontGlyphs(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  const std::string file = TextOf(&args[0]);
  // The save area's copy first, then the game's own files; a file that is
  // found in neither does nothing.
  uint32_t size = 0;
  uint8_t* bytes = nullptr;
  if (LoadSave_SaveFileExists(file.c_str()))
    bytes = LoadSave_ReadSaveFile(file.c_str(), &size);
  else if (LoadSave_FileExists(file.c_str()))
    bytes = LoadSave_ReadBundleFile(file.c_str(), &size);
  if (bytes == nullptr) return;
  // The length is passed along because font data can contain zero bytes. The copy lets the file
  // buffer go back to the memory manager that made it.
  std::string data(reinterpret_cast<const char*>(bytes), size);
  MemoryManager::Free(bytes);
  DebugOverlay_QueueFontGlyphs(std::move(data), Present(argc, args, 1) ? static_cast<int32_t>(RValue_AsInt64(&args[1])) : 8,
                               Present(argc, args, 2) ? static_cast<int32_t>(RValue_AsInt64(&args[2])) : -1);
}

void F_IsMouseOver(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_FromBool(&result, DebugOverlay_WantsMouse()); }
void F_IsKeyboardUsed(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_FromBool(&result, DebugOverlay_WantsKeyboard());
}

}  // namespace

// ---------------------------------------------------------------- references

int32_t DBGRef_Register(std::unique_ptr<DBGRef> ref) {
  // An emptied entry is filled again before the list grows. Other entries keep their places, since
  // script handles hold the index.
  for (size_t i = 0; i < g_Refs.size(); ++i)
    if (g_Refs[i] == nullptr) {
      g_Refs[i] = std::move(ref);
      return static_cast<int32_t>(i);
    }
  g_Refs.push_back(std::move(ref));
  return static_cast<int32_t>(g_Refs.size() - 1);
}

// Null for an index outside the list as well as for an empty entry, so one test covers both.
DBGRef* DBGRef_At(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < g_Refs.size() ? g_Refs[static_cast<size_t>(index)].get() : nullptr;
}

int32_t DBGRef_Count() { return static_cast<int32_t>(g_Refs.size()); }

namespace {
// Gives the index to use now. With an index reference it is read through DBGRef_Get, which may
// itself come back here for a nested reference; if that read fails, the stored number is used.
int32_t IndexOf(const DBGRef* ref) {
  if (ref->indexRef == nullptr) return ref->index;
  RValue v;
  RValue_SetUndefined(&v);
  int32_t out = ref->index;
  if (DBGRef_Get(ref->indexRef, &v)) out = static_cast<int32_t>(RValue_AsInt64(&v));
  RValue_Free(&v);
  return out;
}
}  // namespace

// Reads the current value. A root reference asks its target for the variable; a child first reads
// its parent by calling this function again, then picks from that value. The output must be a
// valid value on entry, because its old content is released first.
bool DBGRef_Get(const DBGRef* ref, RValue* out) {
  RValue_Free(out);
  RValue_SetUndefined(out);
  if (ref->parent == nullptr) {
    ZRObjectBase* target = ref->weak != nullptr ? ref->weak->m_target : nullptr;
    if (target == nullptr) return false;
    const int32_t index = IndexOf(ref);
    // A variable that doesn't exist must not stop the game just because the overlay looks at it,
    // so errors are held back here and turned into a false result.
    ScopedErrorSuppression quiet;
    const bool ok = Variable_GetFromObject(target, ref->slot, index < 0 ? VARIABLE_NO_INDEX : index, out, false, false);
    return ok && !quiet.ErrorSeen();
  }
  RValue parent;
  RValue_SetUndefined(&parent);
  bool ok = DBGRef_Get(ref->parent, &parent);
  if (ok) {
    const uint32_t k = RValue_Kind(parent);
    const int32_t index = IndexOf(ref);
    if (k == VALUE_ARRAY && parent.pRefArray != nullptr) {
      // Without an index the child stands for the whole array; otherwise only an index from 0 to
      // the length minus 1 is read.
      if (index == kDbgNoIndex && ref->indexRef == nullptr) {
        RValue_Copy(out, &parent);
      } else if (index >= 0 && index < parent.pRefArray->length) {
        RValue_Copy(out, &parent.pRefArray->items[index]);
      } else {
        ok = false;
      }
    } else if (k == VALUE_OBJECT && parent.pObj != nullptr && ref->slot >= 0 && ref->indexRef == nullptr) {
      ScopedErrorSuppression quiet;
      ok = Variable_GetFromObject(parent.pObj, ref->slot, index < 0 ? VARIABLE_NO_INDEX : index, out, false, false) &&
           !quiet.ErrorSeen();
    } else {
      ok = false;
    }
  }
  // The parent's value is a local one and is released on success and failure alike.
  RValue_Free(&parent);
  return ok;
}

// Writes through the reference by the same path as DBGRef_Get, reading the parent and then
// changing one entry or member of it. It returns false when the target is gone, the variable can't
// be set or the index doesn't fit.
bool DBGRef_Set(const DBGRef* ref, const RValue* value) {
  if (ref->parent == nullptr) {
    ZRObjectBase* target = ref->weak != nullptr ? ref->weak->m_target : nullptr;
    if (target == nullptr) return false;
    const int32_t index = IndexOf(ref);
    ScopedErrorSuppression quiet;
    return Variable_SetOnObject(target, ref->slot, index < 0 ? VARIABLE_NO_INDEX : index, value) && !quiet.ErrorSeen();
  }
  RValue parent;
  RValue_SetUndefined(&parent);
  bool ok = DBGRef_Get(ref->parent, &parent);
  if (ok) {
    const uint32_t k = RValue_Kind(parent);
    const int32_t index = IndexOf(ref);
    // This changes the array in place, so it depends on the parent read giving the same array the
    // variable holds and not a copy of its items. An index past the end fails; the array is not
    // made longer.
    if (k == VALUE_ARRAY && parent.pRefArray != nullptr && index >= 0 && index < parent.pRefArray->length) {
      RValue& cell = parent.pRefArray->items[index];
      // The old content is released before the new value is copied in, so the value passed must
      // not be this very cell.
      RValue_Free(&cell);
      RValue_Copy(&cell, value);
    } else if (k == VALUE_OBJECT && parent.pObj != nullptr && ref->slot >= 0) {
      ScopedErrorSuppression quiet;
      ok = Variable_SetOnObject(parent.pObj, ref->slot, index < 0 ? VARIABLE_NO_INDEX : index, value) && !quiet.ErrorSeen();
    } else {
      ok = false;
    }
  }
  RValue_Free(&parent);
  return ok;
}

// ---------------------------------------------------------------- controls

DBGControl::DBGControl(bool fullRow, std::string label, DBGRef* ref)
    : m_fullRow(fullRow), m_id(g_NextControlId++), m_label(std::move(label)), m_ref(ref) {}

void DBGView::Render() {
  // A position is given only if one coordinate differs from -1. The Once condition applies it a
  // single time in a run, so the user can move and resize the window afterwards.
  if (m_x != -1 || m_y != -1) ImGui::SetNextWindowPos(ImVec2(static_cast<float>(m_x), static_cast<float>(m_y)), ImGuiCond_Once);
  ImGui::SetNextWindowSize(ImVec2(static_cast<float>(m_w), static_cast<float>(m_h)), ImGuiCond_Once);
  // This is set each frame from the state read back at the end, so a window the user folds or
  // unfolds stays that way.
  ImGui::SetNextWindowCollapsed(m_collapsed);
  if (!m_visible) return;
  char title[256];
  // The address after the hash signs keeps two views with the same name apart. Cutting the name at
  // 200 characters leaves room for it in the buffer.
  std::snprintf(title, sizeof title, "%.200s##%p", m_label.c_str(), static_cast<void*>(this));
  // The window's close button clears m_visible, and the entry in DebugViews_Menu can set it again.
  // Begin returns false for a folded window, but End has to be called in either case.
  if (ImGui::Begin(title, &m_visible)) {
    ImGui::BeginChild("##Sections");
    for (auto& s : m_sections) {
      // The sections' Copy and Paste buttons have the same labels everywhere, so they need the
      // section's id to be told apart.
      ImGui::PushID(static_cast<int>(s->m_id));
      s->Render();
      ImGui::PopID();
    }
    ImGui::EndChild();
  }
  // This asks about the window being built, so it has to stand before End.
  m_collapsed = ImGui::IsWindowCollapsed();
  ImGui::End();
}

void DBGSection::Render() {
  // Overlap is allowed because the two buttons lie on the header's line; otherwise the header
  // would take their clicks.
  const bool open = ImGui::CollapsingHeader(m_label.c_str(), (m_openAtStart ? ImGuiTreeNodeFlags_DefaultOpen : 0) |
                                                                 ImGuiTreeNodeFlags_AllowItemOverlap);
  const float right = ImGui::GetWindowContentRegionMax().x;
  // The buttons are 60 wide: Copy starts 122 from the right edge and Paste 60, which leaves a gap
  // of 2.
  ImGui::SameLine(right - 122);
  if (ImGui::Button("Copy##foo", ImVec2(60, 20))) {
    json_object* o = json_object_new_object();
    for (auto& c : m_controls) c->SaveValue(o);
    // The text belongs to the JSON object, so the object is released only after the clipboard
    // call.
    wnd::Get().SetClipboardText(json_object_to_json_string_ext(o, JSON_C_TO_STRING_PRETTY));
    json_object_put(o);
  }
  ImGui::SameLine(right - 60);
  if (ImGui::Button("Paste##foo", ImVec2(60, 20))) {
    std::string text;
    if (wnd::Get().GetClipboardText(&text)) {
      json_object* o = json_tokener_parse(text.c_str());
      // The clipboard can hold anything. Text that is no JSON, or JSON that is not an object,
      // changes nothing.
      if (o != nullptr && json_object_is_type(o, json_type_object)) {
        json_object_object_foreach(o, key, value) {
          for (auto& c : m_controls) c->RestoreValue(key, value);
        }
      }
      if (o != nullptr) json_object_put(o);
    }
  }
  // The return comes after the buttons, so a closed section can still be copied and pasted.
  if (!open) return;
  int columns = 1;
  for (auto& c : m_controls) {
    // The layout changes only where neighbours differ: two sliders followed by a button switch to
    // two columns once, then back to one.
    const int want = c->m_fullRow ? 1 : 2;
    if (want != columns) {
      ImGui::Columns(want, nullptr, true);
      columns = want;
    }
    ImGui::PushID(static_cast<int>(c->m_id));
    c->Render();
    ImGui::PopID();
  }
  // The columns are ended here, or the next section's header would be drawn inside the first
  // column.
  if (columns != 1) ImGui::Columns(1);
}

std::vector<std::unique_ptr<DBGView>>& DebugViews_List() { return g_Views; }

// Puts the control into the last section of the last view and makes a "Default" one where either
// is missing. The returned pointer is valid only while the section keeps the control.
DBGControl* DebugView_AddControl(std::unique_ptr<DBGControl> control) {
  CurrentView();
  DBGView* v = g_Views.back().get();
  if (v->m_sections.empty()) v->m_sections.push_back(std::make_unique<DBGSection>("Default", true));
  DBGControl* c = control.get();
  v->m_sections.back()->m_controls.push_back(std::move(control));
  Shown();
  return c;
}

std::unique_ptr<KVDebugWindowBase> DebugViews_MakeWindow() { return std::make_unique<KVDebugViewControl>(); }

// Each view gets a checked menu entry tied to its visibility, which is how a view closed by its
// own button comes back.
void DebugViews_Menu() {
  for (auto& v : g_Views) ImGui::MenuItem(v->m_label.c_str(), nullptr, &v->m_visible);
}

void DebugViews_Reset() {
  g_Views.clear();
  // Presses still waiting for the asynchronous phase are dropped, so no callback runs for a button
  // that has gone. The references in g_Refs are kept.
  DeferredCall_Clear();
}

// Splits "name:value,name:value" text. An item without a value gets one more than the item before
// it, starting from 0: "A,B:5,C" gives A 0, B 5 and C 6.
std::vector<std::pair<std::string, int64_t>> DebugViews_ParseSpecifier(const char* text) {
  std::vector<std::pair<std::string, int64_t>> out;
  std::string all = text != nullptr ? text : "";
  int64_t next = 0;
  size_t start = 0;
  // The comparison includes the end of the text, so an empty last item counts: "A," gives A 0 and
  // an unnamed entry with 1, and an empty text gives one unnamed entry with 0.
  while (start <= all.size()) {
    size_t end = all.find(',', start);
    if (end == std::string::npos) end = all.size();
    const std::string item = all.substr(start, end - start);
    const size_t colon = item.find(':');
    if (colon == std::string::npos) {
      out.emplace_back(item, next);
    } else {
      // A colon with no number after it gives 0.
      out.emplace_back(item.substr(0, colon), std::atoll(item.c_str() + colon + 1));
    }
    next = out.back().second + 1;
    start = end + 1;
  }
  return out;
}

void DebugOverlay_RegisterBuiltins() {
  const struct {
    const char* name;
    TBuiltinFunction f;
  } entries[] = {
      {"ref_create", F_RefCreate},
      {"dbg_view", F_DbgView},
      {"dbg_section", F_DbgSection},
      {"dbg_slider", F_DbgSlider},
      {"dbg_drop_down", F_DbgDropDown},
      {"dbg_watch", F_DbgWatch},
      {"dbg_same_line", F_DbgSameLine},
      {"dbg_button", F_DbgButton},
      {"dbg_text_input", F_DbgTextInput},
      {"dbg_checkbox", F_DbgCheckbox},
      {"dbg_colour", F_DbgColour},
      {"dbg_color", F_DbgColour},
      {"dbg_text", F_DbgText},
      {"dbg_text_separator", F_DbgTextSeparator},
      {"dbg_sprite", F_DbgSprite},
      {"dbg_view_delete", F_DbgViewDelete},
      {"dbg_view_exists", F_DbgViewExists},
      {"dbg_section_delete", F_DbgSectionDelete},
      {"dbg_section_exists", F_DbgSectionExists},
      {"dbg_slider_int", F_DbgSliderInt},
      {"dbg_add_font_glyphs", F_DbgAddFontGlyphs},
      {"dbg_sprite_button", F_DbgSpriteButton},
      {"is_mouse_over_debug_overlay", F_IsMouseOver},
      {"is_keyboard_used_debug_overlay", F_IsKeyboardUsed},
  };
  for (const auto& e : entries) Function_Replace(e.name, e.f);
}
