# Subsystem 10: the core built-in library (comparison, maths and random numbers,
# strings and UTF-8, arrays, types and methods; data structures land beside them).
# The Function and Support folders are shared with other subsystems, so the
# library takes its files by pattern.
spd_library(du_corelib LABEL corelib
  GLOBS DU_Vodire/Files/Function/Function_Compare*
        DU_Vodire/Files/Function/Function_Math*
        DU_Vodire/Files/Function/Function_String*
        DU_Vodire/Files/Function/Function_Array*
        DU_Vodire/Files/Function/Function_Type*
        DU_Vodire/Files/Function/Function_CoreLib*
        DU_Vodire/Files/Function/Function_DS*
        DU_Vodire/Files/Function/Function_Date*
        DU_Vodire/Files/Function/Function_Misc*
        DU_Vodire/Files/Function/Function_Json*
        DU_Vodire/Files/Support/UTF8*
        DU_Vodire/Files/Support/DS_*
  DEPS du_script du_memory du_shell)
spd_tests(corelib LABEL corelib
  DIRS tests/DU_Vodire/Files/Function tests/DU_Vodire/Files/Support
  DEPS du_corelib SANITIZE asan)

# Core library against Lua 5.4 (same process, same run).
pkg_check_modules(LUA54 IMPORTED_TARGET lua5.4)
if(TARGET PkgConfig::LUA54 AND EXISTS ${SPD_ROOT}/bench/corelib/bench_corelib.cpp)
  spd_bench(corelib FILES bench/corelib/bench_corelib.cpp DEPS du_corelib PkgConfig::LUA54)
endif()

# json_stringify and json_parse against json-c alone on the same document.
spd_bench(json FILES bench/json/bench_json.cpp DEPS du_corelib)
