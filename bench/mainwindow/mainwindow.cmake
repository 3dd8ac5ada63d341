if(VANDRIX_BUILD_GUI)
  add_executable(bench_mainwindow_requery ${CMAKE_CURRENT_LIST_DIR}/RequeryBench.cpp)
  target_link_libraries(bench_mainwindow_requery PRIVATE vandrix_gui benchmark::benchmark)
  target_include_directories(bench_mainwindow_requery PRIVATE ${PROJECT_SOURCE_DIR})

  add_executable(bench_mainwindow_startup ${CMAKE_CURRENT_LIST_DIR}/StartupBench.cpp)
  target_link_libraries(bench_mainwindow_startup PRIVATE vandrix_gui)
  target_include_directories(bench_mainwindow_startup PRIVATE ${PROJECT_SOURCE_DIR})
endif()
