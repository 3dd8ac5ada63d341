if(VANDRIX_BUILD_GUI)
  vandrix_add_gui_test(test_mainwindow SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/gui_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mainwindow_LayoutTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mainwindow_ScreenshotTest.cpp)
endif()
