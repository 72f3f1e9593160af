// SPDX-License-Identifier: MIT
// The game's rules: snake state, new game, tick, steering, command keys and highscore hand-over.
#pragma once

#include "game/desktop.h"
#include "game/gamehost.h"
#include "game/gametimer.h"
#include "game/handover.h"
#include "game/surface.h"
#include "generated/buildsettings.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <array>
#include <string_view>

namespace morvelt {

// The percentage of the maximum length as shown in the status line: at most two decimals,
// trailing zeros dropped, with the decimal separator of the given locale.
QString PercentText(int position, int maximum, const QLocale& locale = QLocale());

// A token: the MD5 of the salt followed by the text (UTF-8), as 32 lowercase hexadecimal digits.
QString Token(std::string_view salt, const QString& text);

class Game {
public:
    static constexpr int CellSize = 10;
    static constexpr int StartLength = build::StartLength;
    static constexpr int BodyCapacity = 550;

    // The game shows its state through the window (host), reads the clocks, asks and starts the
    // browser through the desktop. The timer is the window's; its design state is disabled with
    // an interval of 100 ms.
    Game(GameHost& host, Desktop& desktop, GameTimer& timer);
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Painting on the field.
    void ClearField();
    void PaintSnakeCell(int X, int Y);
    void EraseCell(int X, int Y);
    void PlaceFood();
    void RepairFood();

    void NewGame();
    void Timer1Timer();
    // Steering; Key is the virtual-key code of any key-down (game/virtualkeys.h).
    void FormKeyDown(int Key);
    // Command letters; Key is the typed character. For H, whether the window system repeats the
    // key (`Repeat`) and when it went down (`Time`, ms on its clock; 0: unknown) decide whether
    // the press counts and hands the address over (HandOver).
    void FormKeyPress(char Key, bool Repeat = false, quint64 Time = 0);

    // Highscore hand-over.
    QString ScoreToken() const;
    QString PercentToken() const;
    QString SubmissionUrl() const;
    static QString HighscorePageUrl();
    // Which presses of H hand the address over; the windows tell it their key-ups of H and ask
    // it about key-downs of H that reach them.
    HandOverRule HandOver;

    // Where the progress bar stands: at BodyCount, which a bar of ProgressMax cells cannot pass.
    int ProgressPosition() const { return std::clamp(BodyCount, 0, ProgressMax); }
    // The percentage as the status line shows it, read from the progress bar's position.
    QString PercentText() const { return morvelt::PercentText(ProgressPosition(), ProgressMax); }

    // The playfield picture that the window's Image1 shows: the rules paint it and read it back.
    Surface Field;
    GameTimer& Timer1;
    const int ProgressMax;

    int HeadX = 0, HeadY = 0;
    int StepX = 0, StepY = 0;
    std::array<int, BodyCapacity> BodyX{};
    std::array<int, BodyCapacity> BodyY{};
    int BodyCount = 0;
    int Score = 0;
    int Level = 6;
    bool GameRunning = false;
    bool KeyTaken = false;
    bool AskToSubmit = true;
    bool ShowManualLink = false;

private:
    int W() const { return Field.Width(); }
    int H() const { return Field.Height(); }
    void paintCell(int X, int Y, Color color);
    void showStatus();
    void gameOver();
    void submitScore();
    void showHighscorePage(quint64 time);

    GameHost& host_;
    Desktop& desktop_;
};

} // namespace morvelt
