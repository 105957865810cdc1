# cmake --install build [--prefix P] (or DESTDIR=... for a staged install): every path
# below is relative to the prefix, laid out as GNUInstallDirs says.
#
#   bin/corvane, bin/corvane-cli, bin/corvane-service
#   share/applications/org.corvane.Corvane.desktop
#   share/metainfo/org.corvane.Corvane.metainfo.xml
#   share/icons/hicolor/scalable/apps/org.corvane.Corvane.svg, .../NxN/apps/...png
#   share/corvane/translations/*.qm
#   share/bash-completion/completions/corvane-cli, share/zsh/vendor-completions/_corvane-cli
#   share/man/man1/corvane-cli.1
#   share/doc/corvane/ (README.md, CHANGELOG.md, copyright)
# Installing (and cpack) builds nothing by itself: otherwise it would build every test
# first. `make install` and `make package` build the installed targets, and no more.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CORVANE_BASH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  CACHE STRING "where bash-completion finds completions, relative to the prefix")
set(CORVANE_ZSH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
  CACHE STRING "a folder of zsh's fpath, relative to the prefix (zsh's own default: share/zsh/site-functions)")

install(TARGETS corvane-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET corvane-service)
  install(TARGETS corvane-service RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${CORVANE_CLI_DOCS_DIR}/corvane-cli.bash
  DESTINATION ${CORVANE_BASH_COMPLETION_DIR} RENAME corvane-cli)
install(FILES ${CORVANE_CLI_DOCS_DIR}/_corvane-cli DESTINATION ${CORVANE_ZSH_COMPLETION_DIR})
install(FILES ${CORVANE_CLI_DOCS_DIR}/corvane-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES data/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(CORVANE_WITH_GUI)
  install(TARGETS corvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES data/${CORVANE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES data/${CORVANE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES data/icons/${CORVANE_APP_ID}.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(png ${CORVANE_ICON_PNGS})
    get_filename_component(size_dir ${png} DIRECTORY)
    get_filename_component(size ${size_dir} NAME)
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
  endforeach()
  # The program carries its translations inside; these copies are for translators and
  # for tools that list what a package offers.
  install(FILES ${CORVANE_QM_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/corvane/translations)
endif()
