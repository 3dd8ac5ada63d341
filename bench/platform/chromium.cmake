# Speed of the Chromium object model against a real headless browser; prints its figures.
find_package(nlohmann_json 3 REQUIRED)
add_executable(bench_chromium ${CMAKE_CURRENT_LIST_DIR}/ChromiumBench.cpp)
target_include_directories(bench_chromium PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_chromium PRIVATE vandrix_browser nlohmann_json::nlohmann_json Threads::Threads)
find_package(Threads REQUIRED)
