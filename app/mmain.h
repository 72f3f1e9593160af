// SPDX-License-Identifier: MIT
// The main window: playfield, help texts, status line and the game timer's home.
#pragma once

#include "app/precisetimer.h"
#include "game/desktop.h"
#include "game/game.h"
#include "platform/accessibility.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

namespace morvelt {

class TForm2;
class TForm3;

// Shows the playfield surface, every game pixel as a sharp block at any screen scale.
class PlayfieldView : public QWidget {
public:
    PlayfieldView(const Surface& surface, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Surface& surface_;
};

class TForm1 : public QWidget, public GameHost {
    Q_OBJECT
public:
    explicit TForm1(Desktop& desktop, QWidget* parent = nullptr);

    // Sets up the game, shows the start-up message and starts the first game.
    void FormCreate();
    // The dialogs exist from start-up on; the main window reaches them through these.
    void SetDialogs(TForm2& settings, TForm3& link);

    Game& game() { return game_; }
    // Has a screen reader speak a text, wherever the focus is.
    Announcer& announcer() { return *announcer_; }

    // The game timer; each expiry runs one tick of the game.
    PreciseTimer Timer1;

    QLabel* Label2;
    QLabel* Label4;
    QFrame* Panel1;
    PlayfieldView* Image1;
    QLabel* Label5;
    QLabel* Label3;
    QProgressBar* ProgressBar1;
    QLabel* Label1;

    static const QString HelpText1;
    static const QString HelpText2;
    static const QString StartupText;

    // GameHost
    void ShowScore(const QString& text) override;
    void ShowFoodEaten(const QString& text) override;
    void ShowProgress(int position) override;
    void ShowPercent(const QString& text) override;
    void Announce(const QString& text) override { announcer_->Announce(text); }
    QFont WindowFont() const override { return font(); }
    void CloseMainWindow() override;
    void ShowSettings() override;
    void ShowLink(const QString& url) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* makeLabel(const QString& text, int x, int y);
    static void setLabelText(QLabel* label, const QString& text);

    Desktop& desktop_;
    Announcer* announcer_ = nullptr;
    Game game_;
    TForm2* form2_ = nullptr;
    TForm3* form3_ = nullptr;
};

} // namespace morvelt
