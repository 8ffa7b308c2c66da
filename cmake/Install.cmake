# Where `cmake --install` puts the programs and what a desktop needs to offer
# the editor: below the chosen prefix, in the folders the freedesktop menus
# and icon themes search (share/applications, share/icons).
include(GNUInstallDirs)

# Uninstall beside the editor, as the two are delivered: it starts the setup
# tool's uninstaller from its own folder only.
install(TARGETS Vellumnote22 Uninstall RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The entry runs the editor by name, so it works from any prefix whose bin
# folder is on the search path. Each start of the editor writes the user's own
# entry of the same name in $XDG_DATA_HOME/applications, with the program's
# full path, which desktops prefer to this one; with the prefix ~/.local the
# two are one file, and Uninstall removes it.
install(FILES ${PROJECT_SOURCE_DIR}/resources/vellumnote.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# Without the icon the entry shows the theme's generic one.
install(FILES ${PROJECT_SOURCE_DIR}/resources/vellumnote.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps OPTIONAL)
