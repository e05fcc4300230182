# Writes OUT, a C++ file holding the API's description (src/server/openapi.json) as bytes, so that
# the server answers it wherever it runs. A document that is not JSON stops the build.
#   cmake -DIN=openapi.json -DOUT=file.cpp -P embed_openapi.cmake
file(READ "${IN}" document)
string(JSON version ERROR_VARIABLE error GET "${document}" openapi)
if(error)
    message(FATAL_ERROR "${IN} is not an OpenAPI document: ${error}")
endif()
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
set(text "// Generated at build time from src/server/openapi.json; not edited by hand.\n")
string(APPEND text "#include \"server/server_openapi.h\"\n\nnamespace server {\nnamespace {\n")
string(APPEND text "constexpr unsigned char kDocument[] = {${bytes}};\n} // namespace\n\n")
string(APPEND text "std::string_view OpenApiDocument() {\n    return {reinterpret_cast<const char*>(kDocument), sizeof kDocument};\n}\n\n")
string(APPEND text "} // namespace server\n")
file(WRITE "${OUT}.new" "${text}")
# Rewritten only when it changes: the library is not rebuilt for nothing.
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
