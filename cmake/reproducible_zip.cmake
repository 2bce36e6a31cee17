# Run by CPack once it has made the Windows zip (CPACK_POST_BUILD_SCRIPTS):
# makes the zip again so that one commit gives the same bytes from any clone,
# folder, user, time zone and hour, and writes SHA256SUMS beside it.
#
# CPack's zip records each file's access and change times and its owner, which
# no build can fix. Info-ZIP's `zip -X` records only the modification time,
# here the commit's, in the UTC time zone; the files go in sorted by name.
#
# Reads CPACK_PACKAGE_FILES, CPACK_TEMPORARY_DIRECTORY (the staged folder
# that the zip holds) and CPACK_PACKAGE_DIRECTORY, which CPack sets, and
# CPACK_CFGRENUM_ZIP and CPACK_CFGRENUM_SOURCE_DIR from CMakeLists.txt.
# SOURCE_DATE_EPOCH, in seconds since 1970, overrides the commit's time.

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(
    COMMAND git -C "${CPACK_CFGRENUM_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE epoch
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_VARIABLE git_error
    RESULT_VARIABLE git_failed)
  if(git_failed)
    message(FATAL_ERROR "The zip's file times are the commit's, but git could not tell it "
      "(${git_error}). Build from a git clone, or set SOURCE_DATE_EPOCH.")
  endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "Not a time in seconds since 1970: '${epoch}'")
endif()

list(LENGTH CPACK_PACKAGE_FILES package_count)
if(NOT package_count EQUAL 1)
  message(FATAL_ERROR "Expected one zip from CPack, got: ${CPACK_PACKAGE_FILES}")
endif()
set(zip "${CPACK_PACKAGE_FILES}")
get_filename_component(zip_name "${zip}" NAME)
get_filename_component(staging_parent "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)

file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE "${staging_parent}"
  "${CPACK_TEMPORARY_DIRECTORY}/*")
list(SORT entries)

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${staging_parent}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Failed (${failed}): ${ARGN}")
  endif()
endfunction()

run(touch --no-dereference --date=@${epoch} ${entries})
file(REMOVE "${zip}")
run(${CMAKE_COMMAND} -E env TZ=UTC0
  "${CPACK_CFGRENUM_ZIP}" -X -D -q "${zip}" ${entries})

file(SHA256 "${zip}" hash)
set(sums "${hash}  ${zip_name}\n")
foreach(entry IN LISTS entries)
  file(SHA256 "${staging_parent}/${entry}" hash)
  string(APPEND sums "${hash}  ${entry}\n")
endforeach()
file(WRITE "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS" "${sums}")
