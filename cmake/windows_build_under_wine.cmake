# Cross-builds cfgrenum.exe beside this native build and points the end-to-end
# tests at it, run under Wine. The native build still provides the test
# programs themselves.
include(ExternalProject)

find_program(CFGRENUM_WINE64 wine64 PATHS /usr/lib/wine REQUIRED)
find_program(CFGRENUM_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine REQUIRED)

set(windows_build_dir ${CMAKE_BINARY_DIR}/windows)
ExternalProject_Add(cfgrenum_windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${windows_build_dir}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    # With tests, a Windows build makes only the programs they start.
    -DCFGRENUM_BUILD_TESTS=ON
  BUILD_ALWAYS ON
  # Nothing is installed here: the step makes the release zip instead.
  INSTALL_COMMAND ${CMAKE_CPACK_COMMAND} --config ${windows_build_dir}/CPackConfig.cmake)

# One Wine prefix and one wineserver for a whole test run.
set(CFGRENUM_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(wine_session ${CMAKE_BINARY_DIR}/wine-session)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-session.in ${wine_session}
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
  @ONLY)
enable_testing()
add_test(NAME wine_session_start COMMAND ${wine_session} start)
add_test(NAME wine_session_stop COMMAND ${wine_session} stop)
set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP cfgrenum_e2e_runner)
set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP cfgrenum_e2e_runner)

# Normal variables, which take precedence over the cache entries of the same
# names that tests/ declares.
set(CFGRENUM_E2E_TOOL ${windows_build_dir}/cfgrenum.exe)
set(CFGRENUM_E2E_WINDOWS_ZIP ${windows_build_dir}/${PROJECT_NAME}-${PROJECT_VERSION}-win64.zip)
set(CFGRENUM_E2E_RUNNER "${wine_session} run")
