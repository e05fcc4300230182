// The route table: a method and a path pattern (a regular expression the whole decoded path must
// match) for each handler, tried in the order added. Every answer passes through Answer or
// Refused, which write the request's one log line and call the after-answer hook.
#pragma once

#include "server/server_request.h"

#include <exception>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace server {

class Router {
  public:
    using Handler = std::function<void(const Request&, Response&)>;
    // Called once after every answer, with the request, the pattern of the route that answered
    // ("" when none did), the status and the seconds it took to make the answer.
    using AfterAnswer = std::function<void(const Request& req, const std::string& pattern,
                                           int status, double seconds)>;
    // Turns what a handler threw into an answer.
    using ExceptionHandler =
        std::function<void(const Request&, Response&, const std::exception_ptr&)>;
    // Gives a body to an error answer that has none (the front's own refusals, a 404).
    using ErrorHandler = std::function<void(const Request&, Response&)>;

    void Get(const std::string& pattern, Handler handler);
    void Post(const std::string& pattern, Handler handler);

    void SetAfterAnswer(AfterAnswer hook) { afterAnswer_ = std::move(hook); }
    void SetExceptionHandler(ExceptionHandler handler) { onException_ = std::move(handler); }
    void SetErrorHandler(ErrorHandler handler) { onError_ = std::move(handler); }

    // Finds the route, fills req.matches and runs its handler (404 when none matches); logs and
    // calls the hook.
    void Answer(Request& req, Response& res) const;
    // An answer the front made itself before any handler ran (a body too large, a request it
    // could not read, too many connections): the error handler gives it a body, then the log
    // line and the hook as for any answer.
    void Refused(const Request& req, Response& res) const;

  private:
    struct Route {
        std::string method, pattern;
        std::regex regex;
        Handler handler;
    };
    const Route* Find(const std::string& method, const std::string& path, std::smatch* match) const;
    void Finish(const Request& req, Response& res, const Route* route, double seconds) const;

    std::vector<Route> routes_;
    AfterAnswer afterAnswer_;
    ExceptionHandler onException_;
    ErrorHandler onError_;
};

} // namespace server
