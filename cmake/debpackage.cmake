# The Debian package (CPack's DEB generator), made by scripts/package-deb.sh:
# both programs, the desktop entry, the icons in hicolor, the man page, and
# the dependencies dpkg-shlibdeps finds in the programs. With
# ORVENA_DEB_PACKAGE the install also lays out what Debian's policy wants
# beside them (a compressed man page, the copyright file, the changelog).
# Debian wants man pages and the changelog compressed (gzip -9n: no name or
# time inside, so that two builds give the same bytes), and the copyright
# file in the package's doc folder.
set(deb_doc ${CMAKE_INSTALL_DATADIR}/doc/orvena-assistant)
set(deb_files ${CMAKE_CURRENT_BINARY_DIR}/deb)
add_custom_command(OUTPUT ${deb_files}/orvena-check.1.gz ${deb_files}/orvena-assistant.1.gz ${deb_files}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${deb_files}
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/docs/orvena-check.1 > ${deb_files}/orvena-check.1.gz
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/docs/orvena-assistant.1 > ${deb_files}/orvena-assistant.1.gz
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${deb_files}/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/orvena-check.1 ${PROJECT_SOURCE_DIR}/docs/orvena-assistant.1
            ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
    VERBATIM)
add_custom_target(deb-files ALL DEPENDS ${deb_files}/orvena-check.1.gz ${deb_files}/orvena-assistant.1.gz
    ${deb_files}/changelog.gz)
install(FILES ${deb_files}/orvena-check.1.gz ${deb_files}/orvena-assistant.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${deb_files}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${deb_doc})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvena-assistant)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orvena")
set(CPACK_PACKAGE_CONTACT "Orvena support <support@orvena.ru>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "site check assistant of the Orvena hosting")
# The long description; CPack puts the summary first and turns the blank
# line into Debian's paragraph mark.
set(CPACK_PACKAGE_DESCRIPTION
"Finds out, step by step, why a site hosted at Orvena may be unreachable:
its delegation and name servers, the provider's DNS cache, the hosting
network, its address records and its web server over HTTP and HTTPS.
The answer is a verdict and advice in Russian, with a technical log for
support.

The package holds the window program (orvena-assistant) and the same
check for a terminal and scripts (orvena-check).")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.orvena.ru/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)   # orvena-assistant_<version>_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What dpkg-shlibdeps cannot see: the window's platform plugin (xcb) is
# loaded at run time, and HTTPS checks trust the system's authorities.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
