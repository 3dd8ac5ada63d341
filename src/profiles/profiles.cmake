if(VANDRIX_BUILD_GUI)
  target_sources(vandrix_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/frmProfiles.h
    ${CMAKE_CURRENT_LIST_DIR}/frmProfiles.cpp)
endif()
