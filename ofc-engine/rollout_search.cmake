# The staged search and the pruned racing solver, included by this folder's
# CMakeLists after the rollout core they build on.
target_sources(ofc_engine PRIVATE
  src/rollout_staged.cpp
  src/rollout_pruned.cpp)

corvane_engine_test(rollout_search_tests
  tests/rollout_pruned_test.cpp
  tests/rollout_staged_test.cpp
  tests/line_order_test.cpp)
target_include_directories(rollout_search_tests PRIVATE tests)
target_link_libraries(rollout_search_tests PRIVATE ofc_engine_internals)
