# Puts the page beside the linked module (cmake -P, after every link): the page's files, the
# icons, the offline cache's version (a digest of everything it keeps) and a gzip copy of each
# file worth compressing, which the service sends to browsers that accept it: gzip made by
# zopfli (some 4 % smaller than gzip -9's, read by every gzip reader) and brotli, which browsers
# take over HTTPS.
file(GLOB page_files "${PAGE}/*")
file(MAKE_DIRECTORY "${OUT}/icons")
foreach(size 192 512)
  file(COPY_FILE "${ICONS}/zorbolt-${size}.png" "${OUT}/icons/zorbolt-${size}.png" ONLY_IF_DIFFERENT)
endforeach()
file(COPY_FILE "${ICONS}/zorbolt-maskable-512.png" "${OUT}/icons/zorbolt-maskable-512.png" ONLY_IF_DIFFERENT)

set(digest_input "")
foreach(kept zorbolt.js zorbolt.wasm zorbolt.data)
  file(SHA256 "${OUT}/${kept}" sum)
  string(APPEND digest_input "${sum}")
endforeach()
foreach(source IN LISTS page_files)
  file(SHA256 "${source}" sum)
  string(APPEND digest_input "${sum}")
endforeach()
string(SHA256 version "${digest_input}")
string(SUBSTRING "${version}" 0 16 version)

foreach(source IN LISTS page_files)
  get_filename_component(name "${source}" NAME)
  if(name STREQUAL "sw.js")
    file(READ "${source}" text)
    string(REPLACE "@VERSION@" "${version}" text "${text}")
    file(WRITE "${OUT}/${name}.new" "${text}")
    file(COPY_FILE "${OUT}/${name}.new" "${OUT}/${name}" ONLY_IF_DIFFERENT)
    file(REMOVE "${OUT}/${name}.new")
  else()
    file(COPY_FILE "${source}" "${OUT}/${name}" ONLY_IF_DIFFERENT)
  endif()
endforeach()

file(GLOB compressible "${OUT}/*.html" "${OUT}/*.js" "${OUT}/*.css" "${OUT}/*.wasm" "${OUT}/*.data"
     "${OUT}/*.webmanifest")
foreach(file IN LISTS compressible)
  execute_process(COMMAND zopfli --i5 "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "zopfli ${file} failed")
  endif()
  execute_process(COMMAND brotli --best --keep --force "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "brotli ${file} failed")
  endif()
endforeach()
