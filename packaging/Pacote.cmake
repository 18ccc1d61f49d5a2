# The Debian package (cpack -G DEB). The package is built from a tree configured with the prefix /usr
# (scripts/package), so that the paths written into the installed files are the packaged ones.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QUORVANE_COMANDO})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_CONTACT "Quorvane <suporte@quorvane.com.br>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.quorvane.com.br/)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sends and receives an ERP's files through the Quorvane web service")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Sincronizador Quorvane runs unattended beside a company's ERP. On two
schedules it downloads the file of changed data from the company's account
on the Quorvane web service into an import folder, and uploads the text
files of an export folder, keeping a copy of each file it sent.
.
A window shows the settings, the progress and a log, and lives in the
notification area; a systemd service runs the same work on machines
without a desktop.")
# Dependencies from the programs' shared libraries; the windowing plugins that Qt loads at run time are not
# among them. (Qt's D-Bus module, through which the tray icon reaches desktops that show status icons over
# the desktop bus, comes with libqt6gui6.)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine, xdg-utils")
set(CPACK_STRIP_FILES ON)
# Files under /etc are the administrator's: an upgrade keeps the changes made to them.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/conffiles "${QUORVANE_AUTOSTART}/${QUORVANE_ID}.desktop\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/conffiles)
include(CPack)
