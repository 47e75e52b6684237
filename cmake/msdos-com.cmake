# orvant_dos_com(target NAME.COM): the flat .COM of an executable linked by
# cmake/msdos-com.ld, made beside it after each link.
function(orvant_dos_com target com_name)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${target}> ${CMAKE_CURRENT_BINARY_DIR}/${com_name}
    COMMAND ${CMAKE_COMMAND} -DCOM=${CMAKE_CURRENT_BINARY_DIR}/${com_name} -P ${ORVANT_SOURCE_DIR}/cmake/msdos-com-size.cmake
    VERBATIM)
endfunction()
