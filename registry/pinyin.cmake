# The pinyin initials table of tenvora_registry_data, generated at build time from the Unihan
# Mandarin readings that Debian's unicode-data installs.
find_package(BZip2 REQUIRED)
set(TENVORA_UNIHAN_READINGS "/usr/share/unicode/Unihan_Readings.txt.bz2"
    CACHE FILEPATH "The Unihan readings file (plain text or bzip2)")
if(NOT EXISTS "${TENVORA_UNIHAN_READINGS}")
  message(FATAL_ERROR "${TENVORA_UNIHAN_READINGS} is missing: install the unicode-data package (scripts/deps)")
endif()

add_executable(tenvora_pinyingen ${CMAKE_CURRENT_SOURCE_DIR}/registry/pinyingen/main.cpp)
target_link_libraries(tenvora_pinyingen PRIVATE Qt6::Core BZip2::BZip2)

set(_pinyin_table ${CMAKE_CURRENT_BINARY_DIR}/generated/registry/pinyintable.cpp)
add_custom_command(
  OUTPUT ${_pinyin_table}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated/registry
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:tenvora_pinyingen> ${TENVORA_UNIHAN_READINGS} ${_pinyin_table}
  DEPENDS tenvora_pinyingen ${TENVORA_UNIHAN_READINGS}
  COMMENT "Generating the pinyin initials table"
  VERBATIM)
target_sources(tenvora_registry_data PRIVATE ${_pinyin_table})
