/*
 * Decides whether a claim may go ahead without asking: opening the browser sign-in marks a claim
 * pending, and the first claim within kSilentClaimWindow of it passes silently, while any other
 * gets the OK/Cancel warning.
 */
#include "claim/consent.hpp"

namespace claim {

shell::OkCancelDialog consent_dialog() {
  return {shell::DialogKind::Warning, "Link this device?",
          "A website is trying to link this device to a Sayloom account.\n\n"
          "Only continue if you just signed in to Sayloom in your browser. If you didn't start this, click Cancel."};
}

void note_signin_opened(const shell::AppHandle& app) {
  app.state().claim_pending_since.set(std::chrono::steady_clock::now());
  app.state().claim_pending.store(true);
}

void clear_signin_pending(const shell::AppHandle& app) {
  app.state().claim_pending.store(false);
  app.state().claim_pending_since.set(std::nullopt);
}

bool confirm_claim(const shell::AppHandle& app) {
  // exchange clears the flag, so one sign-in excuses at most one claim.
  if (app.state().claim_pending.exchange(false)) {
    const auto since = app.state().claim_pending_since.take();
    if (since && std::chrono::steady_clock::now() - *since <= kSilentClaimWindow) return true;
  }
  return shell::message_dialogs()->ask_ok_cancel(consent_dialog());
}

}  // namespace claim
