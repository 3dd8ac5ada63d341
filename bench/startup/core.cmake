add_executable(bench_storage ${CMAKE_CURRENT_LIST_DIR}/StorageBench.cpp)
target_link_libraries(bench_storage PRIVATE vandrix_core benchmark::benchmark)
