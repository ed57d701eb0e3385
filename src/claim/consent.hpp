#pragma once
// Whether a claim link may link this device. One link passes unasked right after this
// application opened the sign-in page; every other one needs the user's OK.
#include <chrono>

#include "shell/message_dialogs.hpp"
#include "shell/shell.hpp"

namespace claim {

// How long after opening the sign-in page a claim link may pass without a question.
inline constexpr std::chrono::minutes kSilentClaimWindow{10};

// The warning shown for a claim link nobody asked for.
shell::OkCancelDialog consent_dialog();

// Marks that the sign-in page is being opened now.
void note_signin_opened(const shell::AppHandle& app);
// Forgets an open sign-in (its poll has produced the claim).
void clear_signin_pending(const shell::AppHandle& app);

// Takes the sign-in mark back (at most one link is let through per opening) and, when it was set
// less than kSilentClaimWindow ago, answers yes; otherwise asks with the blocking dialog.
bool confirm_claim(const shell::AppHandle& app);

}  // namespace claim
