# The help text: the tests read the file in res/ and the copy the build put beside the program.
target_compile_definitions(core_test_help_text PRIVATE KURVEX_HELP_SOURCE="${KURVEX_HELP_SOURCE}")
target_compile_definitions(app_test_help_page PRIVATE KURVEX_HELP_SOURCE="${KURVEX_HELP_SOURCE}"
  KURVEX_HELP_BUILT="${KURVEX_HELP_BUILT}" KURVEX_README="${PROJECT_SOURCE_DIR}/README.md")
add_dependencies(app_test_help_page kurvex_help)
