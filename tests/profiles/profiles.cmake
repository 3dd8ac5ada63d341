if(VANDRIX_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  vandrix_add_gui_test(test_profiles_dialog TIMEOUT 60 LIBS Qt6::Test SOURCES
    ${CMAKE_SOURCE_DIR}/tests/editor/DialogTestMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frmProfilesTest.cpp)
endif()
