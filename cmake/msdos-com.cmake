# orvant_dos_com(target NAME.COM): the executable linked by
# cmake/msdos-com.ld, and its flat .COM made beside it after each link,
# which fails the build when it leaves too little of the segment.
# orvant_dos_exe(target NAME.EXE): the executable linked by
# cmake/msdos-exe.ld, the small model, and its .EXE made so.
function(orvant_dos_com target com_name)
  target_link_options(${target} PRIVATE -Wl,-T,${ORVANT_SOURCE_DIR}/cmake/msdos-com.ld)
  set_target_properties(${target} PROPERTIES LINK_DEPENDS ${ORVANT_SOURCE_DIR}/cmake/msdos-com.ld)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${target}> ${CMAKE_CURRENT_BINARY_DIR}/${com_name}
    COMMAND ${CMAKE_COMMAND} -DCOM=${CMAKE_CURRENT_BINARY_DIR}/${com_name} -P ${ORVANT_SOURCE_DIR}/cmake/msdos-com-size.cmake
    VERBATIM)
endfunction()

function(orvant_dos_exe target exe_name)
  target_link_options(${target} PRIVATE -Wl,-T,${ORVANT_SOURCE_DIR}/cmake/msdos-exe.ld -Wl,--no-check-sections)
  set_target_properties(${target} PROPERTIES LINK_DEPENDS ${ORVANT_SOURCE_DIR}/cmake/msdos-exe.ld)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${target}> ${CMAKE_CURRENT_BINARY_DIR}/${exe_name}
    VERBATIM)
endfunction()
