if(VANDRIX_BUILD_GUI)
  target_sources(vandrix_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Docking.h
    ${CMAKE_CURRENT_LIST_DIR}/Docking.cpp)
endif()
