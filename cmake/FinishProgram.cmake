# pixhaven_finish_program(TARGET): what happens to a program file right after linking.
#
# 1. Its debugging information goes to TARGET.debug beside it (objcopy --only-keep-debug),
#    the program itself is stripped as Debian strips programs, and a .gnu_debuglink section
#    names the debug file, so gdb and the crash tools find it in the build folder.
# 2. Then, as the last step, its build identity is stamped onto its last 8 bytes: the
#    CRC-32 of the stripped image. Nothing may change the file after the stamp, so the
#    package installs it as it is.
#
# Sanitizer and fuzz builds keep their symbols in the program, where the sanitizers'
# reports read them; they are stamped all the same.
function(pixhaven_finish_program target)
  set(program $<TARGET_FILE:${target}>)
  if(NOT PIXHAVEN_SANITIZE AND NOT PIXHAVEN_FUZZ)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${program} ${program}.debug
      COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note ${program}
      COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${program}.debug ${program}
      WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
      COMMENT "Stripping ${target}; its debugging information is in ${target}.debug")
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND pixhaven-stamp ${program}
    COMMENT "Stamping the build identity onto ${target}")
endfunction()
