# sayloom_layer(NAME FOLDERS f… [BELOW g…]): a static library of the sources in src/f…, compiled
# with an include folder of its own that holds only src/f… and src/g… (as links), so its files can
# include each other and the floors below them and nothing else of src/. It passes no include
# folder on (a floor above would otherwise see all of src/): its users include it through src/,
# as sayloom_lib does.
function(sayloom_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FOLDERS;BELOW")
  set(view ${CMAKE_BINARY_DIR}/layers/${name})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view})
  set(sources)
  foreach(folder IN LISTS arg_FOLDERS arg_BELOW)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder} ${view}/${folder} SYMBOLIC)
  endforeach()
  foreach(folder IN LISTS arg_FOLDERS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PRIVATE ${view})
endfunction()
