# cmake -DSVG=<file.svg> -DOUT_DIR=<folder> -DRSVG=<rsvg-convert> -P RasteriseImage.cmake
# Draws one SVG source as the PNGs the toolkit picks from by display scale,
# one for each of SkinScales.cmake: "name.png" at 100 % and "name@125.png"
# and so on. Each scale is rendered from the vector source, never resized
# from a smaller PNG, so the large sizes stay sharp.
include(${CMAKE_CURRENT_LIST_DIR}/SkinScales.cmake)

foreach(var SVG OUT_DIR RSVG)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RasteriseImage.cmake needs -D${var}=...")
  endif()
endforeach()

get_filename_component(name "${SVG}" NAME_WE)
file(MAKE_DIRECTORY "${OUT_DIR}")

foreach(percent IN LISTS SKIN_SCALES)
  skin_scale_suffix(suffix ${percent})
  math(EXPR whole "${percent} / 100")
  math(EXPR hundredths "${percent} % 100")
  if(hundredths LESS 10)
    set(hundredths "0${hundredths}")
  endif()
  set(zoom "${whole}.${hundredths}")
  set(png "${OUT_DIR}/${name}${suffix}.png")
  execute_process(
    COMMAND "${RSVG}" --format=png --zoom=${zoom} --output "${png}.tmp" "${SVG}"
    RESULT_VARIABLE result
    ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    file(REMOVE "${png}.tmp")
    message(FATAL_ERROR "rsvg-convert could not draw ${SVG} at ${percent} %: ${error}")
  endif()
  file(RENAME "${png}.tmp" "${png}")
endforeach()
