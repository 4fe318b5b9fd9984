# cmake -DSKIN_DIR=<skin sources> -DIMAGE_DIR=<drawn images> -DSTAGE_DIR=<scratch>
#       -DZIP=<zip program> -DOUTPUT=<skin.zip> -P PackSkin.cmake
# Gathers the skin as the program reads it and zips it: the layouts at the
# archive's root, the PNGs of every SVG source (at every scale) and the GIF
# of every animation beside them, and the string tables and agreement texts
# under "lang/". The staging folder is made afresh each time, so a deleted
# source never lingers in the archive.
include(${CMAKE_CURRENT_LIST_DIR}/SkinScales.cmake)

foreach(var SKIN_DIR IMAGE_DIR STAGE_DIR ZIP OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "PackSkin.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${STAGE_DIR}")
file(MAKE_DIRECTORY "${STAGE_DIR}/lang")

file(GLOB layouts "${SKIN_DIR}/layouts/*.xml")
file(COPY ${layouts} DESTINATION "${STAGE_DIR}")

file(GLOB lang_files "${SKIN_DIR}/lang/*.xml" "${SKIN_DIR}/lang/*.rtf")
file(COPY ${lang_files} DESTINATION "${STAGE_DIR}/lang")

# Only the PNGs of SVG sources that exist now: the image folder may still hold
# those of a source that has since been removed.
file(GLOB svgs "${SKIN_DIR}/images-src/*.svg")
foreach(svg IN LISTS svgs)
  get_filename_component(name "${svg}" NAME_WE)
  foreach(percent IN LISTS SKIN_SCALES)
    skin_scale_suffix(suffix ${percent})
    set(png "${IMAGE_DIR}/${name}${suffix}.png")
    if(NOT EXISTS "${png}")
      message(FATAL_ERROR "missing drawn image ${png}")
    endif()
    file(COPY "${png}" DESTINATION "${STAGE_DIR}")
  endforeach()
endforeach()

file(GLOB animations "${SKIN_DIR}/animations-src/*.svg")
foreach(svg IN LISTS animations)
  get_filename_component(name "${svg}" NAME_WE)
  set(gif "${IMAGE_DIR}/${name}.gif")
  if(NOT EXISTS "${gif}")
    message(FATAL_ERROR "missing drawn animation ${gif}")
  endif()
  file(COPY "${gif}" DESTINATION "${STAGE_DIR}")
endforeach()

# A sorted list keeps the archive's order the same from build to build.
file(GLOB_RECURSE entries RELATIVE "${STAGE_DIR}" "${STAGE_DIR}/*")
list(SORT entries)
file(REMOVE "${OUTPUT}.tmp")
execute_process(
  COMMAND "${ZIP}" -X -D -q -9 "${OUTPUT}.tmp" ${entries}
  WORKING_DIRECTORY "${STAGE_DIR}"
  RESULT_VARIABLE result
  ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}.tmp")
  message(FATAL_ERROR "zip failed (${result}): ${error}")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
