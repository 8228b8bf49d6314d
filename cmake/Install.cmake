include(GNUInstallDirs)
install(TARGETS varnix-wavebay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES resources/varnix-wavebay.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/varnix-wavebay.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
