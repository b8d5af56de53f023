# SPDX-License-Identifier: MIT
# The module itself: host/, context/ and smp/. Its objects are built once and
# linked both into the shared library and into the tests that run the module
# against the recording kernel stand-in.
set(TARN_MODULE_SOURCES
  ${PROJECT_SOURCE_DIR}/context/key_registry.cpp
  ${PROJECT_SOURCE_DIR}/context/thread_context.cpp
  ${PROJECT_SOURCE_DIR}/context/hotkey_window.cpp
  ${PROJECT_SOURCE_DIR}/smp/smp_format.cpp
  ${PROJECT_SOURCE_DIR}/smp/smp_load.cpp
  ${PROJECT_SOURCE_DIR}/smp/smp_save.cpp
  ${PROJECT_SOURCE_DIR}/smp/exports.cpp)

add_library(TarnSmpObjects OBJECT ${TARN_MODULE_SOURCES})
target_include_directories(TarnSmpObjects PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(TarnSmpObjects PUBLIC TarnWin)
tarn_warnings(TarnSmpObjects)

# The exports built so far, of those the module definition lists.
set(TARN_MODULE_EXPORTS DllMain fltInfo fltLoad fltSave)

add_library(TarnSmp SHARED $<TARGET_OBJECTS:TarnSmpObjects>)
target_include_directories(TarnSmp PUBLIC ${PROJECT_SOURCE_DIR})
if(WIN32)
  # TarnSmp.dll, named by its definition file, importing the kernel library
  # by ordinal.
  tarn_select_exports(${PROJECT_SOURCE_DIR}/TarnSmp.def ${CMAKE_CURRENT_BINARY_DIR}/TarnSmp.link.def
                      "${TARN_MODULE_EXPORTS}")
  target_sources(TarnSmp PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/TarnSmp.link.def)
  set_target_properties(TarnSmp PROPERTIES PREFIX "" LINK_DEPENDS ${PROJECT_SOURCE_DIR}/TarnSmp.def)
endif()
target_link_libraries(TarnSmp PRIVATE TarnKrnImport TarnFaxImport TarnWin)
if(NOT WIN32)
  # Exactly the filter exports leave the library.
  target_link_options(TarnSmp PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/smp/exports.map -Wl,--no-undefined)
  set_target_properties(TarnSmp PROPERTIES LINK_DEPENDS ${PROJECT_SOURCE_DIR}/smp/exports.map)
endif()
