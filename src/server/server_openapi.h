// The API's description (OpenAPI 3.1): written by hand in src/server/openapi.json, built into
// the program (cmake/embed_openapi.cmake) and served at /api/v1/openapi.json.
#pragma once

#include <string_view>

namespace server {

std::string_view OpenApiDocument();

} // namespace server
