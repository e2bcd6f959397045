# The service's layers, each a library of one folder: app -> reports -> db
# -> model, and inside app its rooms, each a library of one folder too:
# serve -> module -> ops -> http. A library gives its users, as its include
# path, a folder of the build tree that holds one entry: a link to its
# source folder under the folder's own path (build/layers/db/db -> db/,
# build/layers/app-http/app/http -> app/http/). So "db/DBConn.h" is found by
# the libraries that link wsxml_db and by nothing below it: a header
# included from a layer or room above fails to build. tests/layering checks
# that.
function(wsxml_layer_headers target layer)
  string(REPLACE "/" "-" name ${layer})
  set(folder ${PROJECT_BINARY_DIR}/layers/${name})
  get_filename_component(parent ${folder}/${layer} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${layer} ${folder}/${layer} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${folder})
endfunction()
