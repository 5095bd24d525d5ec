// The live-reload add-on's script interface in its fallback form: every function
// a project using the add-on may call exists, none reloads anything. They log,
// give a constant, or pass on to the matching built-in. The deactivation hooks
// keep the add-on's object active; obj_hotwick stays unique and calls live_init.
#include "game/link/GameLink.h"
#include "game/link/Kvl.h"

namespace kvl {
namespace {

// The add-on's local server; the fallback live_init ignores it.
constexpr char kServerAddress[] = "http://localhost:5100";

}  // namespace
}  // namespace kvl

// A script of the interface that does nothing and gives `answer`.
#define HOTWICK_SCRIPT_GIVING(name, answer) \
  KVL_SCRIPT(name) { return Value(answer); }
#define HOTWICK_SCRIPT_DOING_NOTHING(name) \
  KVL_SCRIPT(name) { return Value(); }

// --- Hotwick_noDeactivate ------------------------------------------------------------
// Each hook calls its built-in with the hook's own arguments (undefined where the
// caller left one out), then makes every obj_hotwick active again.

KVL_SCRIPT(kvl_Script_instance_deactivate_all_hook) {
  instance_deactivate_all(args[0]);
  instance_activate_object(obj_hotwick);
  return Value();
}

KVL_SCRIPT(kvl_Script_instance_deactivate_layer_hook) {
  instance_deactivate_layer(args[0]);
  instance_activate_object(obj_hotwick);
  return Value();
}

KVL_SCRIPT(kvl_Script_instance_deactivate_object_hook) {
  instance_deactivate_object(args[0]);
  instance_activate_object(obj_hotwick);
  return Value();
}

KVL_SCRIPT(kvl_Script_instance_deactivate_region_hook) {
  instance_deactivate_region(args[0], args[1], args[2], args[3], args[4], args[5]);
  instance_activate_object(obj_hotwick);
  return Value();
}

KVL_SCRIPT(kvl_GlobalScript_Hotwick_noDeactivate) {
  BindGlobalScript(kvlv_instance_deactivate_all_hook, kvl_Script_instance_deactivate_all_hook);
  BindGlobalScript(kvlv_instance_deactivate_layer_hook, kvl_Script_instance_deactivate_layer_hook);
  BindGlobalScript(kvlv_instance_deactivate_object_hook, kvl_Script_instance_deactivate_object_hook);
  BindGlobalScript(kvlv_instance_deactivate_region_hook, kvl_Script_instance_deactivate_region_hook);
  return Value();
}

// --- Hotwick -------------------------------------------------------------------------

// "[Hotwick][<date and time>] <message>" to the debug log. A message that is no
// text is written as string() gives it.
KVL_SCRIPT(kvl_Script_live_log_impl) {
  show_debug_message(Value("[Hotwick][") + date_datetime_string(date_current_datetime()) + "] " + string(args[0]));
  return Value();
}

// Both fallback lines through whatever live_log_script holds, 0 as the level.
KVL_SCRIPT(kvl_Script_live_init) {
  CallMethod(global::live_log_script, "Hotwick.kvl fallback v0.0.1", 0);
  CallMethod(global::live_log_script,
             "Please re-import Hotwick script from the asset package if you intend to use live-reload functions.", 0);
  return Value();
}

HOTWICK_SCRIPT_DOING_NOTHING(kvl_Script_live_update)
HOTWICK_SCRIPT_DOING_NOTHING(kvl_Script_live_async_http)
HOTWICK_SCRIPT_GIVING(kvl_Script_live_execute_string, false)
HOTWICK_SCRIPT_DOING_NOTHING(kvl_Script_live_snippet_create)
HOTWICK_SCRIPT_GIVING(kvl_Script_live_snippet_call, false)
HOTWICK_SCRIPT_DOING_NOTHING(kvl_Script_live_snippet_destroy)
HOTWICK_SCRIPT_GIVING(kvl_Script_live_call, false)
HOTWICK_SCRIPT_GIVING(kvl_Script_live_defcall, false)
HOTWICK_SCRIPT_GIVING(kvl_Script_live_call_ext, false)
HOTWICK_SCRIPT_GIVING(kvl_Script_live_defcall_ext, false)
HOTWICK_SCRIPT_DOING_NOTHING(kvl_Script_live_default_update)
HOTWICK_SCRIPT_DOING_NOTHING(kvl_Script_sprite_set_live)
HOTWICK_SCRIPT_DOING_NOTHING(kvl_Script_path_set_live)
HOTWICK_SCRIPT_DOING_NOTHING(kvl_Script_animcurve_set_live)
HOTWICK_SCRIPT_DOING_NOTHING(kvl_Script_room_set_live)
HOTWICK_SCRIPT_DOING_NOTHING(kvl_Script_shader_set_live)
HOTWICK_SCRIPT_DOING_NOTHING(kvl_Script_file_set_live)

KVL_SCRIPT(kvl_Script_room_goto_live) {
  room_goto(args[0]);
  return Value();
}

HOTWICK_SCRIPT_DOING_NOTHING(kvl_Script_live_function_add)
HOTWICK_SCRIPT_DOING_NOTHING(kvl_Script_live_function_delete)
HOTWICK_SCRIPT_DOING_NOTHING(kvl_Script_live_variable_add)
HOTWICK_SCRIPT_DOING_NOTHING(kvl_Script_live_variable_delete)
HOTWICK_SCRIPT_DOING_NOTHING(kvl_Script_live_constant_add)
HOTWICK_SCRIPT_DOING_NOTHING(kvl_Script_live_constant_delete)

KVL_SCRIPT(kvl_Script_live_throw_error) {
  show_error(args[0], true);
  return Value();
}

KVL_SCRIPT(kvl_Script_live_method) { return method(args[0], args[1]); }

KVL_SCRIPT(kvl_Script_live_method_get_self) { return method_get_self(args[0]); }

HOTWICK_SCRIPT_DOING_NOTHING(kvl_Script_kvl_func_copy)
HOTWICK_SCRIPT_DOING_NOTHING(kvl_Script_kvl_enum_create_builtin)

KVL_SCRIPT(kvl_Script_live_script_get_index) { return asset_get_index(args[0]); }

// Binds the interface's names and sets its globals: the log script first, the
// update hooks each right after its setter.
KVL_SCRIPT(kvl_GlobalScript_Hotwick) {
  global::live_log_script = Method(kvl_Script_live_log_impl);
  BindGlobalScript(kvlv_live_log_impl, kvl_Script_live_log_impl);
  global::live_result = "Hotwick is amiss";
  global::live_name = "?";
  BindGlobalScript(kvlv_live_init, kvl_Script_live_init);
  BindGlobalScript(kvlv_live_update, kvl_Script_live_update);
  BindGlobalScript(kvlv_live_async_http, kvl_Script_live_async_http);
  BindGlobalScript(kvlv_live_execute_string, kvl_Script_live_execute_string);
  BindGlobalScript(kvlv_live_snippet_create, kvl_Script_live_snippet_create);
  BindGlobalScript(kvlv_live_snippet_call, kvl_Script_live_snippet_call);
  BindGlobalScript(kvlv_live_snippet_destroy, kvl_Script_live_snippet_destroy);
  BindGlobalScript(kvlv_live_call, kvl_Script_live_call);
  BindGlobalScript(kvlv_live_defcall, kvl_Script_live_defcall);
  BindGlobalScript(kvlv_live_call_ext, kvl_Script_live_call_ext);
  BindGlobalScript(kvlv_live_defcall_ext, kvl_Script_live_defcall_ext);
  BindGlobalScript(kvlv_live_default_update, kvl_Script_live_default_update);
  BindGlobalScript(kvlv_sprite_set_live, kvl_Script_sprite_set_live);
  global::live_sprite_updated = Method(kvl_Script_live_default_update);
  BindGlobalScript(kvlv_path_set_live, kvl_Script_path_set_live);
  global::live_path_updated = Method(kvl_Script_live_default_update);
  BindGlobalScript(kvlv_animcurve_set_live, kvl_Script_animcurve_set_live);
  global::live_animcurve_updated = Method(kvl_Script_live_default_update);
  BindGlobalScript(kvlv_room_set_live, kvl_Script_room_set_live);
  BindGlobalScript(kvlv_room_goto_live, kvl_Script_room_goto_live);
  global::live_room_updated = Method(kvl_Script_live_default_update);
  BindGlobalScript(kvlv_shader_set_live, kvl_Script_shader_set_live);
  global::live_shader_updated = Method(kvl_Script_live_default_update);
  BindGlobalScript(kvlv_file_set_live, kvl_Script_file_set_live);
  BindGlobalScript(kvlv_live_function_add, kvl_Script_live_function_add);
  BindGlobalScript(kvlv_live_function_delete, kvl_Script_live_function_delete);
  BindGlobalScript(kvlv_live_variable_add, kvl_Script_live_variable_add);
  BindGlobalScript(kvlv_live_variable_delete, kvl_Script_live_variable_delete);
  BindGlobalScript(kvlv_live_constant_add, kvl_Script_live_constant_add);
  BindGlobalScript(kvlv_live_constant_delete, kvl_Script_live_constant_delete);
  BindGlobalScript(kvlv_live_throw_error, kvl_Script_live_throw_error);
  BindGlobalScript(kvlv_live_method, kvl_Script_live_method);
  BindGlobalScript(kvlv_live_method_get_self, kvl_Script_live_method_get_self);
  BindGlobalScript(kvlv_kvl_func_copy, kvl_Script_kvl_func_copy);
  BindGlobalScript(kvlv_kvl_enum_create_builtin, kvl_Script_kvl_enum_create_builtin);
  BindGlobalScript(kvlv_live_script_get_index, kvl_Script_live_script_get_index);
  return Value();
}

// --- HotwickAPI_js, HotwickAPI, Hotwick_notOnce ------------------------------------------

HOTWICK_SCRIPT_DOING_NOTHING(kvl_Script_live_preinit_js_dummy)
KVL_SCRIPT(kvl_GlobalScript_HotwickAPI_js) {
  BindGlobalScript(kvlv_live_preinit_js_dummy, kvl_Script_live_preinit_js_dummy);
  return Value();
}
HOTWICK_SCRIPT_DOING_NOTHING(kvl_Script_live_preinit_api)
KVL_SCRIPT(kvl_GlobalScript_HotwickAPI) {
  BindGlobalScript(kvlv_live_preinit_api, kvl_Script_live_preinit_api);
  return Value();
}
HOTWICK_SCRIPT_DOING_NOTHING(kvl_GlobalScript_Hotwick_notOnce)

// --- obj_hotwick -----------------------------------------------------------------------

// Stays unique (the first one instance_find gives keeps going), checks that the
// add-on's live_init exists and calls it.
KVL_EVENT(kvl_Object_obj_hotwick_Create_0) {
  if (instance_number(obj_hotwick) > 1 && instance_find(obj_hotwick, 0) != var::id) {
    instance_destroy();
    return;
  }
  if (asset_get_index("live_init") == -1) {
    show_error(
        "live_init is missing!\n"
        "Either Hotwick is not imported in the project, or the 'Hotwick' script got corrupted (try re-importing)\n"
        "If you don't have Hotwick, you can safely remove obj_hotwick and any remaining live_* function calls.\n\n",
        true);
    return;
  }
  Call(kvl_Script_live_init, 1, kServerAddress, "");
}

KVL_EVENT(kvl_Object_obj_hotwick_Step_0) {}

KVL_EVENT(kvl_Object_obj_hotwick_Other_62) { Call(kvl_Script_live_async_http, Value()); }

// Reads the add-on's result and draws nothing (not even the instance's sprite).
KVL_EVENT(kvl_Object_obj_hotwick_Draw_0) { Value result = global::live_result; }
