// The fixture of the sequence tests: the collector set up as the runner has it
// (globals in the oldest generation, sweeps on the main thread), the variable
// slots for the property tables, the built-ins registered, the runner console
// captured; every table emptied and everything collected afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DU_Vodire/Files/Function/Function_AnimCurve.h"
#include "DU_Vodire/Files/Function/test_corelib_util.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Sequence/SequenceObjects.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GCInternal.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

namespace seqtest {

using namespace corelibtest;

class SequenceTest : public CoreLibTest {
 public:
  void SetUp() override {
    CoreLibTest::SetUp();
    GC_ResetForTests();
    GC_SetThreadedSweep(false);
    GC_SetAllocGeneration(4);
    Object_CreateGlobals(0);
    Struct_GetPrototype();
    GC_SetAllocGeneration(0);
    g_ObjectGC.gameRunning = true;
    AnimCurve_RegisterFunctions();
    savedConsole = g_MainConsole;
    g_MainConsole = &console;
  }
  void TearDown() override {
    Sequence_ReleaseAll();
    g_ObjectGC.gameRunning = false;
    GC_ReleaseGlobals();
    GC_CollectAll();
    GC_ResetForTests();
    g_MainConsole = savedConsole;
    CoreLibTest::TearDown();
  }
  static bool Alive(const ZRObjectBase* o) {
    return o->m_gcSlot >= 0 && o->m_gcSlot < g_GCSlotTable.capacity && g_GCSlotTable.objects[o->m_gcSlot] == o;
  }
  Val Run(const char* name, std::vector<Val> args) { return CallNamed(name, std::move(args)); }
  static ZRObjectBase* Obj(const Val& v) { return RValue_Kind(v.v) == VALUE_OBJECT ? v.v.pObj : nullptr; }
  static Val O(ZRObjectBase* o) { return K(codetest::Object(o)); }
  std::string Console() const { return console.Text() != nullptr ? std::string(console.Text()) : std::string(); }

  TErrStreamConsole console;

 private:
  tagIConsole* savedConsole = nullptr;
};

// A channel with points (x, value) of one type.
inline CAnimCurveChannel* MakeChannel(int32_t type, std::vector<std::pair<float, float>> points, int32_t iterations = 16) {
  auto* ch = new CAnimCurveChannel();
  ch->type = type;
  ch->iterations = iterations;
  std::vector<CCurvePoint*> list;
  for (auto [x, v] : points) {
    auto* p = new CCurvePoint();
    p->posx = x;
    p->value = v;
    list.push_back(p);
  }
  ch->SetPoints(list);
  return ch;
}

}  // namespace seqtest
