// Script debug views: debug references (dbgref) that name a variable of an
// instance or struct, an element of an array or a member of what another
// reference names, without keeping the target alive; views (overlay windows)
// holding sections holding controls bound to references; the dbg_ built-ins and
// ref_create.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Platform/RValue.h"

class KVDebugWindowBase;
struct CWeakRef;
struct json_object;

constexpr uint32_t kRefTypeDbgRef = 0x4000002u;
constexpr int32_t kDbgNoIndex = static_cast<int32_t>(0x80000000u);

struct DBGRef {
  DBGRef* parent = nullptr;
  DBGRef* indexRef = nullptr;
  CWeakRef* weak = nullptr;
  int32_t slot = -1;
  int32_t index = kDbgNoIndex;
  std::string name;
};

// The reference table (references live for the run).
int32_t DBGRef_Register(std::unique_ptr<DBGRef> ref);
DBGRef* DBGRef_At(int32_t index);
// The number of table entries handed out so far (a dbgref index below it names one).
int32_t DBGRef_Count();
bool DBGRef_Get(const DBGRef* ref, RValue* out);
bool DBGRef_Set(const DBGRef* ref, const RValue* value);

class DBGControl {
 public:
  DBGControl(bool fullRow, std::string label, DBGRef* ref);
  virtual ~DBGControl() = default;
  virtual void Render() = 0;
  virtual void SaveValue(json_object* object) { (void)object; }
  virtual void RestoreValue(const char* key, json_object* value) { (void)key, (void)value; }
  bool m_fullRow;
  uint32_t m_id;
  std::string m_label;
  DBGRef* m_ref;
};

class DBGSection : public DBGControl {
 public:
  DBGSection(std::string name, bool open) : DBGControl(false, std::move(name), nullptr), m_openAtStart(open) {}
  void Render() override;
  std::vector<std::unique_ptr<DBGControl>> m_controls;
  bool m_openAtStart;
};

class DBGView : public DBGControl {
 public:
  DBGView(std::string name, bool visible, int32_t x, int32_t y, int32_t w, int32_t h)
      : DBGControl(false, std::move(name), nullptr), m_visible(visible), m_x(x), m_y(y), m_w(w), m_h(h) {}
  void Render() override;
  std::vector<std::unique_ptr<DBGSection>> m_sections;
  bool m_visible, m_collapsed = false;
  int32_t m_x, m_y, m_w, m_h;
};

// The views, in order (the last is the current one).
std::vector<std::unique_ptr<DBGView>>& DebugViews_List();
// Appends a control to the current section (made "Default" when missing).
DBGControl* DebugView_AddControl(std::unique_ptr<DBGControl> control);
std::unique_ptr<KVDebugWindowBase> DebugViews_MakeWindow();
std::unique_ptr<KVDebugWindowBase> DebugLog_MakeWindow();
void DebugViews_Menu();
void DebugViews_Reset();
// Drop-down specifier text: "low,mid,high" or "a:5,b,c:10".
std::vector<std::pair<std::string, int64_t>> DebugViews_ParseSpecifier(const char* text);
