# Writes OUT, a C++ file holding the hall's title picture (TITLE, drawn by brikdata) and its
# stylesheet (COLOURS, brikdata's palette entries, then CSS, src/server/hall.css) as bytes, each
# with a tag made of its hash, so that the server answers them wherever it runs and the pages'
# links change whenever they do.
#   cmake -DTITLE=title.png -DCOLOURS=colours.css -DCSS=hall.css -DOUT=file.cpp -P embed_hall.cmake
function(hall_bytes name path)
    file(READ "${path}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    file(SHA256 "${path}" hash)
    string(SUBSTRING "${hash}" 0 16 tag)
    set(${name}_bytes "${bytes}" PARENT_SCOPE)
    set(${name}_tag "${tag}" PARENT_SCOPE)
endfunction()

file(READ "${COLOURS}" colours)
file(READ "${CSS}" css)
get_filename_component(dir "${OUT}" DIRECTORY)
file(WRITE "${dir}/hall.css.new" "${colours}${css}")
hall_bytes(title "${TITLE}")
hall_bytes(sheet "${dir}/hall.css.new")
file(REMOVE "${dir}/hall.css.new")

set(text "// Generated at build time from brikdata's hall files and src/server/hall.css; not edited by hand.\n")
string(APPEND text "#include \"server/server_hall_files.h\"\n\nnamespace server {\nnamespace {\n")
string(APPEND text "constexpr unsigned char kTitle[] = {${title_bytes}};\n")
string(APPEND text "constexpr unsigned char kSheet[] = {${sheet_bytes}};\n} // namespace\n\n")
string(APPEND text "std::string_view HallTitlePng() {\n    return {reinterpret_cast<const char*>(kTitle), sizeof kTitle};\n}\n")
string(APPEND text "std::string_view HallStylesheet() {\n    return {reinterpret_cast<const char*>(kSheet), sizeof kSheet};\n}\n")
string(APPEND text "std::string_view HallTitleTag() {\n    return \"${title_tag}\";\n}\n")
string(APPEND text "std::string_view HallStylesheetTag() {\n    return \"${sheet_tag}\";\n}\n\n")
string(APPEND text "} // namespace server\n")
file(WRITE "${OUT}.new" "${text}")
# Rewritten only when it changes: the library is not rebuilt for nothing.
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
