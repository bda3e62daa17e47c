# What a user installs: `cmake --install` and the folder packages (the Windows
# zip, the Linux tarball) hold the executable with its sample configuration
# beside it, the user guides, the licence and the sample board; the Debian
# package holds the same in Debian's places, the configuration a conffile in
# /etc/velmora that the one beside the executable links to.
# A plain `cmake --install` makes the same folder, by default /opt/velmora.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT AND NOT WIN32)
  set(CMAKE_INSTALL_PREFIX /opt/velmora CACHE PATH "Where cmake --install puts Velmora's folder" FORCE)
endif()

set(package_source ${PROJECT_SOURCE_DIR}/packaging)
set(package_build ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${package_build})

if(WIN32)
  set(text_style windows)
  set(licence_name LICENSE.txt)
  set(system_name windows)
else()
  set(text_style unix)
  set(licence_name LICENSE)
  set(system_name linux)
endif()

# The texts beside the executable, made from the sources they come from.
set(release_text ${package_source}/release_text.cmake)
set(release_texts)
foreach(guide "ja;README.ja.md" "en;README.md")
  list(GET guide 0 language)
  list(GET guide 1 source)
  set(output ${package_build}/README-${language}.txt)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -D KIND=readme -D SOURCE=${PROJECT_SOURCE_DIR}/${source}
            -D OUTPUT=${output} -D STYLE=${text_style} -P ${release_text}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${release_text}
    COMMENT "Making README-${language}.txt" VERBATIM)
  list(APPEND release_texts ${output})
endforeach()
set(sample_config ${package_build}/velmora.cfg)
add_custom_command(OUTPUT ${sample_config}
  COMMAND ${CMAKE_COMMAND} -D KIND=config -D SOURCE=${PROJECT_SOURCE_DIR}/examples/velmora.cfg
          -D OUTPUT=${sample_config} -P ${release_text}
  DEPENDS ${PROJECT_SOURCE_DIR}/examples/velmora.cfg ${release_text}
  COMMENT "Making the sample configuration" VERBATIM)
add_custom_target(release_texts ALL DEPENDS ${release_texts} ${sample_config})

install(TARGETS velmora RUNTIME DESTINATION . COMPONENT folder)
install(FILES ${sample_config} ${release_texts} DESTINATION . COMPONENT folder)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME ${licence_name} COMPONENT folder)
install(FILES ${PROJECT_SOURCE_DIR}/examples/board.pad DESTINATION sample COMPONENT folder)

if(NOT WIN32)
  # The changelog's newest entry names the version being packaged.
  file(STRINGS ${package_source}/changelog newest LIMIT_COUNT 1)
  if(NOT newest MATCHES "^velmora \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog: its first entry is not for version ${PROJECT_VERSION}")
  endif()
  configure_file(${package_source}/velmora.1 ${package_build}/velmora.1 @ONLY)
  set(debian_docs)
  foreach(text "velmora.1" "changelog")
    set(source ${package_build}/${text})
    if(text STREQUAL "changelog")
      set(source ${package_source}/changelog)
    endif()
    add_custom_command(OUTPUT ${package_build}/${text}.gz
      COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${source} ${package_build}/${text}.gz
      DEPENDS ${source} VERBATIM)
    list(APPEND debian_docs ${package_build}/${text}.gz)
  endforeach()
  add_custom_target(debian_docs ALL DEPENDS ${debian_docs})
  # The links: velmora on the PATH, and the configuration beside the executable.
  file(CREATE_LINK ../lib/velmora/velmora ${package_build}/velmora-on-path SYMBOLIC)
  file(CREATE_LINK /etc/velmora/velmora.cfg ${package_build}/velmora.cfg-link SYMBOLIC)
  file(WRITE ${package_build}/conffiles "/etc/velmora/velmora.cfg\n")

  set(debian COMPONENT debian EXCLUDE_FROM_ALL)
  install(TARGETS velmora RUNTIME DESTINATION usr/lib/velmora ${debian})
  install(FILES ${package_build}/velmora.cfg-link DESTINATION usr/lib/velmora RENAME velmora.cfg ${debian})
  install(FILES ${package_build}/velmora-on-path DESTINATION usr/bin RENAME velmora ${debian})
  install(FILES ${sample_config} DESTINATION etc/velmora ${debian})
  install(FILES ${release_texts} ${package_source}/copyright DESTINATION usr/share/doc/velmora ${debian})
  install(FILES ${package_build}/changelog.gz DESTINATION usr/share/doc/velmora ${debian})
  install(FILES ${PROJECT_SOURCE_DIR}/examples/board.pad DESTINATION usr/share/doc/velmora/examples ${debian})
  install(FILES ${package_build}/velmora.1.gz DESTINATION usr/share/man/man1 ${debian})
endif()

set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_CONTACT "The Velmora developers <velmora@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PCB layout export to Gerber and NC drill data")
set(CPACK_PACKAGE_FILE_NAME velmora-${PROJECT_VERSION}-${system_name}-x86_64)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PROJECT_CONFIG_FILE ${package_source}/cpack_options.cmake)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR "TGZ;DEB")
endif()

set(CPACK_DEBIAN_PACKAGE_NAME velmora)
set(CPACK_DEBIAN_FILE_NAME velmora_${PROJECT_VERSION}_amd64.deb)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Velmora converts the text export of a PCB layout editor into the copper,
solder resist, drill and outline files of a photoplotter and a drilling
machine (Gerber RS-274-D, an NC drill file), with a summary in Japanese.
On request it also writes fab-ready copies for a board house: RS-274X with
Gerber X2 attributes, Excellon drill files, a Gerber job file, a zip,
previews and a report of fab checks.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${package_build}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
