# The service's layers, each a library of one folder: app -> reports -> db
# -> model. A layer's library gives its users, as its include path, a folder
# of the build tree that holds one entry: a link named after the layer to
# its source folder (build/layers/db/db -> db/). So "db/DBConn.h" is found
# by the layers that link wsxml_db and by nothing below it: a header
# included from a layer above fails to build. tests/layering checks that.
function(wsxml_layer_headers target layer)
  set(folder ${PROJECT_BINARY_DIR}/layers/${layer})
  file(MAKE_DIRECTORY ${folder})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${layer} ${folder}/${layer} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${folder})
endfunction()
