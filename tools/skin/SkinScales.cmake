# The display scales every SVG source is drawn at, shared by the build and
# its scripts so that they agree on the file names: "name.png" at 100 % and
# "name@<percent>.png" at the others, the suffixes the toolkit picks from.
set(SKIN_SCALES 100 125 150 175 200)

# skin_scale_suffix(<out-var> <percent>): the file-name suffix of a scale.
function(skin_scale_suffix out percent)
  if(percent EQUAL 100)
    set(${out} "" PARENT_SCOPE)
  else()
    set(${out} "@${percent}" PARENT_SCOPE)
  endif()
endfunction()
