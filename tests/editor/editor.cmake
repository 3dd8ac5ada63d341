if(VANDRIX_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  vandrix_add_gui_test(test_editor TIMEOUT 60 LIBS Qt6::Test SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DialogTestMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frmShortcutTest.cpp)
endif()
