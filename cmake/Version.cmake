# One version for the three programs and the package.
#
# PROJECT_VERSION (from project()) is the release; in a git checkout the build adds what
# `git describe` says of the sources: 0.1.0 on the tag v0.1.0, 0.1.0+3.g1a2b3c4 three
# commits later, 0.1.0+g1a2b3c4 before any tag, ".dirty" with uncommitted changes.
#
# generated/corvane/version.h is written at configure time and holds declarations only,
# so a commit changes none of the files that include it. The text itself lives in
# generated/corvane/version.cpp, which every build rewrites only when it differs: after a
# commit that one file compiles again and the programs are linked again, nothing more.
set(CORVANE_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${CORVANE_GENERATED_DIR}/corvane/version.h @ONLY)

add_custom_target(corvane_version_text
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DPROJECT_VERSION=${PROJECT_VERSION}
          -DOUTPUT=${CORVANE_GENERATED_DIR}/corvane/version.cpp
          -P ${CMAKE_CURRENT_LIST_DIR}/WriteVersion.cmake
  BYPRODUCTS ${CORVANE_GENERATED_DIR}/corvane/version.cpp
  COMMENT "Checking the version text"
  VERBATIM)

add_library(corvane_version STATIC ${CORVANE_GENERATED_DIR}/corvane/version.cpp)
add_dependencies(corvane_version corvane_version_text)
target_include_directories(corvane_version PUBLIC ${CORVANE_GENERATED_DIR})
