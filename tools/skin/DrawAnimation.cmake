# cmake -DSVG=<template.svg> -DOUT_DIR=<folder> -DRSVG=<rsvg-convert>
#       -DFFMPEG=<ffmpeg> -P DrawAnimation.cmake
# Turns a turning-indicator template into "name.gif": the template is drawn
# once per frame with @ANGLE@ replaced by the frame's angle (12 frames, one
# turn a second, looping for ever). GIF has one-bit transparency, so pixels
# under half cover become clear.
foreach(var SVG OUT_DIR RSVG FFMPEG)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "DrawAnimation.cmake needs -D${var}=...")
  endif()
endforeach()

set(frames 12)
get_filename_component(name "${SVG}" NAME_WE)
set(work "${OUT_DIR}/${name}.frames")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
file(READ "${SVG}" template)

math(EXPR last "${frames} - 1")
foreach(i RANGE ${last})
  math(EXPR angle "${i} * 360 / ${frames}")
  string(REPLACE "@ANGLE@" "${angle}" frame "${template}")
  if(i LESS 10)
    set(number "0${i}")
  else()
    set(number "${i}")
  endif()
  file(WRITE "${work}/frame${number}.svg" "${frame}")
  execute_process(
    COMMAND "${RSVG}" --format=png --output "${work}/frame${number}.png" "${work}/frame${number}.svg"
    RESULT_VARIABLE result
    ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "rsvg-convert could not draw frame ${i} of ${SVG}: ${error}")
  endif()
endforeach()

set(gif "${OUT_DIR}/${name}.gif")
execute_process(
  COMMAND "${FFMPEG}" -loglevel error -y -framerate ${frames} -i "${work}/frame%02d.png"
          -filter_complex "[0:v]split[a][b];[a]palettegen=reserve_transparent=1:stats_mode=full[p];[b][p]paletteuse=alpha_threshold=128"
          -loop 0 -f gif "${gif}.tmp"
  RESULT_VARIABLE result
  ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  file(REMOVE "${gif}.tmp")
  message(FATAL_ERROR "ffmpeg could not make ${gif}: ${error}")
endif()
file(RENAME "${gif}.tmp" "${gif}")
file(REMOVE_RECURSE "${work}")
