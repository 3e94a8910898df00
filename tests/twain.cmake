# The scanner tests: a library with the manager's name but no entry, and the real manager
# library (with SANE's test backend configured from tests/data/sane).
add_library(kurvex_test_noentry MODULE support/twain_noentry.cpp)
set_target_properties(kurvex_test_noentry PROPERTIES
  OUTPUT_NAME kurvex_twain_dsm
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/twain-noentry)

foreach(target core_test_twain_client)
  if(TARGET ${target})
    target_compile_definitions(${target} PRIVATE KURVEX_NOENTRY_DSM_DIR="$<TARGET_FILE_DIR:kurvex_test_noentry>")
    add_dependencies(${target} kurvex_test_noentry)
  endif()
endforeach()

if(KURVEX_SANITIZE)
  find_package(PkgConfig REQUIRED)
  pkg_get_variable(sane_libdir sane-backends libdir)
endif()
file(GLOB twain_app_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/app/test_twain_*.cpp)
foreach(src ${twain_app_tests})
  get_filename_component(name ${src} NAME_WE)
  if(TARGET kurvex_dsm)
    target_compile_definitions(app_${name} PRIVATE KURVEX_DSM_DIR="$<TARGET_FILE_DIR:kurvex_dsm>"
      KURVEX_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
    target_link_libraries(app_${name} PRIVATE PkgConfig::SANE)
    add_dependencies(app_${name} kurvex_dsm)
    if(KURVEX_SANITIZE AND sane_libdir)
      # the backend that SANE's configuration in tests/data/sane loads (support/SanitizerDefaults.cpp)
      target_compile_definitions(app_${name} PRIVATE
        KURVEX_SANE_TEST_BACKEND="${sane_libdir}/sane/libsane-test.so.1")
      target_link_libraries(app_${name} PRIVATE ${CMAKE_DL_LIBS})
    endif()
  endif()
endforeach()

# The manager beside the test programs too, as beside the program: a frame made by a test
# finds it in its program's folder.
if(TARGET kurvex_dsm)
  set(dsm_beside_tests ${CMAKE_CURRENT_BINARY_DIR}/libkurvex_twain_dsm.so)
  add_custom_command(OUTPUT ${dsm_beside_tests}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:kurvex_dsm> ${dsm_beside_tests}
    DEPENDS kurvex_dsm)
  add_custom_target(kurvex_dsm_beside_tests ALL DEPENDS ${dsm_beside_tests})
endif()

# The scanner library's entry points wrapped by a test program stand in front of the library's
# own for the manager loaded into it, and so does its wrap of the backend's cancel type.
if(TARGET app_test_twain_frame)
  target_link_options(app_test_twain_frame PRIVATE "LINKER:--export-dynamic-symbol=sane_*"
    "LINKER:--export-dynamic-symbol=pthread_setcanceltype")
endif()
