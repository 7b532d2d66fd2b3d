# The rollout solver, included by this folder's CMakeLists.

target_sources(ofc_engine PRIVATE
  src/rollout_sampling.cpp
  src/rollout_snapshot.cpp
  src/rollout_settle.cpp
  src/rollout_world.cpp
  src/rollout_stats.cpp
  src/rollout_drivers.cpp
  src/rollout_baseline.cpp
  src/line_order.cpp)

corvane_engine_test(rollout_basic_tests
  tests/rollout_sampling_test.cpp
  tests/rollout_snapshot_test.cpp)
target_link_libraries(rollout_basic_tests PRIVATE ofc_engine jscompat)

corvane_engine_test(rollout_tests
  tests/rollout_settle_test.cpp
  tests/rollout_world_test.cpp
  tests/rollout_stats_test.cpp
  tests/rollout_driver_test.cpp
  tests/rollout_baseline_test.cpp
  tests/rollout_golden_test.cpp)
target_link_libraries(rollout_tests PRIVATE ofc_engine_internals)
target_compile_definitions(rollout_tests PRIVATE CORVANE_TESTDATA="${PROJECT_SOURCE_DIR}/testdata")

# Its own binary: it replaces the global allocator to count allocations.
corvane_engine_test(rollout_alloc_tests tests/rollout_alloc_test.cpp)
target_link_libraries(rollout_alloc_tests PRIVATE ofc_engine_internals)
