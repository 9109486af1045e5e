# The region tables are constant data compiled into the wire layer: the TSV files of
# data/regions become raw string literals in <build>/generated/wire/region_tables.inc, which
# src/wire/region_table.cpp includes. The file is rewritten only when the data changes.
function(velkor_generate_region_tables target)
  set(dir ${CMAKE_SOURCE_DIR}/data/regions)
  set(out_dir ${CMAKE_BINARY_DIR}/generated/wire)
  set(text "// Generated from data/regions by cmake/RegionTables.cmake; do not edit.\n")
  foreach(pair "kProvincesTsv;provinces.tsv" "kRegionPairsTsv;region_pairs.tsv"
          "kAreaCodesTsv;area_codes.tsv")
    list(GET pair 0 name)
    list(GET pair 1 file)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dir}/${file})
    file(READ ${dir}/${file} content)
    string(APPEND text "constexpr std::string_view ${name} = R\"tsv(${content})tsv\";\n")
  endforeach()
  file(CONFIGURE OUTPUT ${out_dir}/region_tables.inc CONTENT "${text}" @ONLY)
  target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/generated)
endfunction()
