# The rollout solver, included by this folder's CMakeLists.
target_sources(ofc_engine PRIVATE
  src/rollout_sampling.cpp
  src/rollout_snapshot.cpp)

corvane_engine_test(rollout_basic_tests
  tests/rollout_sampling_test.cpp
  tests/rollout_snapshot_test.cpp)
target_link_libraries(rollout_basic_tests PRIVATE ofc_engine jscompat)
