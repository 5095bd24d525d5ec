// The live-reload add-on's script interface in its fallback form: every function
// a project using the add-on may call exists, none reloads anything. They log,
// give a constant, or pass on to the matching built-in. The deactivation hooks
// keep the add-on's object active; obj_hotwick stays unique and calls live_init.
#include "game/link/GameLink.h"
#include "game/link/Kvl.h"

namespace {

using kvl::Value;

// Object indices the game data pins (game/link/resources.inc).
constexpr double kObjHotwick = 8;

// The add-on's local server; the fallback live_init ignores it.
constexpr char kServerAddress[] = "http://localhost:5100";

RValue& Nothing(RValue& result) {
  RValue_Free(&result);
  RValue_SetUndefined(&result);
  return result;
}

RValue& False(RValue& result) { return kvl::Return(result, kvl::Bool(false).v); }

// Every instance of obj_hotwick active again after a deactivation.
void KeepHotwickActive(CInstance* self) {
  Value object = kvl::Real(kObjHotwick);
  kvl::Do(self, kvlf_instance_activate_object, {&object});
}

// The deactivation built-in of one argument called with the script's first one,
// obj_hotwick active again after it.
RValue& DeactivateKeepingHotwick(CInstance* self, const LinkSymbol& deactivate, RValue& result, int argc,
                                 RValue** args) {
  kvl::Do(self, deactivate, {kvl::Arg(argc, args, 0)});
  KeepHotwickActive(self);
  return Nothing(result);
}

}  // namespace

// A script of the interface that does nothing and gives undefined (Nothing) or false.
#define HOTWICK_SCRIPT_GIVING(name, answer) \
  RValue& name(CInstance*, CInstance*, RValue& result, int, RValue**) { return answer(result); }

// --- Hotwick_noDeactivate ------------------------------------------------------------

RValue& kvl_Script_instance_deactivate_all_hook(CInstance* self, CInstance*, RValue& result, int argc, RValue** args) {
  return DeactivateKeepingHotwick(self, kvlf_instance_deactivate_all, result, argc, args);
}

RValue& kvl_Script_instance_deactivate_layer_hook(CInstance* self, CInstance*, RValue& result, int argc,
                                                  RValue** args) {
  return DeactivateKeepingHotwick(self, kvlf_instance_deactivate_layer, result, argc, args);
}

RValue& kvl_Script_instance_deactivate_object_hook(CInstance* self, CInstance*, RValue& result, int argc,
                                                   RValue** args) {
  return DeactivateKeepingHotwick(self, kvlf_instance_deactivate_object, result, argc, args);
}

RValue& kvl_Script_instance_deactivate_region_hook(CInstance* self, CInstance*, RValue& result, int argc,
                                                   RValue** args) {
  kvl::Do(self, kvlf_instance_deactivate_region,
          {kvl::Arg(argc, args, 0), kvl::Arg(argc, args, 1), kvl::Arg(argc, args, 2), kvl::Arg(argc, args, 3),
           kvl::Arg(argc, args, 4), kvl::Arg(argc, args, 5)});
  KeepHotwickActive(self);
  return Nothing(result);
}

RValue& kvl_GlobalScript_Hotwick_noDeactivate(CInstance*, CInstance*, RValue& result, int, RValue**) {
  kvl::BindGlobalScript(kvlv_instance_deactivate_all_hook, kvl_Script_instance_deactivate_all_hook);
  kvl::BindGlobalScript(kvlv_instance_deactivate_layer_hook, kvl_Script_instance_deactivate_layer_hook);
  kvl::BindGlobalScript(kvlv_instance_deactivate_object_hook, kvl_Script_instance_deactivate_object_hook);
  kvl::BindGlobalScript(kvlv_instance_deactivate_region_hook, kvl_Script_instance_deactivate_region_hook);
  return result;
}

// --- Hotwick -------------------------------------------------------------------------

// "[Hotwick][<date and time>] <message>" to the debug log.
RValue& kvl_Script_live_log_impl(CInstance* self, CInstance*, RValue& result, int argc, RValue** args) {
  Value now = kvl::Call(self, kvlf_date_current_datetime, {});
  Value when = kvl::Call(self, kvlf_date_datetime_string, {&now});
  // A message that is no text is written as string() gives it.
  Value message = kvl::Call(self, kvlf_string, {kvl::Arg(argc, args, 0)});
  Value line = kvl::Text("[Hotwick][" + kvl::ToText(when.v) + "] " + kvl::ToText(message.v));
  kvl::Do(self, kvlf_show_debug_message, {&line});
  return Nothing(result);
}

RValue& kvl_Script_live_init(CInstance* self, CInstance*, RValue& result, int, RValue**) {
  Value log = kvl::Global(kvlv_live_log_script);
  Value zero = kvl::Real(0);
  Value first = kvl::Text("Hotwick.kvl fallback v0.0.1");
  kvl::CallValue(self, log.v, {&first, &zero});
  Value second = kvl::Text(
      "Please re-import Hotwick script from the asset package if you intend to use live-reload functions.");
  kvl::CallValue(self, log.v, {&second, &zero});
  return Nothing(result);
}

HOTWICK_SCRIPT_GIVING(kvl_Script_live_update, Nothing)
HOTWICK_SCRIPT_GIVING(kvl_Script_live_async_http, Nothing)
HOTWICK_SCRIPT_GIVING(kvl_Script_live_execute_string, False)
HOTWICK_SCRIPT_GIVING(kvl_Script_live_snippet_create, Nothing)
HOTWICK_SCRIPT_GIVING(kvl_Script_live_snippet_call, False)
HOTWICK_SCRIPT_GIVING(kvl_Script_live_snippet_destroy, Nothing)
HOTWICK_SCRIPT_GIVING(kvl_Script_live_call, False)
HOTWICK_SCRIPT_GIVING(kvl_Script_live_defcall, False)
HOTWICK_SCRIPT_GIVING(kvl_Script_live_call_ext, False)
HOTWICK_SCRIPT_GIVING(kvl_Script_live_defcall_ext, False)
HOTWICK_SCRIPT_GIVING(kvl_Script_live_default_update, Nothing)
HOTWICK_SCRIPT_GIVING(kvl_Script_sprite_set_live, Nothing)
HOTWICK_SCRIPT_GIVING(kvl_Script_path_set_live, Nothing)
HOTWICK_SCRIPT_GIVING(kvl_Script_animcurve_set_live, Nothing)
HOTWICK_SCRIPT_GIVING(kvl_Script_room_set_live, Nothing)
HOTWICK_SCRIPT_GIVING(kvl_Script_shader_set_live, Nothing)
HOTWICK_SCRIPT_GIVING(kvl_Script_file_set_live, Nothing)

RValue& kvl_Script_room_goto_live(CInstance* self, CInstance*, RValue& result, int argc, RValue** args) {
  kvl::Do(self, kvlf_room_goto, {kvl::Arg(argc, args, 0)});
  return Nothing(result);
}

HOTWICK_SCRIPT_GIVING(kvl_Script_live_function_add, Nothing)
HOTWICK_SCRIPT_GIVING(kvl_Script_live_function_delete, Nothing)
HOTWICK_SCRIPT_GIVING(kvl_Script_live_variable_add, Nothing)
HOTWICK_SCRIPT_GIVING(kvl_Script_live_variable_delete, Nothing)
HOTWICK_SCRIPT_GIVING(kvl_Script_live_constant_add, Nothing)
HOTWICK_SCRIPT_GIVING(kvl_Script_live_constant_delete, Nothing)

RValue& kvl_Script_live_throw_error(CInstance* self, CInstance*, RValue& result, int argc, RValue** args) {
  Value abort = kvl::Bool(true);
  kvl::Do(self, kvlf_show_error, {kvl::Arg(argc, args, 0), &abort});
  return Nothing(result);
}

RValue& kvl_Script_live_method(CInstance* self, CInstance*, RValue& result, int argc, RValue** args) {
  Value m = kvl::Call(self, kvlf_method, {kvl::Arg(argc, args, 0), kvl::Arg(argc, args, 1)});
  return kvl::Return(result, m.v);
}

RValue& kvl_Script_live_method_get_self(CInstance* self, CInstance*, RValue& result, int argc, RValue** args) {
  Value s = kvl::Call(self, kvlf_method_get_self, {kvl::Arg(argc, args, 0)});
  return kvl::Return(result, s.v);
}

HOTWICK_SCRIPT_GIVING(kvl_Script_kvl_func_copy, Nothing)
HOTWICK_SCRIPT_GIVING(kvl_Script_kvl_enum_create_builtin, Nothing)

RValue& kvl_Script_live_script_get_index(CInstance* self, CInstance*, RValue& result, int argc, RValue** args) {
  Value index = kvl::Call(self, kvlf_asset_get_index, {kvl::Arg(argc, args, 0)});
  return kvl::Return(result, index.v);
}

// Binds the interface's names and sets its globals: the log script first, the
// update hooks each right after its setter.
RValue& kvl_GlobalScript_Hotwick(CInstance*, CInstance*, RValue& result, int, RValue**) {
  kvl::SetGlobal(kvlv_live_log_script, kvl::Method(kvl_Script_live_log_impl).v);
  kvl::BindGlobalScript(kvlv_live_log_impl, kvl_Script_live_log_impl);
  kvl::SetGlobal(kvlv_live_result, kvl::Text("Hotwick is amiss").v);
  kvl::SetGlobal(kvlv_live_name, kvl::Text("?").v);
  kvl::BindGlobalScript(kvlv_live_init, kvl_Script_live_init);
  kvl::BindGlobalScript(kvlv_live_update, kvl_Script_live_update);
  kvl::BindGlobalScript(kvlv_live_async_http, kvl_Script_live_async_http);
  kvl::BindGlobalScript(kvlv_live_execute_string, kvl_Script_live_execute_string);
  kvl::BindGlobalScript(kvlv_live_snippet_create, kvl_Script_live_snippet_create);
  kvl::BindGlobalScript(kvlv_live_snippet_call, kvl_Script_live_snippet_call);
  kvl::BindGlobalScript(kvlv_live_snippet_destroy, kvl_Script_live_snippet_destroy);
  kvl::BindGlobalScript(kvlv_live_call, kvl_Script_live_call);
  kvl::BindGlobalScript(kvlv_live_defcall, kvl_Script_live_defcall);
  kvl::BindGlobalScript(kvlv_live_call_ext, kvl_Script_live_call_ext);
  kvl::BindGlobalScript(kvlv_live_defcall_ext, kvl_Script_live_defcall_ext);
  kvl::BindGlobalScript(kvlv_live_default_update, kvl_Script_live_default_update);
  auto updateHook = [](const LinkSymbol& global) {
    kvl::SetGlobal(global, kvl::Method(kvl_Script_live_default_update).v);
  };
  kvl::BindGlobalScript(kvlv_sprite_set_live, kvl_Script_sprite_set_live);
  updateHook(kvlv_live_sprite_updated);
  kvl::BindGlobalScript(kvlv_path_set_live, kvl_Script_path_set_live);
  updateHook(kvlv_live_path_updated);
  kvl::BindGlobalScript(kvlv_animcurve_set_live, kvl_Script_animcurve_set_live);
  updateHook(kvlv_live_animcurve_updated);
  kvl::BindGlobalScript(kvlv_room_set_live, kvl_Script_room_set_live);
  kvl::BindGlobalScript(kvlv_room_goto_live, kvl_Script_room_goto_live);
  updateHook(kvlv_live_room_updated);
  kvl::BindGlobalScript(kvlv_shader_set_live, kvl_Script_shader_set_live);
  updateHook(kvlv_live_shader_updated);
  kvl::BindGlobalScript(kvlv_file_set_live, kvl_Script_file_set_live);
  kvl::BindGlobalScript(kvlv_live_function_add, kvl_Script_live_function_add);
  kvl::BindGlobalScript(kvlv_live_function_delete, kvl_Script_live_function_delete);
  kvl::BindGlobalScript(kvlv_live_variable_add, kvl_Script_live_variable_add);
  kvl::BindGlobalScript(kvlv_live_variable_delete, kvl_Script_live_variable_delete);
  kvl::BindGlobalScript(kvlv_live_constant_add, kvl_Script_live_constant_add);
  kvl::BindGlobalScript(kvlv_live_constant_delete, kvl_Script_live_constant_delete);
  kvl::BindGlobalScript(kvlv_live_throw_error, kvl_Script_live_throw_error);
  kvl::BindGlobalScript(kvlv_live_method, kvl_Script_live_method);
  kvl::BindGlobalScript(kvlv_live_method_get_self, kvl_Script_live_method_get_self);
  kvl::BindGlobalScript(kvlv_kvl_func_copy, kvl_Script_kvl_func_copy);
  kvl::BindGlobalScript(kvlv_kvl_enum_create_builtin, kvl_Script_kvl_enum_create_builtin);
  kvl::BindGlobalScript(kvlv_live_script_get_index, kvl_Script_live_script_get_index);
  return result;
}

// --- HotwickAPI_js, HotwickAPI, Hotwick_notOnce ------------------------------------------

HOTWICK_SCRIPT_GIVING(kvl_Script_live_preinit_js_dummy, Nothing)
RValue& kvl_GlobalScript_HotwickAPI_js(CInstance*, CInstance*, RValue& result, int, RValue**) {
  kvl::BindGlobalScript(kvlv_live_preinit_js_dummy, kvl_Script_live_preinit_js_dummy);
  return result;
}
HOTWICK_SCRIPT_GIVING(kvl_Script_live_preinit_api, Nothing)
RValue& kvl_GlobalScript_HotwickAPI(CInstance*, CInstance*, RValue& result, int, RValue**) {
  kvl::BindGlobalScript(kvlv_live_preinit_api, kvl_Script_live_preinit_api);
  return result;
}
RValue& kvl_GlobalScript_Hotwick_notOnce(CInstance*, CInstance*, RValue& result, int, RValue**) { return result; }

// --- obj_hotwick -----------------------------------------------------------------------

// Stays unique (the first one instance_find gives keeps going), checks that the
// add-on's live_init exists and calls it.
void kvl_Object_obj_hotwick_Create_0(CInstance* self, CInstance*) {
  Value object = kvl::Real(kObjHotwick);
  Value count = kvl::Call(self, kvlf_instance_number, {&object});
  if (kvl::ToReal(count.v) > 1) {
    Value zero = kvl::Real(0);
    Value first = kvl::Call(self, kvlf_instance_find, {&object, &zero});
    if (kvl::ToInstanceId(first.v) != kvl::InstanceId(self)) {
      kvl::Do(self, kvlf_instance_destroy, {});
      return;
    }
  }
  Value name = kvl::Text("live_init");
  Value index = kvl::Call(self, kvlf_asset_get_index, {&name});
  if (RValue_Kind(index.v) != VALUE_REF && kvl::ToReal(index.v) == -1) {
    Value message = kvl::Text(
        "live_init is missing!\n"
        "Either Hotwick is not imported in the project, or the 'Hotwick' script got corrupted (try re-importing)\n"
        "If you don't have Hotwick, you can safely remove obj_hotwick and any remaining live_* function calls.\n\n");
    Value abort = kvl::Bool(true);
    kvl::Do(self, kvlf_show_error, {&message, &abort});
    return;
  }
  Value one = kvl::Real(1), server = kvl::Text(kServerAddress), none = kvl::Text("");
  kvl::CallScript(self, kvl_Script_live_init, {&one, &server, &none});
}

void kvl_Object_obj_hotwick_Step_0(CInstance*, CInstance*) {}

void kvl_Object_obj_hotwick_Other_62(CInstance* self, CInstance*) {
  Value none;
  kvl::CallScript(self, kvl_Script_live_async_http, {&none});
}

// Reads the add-on's result and draws nothing (not even the instance's sprite).
void kvl_Object_obj_hotwick_Draw_0(CInstance*, CInstance*) { Value result = kvl::Global(kvlv_live_result); }
