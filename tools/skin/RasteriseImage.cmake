# cmake -DSVG=<file.svg> -DOUT_DIR=<folder> -DRSVG=<rsvg-convert> -P RasteriseImage.cmake
# Draws one SVG source as the five PNGs the toolkit picks from by display
# scale: "name.png" at 100 % and "name@125.png" ... "name@200.png". Each scale
# is rendered from the vector source, never resized from a smaller PNG, so the
# large sizes stay sharp.
foreach(var SVG OUT_DIR RSVG)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RasteriseImage.cmake needs -D${var}=...")
  endif()
endforeach()

get_filename_component(name "${SVG}" NAME_WE)
file(MAKE_DIRECTORY "${OUT_DIR}")

foreach(percent 100 125 150 175 200)
  if(percent EQUAL 100)
    set(suffix "")
    set(zoom "1")
  else()
    set(suffix "@${percent}")
    math(EXPR whole "${percent} / 100")
    math(EXPR hundredths "${percent} % 100")
    set(zoom "${whole}.${hundredths}")
  endif()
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
