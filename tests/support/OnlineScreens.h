// Where a player taps on the online screens (the leaderboard's tabs and submit screen, the
// account dialogs), worked out from dumps and checked on every run by PlayerScript::missedTaps,
// and the steps that several online tests share: reaching the leaderboard, signing up, logging
// in, trying where no service answers. Also a seeded player record, so that a device has a best
// height to post. Depends on GoogleTest, PlayerScript and the engine's settings store.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/platform/SettingsStore.h"
#include "support/PlayerScript.h"

namespace spot {

inline constexpr Spot promoClose{770, 1248, "adclose1.png"};
// The menu's leaderboard button, where it is with the social button (a recording Java part)
// and without it (the desktop with no social page, whose row of three is centred).
inline constexpr Spot menuLeaderboard{245, 295, "1.png"};

// The leaderboard's tab row.
inline constexpr Spot submitTab{70, 1208, "Submit"};
inline constexpr Spot todayTab{230, 1208, "Today"};
inline constexpr Spot weekTab{390, 1208, "Week"};
inline constexpr Spot aheadTab{550, 1208, "Ahead Players"};
inline constexpr Spot allTimeTab{710, 1208, "AllTime"};

// The submit screen.
inline constexpr Spot login{665, 1097, "Login"};
inline constexpr Spot logout{665, 1097, "Logout"};
inline constexpr Spot syncProfile{665, 997, "Sync Profile"};
inline constexpr Spot nameBox{470, 760, "box:Enter name"};
inline constexpr Spot cityBox{470, 653, "box:Enter City"};
inline constexpr Spot countryBox{470, 546, "box:Enter Country"};
inline constexpr Spot postScore{130, 212, "Post Score"};
inline constexpr Spot backupScore{305, 212, "Backup Score"};
inline constexpr Spot restoreScore{480, 212, "Restore Score"};

// The login dialog.
inline constexpr Spot userBox{400, 720, "box:Enter User Name"};
inline constexpr Spot passwordBox{400, 640, "box:Enter Password"};
inline constexpr Spot loginButton{230, 475, "Login"};
inline constexpr Spot loginClose{400, 475, "Close"};
inline constexpr Spot modifyProfile{570, 475, "Modify Profile"};
inline constexpr Spot signup{315, 385, "Signup"};
inline constexpr Spot forgotPassword{485, 385, "Forgot Password"};

// The sign-up dialog.
inline constexpr Spot signupName{400, 685, "box:Enter Display Name"};
inline constexpr Spot signupUser{400, 615, "box:Enter User Name"};
inline constexpr Spot signupPassword{400, 545, "box:Enter Password"};
inline constexpr Spot signupEmail{400, 475, "box:Enter Emailid"};
inline constexpr Spot newAccount{276, 375, "New Account"};
inline constexpr Spot signupClose{475, 375, "Close"};

// The password-recovery dialog.
inline constexpr Spot recoverEmail{400, 640, "box:Enter emailid"};
inline constexpr Spot recoverPassword{276, 435, "Recover Password"};
inline constexpr Spot recoverClose{475, 435, "Close"};

// The profile editor.
inline constexpr Spot profileName{400, 715, "box:Enter Display Name"};
inline constexpr Spot profileCity{400, 655, "box:Enter City name"};
inline constexpr Spot profileCountry{400, 595, "box:Enter Country Name"};
inline constexpr Spot profileModify{276, 380, "Modify"};
inline constexpr Spot profileClose{475, 380, "Close"};

}  // namespace spot

// How long a step may wait for the service: loopback answers in milliseconds, a password
// hash takes longer; the wait ends as soon as nothing is out (frames then run at full speed).
inline constexpr double kServiceWait = 4;

// From launch to the leaderboard's submit screen, with the device key fetched at start-up.
inline PlayerScript& openLeaderboard(PlayerScript& s) {
    return s.frames(1).tap(spot::promoClose).frames(70).tap(spot::menuLeaderboard).wait(kServiceWait);
}

// Texts are typed with their capitals, so that they read the same whether or not an edit box
// capitalises the first letter itself.

// From the submit screen, logged out: signs up and closes the sign-up dialog, leaving the login
// dialog open ("signed-up" dumps the message).
inline PlayerScript& signUp(PlayerScript& s, const std::string& user, const std::string& password,
                            const std::string& email) {
    s.tap(spot::login).tap(spot::signup);
    s.type(spot::signupName, user).type(spot::signupUser, user).type(spot::signupPassword, password);
    s.type(spot::signupEmail, email).tap(spot::newAccount).wait(kServiceWait).dump("signed-up");
    return s.tap(spot::signupClose);
}

// In the open login dialog: types the user and password and logs in.
inline PlayerScript& logIn(PlayerScript& s, const std::string& user, const std::string& password) {
    return s.type(spot::userBox, user).type(spot::passwordBox, password).tap(spot::loginButton).wait(kServiceWait);
}

// On the submit screen, logged in: enters the display name, city and country, posts the best
// height and opens each board ("posted", "today", "week", "ahead", "alltime").
inline PlayerScript& postAndSeeTheBoards(PlayerScript& s) {
    s.type(spot::nameBox, "Ada").type(spot::cityBox, "Paris").type(spot::countryBox, "France");
    s.tap(spot::postScore).wait(kServiceWait).dump("posted");
    s.tap(spot::todayTab).wait(kServiceWait).dump("today");
    s.tap(spot::weekTab).wait(kServiceWait).dump("week");
    s.tap(spot::aheadTab).wait(kServiceWait).dump("ahead");
    return s.tap(spot::allTimeTab).wait(kServiceWait).dump("alltime");
}

// A player who looks at the all-time board and tries to log in, where the service cannot be
// reached or refuses the game: dumps "alltime" and "login".
inline PlayerScript triedOnline() {
    PlayerScript s;
    openLeaderboard(s).tap(spot::allTimeTab).wait(kServiceWait).dump("alltime");
    s.tap(spot::submitTab).tap(spot::login);
    logIn(s, "Ada", "secret1").dump("login");
    return s;
}

// What such a player sees: the screens' own failure messages, and under each what went wrong.
inline void expectOnlineFailures(const ProgramRun& run, const std::string& reason) {
    EXPECT_TRUE(dumpq::showsText(run.json("alltime.json")["scene"], "Error! while retrieving list\n" + reason));
    EXPECT_TRUE(dumpq::showsFirstLine(run.json("login.json")["scene"],
                                      "Error! while aurhentication, please re-try after some time"));
}

// A device whose player has climbed best in earlier runs: the record as the game keeps it.
inline void seedBestHeight(const std::filesystem::path& dataDir, float best) {
    std::filesystem::create_directories(dataDir);
    engine::SettingsStore& store = engine::SettingsStore::instance();
    store.open((dataDir / "zorbolt.db").string());
    store.setFloat("nBestScore", best);
    store.endFrame();
    store.close();
}
