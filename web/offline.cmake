# Run after the page is linked (cmake -P): the icons beside the page, and the service worker
# written with the list of the build's files, their hashes, and a version made of them; the same
# list in play-files.txt for a server of this folder.
# In: BIN (the page's folder), ICONS (the generated icons), SOURCE (this folder).
# emscripten's packager names the data package with a random UUID, so no two builds of the page
# would be the same bytes: the data's own hash names it instead (the same data, the same name).
file(READ "${BIN}/index.js" page)
file(SHA256 "${BIN}/index.data" data_hash)
string(REGEX REPLACE "\"package_uuid\":\"[^\"]*\"" "\"package_uuid\":\"${data_hash}\"" named
       "${page}")
if(NOT named STREQUAL page)
    file(WRITE "${BIN}/index.js" "${named}")
endif()
set(files index.html index.js index.wasm index.data manifest.webmanifest)
# The page's modules (copied beside the program by the build), in a fixed order.
file(GLOB modules RELATIVE "${SOURCE}" "${SOURCE}/page/*.js")
list(SORT modules)
list(APPEND files ${modules})
file(MAKE_DIRECTORY "${BIN}/icons")
foreach(size 16 32 48 64 128 192 256 512 maskable-192 maskable-512)
    file(COPY "${ICONS}/brikfall-${size}.png" DESTINATION "${BIN}/icons")
    list(APPEND files "icons/brikfall-${size}.png")
endforeach()
file(COPY "${SOURCE}/manifest.webmanifest" DESTINATION "${BIN}")
set(list "")
set(all "")
foreach(f IN LISTS files)
    file(SHA256 "${BIN}/${f}" hash)
    string(APPEND list "\n  ['${f}', '${hash}'],")
    string(APPEND all "${hash}")
endforeach()
string(SHA256 version "${all}")
string(SUBSTRING "${version}" 0 16 version)
file(READ "${SOURCE}/service_worker.js" worker)
string(REPLACE "@VERSION@" "${version}" worker "${worker}")
string(REPLACE "/* @FILES@ */ []" "[${list}\n]" worker "${worker}")
file(WRITE "${BIN}/sw.js" "${worker}")
# The page's own files, one name a line, for a server that serves this folder: it serves these
# and nothing else of the build (its cache, libraries, benchmarks).
list(APPEND files sw.js)
list(SORT files)
list(JOIN files "\n" names)
file(WRITE "${BIN}/play-files.txt" "${names}\n")
