# The copy of CEGUI's data into the installation root, on a made-up data package (font files
# that are links, one link that leads nowhere, a ".font" naming a font file the package lacks),
# then on the staged root itself: every file the "Demo" module reads is there, font files are
# copies rather than links, and no ".font" is left without its font file.
# cmake -DCOPY=<CopyCeguiData.cmake> -DWORK=<scratch folder> -DSTAGED=<root>/data/CEGUI -P cegui_data_test.cmake
foreach(var COPY WORK STAGED)
  if(NOT ${var})
    message(FATAL_ERROR "cegui_data_test: ${var} is required")
  endif()
endforeach()

# check("<if condition>" "what went wrong")
macro(check condition text)
  cmake_language(EVAL CODE "if(NOT (${condition}))\n message(SEND_ERROR [=[${text}]=])\nendif()")
endmacro()

# Checks what the Demo module needs in a copied folder.
function(check_needed dest)
  foreach(item schemes/TaharezLook.scheme imagesets/TaharezLook.imageset imagesets/TaharezLook.png
               looknfeel/TaharezLook.looknfeel fonts/DejaVuSans.ttf)
    if(NOT EXISTS ${dest}/${item})
      message(SEND_ERROR "${dest}: ${item} is missing")
    elseif(IS_SYMLINK ${dest}/${item})
      message(SEND_ERROR "${dest}: ${item} is a link")
    endif()
  endforeach()
  foreach(folder layouts lua_scripts animations xml_schemas)
    if(NOT IS_DIRECTORY ${dest}/${folder})
      message(SEND_ERROR "${dest}: no folder ${folder}")
    endif()
  endforeach()
  file(GLOB definitions ${dest}/fonts/*.font)
  foreach(definition IN LISTS definitions)
    file(READ ${definition} text)
    if(NOT text MATCHES "filename=\"([^\"]+)\"" OR NOT EXISTS ${dest}/fonts/${CMAKE_MATCH_1})
      message(SEND_ERROR "${definition} has no font file")
    endif()
  endforeach()
endfunction()

# the made-up package
set(source ${WORK}/package)
set(elsewhere ${WORK}/fonts-elsewhere)
set(dest ${WORK}/root/data/CEGUI)
file(REMOVE_RECURSE ${WORK})
foreach(folder schemes imagesets looknfeel fonts xml_schemas)
  file(MAKE_DIRECTORY ${source}/${folder})
endforeach()
file(MAKE_DIRECTORY ${elsewhere})
foreach(item schemes/TaharezLook.scheme imagesets/TaharezLook.imageset imagesets/TaharezLook.png
             looknfeel/TaharezLook.looknfeel xml_schemas/Falagard.xsd xml_schemas/GUIScheme.xsd)
  file(WRITE ${source}/${item} "${item}\n")
endforeach()
file(WRITE ${elsewhere}/DejaVuSans.ttf "the sans font\n")
file(CREATE_LINK ${elsewhere}/DejaVuSans.ttf ${source}/fonts/DejaVuSans.ttf SYMBOLIC)
file(CREATE_LINK ${elsewhere}/Gone.ttf ${source}/fonts/DejaVuSerif.ttf SYMBOLIC)
file(WRITE ${source}/fonts/DejaVuSans-10.font "<Font name=\"DejaVuSans-10\" filename=\"DejaVuSans.ttf\" size=\"10\"/>\n")
file(WRITE ${source}/fonts/DejaVuSerif-10.font "<Font name=\"DejaVuSerif-10\" filename=\"DejaVuSerif.ttf\" size=\"10\"/>\n")
file(WRITE ${source}/fonts/DejaVuMono-10.font "<Font name=\"DejaVuMono-10\" filename=\"DejaVuSansMono.ttf\" size=\"10\"/>\n")
# a ".font" of an earlier copy whose font file has gone since
file(MAKE_DIRECTORY ${dest}/fonts)
file(WRITE ${dest}/fonts/DejaVuMono-10.font "old\n")

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DDEST=${dest} -P ${COPY} RESULT_VARIABLE result)
check("result EQUAL 0" "the copy failed: ${result}")
check_needed(${dest})
file(READ ${dest}/fonts/DejaVuSans.ttf copied)
if(NOT copied STREQUAL "the sans font\n")
  message(SEND_ERROR "DejaVuSans.ttf is not a copy of the linked file")
endif()
check("EXISTS ${dest}/fonts/DejaVuSans-10.font" "DejaVuSans-10.font was left out")
check("NOT EXISTS ${dest}/fonts/DejaVuSerif.ttf AND NOT IS_SYMLINK ${dest}/fonts/DejaVuSerif.ttf" "a link that leads nowhere was copied")
check("NOT EXISTS ${dest}/fonts/DejaVuSerif-10.font" "DejaVuSerif-10.font is there without its font file")
check("NOT EXISTS ${dest}/fonts/DejaVuMono-10.font" "DejaVuMono-10.font is there without its font file")
check("EXISTS ${dest}/xml_schemas/Falagard.xsd AND EXISTS ${dest}/xml_schemas/GUIScheme.xsd" "the schemas were not copied")

# a package without the scheme is refused, and nothing is written
file(REMOVE ${source}/schemes/TaharezLook.scheme)
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DDEST=${WORK}/other -P ${COPY} RESULT_VARIABLE result
                OUTPUT_QUIET ERROR_QUIET)
check("NOT result EQUAL 0" "a package without TaharezLook.scheme was accepted")
check("NOT EXISTS ${WORK}/other" "a refused copy wrote ${WORK}/other")

# the staged root
check_needed(${STAGED})

file(REMOVE_RECURSE ${WORK})
