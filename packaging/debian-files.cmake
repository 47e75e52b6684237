# Run by CPack before it builds the .deb: gives the staged tree what a Debian
# package needs beyond what `cmake --install` puts there: the manual page
# compressed, and the copyright file and changelog under share/doc.
set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
if(NOT EXISTS "${stage}/usr/bin/orvant")
  # CPack stages per component on some generators; find the tree that holds usr/.
  file(GLOB_RECURSE found LIST_DIRECTORIES false "${stage}/*/usr/bin/orvant")
  list(GET found 0 binary)
  get_filename_component(stage "${binary}" DIRECTORY)
  get_filename_component(stage "${stage}/../.." ABSOLUTE)
endif()
set(doc "${stage}/usr/share/doc/orvant")
file(MAKE_DIRECTORY "${doc}")
file(COPY "${CPACK_ORVANT_PACKAGING_DIR}/copyright" DESTINATION "${doc}")
file(COPY "${CPACK_ORVANT_PACKAGING_DIR}/changelog" DESTINATION "${doc}")
foreach(page "${stage}/usr/share/man/man1/orvant.1" "${doc}/changelog")
  execute_process(COMMAND gzip -9n "${page}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${page} failed")
  endif()
endforeach()
file(CHMOD_RECURSE "${stage}/usr" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(CHMOD "${doc}/copyright" "${doc}/changelog.gz" "${stage}/usr/share/man/man1/orvant.1.gz"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
