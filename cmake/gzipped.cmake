# zelvan_install_gzipped(SOURCE DESTINATION NAME): installs SOURCE as
# DESTINATION/NAME, compressed with gzip -9n as Debian wants manual pages and
# changelogs (-n: no name or time stamp, so the package stays reproducible).
function(zelvan_install_gzipped source destination name)
  set(gz ${CMAKE_CURRENT_BINARY_DIR}/${name})
  add_custom_command(OUTPUT ${gz}
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${source} ${gz}
    DEPENDS ${source}
    VERBATIM)
  string(MAKE_C_IDENTIFIER ${name} target)
  add_custom_target(zelvan_gz_${target} ALL DEPENDS ${gz})
  install(FILES ${gz} DESTINATION ${destination})
endfunction()
