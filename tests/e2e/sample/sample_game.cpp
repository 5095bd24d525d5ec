/*
 * Implements a three-room game as event and script functions, together with the symbol tables
 * through which the runner links them. Each function receives the running instance and reaches
 * variables and built-ins by the ids in its link symbols, largely through the small call and
 * access helpers. The compiled-script table ties the functions to names, and the data file writer
 * derives code, events and rooms from those same names, so both sides must agree on the table's
 * order. Control passes between rooms by built-in calls, and a global restart flag picks the last
 * room's ending. Environment variables switch on reports and deliberate failures.
 */
#include "tests/e2e/sample/sample_game.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Win32/WinMain_Families.h"
#include "tools/gamedata/GameDataWriter.h"
#include "tools/gamedata/ObjectWriter.h"
#include "tools/gamedata/RoomWriter.h"
#include "tools/gamedata/TextureChunks.h"

namespace {

// --- link symbols ----------------------------------------------------------------

LinkSymbol v_restarts{"sample_restarts", -1};
// Lives on the oCounter instance and is reached with ReadOwn and WriteOwn, whereas sample_restarts
// is a global. A restart creates a new oCounter, so this count begins again at 0 while the global
// keeps its value.
LinkSymbol v_steps{"sample_steps", -1};
// Built-in variables the code uses (after the game's own names).
LinkSymbol v_x{"x", -1};
LinkSymbol v_y{"y", -1};
LinkSymbol v_room{"room", -1};
// The game's own two names must stay in front, because Script_GetLinkTable reports an own-variable
// count of 2. The built-in variables follow, and a null pointer closes the list.
LinkSymbol* g_Variables[] = {&v_restarts, &v_steps, &v_x, &v_y, &v_room, nullptr};

LinkSymbol f_show{"show_debug_message", -1};
LinkSymbol f_room_goto{"room_goto", -1};
LinkSymbol f_game_restart{"game_restart", -1};
LinkSymbol f_game_end{"game_end", -1};
LinkSymbol f_room_goto_next{"room_goto_next", -1};
LinkSymbol f_instance_number{"instance_number", -1};
// Built-ins of the families and the specials.
LinkSymbol f_new_array{"@@NewKVLArray@@", -1};
LinkSymbol f_unhandled_handler{"exception_unhandled_handler", -1};
LinkSymbol f_string_length{"string_length", -1};
LinkSymbol f_array_length{"array_length", -1};
LinkSymbol f_method{"method", -1};
LinkSymbol f_instanceof{"instanceof", -1};
LinkSymbol f_ds_map_create{"ds_map_create", -1};
LinkSymbol f_ds_map_set{"ds_map_set", -1};
LinkSymbol f_ds_map_find_value{"ds_map_find_value", -1};
LinkSymbol f_ds_map_destroy{"ds_map_destroy", -1};
LinkSymbol f_buffer_create{"buffer_create", -1};
LinkSymbol f_buffer_get_size{"buffer_get_size", -1};
LinkSymbol f_buffer_delete{"buffer_delete", -1};
LinkSymbol f_file_exists{"file_exists", -1};
// The draw built-ins of oCounter's Draw event.
LinkSymbol f_draw_clear{"draw_clear", -1};
LinkSymbol f_draw_set_colour{"draw_set_colour", -1};
LinkSymbol f_draw_rectangle{"draw_rectangle", -1};
LinkSymbol f_draw_circle{"draw_circle", -1};
// Sample_WriteGameData walks this list up to the null pointer to write the function names, so a
// symbol left out here would also be absent from the data file's function list.
LinkSymbol* g_Functions[] = {&f_show,           &f_room_goto,        &f_game_restart,     &f_game_end,
                             &f_new_array,      &f_unhandled_handler, &f_string_length,   &f_array_length,
                             &f_method,         &f_instanceof,       &f_ds_map_create,    &f_ds_map_set,
                             &f_ds_map_find_value, &f_ds_map_destroy, &f_buffer_create,   &f_buffer_get_size,
                             &f_buffer_delete,  &f_file_exists,      &f_room_goto_next,  &f_instance_number,
                             &f_draw_clear,     &f_draw_set_colour,  &f_draw_rectangle,  &f_draw_circle,
                             nullptr};

// Script symbols come with 100000 + their position in the compiled-script table.
LinkSymbol s_log{"kvl_Script_sample_log", 100000};
// The second entry of g_Compiled, hence 100000 + 1. Moving an entry in that table means
// renumbering the symbols here; the last one, oCounter's Draw, sits at position 13 and has 100013.
LinkSymbol s_init{"kvl_GlobalScript_sample_init", 100001};
LinkSymbol s_counterCreate{"kvl_Object_oCounter_Create_0", 100002};
LinkSymbol s_counterStep{"kvl_Object_oCounter_Step_0", 100003};
LinkSymbol s_firstCC{"kvl_RoomCC_rFirst_Create", 100004};
LinkSymbol s_finisherCreate{"kvl_Object_oFinisher_Create_0", 100005};
LinkSymbol s_finisherStep{"kvl_Object_oFinisher_Step_0", 100006};
LinkSymbol s_finisherGameEnd{"kvl_Object_oFinisher_Other_3", 100007};
LinkSymbol s_handler{"kvl_Script_sample_handler", 100008};
LinkSymbol s_baseRoomStart{"kvl_Object_oBase_Other_4", 100009};
LinkSymbol s_markerCreate{"kvl_Object_oMarker_Create_0", 100010};
LinkSymbol s_hopStep{"kvl_Object_oHop_Step_0", 100011};
LinkSymbol s_middleCC{"kvl_RoomCC_rMiddle_Create", 100012};
LinkSymbol s_counterDraw{"kvl_Object_oCounter_Draw_0", 100013};

// The objects in index order: name, parent, persistent. The data file's
// objects and the rooms' instances both come from this table.
struct SampleObject {
  // Must match the object part of the handler names exactly: oCounter here picks up
  // kvl_Object_oCounter_Step_0 when the data file is written.
  const char* name;
  // Null for an object without a parent, which is written to the data file as parent index -1.
  const char* parent;
  bool persistent;
};
// oBase has to stay at index 0, because oHop's Step event passes the literal 0 to instance_number
// to count its instances.
constexpr SampleObject kObjects[] = {
    {"oBase", nullptr, false}, {"oCounter", "oBase", false}, {"oFinisher", "oBase", false},
    {"oMarker", "oBase", true}, {"oHop", "oBase", false},
};
// Finds the position by comparing names, giving 2 for "oFinisher". An unknown name gives -1, the
// same value that marks a missing parent.
int32_t ObjectIndex(const char* name) {
  for (size_t i = 0; i < sizeof kObjects / sizeof kObjects[0]; ++i)
    if (std::strcmp(kObjects[i].name, name) == 0) return static_cast<int32_t>(i);
  return -1;
}
// The rooms in index order with the objects placed in them.
struct SampleRoom {
  const char* name;
  // Placement order decides the instance ids: oMarker in rFirst gets 100001 and oCounter 100002.
  std::vector<const char*> objects;
};
// The positions are the room indices, so oCounter's room_goto(1) leads to rMiddle, and
// room_goto_next from there leads to rSecond.
const SampleRoom kRooms[] = {
    {"rFirst", {"oMarker", "oCounter"}}, {"rMiddle", {"oHop"}}, {"rSecond", {"oFinisher"}}};

// --- helpers the compiled code uses ------------------------------------------------

void CallBuiltin(CInstance* self, const LinkSymbol& f, int argc, RValue* args) {
  // For calls whose result does not matter: it is received in a local value and released here. The
  // pointer array has two slots, so argc may be at most 2; with argc 0, args may be null because
  // it is not read.
  RValue result;
  RValue_SetUndefined(&result);
  RValue* pointers[2] = {argc > 0 ? &args[0] : nullptr, argc > 1 ? &args[1] : nullptr};
  ZRKVL_CallBuiltin(self, self, &result, argc, f.id, pointers);
  RValue_Free(&result);
}

// Calls a built-in and returns its result (release it).
RValue Call(CInstance* self, const LinkSymbol& f, std::initializer_list<RValue*> args) {
  RValue result;
  RValue_SetUndefined(&result);
  // Room for eight arguments, which is the most a caller may list. The longest call here,
  // draw_rectangle, passes five.
  RValue* pointers[8] = {};
  int argc = 0;
  for (RValue* a : args) pointers[argc++] = a;
  ZRKVL_CallBuiltin(self, self, &result, argc, f.id, pointers);
  return result;
}

// For built-ins that answer with a number: the result is converted before it is released, so the
// caller has nothing to free.
double CallReal(CInstance* self, const LinkSymbol& f, std::initializer_list<RValue*> args) {
  RValue r = Call(self, f, args);
  const double d = RValue_ToReal(&r);
  RValue_Free(&r);
  return d;
}

// Wraps a plain number. The callers here do not free such values, unlike those from Text or Call.
RValue Real(double d) {
  RValue v;
  RValue_FromReal(&v, d);
  return v;
}

// Makes a string value that the caller must release with RValue_Free once the built-in has used
// it.
RValue Text(const char* text) {
  RValue v;
  RValue_SetUndefined(&v);  // the copy releases what the value held first
  RValue_SetStringCopy(&v, text);
  return v;
}

// Which script error the tests ask for ("" when none).
std::string ErrorCase() {
  // An unset variable and an empty one both give an empty string, which matches none of the cases
  // compared below.
  const char* e = std::getenv("SPD_SAMPLE_SCRIPT_ERROR");
  return e != nullptr ? e : "";
}

// Sends the line through show_debug_message like game code would, so the output the tests read
// also proves that the function link works.
void Log(CInstance* self, const char* text) {
  RValue arg;
  RValue_SetUndefined(&arg);  // the copy releases what the value held first
  RValue_SetStringCopy(&arg, text);
  CallBuiltin(self, f_show, 1, &arg);
  RValue_Free(&arg);
}

// Reads an instance variable as a number. VARIABLE_NO_INDEX asks for the variable itself, not an
// array element, and the fetched value is released after conversion.
double ReadOwn(CInstance* self, const LinkSymbol& v) {
  RValue r;
  RValue_SetUndefined(&r);
  Variable_GetFromObject(reinterpret_cast<ZRObjectBase*>(self), v.id, VARIABLE_NO_INDEX, &r, false, false);
  const double d = RValue_ToReal(&r);
  RValue_Free(&r);
  return d;
}

// Counterpart of ReadOwn. It serves the game's own variable and the built-in x and y alike, since
// both are addressed by the id in their symbol.
void WriteOwn(CInstance* self, const LinkSymbol& v, double d) {
  RValue value;
  RValue_FromReal(&value, d);
  Variable_SetOnObject(reinterpret_cast<ZRObjectBase*>(self), v.id, VARIABLE_NO_INDEX, &value);
}

// Same steps as ReadOwn, but without an instance: the value belongs to the game and outlives rooms
// and instances.
double ReadGlobal(const LinkSymbol& v) {
  RValue r;
  RValue_SetUndefined(&r);
  Variable_GetGlobal(v.id, VARIABLE_NO_INDEX, &r, false, false);
  const double d = RValue_ToReal(&r);
  RValue_Free(&r);
  return d;
}

void WriteGlobal(const LinkSymbol& v, double d) {
  RValue value;
  RValue_FromReal(&value, d);
  Variable_SetGlobal(v.id, VARIABLE_NO_INDEX, &value);
}

// --- the compiled scripts -------------------------------------------------------------

RValue& kvl_Script_sample_log(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args) {
  // Without an argument the script prints nothing and hands back the result as it came in.
  if (argc > 0) {
    RValue text;
    RValue_SetUndefined(&text);
    CallBuiltin(self, f_show, 1, args[0]);
    RValue_Free(&text);
  }
  return result;
}

// The game's unhandled-exception handler: names what it caught; its result is
// the exit code.
RValue& kvl_Script_sample_handler(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args) {
  std::string kind = "nothing";
  if (argc > 0) {
    RValue name = Call(self, f_instanceof, {args[0]});
    // The text is copied into kind before the value is released, since the pointer from
    // RValue_StringText belongs to the value. When no class name comes back, kind stays "nothing".
    if (RValue_Kind(name) == VALUE_STRING && RValue_StringText(&name) != nullptr) kind = RValue_StringText(&name);
    RValue_Free(&name);
  }
  Log(self, ("sample: the handler caught a " + kind).c_str());
  // Whatever the result held is released before the number is written over it. The 1 set next is
  // the exit code that the GameHandler test expects.
  RValue_Free(&result);
  RValue_FromReal(&result, 1);
  return result;
}

void kvl_GlobalScript_sample_init(CInstance* self, CInstance*) {
  // This script runs once per program run of a game and not again on game_restart. The 0 is
  // therefore set a single time; setting it on each restart would make oFinisher restart without
  // end.
  WriteGlobal(v_restarts, 0);
  Log(self, "sample: global script ran");
  if (ErrorCase() == "handler") {
    // Builds a method value from an undefined self and the script's id, then registers it as the
    // handler. This happens before the first room exists, so the error raised later in oFinisher's
    // Create event finds it in place.
    RValue none;
    RValue_SetUndefined(&none);
    RValue script = Real(s_handler.id);
    RValue handler = Call(self, f_method, {&none, &script});
    RValue ignored = Call(self, f_unhandled_handler, {&handler});
    RValue_Free(&ignored);
    RValue_Free(&handler);
  }
  // The built-in table after start-up, one name per family.
  if (std::getenv("SPD_SAMPLE_REPORT_FAMILIES") != nullptr) {
    for (int32_t i = 0; i < kWinMainFamilyCount; ++i) {
      // Stays -1 if the lookup does not fill it in, and the family tests then fail because they
      // demand an id of at least 0.
      int32_t id = -1;
      Function_Find(kWinMainFamilies[i].sampleName, &id);
      char line[160];
      std::snprintf(line, sizeof line, "sample: family %s %s %d", kWinMainFamilies[i].family,
                    kWinMainFamilies[i].sampleName, id);
      Log(self, line);
    }
    // Every name is registered once.
    std::set<std::string> seen;
    int duplicates = 0;
    for (int32_t i = 0; i < Function_Count(); ++i) {
      const BuiltinFunction* f = Function_Get(i);
      // insert reports true for a name seen for the first time, so the loop moves on and just the
      // repeats reach the counter. A name registered three times counts as two duplicates.
      if (f == nullptr || f->name == nullptr || seen.insert(f->name).second) continue;
      ++duplicates;
      Log(self, (std::string("sample: registered twice: ") + f->name).c_str());
    }
    char summary[80];
    std::snprintf(summary, sizeof summary, "sample: built-ins registered twice: %d", duplicates);
    Log(self, summary);
  }
  // The whole built-in tables after start-up, one entry a line by index: the
  // functions with their argument counts, then the variables.
  if (const char* path = std::getenv("SPD_SAMPLE_REPORT_TABLES")) {
    // If the path cannot be opened, no table is written. The index test then reads an empty list
    // and fails against its expected lines.
    if (FILE* out = std::fopen(path, "w")) {
      for (int32_t i = 0; i < Function_Count(); ++i) {
        const BuiltinFunction* f = Function_Get(i);
        // An empty slot still gets a line, with "-" and 0, so that the line position keeps
        // matching the index.
        std::fprintf(out, "function %d %s %d\n", i, f != nullptr && f->name != nullptr ? f->name : "-",
                     f != nullptr ? f->argumentCount : 0);
      }
      for (int32_t i = 0; i < g_BuiltinVariableCount; ++i)
        std::fprintf(out, "variable %d %s %d\n", i, Variable_BuiltinName(i), g_BuiltinVariables[i].settable ? 1 : 0);
      std::fclose(out);
    }
  }
}

void kvl_Object_oCounter_Create_0(CInstance* self, CInstance*) {
  // Has to be set before the first Step event, which reads the count and adds 1.
  WriteOwn(self, v_steps, 0);
  Log(self, "sample: oCounter create");
  // Built-in variables: the instance's position and the current room.
  WriteOwn(self, v_x, 16);
  WriteOwn(self, v_y, 32);
  // The current room is fetched as a built-in variable of the instance. In the first room the line
  // reads "x 16 y 32 room 0".
  RValue room;
  RValue_SetUndefined(&room);
  Variable_GetBuiltin(self, v_room.id, VARIABLE_NO_INDEX, &room);
  char line[160];
  std::snprintf(line, sizeof line, "sample: x %d y %d room %d", static_cast<int>(ReadOwn(self, v_x)),
                static_cast<int>(ReadOwn(self, v_y)), RValue_AsInt32(&room));
  RValue_Free(&room);
  Log(self, line);

  // Built-ins of the families, called through the link table.
  RValue hello = Text("hello");
  const double length = CallReal(self, f_string_length, {&hello});
  RValue_Free(&hello);
  // These numbers become the array's elements, and one is used again below as the third argument
  // of buffer_create, so it has to stay in scope.
  RValue one = Real(1), two = Real(2), three = Real(3);
  RValue array = Call(self, f_new_array, {&one, &two, &three});
  const double elements = CallReal(self, f_array_length, {&array});
  RValue_Free(&array);
  RValue map = Call(self, f_ds_map_create, {});
  RValue key = Text("k"), seven = Real(7);
  RValue ignored = Call(self, f_ds_map_set, {&map, &key, &seven});
  RValue_Free(&ignored);
  const double found = CallReal(self, f_ds_map_find_value, {&map, &key});
  // Destroying the map ends the data structure itself; the RValue_Free calls after it release the
  // values that held its id and key. The lookup has to come before this line.
  ignored = Call(self, f_ds_map_destroy, {&map});
  RValue_Free(&ignored);
  RValue_Free(&key);
  RValue_Free(&map);
  RValue size = Real(64), grow = Real(1);
  RValue buffer = Call(self, f_buffer_create, {&size, &grow, &one});
  const double bytes = CallReal(self, f_buffer_get_size, {&buffer});
  // The size was read on the line before, because the buffer is gone after this call.
  ignored = Call(self, f_buffer_delete, {&buffer});
  RValue_Free(&ignored);
  RValue_Free(&buffer);
  RValue missing = Text("no_such_file.txt");
  const double exists = CallReal(self, f_file_exists, {&missing});
  RValue_Free(&missing);
  // With the values above the line reports 5 for "hello", 3 elements, 7 from the map, 64 bytes and
  // 0 for the missing file, which the tests compare literally.
  std::snprintf(line, sizeof line,
                "sample: string_length %d array_length %d ds_map_find_value %d buffer_get_size %d file_exists %d",
                static_cast<int>(length), static_cast<int>(elements), static_cast<int>(found),
                static_cast<int>(bytes), static_cast<int>(exists));
  Log(self, line);
}

void kvl_Object_oCounter_Step_0(CInstance* self, CInstance*) {
  // Read, add, store: the first step after creation logs 1 and the second logs 2.
  const double steps = ReadOwn(self, v_steps) + 1;
  WriteOwn(self, v_steps, steps);
  char line[64];
  std::snprintf(line, sizeof line, "sample: oCounter step %d", static_cast<int>(steps));
  Log(self, line);
  // Raised after the line is logged, so the output shows step 1 and then the error report, with no
  // step 2.
  if (ErrorCase() == "step") ZRError("sample: the counter broke");
  // SPD_SAMPLE_HOLD_STEPS keeps the first room (and its drawing) on screen longer.
  const char* hold = std::getenv("SPD_SAMPLE_HOLD_STEPS");
  // Without the variable the limit is 2: step 1 stays in the room, step 2 leaves it. A text that
  // atof cannot read counts as 0 and leaves on the first step.
  if (steps >= (hold != nullptr ? std::atof(hold) : 2)) {
    RValue room;
    RValue_FromReal(&room, 1);
    CallBuiltin(self, f_room_goto, 1, &room);
  }
}

// Draws the room: a dark blue background, a yellow box at the instance and a red circle.
void kvl_Object_oCounter_Draw_0(CInstance* self, CInstance*) {
  // The low byte of a colour is red and the third is blue, so 0x3030FF is a red and 0x00FFFF, red
  // plus green, is yellow.
  RValue navy = Real(0x402010), yellow = Real(0x00FFFF), red = Real(0x3030FF);
  CallBuiltin(self, f_draw_clear, 1, &navy);
  CallBuiltin(self, f_draw_set_colour, 1, &yellow);
  const double x = ReadOwn(self, v_x), y = ReadOwn(self, v_y);
  // Offsets from the instance's position: at x 16 and y 32 the corners are (16, 32) and (79, 79).
  RValue x1 = Real(x), y1 = Real(y), x2 = Real(x + 63), y2 = Real(y + 47), filled = Real(0);
  RValue box = Call(self, f_draw_rectangle, {&x1, &y1, &x2, &y2, &filled});
  RValue_Free(&box);
  CallBuiltin(self, f_draw_set_colour, 1, &red);
  RValue cx = Real(200), cy = Real(120), r = Real(40);
  RValue circle = Call(self, f_draw_circle, {&cx, &cy, &r, &filled});
  RValue_Free(&circle);
}

void kvl_RoomCC_rFirst_Create(CInstance* self, CInstance*) {
  Log(self, "sample: rFirst creation code");
  // Room creation code runs before the main loop starts, so this case ends the program without a
  // single step.
  if (ErrorCase() == "room") ZRError("sample: the first room broke");
}

void kvl_Object_oFinisher_Create_0(CInstance* self, CInstance*) {
  Log(self, "sample: oFinisher create");
  // Tests of the error path make the event fail as a script error would.
  const std::string error = ErrorCase();
  // The "handler" case fails here too, because the handler registered by the global script needs
  // an error to catch.
  if (error == "1" || error == "create" || error == "handler") ZRError("sample: the finisher broke");
}

void kvl_Object_oFinisher_Step_0(CInstance* self, CInstance*) {
  // The flag is a double holding 0 or 1, so 0.5 separates the two. It is set before game_restart
  // is called, and the second visit to this room therefore takes the other branch.
  if (ReadGlobal(v_restarts) < 0.5) {
    WriteGlobal(v_restarts, 1);
    Log(self, "sample: restarting");
    CallBuiltin(self, f_game_restart, 0, nullptr);
  } else {
    Log(self, "sample: ending");
    CallBuiltin(self, f_game_end, 0, nullptr);
  }
}

// Logged on the restart as well as on the final end. A headless run shuts down without it.
void kvl_Object_oFinisher_Other_3(CInstance* self, CInstance*) { Log(self, "sample: game end event"); }

// Inherited by every object: the Room Start event names the instance's own object.
void kvl_Object_oBase_Other_4(CInstance* self, CInstance*) {
  RValue room;
  RValue_SetUndefined(&room);
  Variable_GetBuiltin(self, v_room.id, VARIABLE_NO_INDEX, &room);
  // The name comes from the instance's own object index and not from oBase, so one inherited
  // handler prints oMarker, oCounter, oHop or oFinisher.
  const std::string line = std::string("sample: room start of ") + Object_GetName(self->m_objectIndex) + " in room " +
                           std::to_string(RValue_AsInt32(&room));
  RValue_Free(&room);
  Log(self, line.c_str());
}

void kvl_Object_oMarker_Create_0(CInstance* self, CInstance*) { Log(self, "sample: oMarker create (persistent)"); }

void kvl_Object_oHop_Step_0(CInstance* self, CInstance*) {
  // Index 0 is oBase, and the count includes instances of its children. In rMiddle that makes 2:
  // oHop itself and the persistent oMarker that came along.
  RValue base = Real(0);
  const double n = CallReal(self, f_instance_number, {&base});
  char line[96];
  std::snprintf(line, sizeof line, "sample: oHop sees %d instances of oBase and goes on", static_cast<int>(n));
  Log(self, line);
  // Called in the first step without any condition, so rMiddle lasts a single step.
  CallBuiltin(self, f_room_goto_next, 0, nullptr);
}

void kvl_RoomCC_rMiddle_Create(CInstance* self, CInstance*) { Log(self, "sample: rMiddle creation code"); }

// The position in this table is at once the script id minus 100000 and the code index in the data
// file. The functions have two signatures, scripts with result and arguments and events with just
// two instances, so they are stored as void pointers.
const CompiledScriptEntry g_Compiled[] = {
    {s_log.name, reinterpret_cast<void*>(&kvl_Script_sample_log), &s_log},
    {s_init.name, reinterpret_cast<void*>(&kvl_GlobalScript_sample_init), &s_init},
    {s_counterCreate.name, reinterpret_cast<void*>(&kvl_Object_oCounter_Create_0), &s_counterCreate},
    {s_counterStep.name, reinterpret_cast<void*>(&kvl_Object_oCounter_Step_0), &s_counterStep},
    {s_firstCC.name, reinterpret_cast<void*>(&kvl_RoomCC_rFirst_Create), &s_firstCC},
    {s_finisherCreate.name, reinterpret_cast<void*>(&kvl_Object_oFinisher_Create_0), &s_finisherCreate},
    {s_finisherStep.name, reinterpret_cast<void*>(&kvl_Object_oFinisher_Step_0), &s_finisherStep},
    {s_finisherGameEnd.name, reinterpret_cast<void*>(&kvl_Object_oFinisher_Other_3), &s_finisherGameEnd},
    {s_handler.name, reinterpret_cast<void*>(&kvl_Script_sample_handler), &s_handler},
    {s_baseRoomStart.name, reinterpret_cast<void*>(&kvl_Object_oBase_Other_4), &s_baseRoomStart},
    {s_markerCreate.name, reinterpret_cast<void*>(&kvl_Object_oMarker_Create_0), &s_markerCreate},
    {s_hopStep.name, reinterpret_cast<void*>(&kvl_Object_oHop_Step_0), &s_hopStep},
    {s_middleCC.name, reinterpret_cast<void*>(&kvl_RoomCC_rMiddle_Create), &s_middleCC},
    {s_counterDraw.name, reinterpret_cast<void*>(&kvl_Object_oCounter_Draw_0), &s_counterDraw},
};

// --- built-ins and seams of the sample ---------------------------------------------------

void (*g_ProgramBuiltins)() = nullptr;

// Stands in the runner's registration slot and passes on to the function that was there before, or
// does nothing if the slot was empty.
void RegisterSampleBuiltins() {
  if (g_ProgramBuiltins != nullptr) g_ProgramBuiltins();
}

}  // namespace

bool Script_GetLinkTable(ScriptLinkTable* table) {
  *table = ScriptLinkTable();
  table->magic = kScriptLinkMagic;
  table->ownVariableCount = 2;  // then the built-in variables x, y and room
  table->variableTableSize = 2;
  // Taken from the array, so a new handler in g_Compiled is counted without a change here.
  table->compiledFunctionCount = sizeof g_Compiled / sizeof g_Compiled[0];
  table->variables = g_Variables;
  table->functions = g_Functions;
  table->compiledScripts = g_Compiled;
  return false;
}

void Game_InstallRunnerSeams() {
  // Tests of start-up failures ask for a graphics device that cannot be made.
  if (std::getenv("SPD_SAMPLE_NO_GRAPHICS") != nullptr) {
    // Replaces the real graphics start with one that reports failure. The message is a string
    // literal, so the pointer stays valid after the lambda returns.
    g_RunServices.graphicsInit = [](int32_t, int32_t, const char** error) {
      *error = "no device for this test";
      return false;
    };
  }
  // The old function is saved before the slot is overwritten. Call this once: a second call would
  // save RegisterSampleBuiltins as its own predecessor, and it would then call itself endlessly.
  g_ProgramBuiltins = g_RunServices.registerBuiltins;
  g_RunServices.registerBuiltins = RegisterSampleBuiltins;
}

void Sample_WriteGameData(const std::string& path, const std::string& extraFunction) {
  ScriptLinkTable table;
  // Just the names and their order are used from here on, so the file can be written without a
  // running game.
  Script_GetLinkTable(&table);
  zrpack::GameDataWriter w;
  w.SetVersion(15);
  w.Header().projectName = "Sample";
  w.Header().windowWidth = 320;
  w.Header().windowHeight = 240;
  w.Header().gameSpeed = 60.0f;
  w.Header().roomOrder = {0, 1, 2};
  for (uint32_t i = 0; i < table.compiledFunctionCount; ++i) {
    const std::string name = table.compiledScripts[i].name;
    zrpack::CodeDesc code;
    code.name = name;
    // rfind with position 0 tests for a prefix. It matches the log and handler scripts but not
    // kvl_GlobalScript_sample_init, giving two script entries and one global script among the 14
    // code entries.
    code.isScript = name.rfind("kvl_Script_", 0) == 0 ? 1 : 0;
    w.AddCode(code);
    if (code.isScript == 1) {
      zrpack::ScriptDesc script;
      script.name = name;
      // Scripts have their own numbering in the file, so each one records which code entry it
      // runs.
      script.codeIndex = i;
      w.AddScript(script);
    }
    if (name.rfind("kvl_GlobalScript_", 0) == 0) w.AddGlobalScript(i);
  }
  // The objects, with the handlers the link table names for each.
  std::vector<zrpack::ObjectDesc> objects;
  for (const SampleObject& o : kObjects) {
    zrpack::ObjectDesc desc;
    desc.name = o.name;
    // Looked up by name in the finished table, so a parent may stand before or after its children.
    desc.parent = o.parent != nullptr ? ObjectIndex(o.parent) : -1;
    desc.persistent = o.persistent;
    for (uint32_t i = 0; i < table.compiledFunctionCount; ++i) {
      std::string object;
      int32_t type = 0, number = 0;
      // Splits a name such as kvl_Object_oBase_Other_4 into object, event type and number; other
      // names do not parse. The event is attached to oBase alone, and the children get it through
      // their parent index.
      if (ScriptLink_ParseObjectEvent(table.compiledScripts[i].name, &object, &type, &number) && object == o.name)
        desc.events.push_back(zrpack::ObjectEventDesc{type, number, static_cast<int32_t>(i)});
    }
    objects.push_back(desc);
  }
  zrpack::WriteObjectChunk(w, objects);
  // The rooms with their instances (ids from 100001 in placement order) and
  // their creation code.
  std::vector<zrpack::RoomDesc> rooms;
  int32_t id = 100001;
  for (const SampleRoom& r : kRooms) {
    zrpack::RoomDesc desc;
    desc.name = r.name;
    desc.width = 320;
    desc.height = 240;
    for (uint32_t i = 0; i < table.compiledFunctionCount; ++i) {
      std::string room;
      // Found by name like the events. rSecond has no such function, so its field keeps the
      // default.
      if (ScriptLink_ParseRoomCreation(table.compiledScripts[i].name, &room) && room == r.name)
        desc.creationCode = static_cast<int32_t>(i);
    }
    for (const char* o : r.objects) {
      zrpack::RoomInstanceDesc rec;
      rec.objectIndex = ObjectIndex(o);
      // Counts on across rooms, so ids stay unique in the whole game: oHop gets 100003 and
      // oFinisher 100004.
      rec.id = id++;
      desc.instances.push_back(rec);
    }
    rooms.push_back(desc);
  }
  zrpack::AddRooms(w, rooms);
  // id already points one past the last instance: after four placements it is 100005, and 100004
  // is written.
  w.Header().lastInstanceId = static_cast<uint32_t>(id - 1);
  for (LinkSymbol* const* f = table.functions; *f != nullptr; ++f) w.AddFunction(zrpack::FunctionDesc{(*f)->name, {}});
  // Appended after the real names, so it does not shift their positions.
  if (!extraFunction.empty()) w.AddFunction(zrpack::FunctionDesc{extraFunction, {}});
  // Two texture pages with an entry each, one of them embedded by name: the pages
  // are made at start-up and freed at game end (and again on each restart).
  std::vector<zrpack::TextureDesc> textures;
  std::vector<zrpack::PageEntryDesc> entries;
  for (int16_t page = 0; page < 2; ++page) {
    zrpack::RgbaImage image;
    // Page 0 becomes 16 by 16 and page 1 becomes 32 by 32.
    image.width = image.height = 16 << page;
    // One colour fills the page, and the page number is added so that the two images differ.
    image.pixels.assign(static_cast<size_t>(image.width) * image.height, 0xFF2080E0u + static_cast<uint32_t>(page));
    zrpack::TextureDesc t;
    zrpack::EncodePng(image, &t.data);
    t.width = t.height = static_cast<int16_t>(image.width);
    textures.push_back(t);
    zrpack::PageEntryDesc e;
    // Source, target and bounding sizes are all the full page, so the entry covers its texture
    // without cropping or scaling.
    e.sourceWidth = e.targetWidth = e.boundingWidth = t.width;
    e.sourceHeight = e.targetHeight = e.boundingHeight = t.height;
    e.page = page;
    entries.push_back(e);
  }
  zrpack::AddTextureChunks(w, textures, entries, {zrpack::EmbeddedDesc{std::string("sample_embedded"), 1}});
  // Has to come last, once every chunk has been handed to the writer.
  w.WriteFile(path);
}
