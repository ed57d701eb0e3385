/*
 * Checks when linking this device to an account needs the user's confirmation. A link within
 * kSilentClaimWindow of opening the sign-in page passes once without asking. Other links show a
 * warning dialog, and its answer decides. The scripted dialogs answer from a queue and read as
 * closed once the queue is empty.
 */
#include <gtest/gtest.h>

#include "claim/consent.hpp"
#include "support/scripted_dialogs.hpp"
#include "support/test_app.hpp"

using namespace std::chrono_literals;

TEST(ClaimConsent, FirstLinkAfterOpeningSigninPassesSecondAsks) {
  testing_support::TestApp app;
  auto dialogs = std::make_shared<testing_support::ScriptedDialogs>(std::deque<bool>{true});
  testing_support::DialogsScope scope(dialogs);

  // Opening the sign-in page grants one silent pass, which the first link uses up, so the second
  // link asks.
  claim::note_signin_opened(app.handle());
  EXPECT_TRUE(claim::confirm_claim(app.handle()));
  EXPECT_TRUE(dialogs->asked().empty());
  // The second link asks; the user says OK.
  EXPECT_TRUE(claim::confirm_claim(app.handle()));
  // The third asks too; the script has run out, which reads as the dialog being closed.
  EXPECT_FALSE(claim::confirm_claim(app.handle()));
  ASSERT_EQ(dialogs->asked().size(), 2u);
  const auto d = dialogs->asked().front();
  EXPECT_EQ(d.kind, shell::DialogKind::Warning);
  EXPECT_EQ(d.title, "Link this device?");
  EXPECT_EQ(d.message,
            "A website is trying to link this device to a Sayloom account.\n\nOnly continue if you just signed in to "
            "Sayloom in your browser. If you didn't start this, click Cancel.");
}

TEST(ClaimConsent, AnExpiredSigninWindowAsks) {
  testing_support::TestApp app;
  auto dialogs = std::make_shared<testing_support::ScriptedDialogs>();
  testing_support::DialogsScope scope(dialogs);
  claim::note_signin_opened(app.handle());
  // Moving claim_pending_since back past the window makes the next link ask, and the pending
  // sign-in is cleared even though the answer is no.
  app.state().claim_pending_since.set(std::chrono::steady_clock::now() - claim::kSilentClaimWindow - 1s);
  EXPECT_FALSE(claim::confirm_claim(app.handle()));
  EXPECT_EQ(dialogs->asked().size(), 1u);
  EXPECT_FALSE(app.state().claim_pending.load());

  // Just inside the window still passes.
  claim::note_signin_opened(app.handle());
  // Five seconds inside the window still passes without a dialog.
  app.state().claim_pending_since.set(std::chrono::steady_clock::now() - claim::kSilentClaimWindow + 5s);
  EXPECT_TRUE(claim::confirm_claim(app.handle()));
  EXPECT_EQ(dialogs->asked().size(), 1u);
}

TEST(ClaimConsent, NoSigninOrAClearedOneAsks) {
  testing_support::TestApp app;
  auto dialogs = std::make_shared<testing_support::ScriptedDialogs>(std::deque<bool>{false});
  testing_support::DialogsScope scope(dialogs);
  EXPECT_FALSE(claim::confirm_claim(app.handle()));
  claim::note_signin_opened(app.handle());
  // A sign-in that has been cleared gives no silent pass, just as if none had been opened.
  claim::clear_signin_pending(app.handle());
  EXPECT_FALSE(claim::confirm_claim(app.handle()));
  EXPECT_EQ(dialogs->asked().size(), 2u);
}

TEST(ClaimConsent, WithoutADesktopDialogNothingIsAgreedTo) {
  testing_support::TestApp app;
  // With no dialog service installed, the answer is no.
  shell::set_message_dialogs(nullptr);
  EXPECT_FALSE(claim::confirm_claim(app.handle()));
}

// After one sign-in, eight concurrent confirmations run on the app runtime. Exactly one takes the
// silent pass, and the other seven ask and get no because the script is empty.
TEST(ClaimConsent, AmongSimultaneousLinksAtMostOnePassesUnasked) {
  testing_support::TestApp app;
  auto dialogs = std::make_shared<testing_support::ScriptedDialogs>();
  testing_support::DialogsScope scope(dialogs);
  claim::note_signin_opened(app.handle());
  std::vector<std::future<bool>> answers;
  for (int i = 0; i < 8; ++i)
    answers.push_back(app.rt().spawn_with_result([h = app.handle()] { return claim::confirm_claim(h); }));
  int passed = 0;
  for (auto& a : answers) passed += a.get() ? 1 : 0;
  EXPECT_EQ(passed, 1);
  EXPECT_EQ(dialogs->asked().size(), 7u);
}
