# Speed of capture and fill on a real headless Chromium.
if(EXISTS ${CMAKE_SOURCE_DIR}/src/platform/chromium/CMakeLists.txt AND VANDRIX_BUILD_TESTS)
  find_package(nlohmann_json 3 REQUIRED)
  add_executable(bench_watch ${CMAKE_CURRENT_LIST_DIR}/WatchBench.cpp ${CMAKE_CURRENT_LIST_DIR}/MemberByMember.h)
  target_include_directories(bench_watch PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(bench_watch PRIVATE vandrix_watch vandrix_test_support nlohmann_json::nlohmann_json)
endif()
