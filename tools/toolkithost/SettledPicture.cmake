# cmake -DHOST=<turnova-toolkit-host> -DFOLDER=<folder> -P SettledPicture.cmake
# A picture written at the first frame holds every text of the screen: the
# same pixels as one written forty frames later, however many texts the
# first frames had to leave for later ones (a list pane of generated rows).
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
foreach(frame 1 40)
  execute_process(COMMAND ${HOST} --media-pane 1 --size 540x600 --scale 1 --frame ${frame}
    --png ${FOLDER}/frame${frame}.png RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the picture of frame ${frame} was not written (${status})")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${FOLDER}/frame1.png ${FOLDER}/frame40.png
  RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "frame 1 and frame 40 differ: the first picture misses what later frames drew")
endif()
