# Copies the CEGUI data the "Demo" module reads from Debian's libcegui-mk2-data into
# <root>/data/CEGUI: TaharezLook's scheme, imageset (with its picture) and looknfeel, the DejaVu
# fonts with their ".font" files, and the XML schemas; "layouts", "lua_scripts" and "animations"
# exist empty. Font files the package links from fonts-dejavu-core are copied as what they point
# to; a ".font" whose font file is not there is left out, since CEGUI's createAll would throw on it.
# cmake -DSOURCE=/usr/share/cegui-0.8.7 -DDEST=<root>/data/CEGUI -P CopyCeguiData.cmake
if(NOT SOURCE OR NOT DEST)
  message(FATAL_ERROR "CopyCeguiData: SOURCE and DEST are required")
endif()
if(NOT EXISTS ${SOURCE}/schemes/TaharezLook.scheme)
  message(FATAL_ERROR "CopyCeguiData: no TaharezLook.scheme below ${SOURCE} (libcegui-mk2-data)")
endif()

foreach(folder schemes imagesets looknfeel fonts xml_schemas layouts lua_scripts animations)
  file(MAKE_DIRECTORY ${DEST}/${folder})
endforeach()

foreach(item schemes/TaharezLook.scheme imagesets/TaharezLook.imageset imagesets/TaharezLook.png
             looknfeel/TaharezLook.looknfeel)
  get_filename_component(folder ${item} DIRECTORY)
  file(COPY ${SOURCE}/${item} DESTINATION ${DEST}/${folder})
endforeach()

file(GLOB schemas ${SOURCE}/xml_schemas/*.xsd)
file(COPY ${schemas} DESTINATION ${DEST}/xml_schemas)

# the fonts themselves, through their links
file(GLOB fonts ${SOURCE}/fonts/DejaVu*.ttf)
foreach(font IN LISTS fonts)
  get_filename_component(name ${font} NAME)
  get_filename_component(real ${font} REALPATH)
  if(EXISTS ${real})
    configure_file(${real} ${DEST}/fonts/${name} COPYONLY)
  endif()
endforeach()

# every DejaVu ".font" whose font file is there
file(GLOB definitions ${SOURCE}/fonts/DejaVu*.font)
foreach(definition IN LISTS definitions)
  file(READ ${definition} text)
  # CMAKE_MATCH_1 holds this file's match only once the match has run: two steps
  set(fontFile "")
  if(text MATCHES "filename=\"([^\"]+)\"")
    set(fontFile ${CMAKE_MATCH_1})
  endif()
  if(NOT fontFile STREQUAL "" AND EXISTS ${DEST}/fonts/${fontFile} AND NOT IS_DIRECTORY ${DEST}/fonts/${fontFile})
    file(COPY ${definition} DESTINATION ${DEST}/fonts)
  else()
    get_filename_component(name ${definition} NAME)
    file(REMOVE ${DEST}/fonts/${name})
  endif()
endforeach()
