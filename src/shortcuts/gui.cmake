if(VANDRIX_BUILD_GUI)
  target_sources(vandrix_gui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/frmMain_Shortcuts.cpp)
endif()
