# The resource folder beside the executable: the ONNX Runtime shared library under "onnxruntime/".
set(SAYLOOM_ORT_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/third_party/node_modules/onnxruntime-node/bin/napi-v6/linux/x64/libonnxruntime.so.1)
set(SAYLOOM_ORT_DEST ${CMAKE_CURRENT_BINARY_DIR}/onnxruntime/libonnxruntime.so.1)
if(EXISTS ${SAYLOOM_ORT_SOURCE})
  add_custom_command(OUTPUT ${SAYLOOM_ORT_DEST}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/onnxruntime
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SAYLOOM_ORT_SOURCE} ${SAYLOOM_ORT_DEST}
    DEPENDS ${SAYLOOM_ORT_SOURCE}
    COMMENT "Copying the ONNX Runtime library into the resource folder")
  add_custom_target(sayloom_resources ALL DEPENDS ${SAYLOOM_ORT_DEST})
  add_dependencies(sayloom sayloom_resources)
else()
  message(WARNING "ONNX Runtime library not found at ${SAYLOOM_ORT_SOURCE}; the Parakeet engine will be unavailable")
endif()
