# Warnings, sanitizers and the helpers every folder uses.

if(BREVANTA_SANITIZE)
  string(REPLACE ";" "," _san "${BREVANTA_SANITIZE}")
  add_compile_options(-fsanitize=${_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_san})
endif()

# Warnings apply to our own targets only (not to third-party headers).
function(brevanta_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# Qt's moc, uic and rcc run only where Qt is used: the Qt folders switch them on for their
# directory, and brevanta_test for test programs that link Qt.

# QCustomPlot ships no CMake package: the Debian package has the header and libqcustomplot.so.
function(brevanta_find_qcustomplot)
  if(TARGET QCustomPlot::QCustomPlot)
    return()
  endif()
  find_path(QCUSTOMPLOT_INCLUDE_DIR qcustomplot.h REQUIRED)
  find_library(QCUSTOMPLOT_LIBRARY NAMES QCustomPlot qcustomplot REQUIRED)
  add_library(QCustomPlot::QCustomPlot UNKNOWN IMPORTED GLOBAL)
  set_target_properties(QCustomPlot::QCustomPlot PROPERTIES
    IMPORTED_LOCATION ${QCUSTOMPLOT_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${QCUSTOMPLOT_INCLUDE_DIR}
    INTERFACE_COMPILE_DEFINITIONS QCUSTOMPLOT_USE_LIBRARY
    INTERFACE_LINK_LIBRARIES "Qt5::Widgets;Qt5::PrintSupport")
endfunction()

# brevanta_test(NAME name SOURCES ... LIBS ... LABELS ...)
# One ctest entry per test program: a program that opens sockets takes its own simulator
# network, so programs may run in parallel (ctest -j).
function(brevanta_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_LIBS MATCHES "kvwidgets|Qt5::|zrqvapp")
    set_target_properties(${T_NAME} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
  endif()
  brevanta_warnings(${T_NAME})
  find_package(GTest REQUIRED)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  # The application's resources (translations, icons) are registered before main() runs.
  if("zrqvapp" IN_LIST T_LIBS)
    target_sources(${T_NAME} PRIVATE $<TARGET_OBJECTS:zrqvapp_resources>)
  endif()
  if("address" IN_LIST BREVANTA_SANITIZE)
    target_sources(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/LeakCheckDefaults.cpp)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_color=no)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# brevanta_link_whole_sdk(target): for a test or benchmark that drives the program and also
# reaches the SDK's internals (its logger and print lock, the receivers). The program links the
# shared library, which keeps those internals to itself; this links every object of the static
# SDK ahead of it, so the program and the test share one SDK, the one the test reaches into.
function(brevanta_link_whole_sdk target)
  target_link_options(${target} PRIVATE
    "LINKER:--whole-archive" "$<TARGET_FILE:zrqvsdk_static>" "LINKER:--no-whole-archive")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "$<TARGET_FILE:zrqvsdk_static>")
  add_dependencies(${target} zrqvsdk_static)
endfunction()

# Adds every immediate subfolder of the current folder that has a CMakeLists.txt.
function(brevanta_add_subfolders)
  file(GLOB _children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(child ${_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
