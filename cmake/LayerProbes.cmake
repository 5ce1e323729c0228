# Probes of the layering: each case is one source file that includes one header, compiled with
# what one part sees. An include that runs back up to a higher layer must fail to build, one that
# goes down must build. Every probe stays out of the normal build; the test builds them one by one.
set(layer_probe_cases
    # part               header                         outcome
    "veltane_engine      state/FilterGlobals.h          refused"
    "veltane_state       ui/DialogItems.h               refused"
    "veltane_ui          adapter/HostEngineAdapter.h    refused"
    "veltane_adapter     preview/PreviewTick.h          refused"
    "veltane_scripting   dialog/DialogRunner.h          refused"
    "veltane_preview     dialog/MessageHook.h           refused"
    "veltane_dialog      entry/RunSteps.h               refused"
    "veltane_state       contract/HostRecord.h          builds"
    "veltane_adapter     engine/EngineSeam.h            builds"
    "veltane_preview     ui/DialogValues.h              builds"
    "veltane_dialog      preview/PreviewWindow.h        builds"
    "veltane_steps       dialog/DialogRunner.h          builds")

set(probe_dir ${CMAKE_BINARY_DIR}/layer-probes)
file(MAKE_DIRECTORY ${probe_dir})
set(probe_table)
set(index 0)
foreach(case IN LISTS layer_probe_cases)
    string(REGEX REPLACE " +" ";" fields "${case}")
    list(GET fields 0 part)
    list(GET fields 1 header)
    list(GET fields 2 outcome)
    math(EXPR index "${index} + 1")
    set(probe layer_probe_${index})
    file(WRITE ${probe_dir}/${probe}.cpp "#include \"${header}\"\n")
    add_library(${probe} OBJECT EXCLUDE_FROM_ALL ${probe_dir}/${probe}.cpp)
    target_link_libraries(${probe} PRIVATE ${part})
    list(APPEND probe_table "${probe}:${part}:${header}:${outcome}")
endforeach()

add_test(NAME Layers.AnIncludeRunningBackUpFailsToBuild
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} "-DPROBES=${probe_table}"
                 -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayerProbes.cmake)
# The probes build in this tree: no other test may build in it at the same time.
set_tests_properties(Layers.AnIncludeRunningBackUpFailsToBuild PROPERTIES RESOURCE_LOCK build_tree)
