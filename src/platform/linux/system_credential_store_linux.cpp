// The Secret Service (gnome-keyring, KWallet's bridge, …) through libsecret: one item per entry,
// found by the attributes service + username, labelled with the entry's target name.
#include <libsecret/secret.h>

#include <memory>

#include "keyring/credential_limits.hpp"
#include "keyring/keyring.hpp"

namespace keyring {

namespace {

// Passed to check_credential_limits together with each stored entry.
constexpr const char* kComment = "Sayloom credential";

// One static schema of three string attributes, ended by the null entry; DONT_MATCH_NAME keeps
// lookups from also matching on the schema name.
const SecretSchema* schema() {
  static const SecretSchema s = {
      "com.sayloom.app.Credential",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

// Frees the GError when the holder leaves scope, on every return path.
struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// A D-Bus failure means no Secret Service to talk to; anything else is the store's own failure.
std::string error_text(const GError* e) {
  const std::string msg = e->message ? e->message : "unknown error";
  // D-Bus and I/O domain errors are reported as unavailable_text, all others as failure_text.
  if (e->domain == G_DBUS_ERROR || e->domain == G_IO_ERROR) return unavailable_text(msg);
  return failure_text(msg);
}

class SecretServiceStore : public platform::CredentialStore {
public:
  // Searches every collection, unlocking and loading secrets, by service and username only; zero
  // matches give kNoEntryText and more than one give an error naming the count.
  std::expected<std::string, std::string> get(const std::string& service, const std::string& entry) override {
    GError* raw = nullptr;
    GList* items = secret_password_search_sync(
        schema(), static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
        nullptr, &raw, "service", service.c_str(), "username", entry.c_str(), nullptr);
    ErrorPtr err(raw);
    if (err) return std::unexpected(error_text(err.get()));
    const guint count = g_list_length(items);
    std::expected<std::string, std::string> out = std::unexpected(std::string(kNoEntryText));
    if (count > 1) {
      out = std::unexpected(fmt_matched(count, target_name(service, entry)));
    } else if (count == 1) {
      // raw is still null here, since a set error already returned above, as libsecret requires of
      // an error out-parameter.
      SecretValue* value = secret_retrievable_retrieve_secret_sync(SECRET_RETRIEVABLE(items->data), nullptr, &raw);
      ErrorPtr rerr(raw);
      if (rerr) {
        out = std::unexpected(error_text(rerr.get()));
      } else if (!value) {
        out = std::unexpected(std::string(kNoEntryText));
      } else {
        gsize len = 0;
        const gchar* bytes = secret_value_get(value, &len);
        // Built from pointer and length so the secret is copied exactly len bytes, embedded zero
        // bytes included.
        std::string text(bytes, len);
        secret_value_unref(value);
        // Text that utf16_units rejects is refused with kNotUtf8Text instead of being returned.
        if (!utf16_units(text)) out = std::unexpected(std::string(kNotUtf8Text));
        else out = std::move(text);
      }
    }
    // Frees the list and drops each item's reference on every path that reaches the end.
    g_list_free_full(items, g_object_unref);
    return out;
  }

  std::expected<void, std::string> set(const std::string& service, const std::string& entry,
                                       const std::string& secret) override {
    // Limits are checked before anything is written, so a refused entry leaves the store
    // untouched.
    if (auto refused = check_credential_limits(service, entry, secret, kComment)) return std::unexpected(*refused);
    const std::string target = target_name(service, entry);
    GError* raw = nullptr;
    // Items with the same attributes are replaced, so each entry has exactly one item.
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, target.c_str(), secret.c_str(), nullptr, &raw,
                               "service", service.c_str(), "username", entry.c_str(), "target", target.c_str(),
                               nullptr);
    ErrorPtr err(raw);
    if (err) return std::unexpected(error_text(err.get()));
    return {};
  }

  std::expected<void, std::string> remove(const std::string& service, const std::string& entry) override {
    GError* raw = nullptr;
    // clear returns FALSE when no item matched, which is reported as kNoEntryText rather than
    // success.
    const gboolean removed = secret_password_clear_sync(schema(), nullptr, &raw, "service", service.c_str(),
                                                        "username", entry.c_str(), nullptr);
    ErrorPtr err(raw);
    if (err) return std::unexpected(error_text(err.get()));
    if (!removed) return std::unexpected(std::string(kNoEntryText));
    return {};
  }

private:
  // E.g. count 2 gives "Entry is matched by 2 credentials: " followed by the target name.
  static std::string fmt_matched(guint count, const std::string& target) {
    return "Entry is matched by " + std::to_string(count) + " credentials: " + target;
  }
};

}  // namespace

std::shared_ptr<platform::CredentialStore> make_system_store() { return std::make_shared<SecretServiceStore>(); }

}  // namespace keyring
