# Where `cmake --install` puts the programs and what a desktop needs to offer
# the editor: below the chosen prefix, in the folders the freedesktop menus,
# icon themes and software centres search (share/applications, share/icons,
# share/metainfo), with the manual pages and the package documentation where
# the Filesystem Hierarchy Standard and Debian place them. The Debian package
# (cmake/Package.cmake) holds exactly these files, below /usr.
include(GNUInstallDirs)

# Folders made by the installation are readable by everyone, whatever the
# umask of whoever builds the package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The package's name; its documentation folder is named after it.
set(VELLUMNOTE_PACKAGE_NAME vellumnote)
set(VELLUMNOTE_MAINTAINER "The Vellumnote developers <vellumnote@example.org>")
set(VELLUMNOTE_LICENSE "LicenseRef-proprietary")
# The day this version was released, in the two forms the metainfo file and
# the Debian changelog want; set both with the project's VERSION.
set(VELLUMNOTE_RELEASE_DATE "2026-12-14")
set(VELLUMNOTE_RELEASE_DATE_RFC2822 "Mon, 14 Dec 2026 12:00:00 +0000")
set(VELLUMNOTE_PACKAGE_REVISION 1)
set(VELLUMNOTE_PACKAGE_VERSION "${PROJECT_VERSION}-${VELLUMNOTE_PACKAGE_REVISION}")

# Uninstall beside the editor, as the two are delivered: it starts the setup
# tool's uninstaller from its own folder only.
install(TARGETS Vellumnote22 Uninstall RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The entry runs the editor by name, so it works from any prefix whose bin
# folder is on the search path. Each start of the editor writes the user's own
# entry of the same name (the same desktop-file ID) in
# $XDG_DATA_HOME/applications, with the program's full path, which desktops
# prefer to this one, so the program is listed once; with the prefix ~/.local
# the two are one file, and Uninstall removes it.
install(FILES ${PROJECT_SOURCE_DIR}/resources/vellumnote.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# Without the icon the entry shows the theme's generic one. Desktops that do
# not scale SVG pick the bitmap nearest the size they draw, drawn here from
# the same SVG.
install(FILES ${PROJECT_SOURCE_DIR}/resources/vellumnote.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
add_executable(RenderIcon ${PROJECT_SOURCE_DIR}/packaging/RenderIcon.cpp)
target_link_libraries(RenderIcon PRIVATE Qt6::Gui Qt6::Svg)
set(vellumnote_generated ${PROJECT_BINARY_DIR}/packaging)
set(vellumnote_generated_files)
foreach(size IN ITEMS 16 22 24 32 48 64 128 256)
  set(png ${vellumnote_generated}/icons/${size}x${size}/vellumnote.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${vellumnote_generated}/icons/${size}x${size}
    COMMAND RenderIcon ${PROJECT_SOURCE_DIR}/resources/vellumnote.svg ${size} ${png}
    DEPENDS RenderIcon ${PROJECT_SOURCE_DIR}/resources/vellumnote.svg
    COMMENT "Drawing the ${size} pixel icon" VERBATIM)
  list(APPEND vellumnote_generated_files ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The software-centre entry, named after its component id.
set(VELLUMNOTE_APPSTREAM_ID org.vellumnote.Vellumnote)
configure_file(${PROJECT_SOURCE_DIR}/packaging/vellumnote.metainfo.xml.in
               ${vellumnote_generated}/${VELLUMNOTE_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${vellumnote_generated}/${VELLUMNOTE_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Manual pages and the Debian changelog are kept compressed with gzip -9n, as
# Debian asks; -n leaves out the name and time stamp, so the same page
# always gives the same bytes.
find_program(VELLUMNOTE_GZIP gzip REQUIRED)
foreach(page IN ITEMS Vellumnote22 Uninstall)
  set(compressed ${vellumnote_generated}/man/${page}.1.gz)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${page}.1.in ${vellumnote_generated}/man/${page}.1
                 @ONLY)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${VELLUMNOTE_GZIP} -9n -c ${vellumnote_generated}/man/${page}.1 > ${compressed}
    DEPENDS ${vellumnote_generated}/man/${page}.1
    COMMENT "Compressing the manual page of ${page}")
  list(APPEND vellumnote_generated_files ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

set(vellumnote_docdir ${CMAKE_INSTALL_DATADIR}/doc/${VELLUMNOTE_PACKAGE_NAME})
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${vellumnote_generated}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in
               ${vellumnote_generated}/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${vellumnote_generated}/changelog.Debian.gz
  COMMAND ${VELLUMNOTE_GZIP} -9n -c ${vellumnote_generated}/changelog.Debian
          > ${vellumnote_generated}/changelog.Debian.gz
  DEPENDS ${vellumnote_generated}/changelog.Debian
  COMMENT "Compressing the Debian changelog")
list(APPEND vellumnote_generated_files ${vellumnote_generated}/changelog.Debian.gz)
install(FILES ${vellumnote_generated}/copyright ${vellumnote_generated}/changelog.Debian.gz
        DESTINATION ${vellumnote_docdir})

add_custom_target(vellumnote_install_files ALL DEPENDS ${vellumnote_generated_files})
