#pragma once
// The pages' HTTP: "plugin:http|fetch", "fetch_send", "fetch_read_body", "fetch_cancel", over
// the program's one HTTP client. Each window reaches only the URLs its permission set's http
// scope grants, and only the requests it opened itself.
//
//   fetch {method, url, headers: [[name, value], ...], body: bytes | null}  -> request id
//   fetch_send {rid}       -> {status, statusText, url, headers: [[name, value], ...], body, done}
//                             (`body`: the body bytes that came with the head, base64)
//   fetch_read_body {rid}  -> {data: base64, done}; the request is gone once `done` is true
//   fetch_cancel {rid}     -> null; ends the request at once (an unknown id is ignored)
// A request that fails rejects with the client's description ("error sending request for url
// (...)"); a cancelled one with "request cancelled".
#include <net/transport.h>
#include <shell/plugin.h>

#include <cstddef>
#include <memory>

namespace net {

// What the program reads ahead of a page for one request before the transfer waits for the page
// to take it. Each read takes all that came, and each is a round trip through the page bridge that
// costs more than its bytes, so a body of a few megabytes comes in a reply or two; a larger one in
// pieces of about this size, so a page that reads slowly never makes the program hold the whole of
// a large body.
inline constexpr std::size_t kHttpReadAhead = std::size_t{4} << 20;

std::unique_ptr<shell::Plugin> make_http_plugin(std::shared_ptr<Transport> transport);

}  // namespace net
