# zelvan_install_gzipped(SOURCE NAME DESTINATION COMPONENT [DESTINATION COMPONENT]...):
# installs SOURCE as DESTINATION/NAME, in the install component COMPONENT, for
# each pair, compressed with gzip -9n as Debian wants manual pages and
# changelogs (-n: no name or time stamp, so the packages stay reproducible).
function(zelvan_install_gzipped source name)
  set(gz ${CMAKE_CURRENT_BINARY_DIR}/${name})
  add_custom_command(OUTPUT ${gz}
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${source} ${gz}
    DEPENDS ${source}
    VERBATIM)
  string(MAKE_C_IDENTIFIER ${name} target)
  add_custom_target(zelvan_gz_${target} ALL DEPENDS ${gz})
  set(pairs ${ARGN})
  list(LENGTH pairs count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "zelvan_install_gzipped(${name}): give DESTINATION COMPONENT pairs")
  endif()
  while(pairs)
    list(POP_FRONT pairs destination component)
    install(FILES ${gz} DESTINATION ${destination} COMPONENT ${component})
  endwhile()
endfunction()
