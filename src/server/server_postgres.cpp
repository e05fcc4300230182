// The store in PostgreSQL: not built yet.
#include "server/server_store.h"

namespace server {

std::unique_ptr<Store> OpenPostgres(const std::string& url, std::string& error) {
    error = url.substr(0, url.find(':')) + ": PostgreSQL is not supported yet";
    return nullptr;
}

} // namespace server
