# find_package(nlohmann_json) for the Windows cross-build: the header-only
# library of Debian's nlohmann-json3-dev (see cmake/windows-deps.cmake).
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${KOLVANE_DEPS_INCLUDE}
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${KOLVANE_DEPS_INCLUDE})
endif()
set(nlohmann_json_FOUND TRUE)
set(nlohmann_json_VERSION 3.11.2)
