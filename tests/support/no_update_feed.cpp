/*
 * Runs an https LocalServer that answers every request under /api/updates/ with 204, using a
 * certificate made for loopback in a temporary directory. Impl's member order matters: the
 * directory exists first, the certificate files are written into it, and then the server is built
 * from them.
 */
#include "support/no_update_feed.hpp"

#include "support/local_server.hpp"
#include "support/signing_tools.hpp"
#include "support/test_app.hpp"

namespace testing_support {

struct NoUpdateFeed::Impl {
  TempDir dir;
  TlsFiles tls = make_loopback_certificate(dir.path());
  LocalServer server{tls.certificate, tls.key};
};

NoUpdateFeed::NoUpdateFeed() : impl_(std::make_unique<Impl>()) {
  impl_->server.server().Get(R"(/api/updates/.*)",
                             [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  impl_->server.start();
}

NoUpdateFeed::~NoUpdateFeed() = default;

std::string NoUpdateFeed::endpoint() const {
  return impl_->server.base_url() + "/api/updates/{{target}}-{{arch}}/{{current_version}}";
}

std::string NoUpdateFeed::ca_file() const { return impl_->tls.certificate.string(); }

}  // namespace testing_support
