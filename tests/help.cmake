# The help text: the tests read the file in res/ and the copy the build put beside the program.
target_compile_definitions(core_test_help_text PRIVATE KURVEX_HELP_SOURCE="${KURVEX_HELP_SOURCE}")
target_compile_definitions(app_test_help_page PRIVATE KURVEX_HELP_SOURCE="${KURVEX_HELP_SOURCE}"
  KURVEX_HELP_BUILT="${KURVEX_HELP_BUILT}" KURVEX_README="${PROJECT_SOURCE_DIR}/README.md")
add_dependencies(app_test_help_page kurvex_help)

# cmake --install into a scratch prefix: the folder holds the program, its scanner manager and
# the help text, and the installed program starts and finds both beside itself.
add_executable(kurvex_install_probe support/install_probe.cpp)
if(TARGET kurvex_dsm)
  add_test(NAME InstalledFolderRunsAsItIs
    COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/install_check
            -DINSTALL_DIR=${KURVEX_INSTALL_DIR} -DHELP=${KURVEX_HELP_SOURCE}
            -DPROBE=$<TARGET_FILE:kurvex_install_probe> -P ${CMAKE_CURRENT_SOURCE_DIR}/install_check.cmake)
  set_tests_properties(InstalledFolderRunsAsItIs PROPERTIES
    ENVIRONMENT "${KURVEX_TEST_ENV};SANE_CONFIG_DIR=${CMAKE_CURRENT_SOURCE_DIR}/data/sane" TIMEOUT 600)
endif()
