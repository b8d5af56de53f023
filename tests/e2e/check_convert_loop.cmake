# SPDX-License-Identifier: MIT
# The command-line loop: SMP -> PBM -> SMP (each coding) -> PBM gives the
# same PBM back, and info names the coding written.
#   SMPTOOL  the tool (with its emulator, if any)   SAMPLE  an SMP file   WORK  a scratch folder
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
function(run)
  execute_process(COMMAND ${SMPTOOL} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "smptool ${ARGN} failed (${status}): ${out}${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

run(convert ${SAMPLE} ${WORK}/first.pbm)
foreach(coding none g3 g3-2d g4)
  run(convert ${WORK}/first.pbm ${WORK}/${coding}.smp --compression ${coding})
  run(info ${WORK}/${coding}.smp)
  set(names_none "Uncompress")
  set(names_g3 "CCITT Fax G3 1D")
  set(names_g3-2d "CCITT Fax G3 2D")
  set(names_g4 "CCITT Fax G4")
  string(FIND "${output}" "${names_${coding}}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "info does not name ${names_${coding}}: ${output}")
  endif()
  run(convert ${WORK}/${coding}.smp ${WORK}/${coding}.pbm)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/first.pbm ${WORK}/${coding}.pbm
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${coding}: the PBM after the round trip differs")
  endif()
endforeach()
