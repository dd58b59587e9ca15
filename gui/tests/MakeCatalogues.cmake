# Compiles the translation fixtures into catalogue folders for the translator tests:
#   full/       German, Brazilian Portuguese and English catalogues of "app", and an English
#               catalogue of another prefix
#   noenglish/  German only
#   empty/      none
# Usage: cmake -DLRELEASE=<tool> -DSOURCE=<folder of .ts> -DOUT=<folder> -P MakeCatalogues.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/full ${OUT}/noenglish ${OUT}/empty)

function(compile ts folder)
  get_filename_component(name ${ts} NAME_WE)
  execute_process(COMMAND ${LRELEASE} -silent ${SOURCE}/${ts} -qm ${OUT}/${folder}/${name}.qm
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lrelease failed on ${ts}")
  endif()
endfunction()

foreach(ts app_de.ts app_pt_br.ts app_en.ts qtbase_en.ts)
  compile(${ts} full)
endforeach()
compile(app_de.ts noenglish)
