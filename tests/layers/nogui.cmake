# Data code cannot reach the headers of Qt's Gui, Widgets and print modules, however an include
# is written: each probe compiles with the guard the data libraries compile with
# (tenvora_no_gui) and must be stopped by it; the last compiles what data code may use.
foreach(probe module_folder macro comment system_folder core)
  set(target layers_probe_${probe})
  add_library(${target} OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/probe_${probe}.cpp)
  target_link_libraries(${target} PRIVATE tenvora_core_data)
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  tenvora_no_gui(${target})
  add_test(NAME layers_nogui_${probe}
           COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${target})
  # The probes build in the test's own build folder: one at a time.
  set_tests_properties(layers_nogui_${probe} PROPERTIES RESOURCE_LOCK tenvora_build_folder TIMEOUT 300)
  if(NOT probe STREQUAL "core")
    set_tests_properties(layers_nogui_${probe} PROPERTIES
                         PASS_REGULAR_EXPRESSION "data code shows no window: Qt(Gui|Widgets|PrintSupport)/")
  endif()
endforeach()
