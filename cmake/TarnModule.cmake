# SPDX-License-Identifier: MIT
# The module itself: host/, context/ and smp/. Its objects are built once and
# linked both into the shared library and into the tests that run the module
# against the recording kernel stand-in.
set(TARN_MODULE_SOURCES
  ${PROJECT_SOURCE_DIR}/context/key_registry.cpp
  ${PROJECT_SOURCE_DIR}/context/thread_context.cpp
  ${PROJECT_SOURCE_DIR}/context/hotkey_window.cpp
  ${PROJECT_SOURCE_DIR}/smp/smp_format.cpp
  ${PROJECT_SOURCE_DIR}/smp/exports.cpp)

add_library(TarnSmpObjects OBJECT ${TARN_MODULE_SOURCES})
target_include_directories(TarnSmpObjects PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(TarnSmpObjects PUBLIC TarnWin)
tarn_warnings(TarnSmpObjects)

add_library(TarnSmp SHARED $<TARGET_OBJECTS:TarnSmpObjects>)
target_include_directories(TarnSmp PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(TarnSmp PRIVATE TarnKrn TarnWin)
if(NOT WIN32)
  # Exactly the filter exports leave the library.
  target_link_options(TarnSmp PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/smp/exports.map -Wl,--no-undefined)
  set_target_properties(TarnSmp PROPERTIES LINK_DEPENDS ${PROJECT_SOURCE_DIR}/smp/exports.map)
endif()
