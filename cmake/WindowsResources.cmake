# The Windows resources of a program (packaging/windows/program.rc.in): the
# program's icon and its version, as Explorer shows them. Nothing elsewhere.
if(WIN32)
  enable_language(RC)
endif()

function(vellaro_program_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(VELLARO_RC_NAME ${target})
  set(VELLARO_RC_DESCRIPTION "${description}")
  set(VELLARO_ICON_FILE ${CMAKE_SOURCE_DIR}/packaging/icons/vellaro.ico)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()
