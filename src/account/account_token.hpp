#pragma once
// Ending the link between this device and the account.
#include "shell/shell.hpp"

namespace account {

// Forgets the account token for this run only; the stored copy signs the user in at next start.
void sign_out(const shell::AppHandle& app);
// Forgets it in memory and in the credential store ("switch_account" and "disconnect_account").
void switch_account(const shell::AppHandle& app);

}  // namespace account
