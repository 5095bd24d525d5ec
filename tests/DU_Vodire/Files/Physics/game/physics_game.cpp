/*
 * Supplies a small physics game in two halves that must agree: native event functions behind a
 * link table, and a data file whose code entries, objects and room refer to them. The file is
 * built from the same table, so a function's position there is also its code number. When the game
 * runs, create events bind box fixtures through built-ins, collision events raise a shared
 * counter, and the watcher's step event prints the crates' state once and ends the game.
 */
#include "tests/DU_Vodire/Files/Physics/game/physics_game.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Physics/PhysicsObject.h"
#include "DU_Vodire/Platform/Instance.h"
#include "tools/gamedata/GameDataWriter.h"
#include "tools/gamedata/ObjectWriter.h"
#include "tools/gamedata/RoomWriter.h"

namespace {

LinkSymbol* g_Variables[] = {nullptr};

// The id is read at the moment of each call, so it must hold the built-in's number by then; -1 is
// only the starting value.
LinkSymbol f_show{"show_debug_message", -1};
LinkSymbol f_game_end{"game_end", -1};
LinkSymbol f_fixture_create{"physics_fixture_create", -1};
LinkSymbol f_fixture_box{"physics_fixture_set_box_shape", -1};
LinkSymbol f_fixture_density{"physics_fixture_set_density", -1};
LinkSymbol f_fixture_friction{"physics_fixture_set_friction", -1};
LinkSymbol f_fixture_bind{"physics_fixture_bind", -1};
LinkSymbol f_fixture_delete{"physics_fixture_delete", -1};
// The closing null ends the loop that writes the function names into the data file.
LinkSymbol* g_Functions[] = {&f_show,           &f_game_end,       &f_fixture_create, &f_fixture_box,
                             &f_fixture_density, &f_fixture_friction, &f_fixture_bind, &f_fixture_delete,
                             nullptr};

// The names carry meaning: they are parsed into object, event type and event number, so renaming
// one can detach its event.
LinkSymbol s_groundCreate{"kvl_Object_oGround_Create_0", 100000};
LinkSymbol s_crateCreate{"kvl_Object_oCrate_Create_0", 100001};
LinkSymbol s_crateHitsGround{"kvl_Object_oCrate_Collision_0", 100002};
LinkSymbol s_crateHitsCrate{"kvl_Object_oCrate_Collision_1", 100003};
LinkSymbol s_watcherStep{"kvl_Object_oWatcher_Step_0", 100004};

// The order gives the object indices used by the room's instances and by the collision names:
// Collision_1 on oCrate means object 1, another crate.
const char* const kObjects[] = {"oGround", "oCrate", "oWatcher"};

// Takes at most eight arguments, the size of both arrays. The caller owns the returned value and
// must free it.
RValue Call(CInstance* self, const LinkSymbol& f, std::initializer_list<double> args) {
  RValue values[8];
  RValue* pointers[8] = {};
  int argc = 0;
  for (double a : args) {
    RValue_FromReal(&values[argc], a);
    pointers[argc] = &values[argc];
    ++argc;
  }
  // A built-in may write no result, so the value is made valid beforehand and can still be freed.
  RValue result;
  RValue_SetUndefined(&result);
  ZRKVL_CallBuiltin(self, self, &result, argc, f.id, pointers);
  return result;
}

double CallReal(CInstance* self, const LinkSymbol& f, std::initializer_list<double> args) {
  RValue r = Call(self, f, args);
  const double d = RValue_ToReal(&r);
  RValue_Free(&r);
  return d;
}

// A built-in whose result is not used (it may leave it undefined).
void CallVoid(CInstance* self, const LinkSymbol& f, std::initializer_list<double> args) {
  RValue r = Call(self, f, args);
  RValue_Free(&r);
}

// Builds its own argument because Call accepts only numbers.
void Say(CInstance* self, const char* text) {
  RValue arg;
  RValue_SetUndefined(&arg);  // the copy releases what the value held first
  RValue_SetStringCopy(&arg, text);
  RValue* pointers[1] = {&arg};
  RValue result;
  RValue_SetUndefined(&result);
  ZRKVL_CallBuiltin(self, self, &result, 1, f_show.id, pointers);
  RValue_Free(&result);
  RValue_Free(&arg);
}

// A box fixture of the half size and density bound to the caller.
void BindBox(CInstance* self, double halfWidth, double halfHeight, double density) {
  // Shape, density and friction are set before the bind, and the fixture is deleted only after it;
  // the body keeps its shape.
  const double f = CallReal(self, f_fixture_create, {});
  CallVoid(self, f_fixture_box, {f, halfWidth, halfHeight});
  CallVoid(self, f_fixture_density, {f, density});
  CallVoid(self, f_fixture_friction, {f, 0.6});
  CallVoid(self, f_fixture_bind, {f, -1.0});
  CallVoid(self, f_fixture_delete, {f});
}

int g_Collisions = 0;
int g_Steps = 0;

void kvl_Object_oGround_Create_0(CInstance* self, CInstance*) { BindBox(self, 150, 10, 0); }
// A half size of 8 makes a crate 16 high, so on ground with its top at 210 the centres settle near
// 202, 186 and so on upwards.
void kvl_Object_oCrate_Create_0(CInstance* self, CInstance*) { BindBox(self, 8, 8, 1); }
void kvl_Object_oCrate_Collision_0(CInstance*, CInstance*) { ++g_Collisions; }
void kvl_Object_oCrate_Collision_1(CInstance*, CInstance*) { ++g_Collisions; }

void kvl_Object_oWatcher_Step_0(CInstance* self, CInstance*) {
  // Equality, not a lower bound, makes the report run once even if more steps follow.
  if (++g_Steps != kPhysicsGameSteps) return;
  char line[160];
  for (int k = 0; k < kPhysicsGameCrates; ++k) {
    const CInstance* c = Instance_Find(100002 + k);
    if (c == nullptr || c->m_physics == nullptr) {
      Say(self, "physics: a crate has no body");
      // A missing crate still prints one line, so the number of output lines stays at the crates
      // plus one.
      continue;
    }
    std::snprintf(line, sizeof line, "physics: crate %d at %.4f %.4f angle %.4f asleep %d", k, c->m_x, c->m_y,
                  c->m_angle, c->m_physics->body->IsAwake() ? 0 : 1);
    Say(self, line);
  }
  std::snprintf(line, sizeof line, "physics: collision events seen %s", g_Collisions > 0 ? "yes" : "no");
  Say(self, line);
  CallVoid(self, f_game_end, {});
}

// The row order is the code numbering in the data file: the third row, oCrate_Collision_0, is code
// entry 2.
const CompiledScriptEntry g_Compiled[] = {
    {s_groundCreate.name, reinterpret_cast<void*>(&kvl_Object_oGround_Create_0), &s_groundCreate},
    {s_crateCreate.name, reinterpret_cast<void*>(&kvl_Object_oCrate_Create_0), &s_crateCreate},
    {s_crateHitsGround.name, reinterpret_cast<void*>(&kvl_Object_oCrate_Collision_0), &s_crateHitsGround},
    {s_crateHitsCrate.name, reinterpret_cast<void*>(&kvl_Object_oCrate_Collision_1), &s_crateHitsCrate},
    {s_watcherStep.name, reinterpret_cast<void*>(&kvl_Object_oWatcher_Step_0), &s_watcherStep},
};

}  // namespace

bool Script_GetLinkTable(ScriptLinkTable* table) {
  *table = ScriptLinkTable();
  table->magic = kScriptLinkMagic;
  table->ownVariableCount = 0;
  table->variableTableSize = 0;
  table->compiledFunctionCount = sizeof g_Compiled / sizeof g_Compiled[0];
  table->variables = g_Variables;
  table->functions = g_Functions;
  table->compiledScripts = g_Compiled;
  return false;
}

void Game_InstallRunnerSeams() {}

void PhysicsGame_WriteGameData(const std::string& path) {
  ScriptLinkTable table;
  Script_GetLinkTable(&table);
  zrpack::GameDataWriter w;
  w.SetVersion(15);
  w.Header().projectName = "Physics";
  w.Header().windowWidth = 320;
  w.Header().windowHeight = 240;
  w.Header().gameSpeed = 60.0f;
  w.Header().roomOrder = {0};
  for (uint32_t i = 0; i < table.compiledFunctionCount; ++i) {
    zrpack::CodeDesc code;
    code.name = table.compiledScripts[i].name;
    w.AddCode(code);
  }
  std::vector<zrpack::ObjectDesc> objects;
  for (const char* name : kObjects) {
    zrpack::ObjectDesc desc;
    desc.name = name;
    // The game uses physics: its objects' collision pairs decide the categories.
    desc.usesPhysics = std::strcmp(name, "oWatcher") != 0;
    for (uint32_t i = 0; i < table.compiledFunctionCount; ++i) {
      std::string object;
      int32_t type = 0, number = 0;
      // A row is attached only to the object named in it, with its table position as the code
      // index.
      if (ScriptLink_ParseObjectEvent(table.compiledScripts[i].name, &object, &type, &number) && object == name)
        desc.events.push_back(zrpack::ObjectEventDesc{type, number, static_cast<int32_t>(i)});
    }
    objects.push_back(desc);
  }
  zrpack::WriteObjectChunk(w, objects);
  zrpack::RoomDesc room;
  room.name = "rPile";
  room.width = 320;
  room.height = 240;
  room.physics = true;
  room.gravityX = 0;
  room.gravityY = 10;
  // At 0.1 metres to a pixel, a 16 pixel crate measures 1.6 metres.
  room.pixToMeters = 0.1f;
  const auto place = [&](int32_t object, int32_t id, int32_t x, int32_t y) {
    zrpack::RoomInstanceDesc rec;
    rec.objectIndex = object;
    rec.id = id;
    rec.x = x;
    rec.y = y;
    room.instances.push_back(rec);
  };
  place(0, 100001, 160, 220);
  // Crates start 18 apart though 16 high, leaving gaps of 2 to fall through, and odd ones sit one
  // pixel to the right. Crate 0 starts at y 200 with its underside at 208, 2 above the ground. The
  // ids from 100002 on are the ones the watcher looks up.
  for (int k = 0; k < kPhysicsGameCrates; ++k) place(1, 100002 + k, 160 + (k % 2), 200 - 18 * k);
  place(2, 100002 + kPhysicsGameCrates, 0, 0);
  zrpack::AddRooms(w, {room});
  // The watcher has the highest id, so this must rise with it if more instances are placed.
  w.Header().lastInstanceId = static_cast<uint32_t>(100002 + kPhysicsGameCrates);
  for (LinkSymbol* const* f = table.functions; *f != nullptr; ++f) w.AddFunction(zrpack::FunctionDesc{(*f)->name, {}});
  w.WriteFile(path);
}
